// Seeds of the song and movie harnesses: short streams encoded with FFmpeg when the harness
// starts.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include "fuzz/fuzz_seeds.h"

namespace fuzz {

// The packets of an encoder, one after the other: a raw elementary stream. Empty when the
// encoder is missing.
template <typename Fill>
Seed EncodeStream(const char* encoderName, int frames, Fill fill, void (*setup)(AVCodecContext*))
{
    Seed out;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    AVCodecContext* c = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    auto drain = [&] {
        while (avcodec_receive_packet(c, packet) == 0) {
            out.insert(out.end(), packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    if (c && frame && packet) {
        setup(c);
        if (avcodec_open2(c, codec, nullptr) == 0) {
            for (int i = 0; i < frames; i++) {
                fill(c, frame, i);
                if (avcodec_send_frame(c, frame) < 0)
                    break;
                drain();
                av_frame_unref(frame);
            }
            avcodec_send_frame(c, nullptr);
            drain();
        }
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&c);
    return out;
}

} // namespace fuzz
