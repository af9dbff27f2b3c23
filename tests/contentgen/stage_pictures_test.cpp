// Pictures of the generated stages: each location drawn through the renderer from each of its
// first four cameras with the band standing at the markers, written as PNG files into the
// build tree's screenshot folder.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "actors.h"
#include "ivekscene2.h"
#include "platform/engine_fixture.h"
#include "stages.h"
#include "vekcamera.h"
#include "vekfile.h"
#include "vekframe.h"
#include "veklight.h"
#include "vekload.h"

namespace {

namespace fs = std::filesystem;

const fs::path kContent = SCENORIA_CONTENT_DIR;
const fs::path kScreenshots = SCENORIA_SCREENSHOT_DIR;
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// ---- PNG ------------------------------------------------------------------------------------

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    // Writes the most significant byte first, which PNG requires for lengths, sizes and CRCs.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data)
{
    Put32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and data but not the length, so the span starts after the length is
    // written.
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Put32(out, static_cast<uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// An 8-bit RGB PNG of pixels given as 0x..RRGGBB, top row first.
bool WritePng(const fs::path& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    std::vector<uint8_t> raw;
    // Each row is one filter-type byte plus 3 bytes per pixel. At 640 wide that is 1921 bytes per
    // row.
    raw.reserve(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0); // no filter
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            // Only bits 23..0 are written, so any alpha in the top byte is dropped.
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
        }
    }
    // compressBound gives the worst-case size. compress2 then replaces packedSize with the actual
    // length, which is why the buffer is shrunk afterwards.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);

    std::vector<uint8_t> header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter, no interlace
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Chunk(file, "IHDR", header);
    Chunk(file, "IDAT", packed);
    Chunk(file, "IEND", {});
    // The file is built whole in memory before anything is opened, so a failed open leaves no
    // partial file from this call.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    // The close result is checked too, because a buffered write can first fail when the stream is
    // flushed.
    return std::fclose(f) == 0 && written;
}

// Reads the PNG back far enough to know it is one: signature, size and an inflatable image.
bool PngHolds(const fs::path& path, int width, int height, const std::vector<uint32_t>& pixels)
{
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> b;
    for (int c; (c = std::fgetc(f)) != EOF;)
        b.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    auto get32 = [&](size_t at) {
        return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
               static_cast<uint32_t>(b[at + 2]) << 8 | b[at + 3];
    };
    // 33 bytes is the 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC),
    // which places width at offset 16 and height at 20.
    if (b.size() < 33 || get32(16) != static_cast<uint32_t>(width) || get32(20) != static_cast<uint32_t>(height))
        return false;
    std::vector<uint8_t> packed;
    // Walks the chunks using their length fields (12 bytes of overhead each) and joins every IDAT
    // payload. A length running past the end of the file fails the check.
    for (size_t at = 8; at + 12 <= b.size();) {
        const uint32_t n = get32(at);
        if (at + 12 + n > b.size())
            return false;
        if (std::string(b.begin() + static_cast<long>(at) + 4, b.begin() + static_cast<long>(at) + 8) == "IDAT")
            packed.insert(packed.end(), b.begin() + static_cast<long>(at) + 8,
                          b.begin() + static_cast<long>(at + 8 + n));
        at += 12 + n;
    }
    // The exact inflated size expected, for example 480 × 1921 = 922,080 bytes at 640×480.
    std::vector<uint8_t> raw(static_cast<size_t>(height) * (1 + 3 * static_cast<size_t>(width)));
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // A short result means the image data was truncated, so the size must match exactly as well as
    // inflate cleanly.
    if (uncompress(raw.data(), &rawSize, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return false;
    // The last pixel of the last row.
    const size_t last = raw.size() - 3;
    // Every row uses filter 0, so the raw bytes are the pixel values themselves and can be
    // compared directly.
    const uint32_t p = pixels.back() & 0xFFFFFF;
    return raw[last] == (p >> 16 & 0xFF) && raw[last + 1] == (p >> 8 & 0xFF) && raw[last + 2] == (p & 0xFF);
}

// ---- The scene ------------------------------------------------------------------------------

// Draws the stage and each band member hung on its marker's world matrix, through the
// viewport's camera; keeps the back buffer before presenting.
class StageShot : public ivekScene2
{
public:
    StageShot() : ivekScene2(2) { m_ready = 1; }

    bool Frame() override
    {
        // The camera is updated from the viewport being drawn before any frame hierarchy is
        // updated.
        if (vekCamera* camera = g_vekEngine->m_currentCamera)
            camera->Update(m_drawingViewport);
        bool ok = stage->GetRoot()->Update(&g_vekIdentityMatrix);
        // Writing `&& ok` after the call keeps every band member updating even after an earlier
        // one fails. The markers are matched to band members by index.
        for (size_t i = 0; i < band.size(); ++i)
            ok = band[i]->GetRoot()->Update(&markers[i]->m_world) && ok;
        return ok;
    }
    bool Present() override
    {
        // Resizes and zeroes the buffer on each present, so a failed read leaves black rather than
        // the previous camera's picture.
        pixels.assign(static_cast<size_t>(kWidth) * kHeight, 0);
        return g_vekDevice->ReadBackBuffer(0, 0, kWidth, kHeight, pixels.data()) == d3d9::D3D_OK;
    }

    vekFile* stage = nullptr;
    // Raw pointers. The test releases the files itself once a stage is done.
    std::vector<vekFile*> band;
    std::vector<vekFrame*> markers;
    std::vector<uint32_t> pixels;
};

class StagePictures : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (HasFatalFailure())
            return;
        engine_->m_options.cpuSkinning = 1;
        // Turns off every existing viewport, so only the full-size one set next is drawn.
        for (vekViewport& v : engine_->m_viewports.m_viewports)
            v.active = 0;
        vekViewport whole;
        whole.width = kWidth;
        whole.height = kHeight;
        // Camera index 1 matches the index the test passes to AddObject with each camera's
        // parameters.
        whole.cameraIndex = 1;
        whole.clearColour = 0xFF000000;
        whole.active = 1;
        engine_->m_viewports.Set(1, whole, true);
        // A key light from above the audience's left over a dimmer fill.
        auto* key = new ivekLight;
        key->m_desc.type = VEK_LIGHT_DIRECTIONAL;
        key->m_desc.direction = vekVec3(0.4f, -0.7f, 0.6f);
        engine_->m_lightManager.AddLight(key, true);
        engine_->m_lightManager.SetAmbient(0xFF606060, true);
        std::error_code ec;
        // Uses the error_code overload so a failure does not throw; it surfaces later when
        // WritePng cannot open the file.
        fs::create_directories(kScreenshots, ec);
    }

    vekFile* Load(const fs::path& file, const fs::path& textures)
    {
        // Both folders are reset before each load, because stages and actors keep models and
        // textures in different trees.
        engine_->SetModelFolder(file.parent_path().c_str(), false);
        engine_->SetTextureFolder(textures.c_str(), false);
        return engine_->m_loader.LoadFile(file.c_str(), 0);
    }
};

TEST_F(StagePictures, EveryStageFromItsFirstFourCamerasWithTheBandInPlace)
{
    for (const std::string& name : contentgen::StageNames()) {
        SCOPED_TRACE(name);
        StageShot shot;
        shot.stage = Load(kContent / "locations" / name / "geom.vek", kContent / "art" / "textures" / name);
        ASSERT_NE(shot.stage, nullptr);
        // Poses the stage at the start of clip 0, so markers and cameras are read from one fixed
        // pose.
        shot.stage->PlayAnimClip(0, 0.0f, nullptr);
        shot.stage->PoseAtStart();
        for (const std::string& member : contentgen::BandFolders()) {
            vekFile* actor = Load(kContent / "actors" / member / "geom_main.vek",
                                  kContent / "art" / "textures" / "actors" / member / "set1");
            ASSERT_NE(actor, nullptr) << member;
            // The stage must carry a frame named from the prefix plus the member's folder name.
            // The actor is later drawn on that frame's world matrix.
            vekFrame* marker = shot.stage->FindFrame(("_i_attach_" + member).c_str());
            ASSERT_NE(marker, nullptr) << member;
            // A moment into the performance loop.
            actor->PlayAnimClip(1, 0.0f, nullptr);
            // Clip 1 is posed 10 units past kPerformanceStart.
            actor->PoseAtTime(contentgen::kPerformanceStart + 10.0f, false);
            shot.band.push_back(actor);
            shot.markers.push_back(marker);
        }
        ASSERT_GE(shot.stage->CameraParamsCount(), 4);
        // Each camera is added in turn under the same index and rendered. Present fills
        // shot.pixels.
        for (int32_t c = 0; c < 4; ++c) {
            SCOPED_TRACE(c);
            shot.AddObject(*shot.stage->GetCameraParams(c), 1);
            ASSERT_TRUE(shot.Render());
            ASSERT_EQ(shot.pixels.size(), static_cast<size_t>(kWidth) * kHeight);
            std::set<uint32_t> colours;
            // Alpha is masked off in place before counting, so only visible colour differences
            // count. The same masked pixels are then written to the PNG.
            for (uint32_t& p : shot.pixels) {
                p &= 0xFFFFFF;
                colours.insert(p);
            }
            // Fewer than 51 distinct colours is treated as a flat, failed render.
            EXPECT_GT(colours.size(), 50u) << "the picture is (nearly) one flat colour";
            const fs::path file = kScreenshots / (name + "_cam" + std::to_string(c) + ".png");
            ASSERT_TRUE(WritePng(file, kWidth, kHeight, shot.pixels)) << file;
            // Reads the file back to confirm the written PNG has the right size and its last pixel
            // matches.
            EXPECT_TRUE(PngHolds(file, kWidth, kHeight, shot.pixels)) << file;
        }
        // Everything is released and unloaded inside the loop, so each stage starts from an empty
        // loader.
        for (vekFile* actor : shot.band)
            actor->Release(true);
        shot.stage->Release(true);
        engine_->m_loader.UnloadAll();
    }
    // The fixture's reporter lines are printed only when some check has failed.
    if (HasFailure())
        for (const std::string& l : reporter_.lines)
            std::printf("report: %s\n", l.c_str());
}

} // namespace
