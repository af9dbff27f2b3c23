// The movie filter graph over FFmpeg: the source filter's streaming thread decodes, converts to
// bottom-up BGR rows and hands each sample to the renderer at its presentation time.
#include "dshow.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <string>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace dshow {

// Compared whole with == by QueryInterface and CoCreateInstance, so each constant must stay
// distinct from every other.
const GUID MEDIATYPE_Video = {0x5C1E0001, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID MEDIATYPE_Audio = {0x5C1E0002, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID MEDIASUBTYPE_RGB24 = {0x5C1E0003, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID MEDIASUBTYPE_RGB32 = {0x5C1E0004, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID FORMAT_VideoInfo = {0x5C1E0005, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID FORMAT_None = {0x5C1E0006, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID CLSID_FilterGraph = {0x5C1E0101, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IUnknown = {0x5C1E0201, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IGraphBuilder = {0x5C1E0202, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IMediaControl = {0x5C1E0203, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IMediaPosition = {0x5C1E0204, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IMediaEvent = {0x5C1E0205, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IBasicAudio = {0x5C1E0206, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};
const GUID IID_IBaseFilter = {0x5C1E0207, 0x0001, 0x4D56, {0x8E, 0x10, 0x53, 0x43, 0x45, 0x4E, 0x4F, 0x52}};

namespace {

// Largest picture side the source accepts.
constexpr int kMaxSide = 8192;

using Clock = std::chrono::steady_clock;

// Converts clock durations to fractional seconds, the unit every stream time here uses.
double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Rows the scaler draws into start on this many bytes and have as many to spare.
constexpr int32_t kRowAlignment = 64;

// Bytes of one 24-bit row padded to 4 bytes.
int32_t RowPitch(int32_t width) { return (3 * width + 3) & ~3; }

// Wide characters 1 to 255 pass through as single bytes and all others become '?'; a null path
// gives an empty string.
std::string Narrow(const wchar_t* path)
{
    std::string out;
    for (; path && *path; ++path)
        out += *path > 0 && *path < 256 ? static_cast<char>(*path) : '?';
    return out;
}

} // namespace

// ---- Samples, pins and filters -------------------------------------------------------------------

HRESULT MediaSample::GetPointer(uint8_t** out) const
{
    if (!out)
        return E_POINTER;
    *out = m_data;
    return S_OK;
}

HRESULT MediaSample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) const
{
    if (!start || !end)
        return E_POINTER;
    *start = m_start;
    *end = m_end;
    return S_OK;
}

HRESULT Pin::QueryDirection(PIN_DIRECTION* out) const
{
    if (!out)
        return E_POINTER;
    *out = m_direction;
    return S_OK;
}

// Pins live inside their filter, so their references go to the filter's own count.
uint32_t Pin::AddRef() { return m_owner->AddRef(); }

uint32_t Pin::Release() { return m_owner->Release(); }

HRESULT BaseFilter::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Only the filter identities are answered; a success adds a reference that the caller must
    // release.
    if (!(iid == IID_IUnknown) && !(iid == IID_IBaseFilter))
        return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
}

uint32_t BaseFilter::AddRef() { return ++m_refs; }

// Deletes the object when the count reaches zero; left is a local copy, so returning it afterwards
// is still valid.
uint32_t BaseFilter::Release()
{
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT BaseFilter::GetPin(int32_t index, Pin** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The pin is returned with a reference added on its owning filter.
    if (index < 0 || index >= PinCount())
        return VFW_E_NOT_FOUND;
    *out = m_pins[static_cast<size_t>(index)];
    (*out)->AddRef();
    return S_OK;
}

// The outer unknown is ignored and result is always S_OK. The input pin is the only entry in
// m_pins.
BaseVideoRenderer::BaseVideoRenderer(const GUID& classId, const char* name, Unknown*, HRESULT* result)
    : BaseFilter(name), m_classId(classId), m_input(this, PINDIR_INPUT)
{
    m_pins.push_back(&m_input);
    if (result)
        *result = S_OK;
}

HRESULT BaseVideoRenderer::Receive(MediaSample* sample)
{
    // Serialises DoRenderSample, so pictures from the streaming thread and from DeliverNow never
    // render at the same time.
    std::lock_guard<std::mutex> one(m_receiveLock);
    return DoRenderSample(sample);
}

// ---- Frame hand-over ------------------------------------------------------------------------------

void LatestFrame::Reset(size_t bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Sizes the buffer for one zero-filled frame; Put refuses everything until this has been
    // called with a non-zero size.
    m_frame.assign(bytes, 0);
    m_fresh = false;
}

bool LatestFrame::Put(const uint8_t* data, size_t bytes)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Input shorter than the frame is refused, and longer input is cut to the frame size. An
    // unread frame is overwritten, so a reader only ever sees the latest one.
    if (m_closed || !data || m_frame.empty() || bytes < m_frame.size())
        return false;
    std::memcpy(m_frame.data(), data, m_frame.size());
    m_fresh = true;
    ++m_count;
    return true;
}

bool LatestFrame::Take(std::vector<uint8_t>* out)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_closed || !m_fresh || !out)
        return false;
    // The swap hands the frame over without copying. The resize gives the buffer back its frame
    // size so the next Put fits; for an empty out, m_frame becomes that many zero bytes.
    out->swap(m_frame);
    m_frame.resize(out->size());
    m_fresh = false;
    return true;
}

void LatestFrame::Close()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Nothing reopens the hand-over: after Close, both Put and Take return false for good.
    m_closed = true;
    m_fresh = false;
}

int64_t LatestFrame::Count()
{
    // Counts successful Puts, including frames that were overwritten before anyone took them.
    std::lock_guard<std::mutex> hold(m_lock);
    return m_count;
}

// ---- Source ------------------------------------------------------------------------------------------

namespace {

class SourceFilter : public BaseFilter
{
public:
    using EventSink = void (*)(void* graph, long code);

    // The output pin is a member, so it shares the filter's reference count.
    SourceFilter() : BaseFilter("SOURCE"), m_output(this, PINDIR_OUTPUT) { m_pins.push_back(&m_output); }

    // Opens the movie and decodes its first picture; an error for anything that will not play.
    HRESULT Open(const std::string& path);
    // The renderer's media type: RGB24, bottom-up, of the movie's size.
    HRESULT ConnectTo(BaseVideoRenderer* renderer);

    void Run();
    void Pause();
    // Without a streaming thread: seeks first when seekTo is not negative, then decodes and
    // delivers up to count pictures on the calling thread, without the clock. The pictures
    // delivered.
    int32_t DeliverNow(int32_t count, double seekTo);
    // Returns once the streaming thread has ended.
    void Stop();
    void Seek(double seconds);
    double Position();
    double Duration() const { return m_duration; }
    bool HasAudio() const { return m_hasAudio; }
    void SetEventSink(EventSink sink, void* graph)
    {
        m_sink = sink;
        m_graph = graph;
    }

protected:
    ~SourceFilter() override;

private:
    enum class Mode { Stopped, Paused, Running };

    void Stream();
    // The next decoded picture into m_frame; false at the end of the movie.
    bool DecodeNext();
    void SeekDecoder(double seconds);
    double FrameSeconds() const;
    // Converts m_frame into the sample buffer and hands it to the renderer.
    void Deliver(double seconds);
    // Stream time: where the movie should be now. Called with m_lock held.
    double StreamTime(Clock::time_point now) const
    {
        return m_clockBase + (m_mode == Mode::Running ? Seconds(now - m_clockStart) : 0.0);
    }
    void StartThread();

    Pin m_output;
    // Open and ConnectTo fill m_format through m_sample. Afterwards only Stream or DeliverNow
    // touches them, on whichever thread runs them, and without m_lock.
    AVFormatContext* m_format = nullptr;
    AVCodecContext* m_codec = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    SwsContext* m_scaler = nullptr;
    std::vector<uint8_t> m_rows; // the scaler's output, top-down
    int m_videoStream = -1;
    bool m_hasAudio = false;
    bool m_draining = false;
    bool m_framePending = false; // m_frame holds a picture not yet delivered
    double m_duration = 0.0;
    // Seconds per picture; 0.04 stays when FFmpeg can guess no frame rate.
    double m_frameTime = 0.04;
    // Pictures decoded since the last seek's estimate; used to time pictures that carry no
    // timestamp.
    int64_t m_frameCount = 0;
    int32_t m_width = 0, m_height = 0, m_pitch = 0;
    std::vector<uint8_t> m_sample;
    BaseVideoRenderer* m_renderer = nullptr; // borrowed: the graph holds it longer than the thread runs
    EventSink m_sink = nullptr;
    void* m_graph = nullptr;

    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    // m_mode through m_position are shared between callers and the streaming thread, and are read
    // or written only under m_lock; m_wake signals each change.
    Mode m_mode = Mode::Stopped;
    bool m_quit = false;
    bool m_atEnd = false;
    // Pending seek target in seconds, or negative when there is none; the streaming thread
    // consumes it.
    double m_seekTo = -1.0;
    // Stream time at m_clockStart. While running, the clock advances from here; while paused or
    // stopped, it stands here.
    double m_clockBase = 0.0;
    Clock::time_point m_clockStart;
    // Time of the last picture handed to the renderer, or of the last seek target.
    double m_position = 0.0;
};

// Stop joins the streaming thread first, so no decode is still running while the FFmpeg contexts
// are freed.
SourceFilter::~SourceFilter()
{
    Stop();
    sws_freeContext(m_scaler);
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_codec);
    avformat_close_input(&m_format);
}

HRESULT SourceFilter::Open(const std::string& path)
{
    // Errors map to the graph's codes. A file FFmpeg cannot open gives VFW_E_NOT_FOUND, a stream
    // it cannot decode or size gives VFW_E_UNSUPPORTED_STREAM, and a failed allocation gives
    // E_OUTOFMEMORY.
    if (avformat_open_input(&m_format, path.c_str(), nullptr, nullptr) < 0)
        return VFW_E_NOT_FOUND;
    if (avformat_find_stream_info(m_format, nullptr) < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    const AVCodec* decoder = nullptr;
    m_videoStream = av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (m_videoStream < 0 || !decoder)
        return VFW_E_UNSUPPORTED_STREAM;
    // Audio is only noted, for the IBasicAudio answer; DecodeNext drops audio packets.
    m_hasAudio = av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    const AVStream* stream = m_format->streams[m_videoStream];
    m_codec = avcodec_alloc_context3(decoder);
    if (!m_codec || avcodec_parameters_to_context(m_codec, stream->codecpar) < 0)
        return E_OUTOFMEMORY;
    m_codec->thread_count = 1;
    if (avcodec_open2(m_codec, decoder, nullptr) < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    m_width = m_codec->width;
    m_height = m_codec->height;
    // Pictures of zero size, or with a side over kMaxSide, are refused before any buffer is sized
    // from them.
    if (m_width <= 0 || m_height <= 0 || m_width > kMaxSide || m_height > kMaxSide)
        return VFW_E_UNSUPPORTED_STREAM;
    const AVRational rate = av_guess_frame_rate(m_format, const_cast<AVStream*>(stream), nullptr);
    // The frame time is the inverse of the guessed rate: 25/1 gives 0.04 s, and 30000/1001 gives
    // about 0.0334 s.
    if (rate.num > 0 && rate.den > 0)
        m_frameTime = av_q2d(av_inv_q(rate));
    // Container duration is in AV_TIME_BASE units (microseconds), so 90,000,000 gives 90 s; an
    // unknown duration stays 0.
    if (m_format->duration > 0)
        m_duration = static_cast<double>(m_format->duration) / AV_TIME_BASE;
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    if (!m_frame || !m_packet)
        return E_OUTOFMEMORY;
    // A movie that does not give one picture does not play.
    if (!DecodeNext())
        return VFW_E_UNSUPPORTED_STREAM;
    // The first picture stays pending, so the first Stream pass or DeliverNow hands it on without
    // decoding again.
    m_framePending = true;
    return S_OK;
}

HRESULT SourceFilter::ConnectTo(BaseVideoRenderer* renderer)
{
    VIDEOINFOHEADER info;
    // The type carries the sample size: for a 5×2 movie the pitch is 16 and biSizeImage is 32.
    info.AvgTimePerFrame = static_cast<REFERENCE_TIME>(m_frameTime * kUnitsPerSecond);
    info.bmiHeader.biWidth = m_width;
    // A positive height describes bottom-up rows, which is how ConvertPicture writes them.
    info.bmiHeader.biHeight = m_height;
    info.bmiHeader.biBitCount = 24;
    m_pitch = RowPitch(m_width);
    info.bmiHeader.biSizeImage = static_cast<uint32_t>(m_pitch) * static_cast<uint32_t>(m_height);
    AM_MEDIA_TYPE type;
    type.majortype = MEDIATYPE_Video;
    type.subtype = MEDIASUBTYPE_RGB24;
    type.formattype = FORMAT_VideoInfo;
    type.lSampleSize = info.bmiHeader.biSizeImage;
    type.cbFormat = sizeof info;
    // The format block lives on this stack frame, so the renderer has it only during the two calls
    // below.
    type.pbFormat = reinterpret_cast<const uint8_t*>(&info);
    // A rejection by CheckMediaType becomes VFW_E_CANNOT_CONNECT, while a SetMediaType error
    // passes back unchanged. m_renderer is set only after both succeed, and Run and Pause do
    // nothing until then.
    if (Failed(renderer->CheckMediaType(&type)))
        return VFW_E_CANNOT_CONNECT;
    const HRESULT hr = renderer->SetMediaType(&type);
    if (Failed(hr))
        return hr;
    m_sample.assign(info.bmiHeader.biSizeImage, 0);
    m_renderer = renderer;
    return S_OK;
}

void SourceFilter::StartThread()
{
    // Starts at most one thread; once Stop has joined it, the next Run or Pause starts a fresh
    // one.
    if (!m_thread.joinable())
        m_thread = std::thread(&SourceFilter::Stream, this);
}

void SourceFilter::Run()
{
    std::lock_guard<std::mutex> hold(m_lock);
    // A repeated Run leaves the clock alone. From Paused the frozen base is kept; from Stopped,
    // play resumes at the last position.
    if (m_mode == Mode::Running || !m_renderer)
        return;
    m_clockStart = Clock::now();
    if (m_mode == Mode::Stopped)
        m_clockBase = m_position;
    m_mode = Mode::Running;
    StartThread();
    m_wake.notify_all();
}

void SourceFilter::Pause()
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (!m_renderer)
        return;
    // Freezes stream time at its current value; the thread still decodes the next picture but
    // holds it until Run.
    if (m_mode == Mode::Running)
        m_clockBase = StreamTime(Clock::now());
    else if (m_mode == Mode::Stopped)
        m_clockBase = m_position;
    m_mode = Mode::Paused;
    StartThread();
    m_wake.notify_all();
}

void SourceFilter::Stop()
{
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_mode = Mode::Stopped;
        // m_quit makes the thread return from either of its waits, and is cleared after the join
        // so a later Run can start a new thread. m_position and any pending picture remain, so
        // play resumes where it stopped.
        m_quit = true;
        m_wake.notify_all();
    }
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> hold(m_lock);
    m_quit = false;
}

void SourceFilter::Seek(double seconds)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Negative and NaN targets become 0; the negated comparison catches NaN.
    if (!(seconds >= 0.0))
        seconds = 0.0;
    m_seekTo = seconds;
    // Position and clock move at once, so Position reports the target before the thread reaches
    // it; clearing m_atEnd wakes a thread parked at the end.
    m_atEnd = false;
    m_position = seconds;
    m_clockBase = seconds;
    m_clockStart = Clock::now();
    m_wake.notify_all();
}

double SourceFilter::Position()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_position;
}

bool SourceFilter::DecodeNext()
{
    // Feeds packets until the decoder yields a picture. EAGAIN means the decoder needs input; any
    // other result, or EAGAIN once draining, ends the movie.
    for (;;) {
        const int received = avcodec_receive_frame(m_codec, m_frame);
        if (received == 0) {
            ++m_frameCount;
            return true;
        }
        if (received != AVERROR(EAGAIN) || m_draining)
            return false;
        // At the end of the file, a null packet puts the decoder into draining so it gives up the
        // pictures it still holds; no packet is read after that.
        if (av_read_frame(m_format, m_packet) < 0) {
            m_draining = true;
            avcodec_send_packet(m_codec, nullptr);
            continue;
        }
        // Packets of other streams, audio included, are dropped.
        if (m_packet->stream_index == m_videoStream)
            avcodec_send_packet(m_codec, m_packet); // a damaged packet is skipped
        av_packet_unref(m_packet);
    }
}

double SourceFilter::FrameSeconds() const
{
    const AVStream* stream = m_format->streams[m_videoStream];
    // Time is relative to the stream start: with time base 1/90000, start 0 and pts 180000, the
    // picture is at 2.0 s. Without a timestamp the count is used, so the third picture at 0.04 s
    // per frame is at 0.08 s.
    const int64_t pts = m_frame->best_effort_timestamp;
    if (pts == AV_NOPTS_VALUE)
        return static_cast<double>(m_frameCount - 1) * m_frameTime;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return static_cast<double>(pts - start) * av_q2d(stream->time_base);
}

void SourceFilter::SeekDecoder(double seconds)
{
    const AVStream* stream = m_format->streams[m_videoStream];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    // The target is in stream units: 2.0 s with time base 1/90000 is start + 180000. The backward
    // flag lands on a key picture at or before it.
    const int64_t target = start + static_cast<int64_t>(seconds / av_q2d(stream->time_base));
    // Only a failed seek to the start falls back to a byte seek to offset 0.
    if (av_seek_frame(m_format, m_videoStream, target, AVSEEK_FLAG_BACKWARD) < 0 && seconds <= 0.0)
        av_seek_frame(m_format, -1, 0, AVSEEK_FLAG_BYTE);
    avcodec_flush_buffers(m_codec);
    m_draining = false;
    m_framePending = false;
    // Restarts the count at the target's picture number so untimed pictures continue from there:
    // 1.0 s at 0.04 s gives 25.
    m_frameCount = static_cast<int64_t>(seconds / m_frameTime);
    // Pictures before the target are decoded and dropped.
    while (DecodeNext()) {
        // Keeps the first picture within half a frame of the target. For 1.0 s at 0.04 s, 0.96
        // (0.98 < 1.0) is dropped and 1.00 is kept. If the movie ends first, nothing is pending.
        if (FrameSeconds() + m_frameTime * 0.5 >= seconds) {
            m_framePending = true;
            return;
        }
    }
}

void SourceFilter::Deliver(double seconds)
{
    // A picture the scaler cannot convert is dropped without a sample.
    if (!ConvertPicture(m_frame, m_width, m_height, &m_scaler, &m_rows, m_sample.data()))
        return;
    const REFERENCE_TIME start = static_cast<REFERENCE_TIME>(seconds * kUnitsPerSecond);
    // The sample spans one frame time from its start, in kUnitsPerSecond units.
    MediaSample sample(m_sample.data(), static_cast<int32_t>(m_sample.size()), start,
                       start + static_cast<REFERENCE_TIME>(m_frameTime * kUnitsPerSecond));
    m_renderer->Receive(&sample);
}

int32_t SourceFilter::DeliverNow(int32_t count, double seekTo)
{
    if (!m_renderer)
        return 0;
    if (seekTo >= 0.0)
        SeekDecoder(seekTo);
    int32_t delivered = 0;
    // The pending picture goes first. The loop stops at count or at the end of the movie, so the
    // result may be below count.
    while (delivered < count && (m_framePending || DecodeNext())) {
        m_framePending = false;
        Deliver(FrameSeconds());
        ++delivered;
    }
    return delivered;
}

void SourceFilter::Stream()
{
    for (;;) {
        double seekTo = -1.0;
        {
            std::unique_lock<std::mutex> hold(m_lock);
            // Sleeps only while the movie is at its end with no seek and no quit; in every other
            // case the loop goes on to decode.
            m_wake.wait(hold, [this] { return m_quit || m_seekTo >= 0.0 || !m_atEnd; });
            if (m_quit)
                return;
            // The seek is taken under the lock but performed outside it, so Seek and Position
            // callers do not wait on the decoder.
            seekTo = m_seekTo;
            m_seekTo = -1.0;
        }
        if (seekTo >= 0.0)
            SeekDecoder(seekTo);
        if (!m_framePending && !DecodeNext()) {
            bool ended = false;
            {
                std::lock_guard<std::mutex> hold(m_lock);
                // A seek or quit that arrived meanwhile wins over the end, and then no end state
                // is set and no event is posted. EC_COMPLETE is posted outside the lock, once each
                // time the end is reached.
                if (m_seekTo < 0.0 && !m_quit) {
                    m_atEnd = true;
                    ended = true;
                }
            }
            if (ended && m_sink)
                m_sink(m_graph, EC_COMPLETE);
            continue;
        }
        // Marked pending before the wait, so a Stop during the wait keeps this picture for the
        // next run.
        m_framePending = true;
        const double at = FrameSeconds();
        {
            // Until the picture is due, or a stop or seek comes first.
            std::unique_lock<std::mutex> hold(m_lock);
            for (;;) {
                if (m_quit)
                    return;
                if (m_seekTo >= 0.0)
                    break;
                // While running, sleeps until stream time reaches the picture's time, rechecking
                // after each wake. Otherwise, sleeps until a notify changes something.
                if (m_mode == Mode::Running) {
                    const Clock::time_point now = Clock::now();
                    const double wait = at - StreamTime(now);
                    if (wait <= 0.0)
                        break;
                    m_wake.wait_until(
                        hold, now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(wait)));
                } else {
                    m_wake.wait(hold);
                }
            }
            // A seek discards this picture; SeekDecoder loads the picture at the new target.
            if (m_seekTo >= 0.0)
                continue;
            // Position is set under the lock, before delivery.
            m_position = at;
        }
        Deliver(at);
        m_framePending = false;
    }
}

// ---- Graph -------------------------------------------------------------------------------------------

class FilterGraph final : public GraphBuilder,
                          public MediaControl,
                          public MediaPosition,
                          public MediaEvent,
                          public BasicAudio
{
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;

    HRESULT AddFilter(BaseFilter* filter, const wchar_t* name) override;
    HRESULT AddSourceFilter(const wchar_t* path, const wchar_t* name, BaseFilter** out) override;
    HRESULT Connect(Pin* output, Pin* input) override;

    HRESULT Run() override;
    HRESULT Pause() override;
    HRESULT Stop() override;

    HRESULT get_Duration(double* seconds) override;
    HRESULT put_CurrentPosition(double seconds) override;
    HRESULT get_CurrentPosition(double* seconds) override;

    HRESULT GetEvent(long* code, intptr_t* param1, intptr_t* param2, long timeout) override;
    HRESULT FreeEventParams(long, intptr_t, intptr_t) override { return S_OK; }

    HRESULT put_Volume(long volume) override;
    HRESULT get_Volume(long* volume) override;

private:
    ~FilterGraph() override;
    static void PostEvent(void* graph, long code);

    // Starts at 1 for the creation reference; all five interfaces share this one count.
    std::atomic<uint32_t> m_refs{1};
    std::vector<BaseFilter*> m_filters; // one reference each
    SourceFilter* m_source = nullptr;   // among the filters
    std::mutex m_eventLock;
    std::condition_variable m_eventReady;
    // Event codes posted by the streaming thread, read in order by GetEvent.
    std::deque<long> m_events;
    long m_volume = kVolumeFull;
};

FilterGraph::~FilterGraph()
{
    // The streaming thread ends before any filter goes.
    if (m_source)
        m_source->Stop();
    for (BaseFilter* f : m_filters)
        f->Release();
}

HRESULT FilterGraph::QueryInterface(const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IBasicAudio is answered only once a source with an audio stream has been added. Every
    // success adds one reference to the shared count.
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder)
        *out = static_cast<GraphBuilder*>(this);
    else if (iid == IID_IMediaControl)
        *out = static_cast<MediaControl*>(this);
    else if (iid == IID_IMediaPosition)
        *out = static_cast<MediaPosition*>(this);
    else if (iid == IID_IMediaEvent)
        *out = static_cast<MediaEvent*>(this);
    else if (iid == IID_IBasicAudio && m_source && m_source->HasAudio())
        *out = static_cast<BasicAudio*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

uint32_t FilterGraph::Release()
{
    const uint32_t left = --m_refs;
    if (left == 0)
        delete this;
    return left;
}

HRESULT FilterGraph::AddFilter(BaseFilter* filter, const wchar_t*)
{
    if (!filter)
        return E_POINTER;
    // The graph keeps its own reference until it is destroyed; the name is not used.
    filter->AddRef();
    m_filters.push_back(filter);
    return S_OK;
}

HRESULT FilterGraph::AddSourceFilter(const wchar_t* path, const wchar_t* name, BaseFilter** out)
{
    if (!path || !out)
        return E_POINTER;
    *out = nullptr;
    if (m_source)
        return VFW_E_WRONG_STATE;
    auto* source = new SourceFilter;
    const HRESULT hr = source->Open(Narrow(path));
    if (Failed(hr)) {
        // A source that failed to open is released at once and never added.
        source->Release();
        return hr;
    }
    // The graph pointer handed to the source stays valid because the destructor stops the
    // streaming thread before anything else.
    source->SetEventSink(&FilterGraph::PostEvent, this);
    AddFilter(source, name);
    m_source = source;
    *out = source; // the creation reference goes to the caller
    return S_OK;
}

HRESULT FilterGraph::Connect(Pin* output, Pin* input)
{
    if (!output || !input)
        return E_POINTER;
    if (output->m_direction != PINDIR_OUTPUT || input->m_direction != PINDIR_INPUT)
        return VFW_E_CANNOT_CONNECT;
    if (output->Connected() || input->Connected())
        return VFW_E_ALREADY_CONNECTED;
    // Only this graph's source can feed a video renderer; any other owner type is refused.
    auto* source = dynamic_cast<SourceFilter*>(output->Owner());
    auto* renderer = dynamic_cast<BaseVideoRenderer*>(input->Owner());
    if (!source || source != m_source || !renderer)
        return VFW_E_CANNOT_CONNECT;
    const HRESULT hr = source->ConnectTo(renderer);
    if (Failed(hr))
        return hr;
    // Pins are linked only after ConnectTo has succeeded, so a failed connect leaves both pins
    // free.
    output->m_peer = input;
    input->m_peer = output;
    return S_OK;
}

HRESULT FilterGraph::Run()
{
    // Without a source, Run, Pause and Stop succeed and do nothing.
    if (m_source)
        m_source->Run();
    return S_OK;
}

HRESULT FilterGraph::Pause()
{
    if (m_source)
        m_source->Pause();
    return S_OK;
}

HRESULT FilterGraph::Stop()
{
    if (m_source)
        m_source->Stop();
    return S_OK;
}

HRESULT FilterGraph::get_Duration(double* seconds)
{
    // The duration is 0 without a source, or when the container gave no duration.
    if (!seconds)
        return E_POINTER;
    *seconds = m_source ? m_source->Duration() : 0.0;
    return S_OK;
}

HRESULT FilterGraph::put_CurrentPosition(double seconds)
{
    if (!m_source)
        return VFW_E_WRONG_STATE;
    m_source->Seek(seconds);
    return S_OK;
}

HRESULT FilterGraph::get_CurrentPosition(double* seconds)
{
    if (!seconds)
        return E_POINTER;
    *seconds = m_source ? m_source->Position() : 0.0;
    return S_OK;
}

void FilterGraph::PostEvent(void* graph, long code)
{
    // Runs on the streaming thread; the notify wakes a GetEvent that is waiting.
    auto* g = static_cast<FilterGraph*>(graph);
    std::lock_guard<std::mutex> hold(g->m_eventLock);
    g->m_events.push_back(code);
    g->m_eventReady.notify_all();
}

HRESULT FilterGraph::GetEvent(long* code, intptr_t* param1, intptr_t* param2, long timeout)
{
    if (!code || !param1 || !param2)
        return E_POINTER;
    std::unique_lock<std::mutex> hold(m_eventLock);
    // timeout is in milliseconds, and zero or negative means no wait. If nothing is queued after
    // the wait, the result is E_ABORT; both parameters are always 0.
    if (m_events.empty() && timeout > 0)
        m_eventReady.wait_for(hold, std::chrono::milliseconds(timeout), [this] { return !m_events.empty(); });
    if (m_events.empty())
        return E_ABORT;
    *code = m_events.front();
    m_events.pop_front();
    *param1 = *param2 = 0;
    return S_OK;
}

HRESULT FilterGraph::put_Volume(long volume)
{
    // Stored only for get_Volume; values outside kVolumeSilence..kVolumeFull are refused.
    if (volume < kVolumeSilence || volume > kVolumeFull)
        return E_INVALIDARG;
    m_volume = volume;
    return S_OK;
}

HRESULT FilterGraph::get_Volume(long* volume)
{
    if (!volume)
        return E_POINTER;
    *volume = m_volume;
    return S_OK;
}

} // namespace

bool ConvertPicture(const AVFrame* frame, int32_t width, int32_t height, SwsContext** scaler,
                    std::vector<uint8_t>* rows, uint8_t* sample)
{
    // A missing pointer or non-positive size returns false with nothing written. Otherwise the
    // cached scaler is reused while sizes and formats stay the same, and it point-samples the
    // frame to width × height in BGR24.
    if (!frame || !scaler || !rows || !sample || frame->width <= 0 || frame->height <= 0 || width <= 0 || height <= 0)
        return false;
    *scaler = sws_getCachedContext(*scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                   width, height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!*scaler)
        return false;
    // The scaler's fast paths write whole blocks of pixels, past the end of a row and of the
    // picture: it draws into top-down rows with room to spare, copied from there bottom-up.
    const int32_t bytes = 3 * width;
    const int32_t pitch = RowPitch(width);
    // For width 5: 15 bytes per row, pitch 16, roomy pitch 64 + 64 = 128, plus one extra row below
    // the last.
    const int32_t roomyPitch = FFALIGN(bytes, kRowAlignment) + kRowAlignment;
    rows->resize(static_cast<size_t>(roomyPitch) * (static_cast<size_t>(height) + 1));
    uint8_t* out[4] = {rows->data()};
    int pitches[4] = {roomyPitch};
    sws_scale(*scaler, frame->data, frame->linesize, 0, frame->height, out, pitches);
    for (int32_t y = 0; y < height; ++y) {
        // Row y of the scaler's output goes to row height-1-y of the sample, so the top picture
        // row ends up last; the pad bytes (1 for width 5) are zeroed.
        uint8_t* row = sample + static_cast<size_t>(pitch) * static_cast<size_t>(height - 1 - y);
        std::memcpy(row, rows->data() + static_cast<size_t>(roomyPitch) * static_cast<size_t>(y),
                    static_cast<size_t>(bytes));
        std::memset(row + bytes, 0, static_cast<size_t>(pitch - bytes));
    }
    return true;
}

HRESULT DeliverMoviePictures(const std::string& path, BaseVideoRenderer* renderer, int32_t maxPictures,
                             int32_t* delivered)
{
    if (!renderer || !delivered)
        return E_POINTER;
    *delivered = 0;
    // Uses a private source that is released at the end, so no graph or streaming thread is
    // involved.
    auto* source = new SourceFilter;
    HRESULT hr = source->Open(path);
    if (Succeeded(hr))
        hr = source->ConnectTo(renderer);
    // Delivers from the opened position, then seeks to 0 and delivers again, so delivered can
    // reach twice maxPictures.
    if (Succeeded(hr)) {
        *delivered = source->DeliverNow(maxPictures, -1.0);
        *delivered += source->DeliverNow(maxPictures, 0.0);
    }
    source->Release();
    return hr;
}

HRESULT CoCreateInstance(const GUID& classId, Unknown* outer, uint32_t, const GUID& iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // Aggregation is refused, and the filter graph is the only class created.
    if (outer || !(classId == CLSID_FilterGraph))
        return E_NOINTERFACE;
    auto* graph = new FilterGraph;
    const HRESULT hr = graph->QueryInterface(iid, out);
    // Drops the creation reference. On success the caller holds the one reference QueryInterface
    // added; on failure the graph is deleted here.
    static_cast<GraphBuilder*>(graph)->Release();
    return hr;
}

} // namespace dshow
