// Application-wide global objects.
#pragma once

#include <string>

class vekImage;

// Name of the band module whose catalogues and slots the program uses.
extern std::string g_moduleName;
// Path of the video file being exported.
extern std::string g_exportPath;
// The picture of the exported viewport, captured from the back buffer each frame.
extern vekImage g_captureImage;
// "Saving: <file name>" while exporting.
extern char g_exportStatus[512];
// Printed over every exported frame.
extern char g_exportCaption[16];
// Longest interval of the song an export takes, in seconds.
extern const float g_maxExportSeconds;
