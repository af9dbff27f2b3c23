// Leaks that LeakSanitizer finds inside the system's GL driver, SDL and the libraries under
// them; expanded once in each program's main file.
#pragma once

#define SCENORIA_LEAK_SUPPRESSIONS                                                      \
    extern "C" const char* __lsan_default_suppressions() {                              \
        return "leak:libdbus\nleak:libGLX\nleak:libGL.so\nleak:libEGL\nleak:libgallium\n" \
               "leak:libLLVM\nleak:swrast_dri\nleak:libX11\nleak:libxcb\nleak:libSDL2\n"; \
    }
