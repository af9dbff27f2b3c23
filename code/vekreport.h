#pragma once

// Reports an engine error: code, level bits (1 Direct3D result, 2 message box,
// 4 critical), the reporting source file's name and line.
bool vekReportError(int code, int level, const char* source, int line);
