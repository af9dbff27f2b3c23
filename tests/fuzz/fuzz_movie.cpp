// Movies over arbitrary bytes through the movie graph's source (FFmpeg's demuxers and video
// decoders and the conversion to the renderer's pictures), from a file in a private folder. The
// work per input is bounded by the input's size and a few pictures: they are decoded and
// delivered on the calling thread, without the clock. Every picture has the connected size.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dshow/dshow.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_media.h"

namespace {

constexpr int32_t kMaxPictures = 8;

const dshow::GUID kRendererId = {0x5ca1ab1e, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

std::string g_path;

class CheckingRenderer : public dshow::BaseVideoRenderer
{
public:
    CheckingRenderer(dshow::HRESULT* result) : BaseVideoRenderer(kRendererId, "check", nullptr, result) {}

    dshow::HRESULT CheckMediaType(const dshow::AM_MEDIA_TYPE* type) override
    {
        return type->subtype == dshow::MEDIASUBTYPE_RGB24 && type->formattype == dshow::FORMAT_VideoInfo
                   ? dshow::S_OK
                   : dshow::E_FAIL;
    }
    dshow::HRESULT SetMediaType(const dshow::AM_MEDIA_TYPE* type) override
    {
        m_bytes = type->lSampleSize;
        return dshow::S_OK;
    }
    dshow::HRESULT DoRenderSample(dshow::MediaSample* sample) override
    {
        uint8_t* data = nullptr;
        if (dshow::Failed(sample->GetPointer(&data)) || !data ||
            static_cast<uint32_t>(sample->GetActualDataLength()) != m_bytes)
            __builtin_trap();
        // Every byte of the picture is read, so that the sanitizers see one left unwritten.
        uint32_t sum = 0;
        for (uint32_t i = 0; i < m_bytes; i++)
            sum += data[i];
        m_sum += sum;
        return dshow::S_OK;
    }

    uint32_t m_bytes = 0;
    uint32_t m_sum = 0;
};

fuzz::Seed Movie(const char* encoder, int width, int height)
{
    static int s_width, s_height;
    s_width = width;
    s_height = height;
    return fuzz::EncodeStream(
        encoder, 4,
        [](AVCodecContext* c, AVFrame* f, int n) {
            f->format = c->pix_fmt;
            f->width = c->width;
            f->height = c->height;
            f->pts = n;
            if (av_frame_get_buffer(f, 0) < 0)
                return;
            for (int p = 0; p < 3; p++) {
                const int w = p ? c->width / 2 : c->width, h = p ? c->height / 2 : c->height;
                for (int y = 0; y < h; y++)
                    for (int x = 0; x < w; x++)
                        f->data[p][y * f->linesize[p] + x] = static_cast<uint8_t>(x * 7 + y * 3 + n * 20 + p * 50);
            }
        },
        [](AVCodecContext* c) {
            c->width = s_width;
            c->height = s_height;
            c->pix_fmt = AV_PIX_FMT_YUV420P;
            c->time_base = AVRational{1, 25};
            c->framerate = AVRational{25, 1};
            c->gop_size = 2;
            c->max_b_frames = 1;
        });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = fuzz::PrivateFolder("movie") + "/movie.mpg";
    fuzz::WriteSeeds("movie", {Movie("mpeg1video", 16, 16), Movie("mpeg2video", 32, 16), Movie("mpeg4", 16, 32)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(g_path, data, size);
    dshow::HRESULT hr = dshow::S_OK;
    auto* renderer = new CheckingRenderer(&hr);
    int32_t delivered = 0;
    hr = dshow::DeliverMoviePictures(g_path, renderer, kMaxPictures, &delivered);
    if (delivered < 0 || delivered > 2 * kMaxPictures || (dshow::Failed(hr) && delivered != 0))
        __builtin_trap();
    renderer->Release();
    return 0;
}
