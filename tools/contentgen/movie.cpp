// The demo movie: two seconds of MPEG-1 video at 25 frames a second, small and silent. Each
// picture tells its frame: the left half is a grey that grows lighter frame by frame; the right
// half is mid grey with a white block at the top and a black block at the bottom, so that a
// picture shown upside down is seen to be.
#include <cstdio>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "contentgen.h"
#include "imagewrite.h"

namespace contentgen {

namespace {

// 64 by 48 keeps both sides even, as YUV420P needs, because its two chroma planes are half size in
// each direction; PaintFrame's chroma loops rely on that halving.
constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr int kRate = 25;
// Fifty frames at 25 a second give the two seconds; the last frame, f = 49, has a left-half luma
// of 40 + 196 = 236.
constexpr int kFrames = 50;
constexpr int kBlock = 16;

// Luma of frame f's left half: 40 up to 236.
int LeftLuma(int f) { return 40 + 4 * f; }

// Writes the luma plane row by row through linesize, because a row may be padded beyond kWidth
// bytes. Sets both chroma planes to 128, which carries no colour, so every pixel is grey.
void PaintFrame(AVFrame* frame, int f)
{
    for (int y = 0; y < kHeight; y++) {
        uint8_t* row = frame->data[0] + static_cast<ptrdiff_t>(y) * frame->linesize[0];
        for (int x = 0; x < kWidth; x++) {
            int luma = 128;
            // Left half first; the blocks are 16-by-16 squares in the right half's top-right and
            // bottom-right corners, and 235 and 16 are the video-range white and black.
            if (x < kWidth / 2)
                luma = LeftLuma(f);
            else if (x >= kWidth - kBlock && y < kBlock)
                luma = 235;
            else if (x >= kWidth - kBlock && y >= kHeight - kBlock)
                luma = 16;
            row[x] = static_cast<uint8_t>(luma);
        }
    }
    for (int plane = 1; plane <= 2; plane++)
        for (int y = 0; y < kHeight / 2; y++)
            for (int x = 0; x < kWidth / 2; x++)
                frame->data[plane][static_cast<ptrdiff_t>(y) * frame->linesize[plane] + x] = 128;
}

// Runs a chain of steps guarded by ok, so each stage runs only when all earlier ones succeeded;
// the release calls at the end run on every path, whether or not the stages succeeded.
bool EncodeMovie(const std::string& path)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    if (!codec) {
        fprintf(stderr, "contentgen: FFmpeg has no MPEG-1 video encoder\n");
        return false;
    }
    if (!MakeParentFolders(path))
        return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFormatContext* fmt = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    AVStream* stream = nullptr;
    bool ok = enc && frame && pkt;
    if (ok) {
        enc->width = kWidth;
        enc->height = kHeight;
        enc->time_base = AVRational{1, kRate};
        enc->framerate = AVRational{kRate, 1};
        enc->pix_fmt = AV_PIX_FMT_YUV420P;
        // A keyframe every five frames and no B-frames, so the encoder holds back no frames for
        // reordering.
        enc->gop_size = 5;
        enc->max_b_frames = 0;
        enc->bit_rate = 400000;
        // BITEXACT together with QSCALE and a global_quality of 2 × FF_QP2LAMBDA asks for a fixed
        // quantiser of 2 and output that does not vary between runs; frame->quality is set to the
        // same value for each frame below.
        enc->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_QSCALE;
        enc->global_quality = FF_QP2LAMBDA * 2;
        ok = avcodec_open2(enc, codec, nullptr) >= 0;
    }
    if (ok)
        ok = avformat_alloc_output_context2(&fmt, nullptr, "mpeg", path.c_str()) >= 0 && fmt;
    if (ok) {
        fmt->flags |= AVFMT_FLAG_BITEXACT;
        stream = avformat_new_stream(fmt, nullptr);
        ok = stream && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    }
    if (ok) {
        // The stream's time base is set before the header is written, and the muxer may replace it
        // there, which is why drain rescales every packet.
        stream->time_base = enc->time_base;
        ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
    }
    // Pulls every packet that is ready and writes it. EAGAIN means the encoder wants more input,
    // and EOF means it is empty after the flush; any other error, or a failed write, clears ok and
    // stops the loop.
    auto drain = [&]() {
        while (ok) {
            const int r = avcodec_receive_packet(enc, pkt);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return;
            if (r < 0) {
                ok = false;
                return;
            }
            av_packet_rescale_ts(pkt, enc->time_base, stream->time_base);
            pkt->stream_index = stream->index;
            ok = av_interleaved_write_frame(fmt, pkt) >= 0;
        }
    };
    for (int f = 0; ok && f < kFrames; f++) {
        // Releases the previous frame's buffers, because av_frame_get_buffer needs a frame with no
        // buffers attached.
        av_frame_unref(frame);
        frame->format = enc->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        ok = av_frame_get_buffer(frame, 0) >= 0;
        if (!ok)
            break;
        PaintFrame(frame, f);
        // pts is counted in the 1/25 time base, so frame f is shown at f/25 seconds.
        frame->pts = f;
        frame->quality = enc->global_quality;
        ok = avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    if (ok)
        ok = avcodec_send_frame(enc, nullptr) >= 0;
    drain();
    if (ok)
        ok = av_write_trailer(fmt) >= 0;
    // The output file is closed before the format context holding its handle is freed.
    if (fmt && fmt->pb)
        avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (!ok)
        fprintf(stderr, "contentgen: MPEG-1 encoding of %s failed\n", path.c_str());
    return ok;
}

} // namespace

// Writes the movie to art/movies/demo.mpg under the context's root.
bool GenerateMovie(const Context& ctx) { return EncodeMovie(ctx.root + "/art/movies/demo.mpg"); }

} // namespace contentgen
