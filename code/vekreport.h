// Reporting through the engine's reporter from anywhere in the engine.
#pragma once

class vekErrorReporter;

// The engine's reporter; null means a built-in Direct3D 9 reporter with default settings.
extern vekErrorReporter* g_vekReporter;

// Reports code at level from source:line; always returns false so callers can return it.
bool vekReportError(int code, int level, const char* source, int line);
// Reports a free text at level.
void vekReportText(const char* text, int level);
