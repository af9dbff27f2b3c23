// Songs over arbitrary bytes through the music player's decoder (FFmpeg's MP3 and WAV demuxers
// and decoders), from a file in a private folder. The work per input is bounded by the input's
// size and a short longest song: a decoded song never holds more than that.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_media.h"
#include "mci/mci.h"

namespace {

// Longest song taken here: ten seconds.
constexpr int64_t kMaxFrames = int64_t(10) * mci::kSampleRate;

std::string g_path;

void Put16(fuzz::Seed& b, uint32_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}

void Put32(fuzz::Seed& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// A WAV file of frames frames in the given format tag (1 PCM, 3 float), channels and bits.
fuzz::Seed Wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, uint32_t frames)
{
    const uint32_t block = channels * bits / 8, data = block * frames;
    fuzz::Seed b{'R', 'I', 'F', 'F'};
    Put32(b, 36 + data);
    for (char c : std::string("WAVEfmt "))
        b.push_back(static_cast<unsigned char>(c));
    Put32(b, 16);
    Put16(b, format);
    Put16(b, channels);
    Put32(b, rate);
    Put32(b, rate * block);
    Put16(b, static_cast<uint16_t>(block));
    Put16(b, bits);
    for (char c : std::string("data"))
        b.push_back(static_cast<unsigned char>(c));
    Put32(b, data);
    for (uint32_t i = 0; i < data; i++)
        b.push_back(static_cast<unsigned char>(i * 29));
    return b;
}

fuzz::Seed Mp3(int sampleRate, int channels)
{
    static int s_rate, s_channels;
    s_rate = sampleRate;
    s_channels = channels;
    return fuzz::EncodeStream(
        "libmp3lame", 4,
        [](AVCodecContext* c, AVFrame* f, int n) {
            f->format = c->sample_fmt;
            f->nb_samples = c->frame_size;
            av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
            f->sample_rate = c->sample_rate;
            if (av_frame_get_buffer(f, 0) < 0)
                return;
            for (int ch = 0; ch < c->ch_layout.nb_channels; ch++) {
                float* samples = reinterpret_cast<float*>(f->data[ch]);
                for (int i = 0; i < f->nb_samples; i++)
                    samples[i] = 0.3f * std::sin(0.05f * static_cast<float>(n * f->nb_samples + i) * (ch + 1));
            }
        },
        [](AVCodecContext* c) {
            c->sample_fmt = AV_SAMPLE_FMT_FLTP;
            c->sample_rate = s_rate;
            c->bit_rate = 32000;
            av_channel_layout_default(&c->ch_layout, s_channels);
        });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = fuzz::PrivateFolder("song") + "/song.mp3";
    fuzz::WriteSeeds("song", {Wav(1, 2, 44100, 16, 64), Wav(1, 1, 8000, 8, 50), Wav(3, 2, 22050, 32, 20),
                              Wav(1, 6, 48000, 24, 8), Wav(1, 2, 1000000000, 16, 10), Mp3(44100, 2), Mp3(22050, 1)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(g_path, data, size);
    std::vector<int16_t> pcm;
    std::string reason;
    const mci::MCIERROR error = mci::DecodeSongFile(g_path, kMaxFrames, &pcm, &reason);
    if (error != 0 && reason.empty())
        __builtin_trap();
    if (error == 0 && (pcm.empty() || pcm.size() % mci::kChannels != 0 ||
                       static_cast<int64_t>(pcm.size() / mci::kChannels) > kMaxFrames))
        __builtin_trap();
    return 0;
}
