// The export's pictures go to the capture's targets in turn and come back in the order drawn,
// with their marks, once every target holds one, and the rest at the export's end; one that
// cannot be read back comes in its place without pixels.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "../platform/engine_device_fixture.h"
#include "exportcapture.h"

namespace {

using namespace d3d9;

constexpr int kWidth = 8;
constexpr int kHeight = 6;

class ExportCaptureTest : public EngineDeviceFixture
{
protected:
    // Picture i of a run: the whole target cleared to a colour of its own.
    static uint32_t ColourOf(int i) { return 0x102030u * static_cast<uint32_t>(i + 1); }

    void Draw(ExportCapture& capture, int i)
    {
        ASSERT_TRUE(capture.Enter());
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000 | ColourOf(i), 1.0f, 0), D3D_OK);
        // The back buffer is the target again once the picture is ended.
        capture.EndPicture(i % 3 != 0);
        Surface* current = nullptr;
        ASSERT_EQ(dev_->GetRenderTarget(0, &current), D3D_OK);
        EXPECT_EQ(current->Container(), nullptr);
        current->Release();
    }

    // The pictures handed on, each checked to be all of its colour, as (index, kept) pairs; the
    // index of a picture without pixels is kLost.
    static constexpr int kLost = -2;
    static std::vector<std::pair<int, bool>> Taken(ExportCapture& capture)
    {
        std::vector<std::pair<int, bool>> out;
        while (const std::optional<ExportCapture::Picture> picture = capture.NextPicture()) {
            const uint8_t* p = picture->pixels;
            int index = p ? -1 : kLost;
            for (int i = 0; p && i < 64 && index < 0; i++)
                if (p[0] == (ColourOf(i) & 0xFF) && p[1] == ((ColourOf(i) >> 8) & 0xFF) &&
                    p[2] == ((ColourOf(i) >> 16) & 0xFF))
                    index = i;
            for (int b = 0; p && b < kWidth * kHeight * 3; b++)
                EXPECT_EQ(p[b], p[b % 3]) << "byte " << b;
            out.emplace_back(index, picture->kept);
        }
        return out;
    }
};

TEST_F(ExportCaptureTest, PicturesComeBackInTheOrderDrawnWithTheirMarks)
{
    constexpr int n = ExportCapture::kTargetCount;
    ExportCapture capture;
    ASSERT_TRUE(capture.Begin(kWidth, kHeight));
    std::vector<std::pair<int, bool>> all;
    for (int i = 0; i < n + 2; i++) {
        SCOPED_TRACE(i);
        Draw(capture, i);
        const auto taken = Taken(capture);
        // Nothing until every target holds a picture; then all of them at once.
        EXPECT_EQ(taken.size(), i == n - 1 ? static_cast<size_t>(n) : 0u);
        all.insert(all.end(), taken.begin(), taken.end());
    }
    capture.ReadRest();
    const auto rest = Taken(capture);
    all.insert(all.end(), rest.begin(), rest.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(n + 2));
    for (int i = 0; i < n + 2; i++) {
        EXPECT_EQ(all[i].first, i);
        EXPECT_EQ(all[i].second, i % 3 != 0) << i;
    }
    capture.ReadRest();
    EXPECT_TRUE(Taken(capture).empty());

    // A picture entered but not ended is not handed on; an ended export drops what it held.
    ASSERT_TRUE(capture.Enter());
    capture.Leave();
    capture.ReadRest();
    EXPECT_TRUE(Taken(capture).empty());
    Draw(capture, 1);
    ASSERT_TRUE(capture.Begin(kWidth, kHeight));
    capture.ReadRest();
    EXPECT_TRUE(Taken(capture).empty());
}

// A picture whose target cannot be read back comes in its place with its mark and no pixels,
// in the first read-back and in the rest alike; the pictures around it are as drawn.
TEST_F(ExportCaptureTest, APictureThatCannotBeReadBackComesInItsPlace)
{
    constexpr int n = ExportCapture::kTargetCount;
    ExportCapture capture;
    ASSERT_TRUE(capture.Begin(kWidth, kHeight));
    int reads = 0;
    capture.SetReader([&](Surface* target, uint8_t* pixels) {
        reads++;
        return reads != 2 && reads != n + 2 && ExportCapture::ReadFromDevice(target, pixels);
    });
    std::vector<std::pair<int, bool>> all;
    for (int i = 0; i < n + 2; i++) {
        SCOPED_TRACE(i);
        Draw(capture, i);
        const auto taken = Taken(capture);
        all.insert(all.end(), taken.begin(), taken.end());
    }
    capture.ReadRest();
    const auto rest = Taken(capture);
    all.insert(all.end(), rest.begin(), rest.end());
    ASSERT_EQ(reads, n + 2);
    ASSERT_EQ(all.size(), static_cast<size_t>(n + 2));
    for (int i = 0; i < n + 2; i++) {
        EXPECT_EQ(all[i].first, i == 1 || i == n + 1 ? kLost : i) << i;
        EXPECT_EQ(all[i].second, i % 3 != 0) << i;
    }
}

} // namespace
