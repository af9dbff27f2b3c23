// The movie graph's streaming thread under the thread sanitizer: frames handed to the main
// thread while it pauses, seeks, stops and tears the graph down. Built as a program of its own,
// since the thread and address sanitizers do not mix.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "dshow/dshow.h"

namespace {

using namespace dshow;

const GUID kRendererId = {0x5C1E0901, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};

// A renderer that keeps the newest frame for the main thread, as the texture renderer does.
class HandOverRenderer : public BaseVideoRenderer
{
public:
    HandOverRenderer() : BaseVideoRenderer(kRendererId, "hand-over", nullptr, nullptr) {}
    HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) override
    {
        return type && type->subtype == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
    }
    HRESULT SetMediaType(const AM_MEDIA_TYPE* type) override
    {
        latest.Reset(type->lSampleSize);
        return S_OK;
    }
    HRESULT DoRenderSample(MediaSample* sample) override
    {
        uint8_t* data = nullptr;
        sample->GetPointer(&data);
        latest.Put(data, static_cast<size_t>(sample->GetActualDataLength()));
        return S_OK;
    }
    LatestFrame latest;

protected:
    ~HandOverRenderer() override = default;
};

struct Graph
{
    GraphBuilder* graph = nullptr;
    MediaControl* control = nullptr;
    MediaPosition* position = nullptr;
    MediaEvent* events = nullptr;
    HandOverRenderer* renderer = nullptr;

    bool Open(const std::string& path)
    {
        if (Failed(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                    reinterpret_cast<void**>(&graph))))
            return false;
        renderer = new HandOverRenderer;
        graph->AddFilter(renderer, L"renderer");
        const std::wstring wide(path.begin(), path.end());
        BaseFilter* source = nullptr;
        if (Failed(graph->AddSourceFilter(wide.c_str(), L"source", &source)))
            return false;
        Pin *out = nullptr, *in = nullptr;
        source->GetPin(0, &out);
        renderer->GetPin(0, &in);
        const bool ok = Succeeded(graph->Connect(out, in));
        out->Release();
        in->Release();
        source->Release();
        graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
        graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
        graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
        return ok;
    }
    // Takes frames and events for a while on this (the main) thread.
    int Pump(int milliseconds)
    {
        int taken = 0;
        std::vector<uint8_t> frame;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (std::chrono::steady_clock::now() < end) {
            taken += renderer->latest.Take(&frame) ? 1 : 0;
            long code = 0;
            intptr_t a = 0, b = 0;
            if (Succeeded(events->GetEvent(&code, &a, &b, 0)) && code == EC_COMPLETE)
                position->put_CurrentPosition(0.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return taken;
    }
    ~Graph()
    {
        for (Unknown* u :
             {static_cast<Unknown*>(events), static_cast<Unknown*>(position), static_cast<Unknown*>(control)})
            if (u)
                u->Release();
        if (renderer) {
            renderer->latest.Close();
            renderer->Release();
        }
        if (graph)
            graph->Release();
    }
};

TEST(MovieGraphThreads, HandOverSeekPauseStopAndTearDown)
{
    Graph g;
    ASSERT_TRUE(g.Open(std::string(SCENORIA_CONTENT_DIR) + "/art/movies/demo.mpg"));
    ASSERT_EQ(g.control->Run(), S_OK);
    EXPECT_GT(g.Pump(2500), 10); // plays past the end and loops
    g.control->Pause();
    g.Pump(100);
    g.position->put_CurrentPosition(1.0);
    g.control->Run();
    g.Pump(300);
    g.control->Stop();
    g.control->Run();
    for (int i = 0; i < 5; ++i) {
        g.position->put_CurrentPosition(0.2 * i);
        g.Pump(40);
    }
    EXPECT_GT(g.renderer->latest.Count(), 20);
    // Torn down while running: the graph's last release waits for the streaming thread.
}

} // namespace
