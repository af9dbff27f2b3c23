/*
 * A single test that always passes, so the test binary must link.
 */
#include <gtest/gtest.h>
TEST(Build, Links) { SUCCEED(); }
