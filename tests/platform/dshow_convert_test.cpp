// The movie source's conversion of decoded pictures into samples.
extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dshow/dshow.h"

namespace {

// Fills the bytes just past the sample, so any write beyond its end changes one of them.
constexpr uint8_t kCanary = 0xAB;
constexpr size_t kCanaryBytes = 256;

// A picture of one grey in every plane.
AVFrame* GreyPicture(AVPixelFormat format, int width, int height)
{
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = width;
    frame->height = height;
    if (av_frame_get_buffer(frame, 0) < 0) {
        av_frame_free(&frame);
        return nullptr;
    }
    // Fills whole buffers, padding included, with 128; in the YUV formats 128 chroma is neutral,
    // so every format should convert to one flat grey. The loop stops at the first absent buffer,
    // after one buffer for GRAY8.
    for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; plane++)
        std::memset(frame->buf[plane]->data, 128, frame->buf[plane]->size);
    return frame;
}

// Widths 1 to 40 and heights 1 to 6 give many odd sizes against the 4:2:0, 4:2:2, 4:4:4 and grey
// layouts.
TEST(DshowConvert, PicturesStayInsideTheSampleWhateverTheirSize)
{
    const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P, AV_PIX_FMT_GRAY8};
    for (AVPixelFormat format : formats)
        for (int width = 1; width <= 40; width++)
            for (int height = 1; height <= 6; height++) {
                AVFrame* frame = GreyPicture(format, width, height);
                ASSERT_NE(frame, nullptr);
                // Three bytes per pixel, each row rounded up to a multiple of four: width 5 gives
                // 15 + 3 = 18, masked down to 16; width 4 keeps 12.
                const size_t pitch = (3 * static_cast<size_t>(width) + 3) & ~size_t(3);
                const size_t bytes = pitch * static_cast<size_t>(height);
                // The sample as the source keeps it (cleared), then bytes that must stay untouched.
                std::vector<uint8_t> sample(bytes, 0);
                sample.resize(bytes + kCanaryBytes, kCanary);
                std::vector<uint8_t> rows;
                SwsContext* scaler = nullptr;
                EXPECT_TRUE(dshow::ConvertPicture(frame, width, height, &scaler, &rows, sample.data()));
                // ConvertPicture may create the scaler through the pointer passed to it;
                // sws_freeContext accepts null, so this frees it either way.
                sws_freeContext(scaler);
                av_frame_free(&frame);
                size_t written = 0;
                for (size_t i = bytes; i < sample.size(); i++)
                    written += sample[i] != kCanary;
                EXPECT_EQ(written, 0u) << av_get_pix_fmt_name(format) << " " << width << "x" << height;
                // The grey in every pixel of the picture (the scaler may round a row apart), the row
                // padding cleared.
                for (size_t y = 0; y < static_cast<size_t>(height); y++)
                    for (size_t x = 0; x < pitch; x++) {
                        // Each byte is compared with the same channel of the first pixel, so the
                        // check holds whatever RGB value the grey converts to.
                        const uint8_t value = sample[y * pitch + x];
                        if (x < 3 * static_cast<size_t>(width))
                            ASSERT_LE(std::abs(value - sample[x % 3]), 2) << av_get_pix_fmt_name(format) << " " << width
                                                                          << "x" << height << " at " << x << "," << y;
                        else
                            ASSERT_EQ(value, 0) << av_get_pix_fmt_name(format) << " " << width << "x" << height;
                    }
            }
}

} // namespace
