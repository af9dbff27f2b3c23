// The application's global objects, all in this one file so that they are constructed in the
// order written here (and destroyed in the reverse order at exit). The engine's own are in
// code/vekglobals.cpp; none of these uses them while it is constructed or destroyed.
#include <string>

#include "effects.h"
#include "globals.h"
#include "vekimage.h"
#include "vekmath.h"

ParticleParams g_smokeParams;
ParticleParams g_fire1Params;
ParticleParams g_fire2Params;
char g_smokeName[kParticleNameSize];
char g_fire1Name[kParticleNameSize];
char g_fire2Name[kParticleNameSize];

// Two tables of five vectors; kept for their place in the start-up order, read by nothing.
vekVec3 g_spareVectorsA[5];
vekVec3 g_spareVectorsB[5];

std::string g_moduleName = "Vantrel";
std::string g_exportPath;
vekImage g_captureImage;
char g_exportStatus[512];
char g_exportCaption[16] = "Bandreel";
const float g_maxExportSeconds = 45.0f;
