// The engine's global objects, all in this one file so that they are constructed in the order
// written here (and destroyed in the reverse order at exit). None of them depends on another
// file's globals while it is constructed or destroyed.
#include "vekfont.h"
#include "vekmath.h"
#include "vekprogress.h"
#include "vekregistry.h"

constinit vekResourceList g_fileRegistry(VEK_KIND_FILE);
constinit vekResourceList g_frameRegistry(VEK_KIND_FRAME);
constinit vekResourceList g_meshRegistry(VEK_KIND_MESH);
constinit vekResourceList g_textureRegistry(VEK_KIND_TEXTURE);
constinit vekResourceList g_otherRegistry(VEK_KIND_OTHER);

vekFont g_textPrinter;

vekMatrix g_vekMatrixScratch;
// Two matrices kept for their place in the start-up order, read by nothing.
vekMatrix g_vekSpareMatrixA;
vekMatrix g_vekSpareMatrixB;

vekProgressOverlay g_progressOverlay;

vekMatrix g_vekIdentityMatrix;
vekMatrix g_vekViewProjMatrix;
vekMatrix g_vekViewMatrix;
vekMatrix g_vekInvViewMatrix;
vekMatrix g_vekProjMatrix;
