// LeakSanitizer settings for the programs built with it, expanded once in each main file.
//
// The GL driver keeps dynamic thread-local storage that the leak checker's scan of TLS crashes
// on, so TLS is not scanned; what the system's libraries then appear to leak (the driver, SDL,
// the dynamic loader, the media libraries' dependencies, the sound server's client) is suppressed by library.
// The list of suppressions used is not printed: a leak report on exit means a leak of ours.
#pragma once

#define SCENORIA_LEAK_SUPPRESSIONS                                                                                     \
    extern "C" const char* __lsan_default_options() { return "use_tls=0:print_suppressions=0"; }                       \
    extern "C" const char* __lsan_default_suppressions()                                                               \
    {                                                                                                                  \
        return "leak:libdbus\nleak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\n"                              \
               "leak:libLLVM\nleak:swrast_dri\nleak:libX11\nleak:libxcb\nleak:libSDL2\n"                               \
               "leak:*tls_get_addr*\nleak:_dl_\nleak:_dlerror_run\nleak:dl-open\nleak:add_to_global_resize\n"          \
               "leak:libglib\nleak:libsrt\nleak:libgnutls\nleak:libavcodec\nleak:libavformat\n"                        \
               "leak:libavutil\nleak:libpulse\n";                                                                      \
    }
