// .x scene files drawn: the same tree written in either encoding, loaded through the loader and
// drawn through the renderer with identity transforms, gives the same picture: the textured
// quad, the red triangle of the referenced material, and the white triangle that the quarter
// turn of its mesh-less parent frame carries to the top right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "code/x_documents.h"
#include "engine_device_fixture.h"
#include "iveklowlevel.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekload.h"
#include "vekrend.h"
#include "xwriter.h"

namespace {

using namespace d3d9;

class XDrawTest : public EngineDeviceFixture
{
protected:
    XDrawTest() : EngineDeviceFixture(64, 64) {}

    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        engine_->m_currentCamera = &camera_;
        engine_->m_renderer.Reset(&camera_);
    }

    void TearDown() override
    {
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }

    // The picture of the file under a white light shining along +z: its tree posed and queued,
    // then drawn.
    std::vector<uint32_t> Draw(vekFile* file)
    {
        const D3DLIGHT9 light;
        EXPECT_EQ(dev_->SetLight(0, &light), D3D_OK);
        EXPECT_EQ(dev_->LightEnable(0, true), D3D_OK);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_TRUE(file->GetRoot()->Update(&g_vekIdentityMatrix));
        EXPECT_TRUE(engine_->m_renderer.RenderFrame());
        std::vector<uint32_t> picture;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                picture.push_back(Pixel(x, y));
        return picture;
    }

    vekCamera camera_;
};

// Clip-space x and y to a pixel of the 64 x 64 back buffer.
int Column(float x) { return static_cast<int>((x + 1.0f) * 32.0f); }
int Row(float y) { return static_cast<int>((1.0f - y) * 32.0f); }

TEST_F(XDrawTest, BothEncodingsDrawTheTree)
{
    MakeTexture("stripes.bmp", 1, 1, {0xFF00FF00});
    const xdoc::Document doc = xfixture::TreeScene();
    std::string text, error;
    std::vector<uint8_t> binary;
    ASSERT_TRUE(xdoc::WriteText(doc, &text, &error)) << error;
    ASSERT_TRUE(xdoc::WriteBinary(doc, &binary, &error)) << error;
    const std::string paths[] = {dir_.Write("tree_text.x", text), dir_.Write("tree_binary.x", binary)};

    std::vector<uint32_t> first;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        vekFile* file = engine_->m_loader.LoadFile(path.c_str(), vekLoader::kShare);
        ASSERT_NE(file, nullptr);
        const std::vector<uint32_t> picture = Draw(file);
        auto at = [&](float x, float y) { return picture[static_cast<size_t>(Row(y) * width_ + Column(x))]; };
        // Body's quad (moved left by its frame): the texture; its triangle: red.
        EXPECT_EQ(at(-0.5f, 0.0f), 0x00FF00u);
        EXPECT_EQ(at(0.3f, -0.2f), 0xFF0000u);
        // Hand's triangle under Arm's quarter turn and shift: white, top right.
        EXPECT_EQ(at(0.85f, 0.85f), 0xFFFFFFu);
        // Where Hand's triangle would lie without its parent's matrix, and the space between.
        EXPECT_EQ(at(0.1f, -0.1f), 0x000000u);
        EXPECT_EQ(at(-0.5f, 0.8f), 0x000000u);
        if (first.empty())
            first = picture;
        EXPECT_EQ(picture, first);
        file->Release(true);
    }
}

TEST_F(XDrawTest, TheAnimatedFileDrawsItsSkinnedMeshAsAPlainOne)
{
    const xdoc::Document doc = xfixture::AnimatedScene();
    std::string text, error;
    std::vector<uint8_t> binary;
    ASSERT_TRUE(xdoc::WriteText(doc, &text, &error)) << error;
    ASSERT_TRUE(xdoc::WriteBinary(doc, &binary, &error)) << error;
    const std::string paths[] = {dir_.Write("walk_text.x", text), dir_.Write("walk_binary.x", binary)};
    std::vector<uint32_t> first;
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        vekFile* file = engine_->m_loader.LoadFile(path.c_str(), vekLoader::kShare);
        ASSERT_NE(file, nullptr);
        const std::vector<uint32_t> picture = Draw(file);
        auto at = [&](float x, float y) { return picture[static_cast<size_t>(Row(y) * width_ + Column(x))]; };
        EXPECT_EQ(at(0.0f, -0.2f), 0xFFFFFFu);
        EXPECT_EQ(at(-0.6f, 0.4f), 0x000000u);
        if (first.empty())
            first = picture;
        EXPECT_EQ(picture, first);
        file->Release(true);
    }
}

} // namespace
