// Application-wide global objects.
#pragma once

#include <string>

// Name of the band module whose catalogues and slots the program uses.
extern std::string g_moduleName;
// Path of the video file being exported.
extern std::string g_exportPath;
