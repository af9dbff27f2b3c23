// The program's global objects, all in this one file so that they are constructed in the order
// written here (and destroyed in the reverse order at exit).
#include <string>

#include "effects.h"
#include "globals.h"
#include "vekfont.h"
#include "vekimage.h"
#include "vekmath.h"
#include "vekprogress.h"
#include "vekregistry.h"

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

constinit vekResourceList g_fileRegistry(VEK_KIND_FILE);
constinit vekResourceList g_frameRegistry(VEK_KIND_FRAME);
constinit vekResourceList g_meshRegistry(VEK_KIND_MESH);
constinit vekResourceList g_textureRegistry(VEK_KIND_TEXTURE);
constinit vekResourceList g_otherRegistry(VEK_KIND_OTHER);

vekFont g_textPrinter;

vekMatrix g_vekMatrixScratch;
vekMatrix g_vekSpareMatrixA;
vekMatrix g_vekSpareMatrixB;

vekProgressOverlay g_progressOverlay;

vekMatrix g_vekIdentityMatrix;
vekMatrix g_vekViewProjMatrix;
vekMatrix g_vekViewMatrix;
vekMatrix g_vekInvViewMatrix;
vekMatrix g_vekProjMatrix;
