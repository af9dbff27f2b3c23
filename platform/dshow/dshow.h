// The movie filter graph: a small stand-in for the DirectShow pieces the movie texture uses. A
// graph holds a source filter, which demuxes and decodes the movie with FFmpeg on its own
// streaming thread and delivers uncompressed 24-bit RGB samples (bottom-up rows, each row
// padded to 4 bytes), and a renderer filter that the program derives from BaseVideoRenderer.
// The graph offers run, pause, stop, a position in seconds, an end-of-stream event and, when the
// movie has sound, a volume.
//
// Threads: every call here is made on the program's main thread, except the renderer's
// CheckMediaType (main thread, while connecting) and DoRenderSample (streaming thread, one
// sample at a time). Stop, and the graph's last Release, wait for the streaming thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace dshow {

using HRESULT = int32_t;

constexpr HRESULT MakeResult(uint32_t value) { return static_cast<HRESULT>(value); }
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeResult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeResult(0x80004002u);
constexpr HRESULT E_POINTER = MakeResult(0x80004003u);
constexpr HRESULT E_ABORT = MakeResult(0x80004004u);
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT VFW_E_NOT_FOUND = MakeResult(0x80040216u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = MakeResult(0x80040217u);
constexpr HRESULT VFW_E_ALREADY_CONNECTED = MakeResult(0x80040204u);
constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = MakeResult(0x8004022Au);
constexpr HRESULT VFW_E_WRONG_STATE = MakeResult(0x80040227u);
constexpr HRESULT VFW_E_UNSUPPORTED_STREAM = MakeResult(0x80040265u);

inline bool Failed(HRESULT hr) { return hr < 0; }
inline bool Succeeded(HRESULT hr) { return hr >= 0; }

// Event codes.
constexpr long EC_COMPLETE = 1;

// Volume of the audio renderer in hundredths of a decibel: 0 full, -10000 silence.
constexpr long kVolumeSilence = -10000;
constexpr long kVolumeFull = 0;

// Time in 100-nanosecond units.
using REFERENCE_TIME = int64_t;
constexpr REFERENCE_TIME kUnitsPerSecond = 10000000;

struct GUID
{
    uint32_t data1;
    uint16_t data2, data3;
    uint8_t data4[8];
};
inline bool operator==(const GUID& a, const GUID& b)
{
    if (a.data1 != b.data1 || a.data2 != b.data2 || a.data3 != b.data3)
        return false;
    for (int i = 0; i < 8; ++i)
        if (a.data4[i] != b.data4[i])
            return false;
    return true;
}

// Media types and formats.
extern const GUID MEDIATYPE_Video;
extern const GUID MEDIATYPE_Audio;
extern const GUID MEDIASUBTYPE_RGB24;
extern const GUID MEDIASUBTYPE_RGB32;
extern const GUID FORMAT_VideoInfo;
extern const GUID FORMAT_None;
// Objects and interfaces.
extern const GUID CLSID_FilterGraph;
extern const GUID IID_IUnknown;
extern const GUID IID_IGraphBuilder;
extern const GUID IID_IMediaControl;
extern const GUID IID_IMediaPosition;
extern const GUID IID_IMediaEvent;
extern const GUID IID_IBasicAudio;
extern const GUID IID_IBaseFilter;

constexpr uint32_t CLSCTX_INPROC_SERVER = 0x1;

struct BITMAPINFOHEADER
{
    uint32_t biSize = sizeof(BITMAPINFOHEADER);
    int32_t biWidth = 0;
    int32_t biHeight = 0; // positive: bottom-up rows
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;
};

struct VIDEOINFOHEADER
{
    REFERENCE_TIME AvgTimePerFrame = 0;
    BITMAPINFOHEADER bmiHeader;
};

struct AM_MEDIA_TYPE
{
    GUID majortype;
    GUID subtype;
    GUID formattype;
    uint32_t lSampleSize = 0;
    uint32_t cbFormat = 0;
    const uint8_t* pbFormat = nullptr; // a VIDEOINFOHEADER for FORMAT_VideoInfo
};

// Reference counting and interface queries.
class Unknown
{
public:
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0;

protected:
    virtual ~Unknown() = default;
};

class MediaSample
{
public:
    MediaSample(uint8_t* data, int32_t length, REFERENCE_TIME start, REFERENCE_TIME end)
        : m_data(data), m_length(length), m_start(start), m_end(end)
    {}
    HRESULT GetPointer(uint8_t** out) const;
    int32_t GetActualDataLength() const { return m_length; }
    HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) const;

private:
    uint8_t* m_data;
    int32_t m_length;
    REFERENCE_TIME m_start, m_end;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

class BaseFilter;

// A pin lives as long as its filter; its references are the filter's.
class Pin
{
public:
    Pin(BaseFilter* owner, PIN_DIRECTION direction) : m_owner(owner), m_direction(direction) {}
    HRESULT QueryDirection(PIN_DIRECTION* out) const;
    uint32_t AddRef();
    uint32_t Release();
    BaseFilter* Owner() const { return m_owner; }
    bool Connected() const { return m_peer != nullptr; }

    BaseFilter* m_owner;
    PIN_DIRECTION m_direction;
    Pin* m_peer = nullptr;
};

class BaseFilter : public Unknown
{
public:
    explicit BaseFilter(const char* name) : m_name(name ? name : "") {}

    HRESULT QueryInterface(const GUID& iid, void** out) override;
    uint32_t AddRef() override;
    uint32_t Release() override;

    int32_t PinCount() const { return static_cast<int32_t>(m_pins.size()); }
    // The pin at index with a reference for the caller; VFW_E_NOT_FOUND past the last.
    HRESULT GetPin(int32_t index, Pin** out);
    const char* Name() const { return m_name; }

protected:
    ~BaseFilter() override = default;

    const char* m_name;
    std::vector<Pin*> m_pins; // owned by the derived filter

private:
    std::atomic<uint32_t> m_refs{1};
};

// The renderer base: one input pin, a media type test and the sample draw are the derived
// class's. Receive serialises the samples: one DoRenderSample at a time.
class BaseVideoRenderer : public BaseFilter
{
public:
    BaseVideoRenderer(const GUID& classId, const char* name, Unknown* outer, HRESULT* result);

    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT DoRenderSample(MediaSample* sample) = 0;

    // From the streaming thread.
    HRESULT Receive(MediaSample* sample);
    const GUID& ClassId() const { return m_classId; }
    Pin* InputPin() { return &m_input; }

protected:
    ~BaseVideoRenderer() override = default;

private:
    GUID m_classId;
    Pin m_input;
    std::mutex m_receiveLock;
};

// The hand-over of frames from the streaming thread to the main thread: the streaming thread
// puts each frame, the main thread takes the newest one not yet taken; older ones are dropped.
// After Close nothing more is put or taken.
class LatestFrame
{
public:
    // Frame size in bytes; also forgets any frame not taken.
    void Reset(size_t bytes);
    // Streaming thread: copies the frame; false (nothing kept) when closed or shorter than the
    // frame size.
    bool Put(const uint8_t* data, size_t bytes);
    // Main thread: the newest frame into out (swapped, no copy); false when none is new.
    bool Take(std::vector<uint8_t>* out);
    void Close();
    // Frames put so far.
    int64_t Count();

private:
    std::mutex m_lock;
    std::vector<uint8_t> m_frame;
    bool m_fresh = false;
    bool m_closed = false;
    int64_t m_count = 0;
};

// The source's conversion of a decoded picture into a sample: 24-bit BGR scaled to width x
// height, in bottom-up rows each padded to 4 bytes, into sample, which holds exactly those rows;
// nothing outside them is written. The scaler is made or kept for the picture's format; rows
// is room the conversion may use. False when the picture cannot be converted.
bool ConvertPicture(const AVFrame* frame, int32_t width, int32_t height, SwsContext** scaler,
                    std::vector<uint8_t>* rows, uint8_t* sample);

// Test seam: opens the movie at path as a graph's source does and connects it to renderer, then
// on the calling thread, without the clock, delivers up to maxPictures pictures from the start
// and up to maxPictures more after a seek back to the start. The error of the open or the
// connect, else S_OK with the pictures delivered.
HRESULT DeliverMoviePictures(const std::string& path, BaseVideoRenderer* renderer, int32_t maxPictures,
                             int32_t* delivered);

class GraphBuilder : public Unknown
{
public:
    // The graph takes a reference on the filter.
    virtual HRESULT AddFilter(BaseFilter* filter, const wchar_t* name) = 0;
    // Opens the file (a byte path widened character by character) as a source filter, added to
    // the graph; the caller gets a reference.
    virtual HRESULT AddSourceFilter(const wchar_t* path, const wchar_t* name, BaseFilter** out) = 0;
    // Negotiates the renderer's media type (decoding and colour conversion are the source's).
    virtual HRESULT Connect(Pin* output, Pin* input) = 0;
};

class MediaControl : public Unknown
{
public:
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    // Waits for the streaming thread.
    virtual HRESULT Stop() = 0;
};

class MediaPosition : public Unknown
{
public:
    virtual HRESULT get_Duration(double* seconds) = 0;
    virtual HRESULT put_CurrentPosition(double seconds) = 0;
    virtual HRESULT get_CurrentPosition(double* seconds) = 0;
};

class MediaEvent : public Unknown
{
public:
    // The next event; E_ABORT when none came within the time-out (milliseconds).
    virtual HRESULT GetEvent(long* code, intptr_t* param1, intptr_t* param2, long timeout) = 0;
    virtual HRESULT FreeEventParams(long code, intptr_t param1, intptr_t param2) = 0;
};

class BasicAudio : public Unknown
{
public:
    virtual HRESULT put_Volume(long volume) = 0;
    virtual HRESULT get_Volume(long* volume) = 0;
};

// Creates a filter graph (CLSID_FilterGraph) and returns the interface asked for.
HRESULT CoCreateInstance(const GUID& classId, Unknown* outer, uint32_t context, const GUID& iid, void** out);

} // namespace dshow
