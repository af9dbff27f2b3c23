// LeakSanitizer settings for the programs built with it, expanded once in each main file.
//
// The GL driver keeps dynamic thread-local storage that the leak checker's scan of TLS crashes
// on, so TLS is not scanned; what the system's libraries then appear to leak (the driver, SDL,
// the dynamic loader, the media libraries' dependencies, the sound server's client) is suppressed by library.
// The list of suppressions used is not printed: a leak report on exit means a leak of ours.
//
// Suppressing by library needs the library mapped when the leak check runs at exit, but SDL
// unloads the GL libraries it opened when its last GL window closes (through EGL, when no X
// server answers, that takes the driver and the GL dispatch library along), and what they kept
// then shows as leaks of "<unknown module>". In sanitized builds the executable's own dlclose
// keeps every loaded library mapped to the end.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define SCENORIA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SCENORIA_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef SCENORIA_ADDRESS_SANITIZER
#include <dlfcn.h>
#define SCENORIA_KEEP_LIBRARIES_LOADED                                                                                 \
    extern "C" __attribute__((visibility("default"))) int dlclose(void*) noexcept { return 0; }
#else
#define SCENORIA_KEEP_LIBRARIES_LOADED
#endif

#define SCENORIA_LEAK_SUPPRESSIONS                                                                                     \
    SCENORIA_KEEP_LIBRARIES_LOADED                                                                                     \
    extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }                       \
    extern "C" const char* __lsan_default_suppressions()                                                               \
    {                                                                                                                  \
        return "leak:libdbus\nleak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\n"                              \
               "leak:libLLVM\nleak:swrast_dri\nleak:libX11\nleak:libxcb\nleak:libSDL2\n"                               \
               "leak:*tls_get_addr*\nleak:_dl_\nleak:_dlerror_run\nleak:dl-open\nleak:add_to_global_resize\n"          \
               "leak:libglib\nleak:libsrt\nleak:libgnutls\nleak:libavcodec\nleak:libavformat\n"                        \
               "leak:libavutil\nleak:libpulse\n";                                                                      \
    }
