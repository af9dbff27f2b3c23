// The statistics panels' frames on a real device.
#include <gtest/gtest.h>

#include "engine_device_fixture.h"
#include "vekregistry.h"

namespace {

using namespace d3d9;

class PanelFrameTest : public EngineDeviceFixture
{
protected:
    PanelFrameTest() : EngineDeviceFixture(384, 384) {}

    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        saved_ = g_vekPanelText;
        g_vekStatisticsFontDue = 0;
        // Printing leaves its (here black) glyph texture on stage 0, as the font does.
        static vekTexture* s_glyphs;
        s_glyphs = MakeTexture("glyphs", 2, 2, {0xFF000000, 0xFF000000, 0xFF000000, 0xFF000000});
        g_vekPanelText.loadDefaultFont = nullptr;
        g_vekPanelText.print = [](int, int, const char*, float, float, float, float, int, int) {
            g_vekDevice->SetTexture(0, DeviceTextureOf(s_glyphs));
        };
    }
    void TearDown() override
    {
        g_vekPanelText = saved_;
        g_vekStatisticsFontDue = 1;
        EngineDeviceFixture::TearDown();
    }

    vekPanelText saved_;
};

TEST_F(PanelFrameTest, FramesAreWhiteWhateverThePrintingLeftBound)
{
    struct Case
    {
        const char* panel;
        void (*draw)();
        int right, bottom; // of the frame: x + w - 2, y + h - 2
    };
    const Case cases[] = {
        {"memory", DrawMemoryStatistics, 328, 328},
        {"frame rate", DrawFpsPanel, 188, 168},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panel);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        c.draw();
        EXPECT_EQ(Pixel(120, 51), 0xFFFFFFu);
        EXPECT_EQ(Pixel(51, 120), 0xFFFFFFu);
        EXPECT_EQ(Pixel(120, c.bottom), 0xFFFFFFu);
        EXPECT_EQ(Pixel(c.right, 120), 0xFFFFFFu);
        // Inside the frame nothing is drawn but the (here empty) texts.
        EXPECT_EQ(Pixel(120, 100), 0x000000u);
    }
}

} // namespace
