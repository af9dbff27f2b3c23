#include <gtest/gtest.h>

#include <cstdlib>

#include "sanitizer_suppressions.h"
#include "vekcontentfaults.h"
#include "vekentity.h"

SCENORIA_LEAK_SUPPRESSIONS

namespace {

// The video project sets the drop-shadow step of every placed model for the life of the
// program; each test starts from the engine's own value again, and as a new program with no
// content fault.
class ProgramGlobals : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo&) override
    {
        g_dropShadowStep = kStartStep;
        vekContentFaultList() = vekContentFaults();
    }
    const float kStartStep = g_dropShadowStep;
};

} // namespace

int main(int argc, char** argv)
{
    // Tests never stop for a message box.
    setenv("SCENORIA_NO_MESSAGE_BOXES", "1", 0);
    // The software rasteriser draws on this thread: no driver threads for the leak checker to
    // stop at exit.
    setenv("LP_NUM_THREADS", "0", 0);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProgramGlobals);
    return RUN_ALL_TESTS();
}
