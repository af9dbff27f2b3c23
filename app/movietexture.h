// The movie texture: a filter graph plays a movie file into the program's renderer filter,
// whose frames become an engine texture drawn like any other.
//
// Threads: the graph's streaming thread calls the renderer's DoRenderSample, which only keeps
// the newest frame under a lock; the main thread uploads it into the texture
// (MovieGraph::UpdateTexture), since only the main thread may use the device. Pause, Stop and
// Close are main-thread calls; Stop and Close return once the streaming thread has ended.
#pragma once

#include <cstdint>
#include <vector>

#include "dshow/dshow.h"

class ivekTexture2;

// {71771540-2017-11cf-ae26-0020afd79767}
extern const dshow::GUID CLSID_TextureRenderer;

class TextureRenderer : public dshow::BaseVideoRenderer
{
public:
    TextureRenderer(dshow::Unknown* outer, dshow::HRESULT* result);

    // Uncompressed 24-bit RGB video with a video-info format only.
    dshow::HRESULT CheckMediaType(const dshow::AM_MEDIA_TYPE* type) override;
    // Takes the size and makes the texture (main thread, while the graph connects).
    dshow::HRESULT SetMediaType(const dshow::AM_MEDIA_TYPE* type) override;
    // Streaming thread: keeps a copy of the sample as the newest frame.
    dshow::HRESULT DoRenderSample(dshow::MediaSample* sample) override;

    // Main thread: the newest frame, when one came since the last call, into the texture (its
    // rows turned upright). False when there was none or nothing can be uploaded.
    bool UploadLatest();
    // Main thread: no frame is uploaded any more.
    void Close();
    // Frames handed over by the streaming thread so far.
    int64_t FramesReceived();

    // Bytes of one source row: 3 x width rounded up to a multiple of 4.
    static int32_t RowPitch(int32_t width) { return (3 * width + 3) & ~3; }

    ivekTexture2* m_texture = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_pitch = 0;

protected:
    ~TextureRenderer() override;

private:
    dshow::LatestFrame m_latest;      // from the streaming thread to the main thread
    std::vector<uint8_t> m_uploading; // main thread only
};

class MovieGraph
{
public:
    enum State { kStopped = 0, kPaused = 1, kRunning = 2 };
    static constexpr int kMaxPath = 260;

    MovieGraph() = default;
    ~MovieGraph();
    MovieGraph(const MovieGraph&) = delete;
    MovieGraph& operator=(const MovieGraph&) = delete;

    // Builds the graph for the movie and runs it; false, with nothing but the graph left, when
    // any step fails.
    bool Open(const char* path);
    void Close();
    bool Stop();
    bool Pause();
    // At the end of the movie the position goes back to the start.
    void PollEvents();
    bool MuteAudio();
    // Main thread, once a frame: the newest movie frame into the texture.
    bool UpdateTexture();
    // The texture the movie plays into; null without an open graph.
    ivekTexture2* Texture() const;

    TextureRenderer* m_renderer = nullptr;
    dshow::GraphBuilder* m_graph = nullptr;
    dshow::MediaControl* m_control = nullptr;
    dshow::MediaPosition* m_position = nullptr;
    dshow::MediaEvent* m_events = nullptr;
    int32_t m_state = kStopped;

private:
    void ReleaseInterfaces();
};
