// Whether a present shows the picture the one before showed: frames drawn alike count as still
// once their pixels are seen equal; a changed draw, or the same draws giving other pixels, end it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"
#include "device_fixture.h"

namespace {

using namespace d3d9;

class StillTest : public DeviceFixture
{
protected:
    StillTest() : DeviceFixture(64, 48) {}

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        dev_->SetRenderState(D3DRS_LIGHTING, 0);
        dev_->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetStillDetection(true);
    }

    struct Frame
    {
        D3DCOLOR colour = 0xFF3060C0;
        // Drawn where the stencil count is even, counting up every pixel it covers: the same
        // calls every frame, the quad shown on every other one.
        bool everyOther = false;
    };

    // Draws a frame, presents it and gives the count of still frames after it.
    int Present(const Frame& f)
    {
        struct V
        {
            float x, y, z, rhw;
            D3DCOLOR c;
        } quad[4] = {
            {4, 4, 0, 1, f.colour}, {40, 4, 0, 1, f.colour}, {4, 30, 0, 1, f.colour}, {40, 30, 0, 1, f.colour}};
        EXPECT_EQ(dev_->BeginScene(), D3D_OK);
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0), D3D_OK);
        dev_->SetRenderState(D3DRS_STENCILENABLE, f.everyOther ? 1 : 0);
        dev_->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev_->SetRenderState(D3DRS_STENCILREF, 0);
        dev_->SetRenderState(D3DRS_STENCILMASK, 1);
        for (D3DRENDERSTATETYPE op : {D3DRS_STENCILPASS, D3DRS_STENCILFAIL, D3DRS_STENCILZFAIL})
            dev_->SetRenderState(op, D3DSTENCILOP_INCR);
        EXPECT_EQ(dev_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), D3D_OK);
        EXPECT_EQ(dev_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)), D3D_OK);
        EXPECT_EQ(dev_->EndScene(), D3D_OK);
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        return dev_->StillFrames();
    }
};

TEST_F(StillTest, FramesDrawnAlikeAreStillUntilTheyChange)
{
    // The second alike frame is read back; the third is the first seen equal.
    EXPECT_EQ(Present({}), 0);
    EXPECT_EQ(Present({}), 0);
    EXPECT_EQ(Present({}), 1);
    EXPECT_EQ(Present({}), 2);
    Frame moved;
    moved.colour = 0xFF3060C1;
    EXPECT_EQ(Present(moved), 0);
    EXPECT_EQ(Present(moved), 0);
    EXPECT_EQ(Present(moved), 1);
    dev_->SetStillDetection(false);
    EXPECT_EQ(Present(moved), 0);
}

TEST_F(StillTest, TheSameCallsGivingOtherPixelsAreNotStill)
{
    Frame everyOther;
    everyOther.everyOther = true;
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3D_OK);
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(Present(everyOther), 0) << "frame " << i;
}

TEST_F(StillTest, PixelsWrittenStraightIntoTheBackBufferAreNeverTakenForStill)
{
    const std::vector<uint32_t> block(4 * 4, 0xFFFFFFFF);
    for (int i = 0; i < 4; i++) {
        ASSERT_EQ(dev_->WriteBackBuffer(0, 0, 4, 4, block.data()), D3D_OK);
        EXPECT_EQ(Present({}), 0) << "frame " << i;
    }
}

} // namespace
