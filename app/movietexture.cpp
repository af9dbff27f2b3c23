/*
 * Plays a movie file through a filter graph whose last filter, TextureRenderer, turns RGB24 frames
 * into an engine texture. MovieGraph::Open adds the renderer and a source filter for the path,
 * connects the source's first output pin to the renderer's first input pin, then queries the
 * control, position and event interfaces and runs the graph. On the streaming thread,
 * DoRenderSample copies each sample into m_latest. On the main thread, UpdateTexture takes the
 * newest copy and uploads it. Close stops the graph before any interface is released.
 */
#include "movietexture.h"

#include <cstring>
#include <string>

#include "ivektex2.h"
#include "vekimage.h"
#include "vektex.h"

using namespace dshow;

const GUID CLSID_TextureRenderer = {0x71771540, 0x2017, 0x11cf, {0xae, 0x26, 0x00, 0x20, 0xaf, 0xd7, 0x97, 0x67}};

namespace {

// Clearing the pointer keeps a second call, and later null checks, harmless.
template <class T>
void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The path as a wide string, each byte one character, at most kMaxPath characters.
std::wstring WidePath(const char* path)
{
    std::wstring wide;
    // A null path gives an empty string, and a path longer than kMaxPath is cut at that length.
    for (; path && *path && wide.size() < MovieGraph::kMaxPath; ++path)
        wide += static_cast<wchar_t>(static_cast<unsigned char>(*path));
    return wide;
}

// The first pin of the filter running the given way, with a reference; null when none.
Pin* FindPin(BaseFilter* filter, PIN_DIRECTION direction)
{
    // A pin that cannot be fetched is skipped. The caller must release the returned pin, as Open
    // does.
    for (int32_t i = 0; i < filter->PinCount(); ++i) {
        Pin* pin = nullptr;
        if (Failed(filter->GetPin(i, &pin)))
            continue;
        PIN_DIRECTION d;
        if (Succeeded(pin->QueryDirection(&d)) && d == direction)
            return pin;
        pin->Release();
    }
    return nullptr;
}

} // namespace

// ---- Renderer filter --------------------------------------------------------------------------

TextureRenderer::TextureRenderer(Unknown* outer, HRESULT* result)
    : BaseVideoRenderer(CLSID_TextureRenderer, "Texture Renderer", outer, result)
{}

TextureRenderer::~TextureRenderer()
{
    if (m_texture)
        m_texture->Release(true);
    m_texture = nullptr;
}

HRESULT TextureRenderer::CheckMediaType(const AM_MEDIA_TYPE* type)
{
    // A missing or non-video-info format counts as a bad argument, while other video types are
    // simply refused.
    if (!type || !(type->formattype == FORMAT_VideoInfo))
        return E_INVALIDARG;
    if (!(type->majortype == MEDIATYPE_Video))
        return E_FAIL;
    if (!(type->subtype == MEDIASUBTYPE_RGB24))
        return E_FAIL;
    return S_OK;
}

HRESULT TextureRenderer::SetMediaType(const AM_MEDIA_TYPE* type)
{
    if (!type || !type->pbFormat || type->cbFormat < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    VIDEOINFOHEADER info;
    std::memcpy(&info, type->pbFormat, sizeof info);
    // A negative height marks rows stored top-down, and only its size is kept, so -480 gives 480.
    const int64_t height = info.bmiHeader.biHeight;
    m_width = info.bmiHeader.biWidth;
    m_height = static_cast<int32_t>(height < 0 ? -height : height);
    if (m_width <= 0 || m_height <= 0)
        return VFW_E_TYPE_NOT_ACCEPTED;
    // For example, a width of 101 gives 303 bytes, rounded up to 304.
    m_pitch = RowPitch(m_width);
    // The texture array is made once, and every new media type rebuilds its device texture at the
    // new size.
    if (!m_texture)
        m_texture = vekNewTextureArray();
    if (!m_texture->CreateDeviceTexture(m_width, m_height, 0, 0, false, nullptr))
        return VFW_E_TYPE_NOT_ACCEPTED;
    // For 640 x 480, this is 1920 x 480 = 921600 bytes.
    m_latest.Reset(static_cast<size_t>(m_pitch) * static_cast<size_t>(m_height));
    return S_OK;
}

HRESULT TextureRenderer::DoRenderSample(MediaSample* sample)
{
    // The device belongs to the main thread: the frame is only handed over here.
    uint8_t* data = nullptr;
    // Empty samples, or samples without data, are dropped, but S_OK keeps the stream running.
    if (sample && Succeeded(sample->GetPointer(&data)) && sample->GetActualDataLength() > 0)
        m_latest.Put(data, static_cast<size_t>(sample->GetActualDataLength()));
    return S_OK;
}

bool TextureRenderer::UploadLatest()
{
    // Take fails when no new frame came. m_uploading is reused from call to call.
    if (!m_latest.Take(&m_uploading) || !m_texture || m_uploading.empty())
        return false;
    vekImage image;
    image.Attach(m_width, m_height, 24, static_cast<uint32_t>(m_pitch), m_uploading.data());
    return m_texture->Upload(&image, VEK_TEX_FLIP);
}

void TextureRenderer::Close() { m_latest.Close(); }

int64_t TextureRenderer::FramesReceived() { return m_latest.Count(); }

// ---- Graph ------------------------------------------------------------------------------------

MovieGraph::~MovieGraph() { Close(); }

// The renderer is only closed here, not released, because the graph holds its reference and goes
// last.
void MovieGraph::ReleaseInterfaces()
{
    ReleaseAndClear(m_events);
    ReleaseAndClear(m_position);
    ReleaseAndClear(m_control);
    if (m_renderer)
        m_renderer->Close();
    m_renderer = nullptr;
    ReleaseAndClear(m_graph);
}

bool MovieGraph::Open(const char* path)
{
    Close();
    if (Failed(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                reinterpret_cast<void**>(&m_graph))))
        return false;

    HRESULT hr = S_OK;
    // hr takes the base constructor's result. On failure, the Release below drops the object's
    // only reference.
    auto* renderer = new TextureRenderer(nullptr, &hr);
    BaseFilter* rendererFilter = nullptr;
    if (Failed(hr) || Failed(renderer->QueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&rendererFilter)))) {
        renderer->Release();
        return false;
    }
    // If AddFilter fails, releasing rendererFilter frees the renderer.
    renderer->Release(); // the filter reference now keeps it
    if (Failed(m_graph->AddFilter(rendererFilter, L"TEXTURERENDERER"))) {
        rendererFilter->Release();
        return false;
    }
    // m_renderer owns nothing; the graph's reference keeps it alive after rendererFilter is
    // released below.
    m_renderer = renderer;

    BaseFilter* source = nullptr;
    Pin* input = nullptr;
    Pin* output = nullptr;
    const std::wstring wide = WidePath(path);
    bool ok = Succeeded(m_graph->AddSourceFilter(wide.c_str(), L"SOURCE", &source));
    if (ok) {
        input = FindPin(rendererFilter, PINDIR_INPUT);
        output = FindPin(source, PINDIR_OUTPUT);
        ok = input && output && Succeeded(m_graph->Connect(output, input));
    }
    // Short-circuiting skips the remaining queries and Run after the first failure.
    ok = ok && Succeeded(m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control))) &&
         Succeeded(m_graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_position))) &&
         Succeeded(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_events))) &&
         Succeeded(m_control->Run());
    if (ok)
        m_state = kRunning;
    ReleaseAndClear(input);
    ReleaseAndClear(output);
    ReleaseAndClear(source);
    rendererFilter->Release();
    // m_graph is kept on failure and is released by the next Open or Close.
    if (!ok) {
        // The graph keeps the renderer; what this attempt queried goes again.
        ReleaseAndClear(m_events);
        ReleaseAndClear(m_position);
        ReleaseAndClear(m_control);
        m_renderer = nullptr;
    }
    return ok;
}

void MovieGraph::Close()
{
    if (m_state != kStopped && m_control && Succeeded(m_control->Stop()))
        m_state = kStopped;
    if (m_control)
        m_control->Stop(); // the streaming thread has ended before anything goes
    m_state = kStopped;
    // The state is stopped even when Stop failed, so later Stop and Pause calls return true at
    // once.
    ReleaseInterfaces();
}

bool MovieGraph::Stop()
{
    // Without a graph, or when already stopped, stopping counts as done.
    if (!m_control || m_state == kStopped)
        return true;
    if (Failed(m_control->Stop()))
        return false;
    m_state = kStopped;
    return true;
}

bool MovieGraph::Pause()
{
    // Only a running graph pauses. A paused or stopped one is left as it is.
    if (!m_control || m_state != kRunning)
        return true;
    if (Failed(m_control->Pause()))
        return false;
    m_state = kPaused;
    return true;
}

void MovieGraph::PollEvents()
{
    if (!m_graph || !m_events || !m_position)
        return;
    long code = 0;
    intptr_t p1 = 0, p2 = 0;
    // A timeout of 0 returns at once when no event waits, and each call handles at most one event.
    if (Failed(m_events->GetEvent(&code, &p1, &p2, 0)))
        return;
    // Rewinding on completion makes the movie loop while the graph keeps running.
    if (code == EC_COMPLETE)
        m_position->put_CurrentPosition(0.0);
    m_events->FreeEventParams(code, p1, p2);
}

bool MovieGraph::MuteAudio()
{
    if (!m_graph)
        return true;
    BasicAudio* audio = nullptr;
    // A graph without an audio interface has nothing to mute, which counts as success.
    if (Failed(m_graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&audio))) || !audio)
        return true;
    long volume = 0;
    bool ok = Succeeded(audio->get_Volume(&volume));
    if (ok)
        ok = Succeeded(audio->put_Volume(kVolumeSilence));
    audio->Release();
    return ok;
}

// This is false without an open graph or when no new frame came.
bool MovieGraph::UpdateTexture() { return m_renderer && m_renderer->UploadLatest(); }

ivekTexture2* MovieGraph::Texture() const { return m_renderer ? m_renderer->m_texture : nullptr; }
