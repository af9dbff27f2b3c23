#include <gtest/gtest.h>

#include <cstdlib>

#include "sanitizer_suppressions.h"

SCENORIA_LEAK_SUPPRESSIONS

int main(int argc, char** argv) {
    // Tests never stop for a message box.
    setenv("SCENORIA_NO_MESSAGE_BOXES", "1", 0);
    // The software rasteriser draws on this thread: no driver threads for the leak checker to
    // stop at exit.
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
