// Stand-in reporter for builds without the engine's error reporter; the
// engine's own definition takes precedence over this weak one.
#include "vekreport.h"

#include <cstdio>

__attribute__((weak)) bool vekReportError(int code, int level, const char* source, int line)
{
    if (source)
        std::fprintf(stderr, "3DEngine: error %d (level %d)<%s,%d>.\n", code, level, source, line);
    else
        std::fprintf(stderr, "3DEngine: error %d (level %d).\n", code, level);
    return true;
}
