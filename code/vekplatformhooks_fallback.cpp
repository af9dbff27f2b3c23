// Weak stand-ins for the platform services; the platform layer's definitions replace them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vekerror.h"
#include "vekplatformhooks.h"

namespace win32 {

// Writes debug text to stderr; null prints nothing.
__attribute__((weak)) void OutputDebugStringA(const char* text)
{
    std::fputs(text ? text : "", stderr);
}

__attribute__((weak)) int MessageBoxA(void*, const char* text, const char* caption, unsigned)
{
    // An environment variable set to exactly "1" silences the box; either way, 1 is returned as
    // the answer.
    const char* off = std::getenv("SCENORIA_NO_MESSAGE_BOXES");
    if (off && std::strcmp(off, "1") == 0)
        return 1;
    std::fprintf(stderr, "%s %s\n", caption ? caption : "", text ? text : "");
    return 1;
}

__attribute__((weak)) uint32_t timeGetTime()
{
    using namespace std::chrono;
    // The start is taken on the first call, so times count milliseconds from then; the 32-bit
    // count wraps after about 49.7 days.
    static const steady_clock::time_point start = steady_clock::now();
    const auto ms = duration_cast<milliseconds>(steady_clock::now() - start).count();
    return static_cast<uint32_t>(ms);
}

}  // namespace win32

__attribute__((weak)) bool vekEngineIsFullScreen()
{
    return false;
}
