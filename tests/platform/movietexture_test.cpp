// The movie texture on a real device: the renderer filter's media types and sample copy, and
// the generated demo movie playing, looping, pausing and stopping into a texture drawn on a
// quad.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine_device_fixture.h"
#include "iveklowlevel.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "movietexture.h"
#include "vekcamera.h"
#include "vekindex.h"
#include "vekmesh.h"

namespace {

using namespace d3d9;

const std::string kMovie = std::string(SCENORIA_CONTENT_DIR) + "/art/movies/demo.mpg";
constexpr int kSize = 64;

// Waits (main thread, uploading and polling) until the condition holds; false after 20 s.
template <class Condition>
bool PlayUntil(MovieGraph& movie, Condition done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        movie.UpdateTexture();
        movie.PollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class MovieTextureTest : public EngineDeviceFixture
{
protected:
    MovieTextureTest() : EngineDeviceFixture(kSize, kSize) {}

    void TearDown() override
    {
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }

    // The texture's pixel as 0xRRGGBB.
    static uint32_t TexturePixel(ivekTexture2* t, int x, int y)
    {
        vekImage image;
        EXPECT_TRUE(t->ReadBack(&image));
        vekColour c;
        EXPECT_TRUE(image.GetPixel(x, y, &c, 0));
        return vekColourToARGB(c) & 0xFFFFFF;
    }

    static int Grey(uint32_t p) { return static_cast<int>(p & 0xFF); }

    // The texture drawn over the whole back buffer.
    void DrawTexture(ivekTexture2* t)
    {
        struct Vertex
        {
            float x, y, z, rhw;
            D3DCOLOR colour;
            float u, v;
        };
        const float w = kSize - 0.5f;
        const Vertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0},
                             {w, -0.5f, 0.5f, 1, 0xFFFFFFFF, 1, 0},
                             {-0.5f, w, 0.5f, 1, 0xFFFFFFFF, 0, 1},
                             {w, w, 0.5f, 1, 0xFFFFFFFF, 1, 1}};
        const uint32_t format = VEK_VF_SCREENPOS | VEK_VF_COLOR | VEK_VF_TEXTURE1;
        auto* a = new ivekVertexBuffer2;
        a->Create(format, 4, v, format, 4);
        auto* b = new ivekIndexBuffer;
        const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
        b->SetIndices(6, indices);
        auto* material = new ivekMaterial;
        t->AddRef(1);
        material->SetTexture(t);
        ivekMesh* m = vekNewMesh();
        m->SetVertexBuffer(a);
        m->SetIndexBuffer(b);
        m->SetMaterial(material, false);
        vekCamera camera;
        engine_->m_currentCamera = &camera;
        engine_->m_renderer.Reset(&camera);
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        EXPECT_TRUE(m->Enqueue(0));
        EXPECT_TRUE(engine_->m_renderer.RenderFrame());
        m->Release(true);
        engine_->m_currentCamera = nullptr;
    }
};

dshow::AM_MEDIA_TYPE VideoType(dshow::VIDEOINFOHEADER* info, int width, int height)
{
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biBitCount = 24;
    dshow::AM_MEDIA_TYPE t;
    t.majortype = dshow::MEDIATYPE_Video;
    t.subtype = dshow::MEDIASUBTYPE_RGB24;
    t.formattype = dshow::FORMAT_VideoInfo;
    t.cbFormat = sizeof *info;
    t.pbFormat = reinterpret_cast<const uint8_t*>(info);
    return t;
}

TEST(TextureRendererTest, RowsStartOnFourByteBoundaries)
{
    const int32_t cases[][2] = {{320, 960}, {321, 964}, {1, 4}, {2, 8}, {4, 12}, {64, 192}};
    for (const auto& c : cases)
        EXPECT_EQ(TextureRenderer::RowPitch(c[0]), c[1]) << c[0];
}

TEST(TextureRendererTest, OnlyUncompressedRgbVideoIsAccepted)
{
    dshow::HRESULT hr = dshow::E_FAIL;
    auto* r = new TextureRenderer(nullptr, &hr);
    EXPECT_EQ(hr, dshow::S_OK);
    EXPECT_STREQ(r->Name(), "Texture Renderer");
    EXPECT_TRUE(r->ClassId() == CLSID_TextureRenderer);
    dshow::VIDEOINFOHEADER info;
    const dshow::AM_MEDIA_TYPE good = VideoType(&info, 4, 4);
    struct Case
    {
        const char* what;
        dshow::AM_MEDIA_TYPE type;
        dshow::HRESULT expected;
    } cases[] = {{"RGB24 video", good, dshow::S_OK},
                 {"no format", good, dshow::E_INVALIDARG},
                 {"audio", good, dshow::E_FAIL},
                 {"RGB32", good, dshow::E_FAIL}};
    cases[1].type.formattype = dshow::FORMAT_None;
    cases[2].type.majortype = dshow::MEDIATYPE_Audio;
    cases[3].type.subtype = dshow::MEDIASUBTYPE_RGB32;
    for (const Case& c : cases)
        EXPECT_EQ(r->CheckMediaType(&c.type), c.expected) << c.what;
    EXPECT_EQ(r->CheckMediaType(nullptr), dshow::E_INVALIDARG);
    r->Release();
}

TEST_F(MovieTextureTest, SamplesAreTurnedUprightAndTopDownStreamsStandOnTheirHeads)
{
    for (int direction : {1, -1}) {
        SCOPED_TRACE(direction);
        dshow::HRESULT hr = dshow::S_OK;
        auto* r = new TextureRenderer(nullptr, &hr);
        dshow::VIDEOINFOHEADER info;
        const dshow::AM_MEDIA_TYPE type = VideoType(&info, 2, 2 * direction);
        ASSERT_EQ(r->SetMediaType(&type), dshow::S_OK);
        EXPECT_EQ(r->m_height, 2);
        EXPECT_EQ(r->m_pitch, 8);
        ASSERT_NE(r->m_texture, nullptr);
        // Sample rows: row 0 red then green, row 1 blue then white; pixels stored B, G, R.
        uint8_t bytes[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
        dshow::MediaSample sample(bytes, sizeof bytes, 0, 1);
        EXPECT_FALSE(r->UploadLatest()); // nothing handed over yet
        EXPECT_EQ(r->DoRenderSample(&sample), dshow::S_OK);
        ASSERT_TRUE(r->UploadLatest());
        EXPECT_FALSE(r->UploadLatest()); // each frame once
        // The first sample row is the bottom texture row, however the stream's rows ran.
        EXPECT_EQ(TexturePixel(r->m_texture, 0, 1), 0xFF0000u);
        EXPECT_EQ(TexturePixel(r->m_texture, 1, 1), 0x00FF00u);
        EXPECT_EQ(TexturePixel(r->m_texture, 0, 0), 0x0000FFu);
        EXPECT_EQ(TexturePixel(r->m_texture, 1, 0), 0xFFFFFFu);
        // A short sample is not read past its end; after closing nothing is uploaded.
        dshow::MediaSample shortSample(bytes, 4, 0, 1);
        EXPECT_EQ(r->DoRenderSample(&shortSample), dshow::S_OK);
        EXPECT_FALSE(r->UploadLatest());
        EXPECT_EQ(r->DoRenderSample(&sample), dshow::S_OK);
        r->Close();
        EXPECT_FALSE(r->UploadLatest());
        r->Release();
    }
}

TEST_F(MovieTextureTest, MissingOrCorruptMoviesFailToOpenCleanly)
{
    files::Bytes noise(4096);
    uint32_t state = 7;
    for (uint8_t& b : noise) {
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    files::Bytes truncated;
    {
        FILE* f = fopen(kMovie.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        truncated.resize(200);
        truncated.resize(fread(truncated.data(), 1, truncated.size(), f));
        fclose(f);
    }
    const std::string paths[] = {dir_ / "missing.mpg", dir_.Write("noise.mpg", noise),
                                 dir_.Write("empty.mpg", files::Bytes())};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        MovieGraph movie;
        EXPECT_FALSE(movie.Open(path.c_str()));
        EXPECT_EQ(movie.m_state, MovieGraph::kStopped);
        EXPECT_EQ(movie.m_renderer, nullptr);
        EXPECT_EQ(movie.m_control, nullptr);
        EXPECT_EQ(movie.m_events, nullptr);
        EXPECT_EQ(movie.Texture(), nullptr);
        EXPECT_TRUE(movie.Stop());
        movie.PollEvents();
        movie.Close();
        EXPECT_EQ(movie.m_graph, nullptr);
    }
    // The first 200 bytes of a movie still hold a damaged first picture: it plays what it has
    // and closes without harm.
    MovieGraph cut;
    if (cut.Open(dir_.Write("cut.mpg", truncated).c_str()))
        PlayUntil(cut, [&] { return cut.m_renderer->FramesReceived() > 0; });
    cut.Close();
}

TEST_F(MovieTextureTest, TheDemoMoviePlaysFrameByFrameLoopsPausesAndStops)
{
    MovieGraph movie;
    ASSERT_TRUE(movie.Open(kMovie.c_str()));
    EXPECT_EQ(movie.m_state, MovieGraph::kRunning);
    ASSERT_NE(movie.Texture(), nullptr);
    EXPECT_EQ(movie.m_renderer->m_width, 64);
    EXPECT_EQ(movie.m_renderer->m_height, 48);
    EXPECT_TRUE(movie.MuteAudio()); // a silent movie: nothing to mute

    // The left half grows lighter frame by frame, then starts again from dark: the loop.
    std::set<int> greys;
    int previous = -1, highest = 0;
    bool looped = false;
    ASSERT_TRUE(PlayUntil(movie,
                          [&] {
                              if (!movie.UpdateTexture())
                                  return false;
                              const int grey = Grey(TexturePixel(movie.Texture(), 8, 8));
                              greys.insert(grey);
                              highest = std::max(highest, grey);
                              if (previous >= 0 && grey < previous - 60 && highest > 200)
                                  looped = true;
                              previous = grey;
                              return looped && movie.m_renderer->FramesReceived() > 55;
                          }))
        << "frames " << movie.m_renderer->FramesReceived() << ", highest grey " << highest;
    EXPECT_GE(greys.size(), 5u);

    // Drawn on a quad the picture stands upright: white block top right, black bottom right.
    DrawTexture(movie.Texture());
    EXPECT_GT(Grey(Pixel(60, 4)), 0xD0);
    EXPECT_LT(Grey(Pixel(60, 60)), 0x30);
    EXPECT_NEAR(Grey(Pixel(40, 32)), 0x80, 0x10);

    // Paused: no frame comes.
    ASSERT_TRUE(movie.Pause());
    EXPECT_EQ(movie.m_state, MovieGraph::kPaused);
    // At most the picture already on its way lands; at 25 a second, 300 ms would bring seven.
    const int64_t atPause = movie.m_renderer->FramesReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_LE(movie.m_renderer->FramesReceived(), atPause + 1);
    EXPECT_TRUE(movie.Pause()); // not running: nothing to do

    // Running again from the pause, then stopped: the streaming thread has ended.
    ASSERT_EQ(movie.m_control->Run(), dshow::S_OK);
    movie.m_state = MovieGraph::kRunning;
    ASSERT_TRUE(PlayUntil(movie, [&] { return movie.m_renderer->FramesReceived() > atPause + 3; }));
    ASSERT_TRUE(movie.Stop());
    EXPECT_EQ(movie.m_state, MovieGraph::kStopped);
    const int64_t atStop = movie.m_renderer->FramesReceived();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(movie.m_renderer->FramesReceived(), atStop);

    movie.Close();
    EXPECT_EQ(movie.Texture(), nullptr);
    EXPECT_FALSE(movie.UpdateTexture());
    EXPECT_EQ(movie.m_graph, nullptr);
}

TEST_F(MovieTextureTest, TheEndOfTheMovieRewindsAtTheNextPoll)
{
    MovieGraph movie;
    ASSERT_TRUE(movie.Open(kMovie.c_str()));
    double duration = 0.0;
    ASSERT_EQ(movie.m_position->get_Duration(&duration), dshow::S_OK);
    EXPECT_NEAR(duration, 1.92, 0.1);
    // Played to its last picture without polling, the movie waits there with its event queued.
    auto position = [&] {
        double at = 0.0;
        movie.m_position->get_CurrentPosition(&at);
        return at;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (position() < 1.85 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GE(position(), 1.85);
    // The last pictures may still be on their way on a busy machine: wait for all of them.
    constexpr int64_t kDemoPictures = 50;
    while (movie.m_renderer->FramesReceived() < kDemoPictures && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int64_t frames = movie.m_renderer->FramesReceived();
    ASSERT_EQ(frames, kDemoPictures);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(movie.m_renderer->FramesReceived(), frames) << "nothing plays past the end";
    // The next poll takes the end event and rewinds; the movie plays again from its start.
    movie.PollEvents();
    EXPECT_LT(position(), 0.5);
    ASSERT_TRUE(PlayUntil(movie, [&] { return movie.m_renderer->FramesReceived() > frames + 5; }));
}

} // namespace
