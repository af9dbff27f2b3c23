// The sanitized programs keep every library they load mapped until the leak check at exit, so
// that a leak inside a system library is reported under the library's name, which the
// suppressions match, and never as "<unknown module>".
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "sanitizer_suppressions.h"

namespace {

TEST(SanitizerSettings, AClosedLibraryStaysLoaded)
{
#ifndef SCENORIA_ADDRESS_SANITIZER
    GTEST_SKIP() << "only sanitized programs keep their libraries";
#else
    // A small system library that nothing in the program needs.
    const char* const kLibrary = "libacl.so.1";
    if (dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD))
        GTEST_SKIP() << kLibrary << " is loaded already";
    void* handle = dlopen(kLibrary, RTLD_NOW);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlclose(handle), 0);
    EXPECT_NE(dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
#endif
}

} // namespace
