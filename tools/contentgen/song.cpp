/*
 * Synthesises the whole song as a stereo float mix and encodes it as MP3. SynthesizeSong walks the
 * song bar by bar, finds each bar's section in kSongSections, and from the section and bar
 * position picks the drum style, bass notes, guitar chords and lead line. Every voice renders its
 * note sample by sample into the Mix's left and right buffers, then the master stage saturates,
 * normalises the peak and fades out the end. A single Noise generator with a fixed seed, together
 * with FFmpeg's bit-exact flags, makes each run produce the same bytes. GenerateSong writes the
 * MP3 and then a byte-scrambled copy for the fixtures.
 */
#include "song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

#include "contentgen.h"
#include "imagewrite.h"

namespace contentgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Seconds per beat, bar (four beats) and eighth note (half a beat), all derived from the tempo.
constexpr double kBeat = 60.0 / kSongBpm;
constexpr double kBar = 4 * kBeat;
constexpr double kEighth = kBeat / 2;

// MIDI note to Hz, with 69 giving 440 Hz. Each twelve steps doubles the frequency, so 81 gives 880
// Hz.
double Freq(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

// Deterministic noise.
struct Noise
{
    // One Noise instance serves the whole song. Each hit therefore draws its samples from where
    // the previous one stopped, and changing the order of calls changes the noise in every later
    // hit.
    uint32_t state = 0x2545F491u;
    float Next()
    {
        state = state * 1664525u + 1013904223u;
        // A linear congruential step. The top 24 bits (0 … 2^24−1) divided by 2^23 and minus 1
        // land in [-1, 1).
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
};

struct OnePole
{
    // The filter keeps its output between calls. Each note makes a fresh OnePole, so a note never
    // starts with state left over from another note.
    float y = 0;
    float Low(float x, float cutoff)
    {
        const float w = static_cast<float>(2.0 * kPi / kSongRate) * cutoff;
        // The coefficient a lies in (0, 1) and rises with the cutoff. Near 1 the output follows
        // the input, while near 0 it smooths the input heavily.
        const float a = w / (1.0f + w);
        y += a * (x - y);
        return y;
    }
};

// Band-limited-ish saw: a naive saw softened by a one-pole low pass in the voices.
float Saw(double phase) { return static_cast<float>(2.0 * (phase - std::floor(phase)) - 1.0); }
// Gives +1 for the first `width` fraction of each cycle and -1 for the rest.
float Pulse(double phase, double width) { return (phase - std::floor(phase)) < width ? 1.0f : -1.0f; }

class Mix
{
public:
    explicit Mix(double seconds)
        : frames_(static_cast<size_t>(seconds * kSongRate)), l_(frames_, 0.0f), r_(frames_, 0.0f)
    {}
    size_t Frames() const { return frames_; }
    void Add(size_t i, float v, float pan)
    { // pan -1 left .. 1 right
        // Samples past the end of the buffer are dropped, so notes that run past the song's end
        // are cut off silently.
        if (i >= frames_)
            return;
        // Constant-power pan. At pan -1 the angle is 0 and all of the signal goes left; at 0 it is
        // π/4 and each side gets about 0.707; at 1 it is π/2 and all of it goes right.
        const float a = static_cast<float>((pan + 1.0) * kPi / 4);
        l_[i] += v * std::cos(a);
        r_[i] += v * std::sin(a);
    }
    std::vector<float>& L() { return l_; }
    std::vector<float>& R() { return r_; }

private:
    size_t frames_;
    std::vector<float> l_, r_;
};

// Negative times clamp to sample 0.
size_t At(double seconds) { return static_cast<size_t>(std::max(0.0, seconds) * kSongRate); }

// --- Drums ---------------------------------------------------------------------------------

void Kick(Mix& m, double t, float gain)
{
    double phase = 0;
    const size_t n = At(0.45);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        // The pitch falls from 140 Hz towards 45 Hz. The phase accumulates, so the glide stays
        // continuous and never jumps.
        const double f = 45.0 + 95.0 * std::exp(-s * 28.0);
        phase += f / kSongRate;
        const float amp = static_cast<float>(std::exp(-s * 7.5));
        // The click ramps linearly from 0.4 down to 0 over the first 90 samples, to add attack.
        const float click = i < 90 ? 0.4f * (1.0f - static_cast<float>(i) / 90.0f) : 0.0f;
        m.Add(At(t) + i, gain * (amp * static_cast<float>(std::sin(2 * kPi * phase)) + click), 0.0f);
    }
}

void Snare(Mix& m, double t, float gain, Noise& noise)
{
    OnePole low;
    double phase = 0;
    const size_t n = At(0.3);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        const float x = noise.Next();
        // Noise minus its low-passed copy is a high-passed noise. The snare mixes this with a 185
        // Hz tone that decays faster.
        const float bright = x - low.Low(x, 1800.0f);
        phase += 185.0 / kSongRate;
        const float body = static_cast<float>(std::sin(2 * kPi * phase) * std::exp(-s * 30.0));
        const float v = bright * static_cast<float>(std::exp(-s * 16.0)) * 0.8f + body * 0.6f;
        m.Add(At(t) + i, gain * v, 0.1f);
    }
}

void Hat(Mix& m, double t, float gain, double decay, Noise& noise)
{
    OnePole low;
    // The length is six decay times, so the envelope ends at about e^-6, roughly 0.0025 of its
    // start.
    const size_t n = At(decay * 6);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        const float x = noise.Next();
        const float v = (x - low.Low(x, 7000.0f)) * static_cast<float>(std::exp(-s / decay));
        m.Add(At(t) + i, gain * v, 0.35f);
    }
}

void Crash(Mix& m, double t, float gain, Noise& noise)
{
    OnePole low;
    const size_t n = At(2.2);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        const float x = noise.Next();
        const float v = (x - low.Low(x, 4500.0f)) * static_cast<float>(std::exp(-s * 2.2));
        m.Add(At(t) + i, gain * v, -0.4f);
    }
}

// --- Pitched voices ------------------------------------------------------------------------

void Bass(Mix& m, double t, double len, int midi, float gain)
{
    OnePole lp;
    double phase = 0;
    const double f = Freq(midi);
    const size_t n = At(len);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        phase += f / kSongRate;
        const float raw = 0.6f * Saw(phase) + 0.7f * static_cast<float>(std::sin(2 * kPi * phase));
        // The filter opens to about 1750 Hz at the attack and settles at 350 Hz.
        const float cutoff = static_cast<float>(350.0 + 1400.0 * std::exp(-s * 14.0));
        float v = lp.Low(raw, cutoff);
        // Rises over 1/400 s, decays slowly, and ramps to zero in the last 1/60 s so the note ends
        // without a click.
        const float env =
            static_cast<float>(std::min(1.0, s * 400.0) * std::exp(-s * 1.5) * std::min(1.0, (len - s) * 60.0));
        m.Add(At(t) + i, gain * v * env, 0.0f);
    }
}

// A distorted power chord: root, fifth and octave, two slightly detuned saws each.
void Chord(Mix& m, double t, double len, int root, float gain, bool muted, float pan, double detune)
{
    OnePole lp, lp2;
    const int notes[3] = {root, root + 7, root + 12};
    // The phases start at different offsets so that the six saws do not begin in step.
    double phase[6] = {0, 0.31, 0.17, 0.53, 0.71, 0.07};
    // The note renders beyond len to leave room for the release tail: 0.02 s when muted, 0.25 s
    // when held.
    const size_t n = At(len + (muted ? 0.02 : 0.25));
    const float cutoff = muted ? 1400.0f : 3200.0f;
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        float raw = 0;
        for (int k = 0; k < 3; k++)
            for (int d = 0; d < 2; d++) {
                const double f = Freq(notes[k]) * (1.0 + (d ? detune : -detune));
                phase[2 * k + d] += f / kSongRate;
                raw += Saw(phase[2 * k + d]) * (k == 2 ? 0.6f : 1.0f);
            }
        // tanh supplies the distortion. The two cascaded low passes then take the harsh top off.
        const float driven = std::tanh(raw * 1.6f);
        const float v = lp2.Low(lp.Low(driven, cutoff), cutoff * 1.2f);
        const double release = s > len ? std::exp(-(s - len) * (muted ? 200.0 : 18.0)) : 1.0;
        const double env =
            std::min(1.0, s * 300.0) * (muted ? std::exp(-s * 9.0) : 0.75 + 0.25 * std::exp(-s * 3.0)) * release;
        m.Add(At(t) + i, gain * v * static_cast<float>(env), pan);
    }
}

// The lead: a pulse and a saw with delayed vibrato, and a ping-pong echo.
void Lead(Mix& m, double t, double len, int midi, float gain)
{
    OnePole lp;
    double phase = 0, vib = 0;
    const double f = Freq(midi);
    const size_t n = At(len + 0.08);
    for (size_t i = 0; i < n; i++) {
        const double s = static_cast<double>(i) / kSongRate;
        vib += 5.5 / kSongRate;
        // Vibrato starts 0.18 s into the note and reaches its full depth of 0.6 % of the pitch
        // about a third of a second later.
        const double depth = std::min(1.0, std::max(0.0, (s - 0.18) * 3.0)) * 0.006;
        phase += f * (1.0 + depth * std::sin(2 * kPi * vib)) / kSongRate;
        const float raw = 0.55f * Pulse(phase, 0.3) + 0.45f * Saw(phase);
        const float v = lp.Low(raw, 3600.0f);
        const double env =
            std::min(1.0, s * 150.0) * (0.8 + 0.2 * std::exp(-s * 6.0)) * (s > len ? std::exp(-(s - len) * 60.0) : 1.0);
        const float out = gain * v * static_cast<float>(env);
        m.Add(At(t) + i, out, 0.0f);
        // Echoes follow at 0.375 s (left, 32 %) and 0.75 s (right, 16 %).
        m.Add(At(t + 0.375) + i, out * 0.32f, -0.7f);
        m.Add(At(t + 0.75) + i, out * 0.16f, 0.7f);
    }
}

// --- The arrangement -----------------------------------------------------------------------

// Chord roots (bass octave) per bar for each section.
constexpr int E = 40, G = 43, C = 36, D = 38;
// Roots are MIDI note numbers in the bass octave. The chord parts play them an octave up.
constexpr int kVerse[4] = {E, C, G, D};
constexpr int kChorus[4] = {G, D, E, C};
constexpr int kBreak[4] = {E, D, C, D};

// Lead lines: eight eighths a bar; -1 rest, 0 holds the previous note.
constexpr int kVerseLead[8][8] = {
    {64, 0, 0, 67, 0, 0, 71, 0},  {72, 0, 71, 0, 67, 0, 0, -1}, {67, 0, 0, 71, 0, 0, 74, 0},
    {74, 0, 72, 0, 71, 0, 69, 0}, {64, 0, 0, 67, 0, 0, 71, 0},  {72, 0, 71, 0, 67, 0, 64, 0},
    {67, 0, 71, 0, 74, 0, 76, 0}, {74, 0, 0, 0, 71, 0, 69, 0},
};
constexpr int kChorusLead[8][8] = {
    {71, 0, 74, 0, 71, 69, 67, 0}, {69, 0, 66, 0, 69, 71, 69, 0}, {67, 0, 71, 0, 76, 74, 71, 0},
    {72, 0, 71, 69, 67, 0, 64, 0}, {71, 0, 74, 0, 71, 69, 67, 0}, {69, 0, 66, 0, 69, 71, 74, 0},
    {76, 0, 0, 74, 71, 0, 74, 0},  {72, 0, 71, 0, 69, 0, 67, 0},
};
constexpr int kBreakLead[4][8] = {
    {76, 0, 0, 0, 0, 0, 74, 0},
    {74, 0, 0, 0, 0, 0, 71, 0},
    {72, 0, 0, 0, 74, 0, 72, 0},
    {71, 0, 0, 0, 69, 0, 66, 0},
};

// Entries of zero or less start nothing: -1 is a rest and 0 extends the previous note. For
// example, {64, 0, 0, 67 …} plays 64 for three eighths at 92 % of that length.
void PlayLine(Mix& m, double barStart, const int line[8], int transpose, float gain)
{
    for (int i = 0; i < 8; i++) {
        if (line[i] <= 0)
            continue;
        int len = 1;
        while (i + len < 8 && line[i + len] == 0)
            len++;
        Lead(m, barStart + i * kEighth, len * kEighth * 0.92, line[i] + transpose, gain);
    }
}

// Hats fall on every eighth, with the on-beats louder. In style 1 the last eighth uses a longer
// decay, giving an open hat.
void DrumBar(Mix& m, double t, int style, bool fill, Noise& noise)
{
    // style 0: hats and kick only; 1: rock beat; 2: half time
    for (int e = 0; e < 8; e++)
        Hat(m, t + e * kEighth, e % 2 ? 0.10f : 0.16f, e == 7 && style == 1 ? 0.06 : 0.025, noise);
    if (style == 2) {
        Kick(m, t, 0.9f);
        Snare(m, t + 2 * kBeat, 0.55f, noise);
        return;
    }
    Kick(m, t, 0.95f);
    Kick(m, t + 2 * kBeat, 0.9f);
    if (style == 1) {
        Kick(m, t + 2.5 * kBeat, 0.7f);
        Snare(m, t + kBeat, 0.55f, noise);
        if (!fill)
            Snare(m, t + 3 * kBeat, 0.55f, noise);
    }
    // A fill adds four sixteenth-note snares on beat four, rising from 0.30 to 0.54. In style 1
    // they replace the beat-four snare.
    if (fill) {
        for (int k = 0; k < 4; k++)
            Snare(m, t + 3 * kBeat + k * kBeat / 4, 0.3f + 0.08f * k, noise);
    }
}

} // namespace

std::vector<float> SynthesizeSong()
{
    Mix m(kSongSeconds);
    Noise noise;
    for (int bar = 0; bar < kSongBars; bar++) {
        const double t = bar * kBar;
        // The last section that contains the bar wins. When no section matches, the first section
        // is used.
        const SongSection* sec = &kSongSections[0];
        for (const SongSection& s : kSongSections)
            if (bar >= s.firstBar && bar < s.firstBar + s.bars)
                sec = &s;
        const std::string name = sec->name;
        const int inSection = bar - sec->firstBar;
        const bool lastOfSection = inSection == sec->bars - 1;
        const bool finalBar = bar == kSongBars - 1;
        int root;
        // Anything that is neither chorus nor break, including intro and outro, follows the verse
        // roots.
        if (name == "chorus")
            root = kChorus[inSection % 4];
        else if (name == "break")
            root = kBreak[inSection % 4];
        else
            root = kVerse[inSection % 4];

        // Drums.
        if (finalBar) {
            Kick(m, t, 1.0f);
            Crash(m, t, 0.35f, noise);
        } else {
            // The first two intro bars get hats and kick only, the break is half time, and every
            // other bar is the rock beat.
            const int style = name == "intro" && inSection < 2 ? 0 : (name == "break" ? 2 : 1);
            // The last bar of each section gets a fill, except in the break.
            DrumBar(m, t, style, lastOfSection && name != "break", noise);
            if (inSection == 0 && name != "intro")
                Crash(m, t, 0.3f, noise);
        }

        // Bass: driving eighths on the root, a fifth on the last eighth.
        if (finalBar) {
            Bass(m, t, 1.8, root, 0.5f);
        } else if (!(name == "intro" && inSection < 2)) {
            for (int e = 0; e < 8; e++)
                Bass(m, t + e * kEighth, kEighth * 0.85, e == 7 ? root + 7 : root, 0.45f);
        }

        // Rhythm guitars, double-tracked left and right.
        const int chordRoot = root + 12;
        if (finalBar) {
            Chord(m, t, 1.7, chordRoot, 0.11f, false, -0.6f, 0.0016);
            // Every guitar part is played twice: the second copy starts a few milliseconds late,
            // has a different detune and is panned to the other side, which widens the sound.
            Chord(m, t + 0.012, 1.7, chordRoot, 0.11f, false, 0.6f, 0.0022);
        } else if (name == "verse" || name == "intro") {
            for (int e = 0; e < 8; e++) {
                // Accents on eighths 0, 3 and 6 give a 3-3-2 feel.
                const bool accent = e == 0 || e == 3 || e == 6;
                Chord(m, t + e * kEighth, kEighth * 0.7, chordRoot, accent ? 0.10f : 0.07f, true, -0.6f, 0.0016);
                Chord(m, t + e * kEighth + 0.01, kEighth * 0.7, chordRoot, accent ? 0.10f : 0.07f, true, 0.6f, 0.0022);
            }
        } else if (name == "break") {
            Chord(m, t, kBar * 0.95, chordRoot, 0.07f, false, -0.5f, 0.0016);
            Chord(m, t + 0.015, kBar * 0.95, chordRoot, 0.07f, false, 0.5f, 0.0022);
        } else {
            // Chorus and outro: held chord with a push on the "and" of two.
            Chord(m, t, kBeat * 2.4, chordRoot, 0.10f, false, -0.6f, 0.0016);
            Chord(m, t + 0.012, kBeat * 2.4, chordRoot, 0.10f, false, 0.6f, 0.0022);
            // The push lands 2.5 beats in, on the "and" of two.
            Chord(m, t + 2.5 * kBeat, kBeat * 1.4, chordRoot, 0.10f, false, -0.6f, 0.0016);
            Chord(m, t + 2.5 * kBeat + 0.012, kBeat * 1.4, chordRoot, 0.10f, false, 0.6f, 0.0022);
        }

        // Lead.
        if (name == "verse")
            PlayLine(m, t, kVerseLead[inSection], 0, 0.16f);
        if (name == "chorus")
            PlayLine(m, t, kChorusLead[inSection], bar >= 28 ? 12 : 0, bar >= 28 ? 0.15f : 0.19f);
        if (name == "break")
            PlayLine(m, t, kBreakLead[inSection], 0, 0.15f);
        if (name == "outro" && !finalBar)
            PlayLine(m, t, kChorusLead[inSection + 4], 0, 0.14f);
        // The final bar holds a single note 64 for 1.6 s over the closing chord.
        if (finalBar)
            Lead(m, t, 1.6, 64, 0.16f);
    }
    // Master: gentle saturation, then a fade over the last half second.
    std::vector<float> out(m.Frames() * 2);
    float peak = 0;
    for (size_t i = 0; i < m.Frames(); i++) {
        out[2 * i] = std::tanh(m.L()[i] * 1.1f);
        out[2 * i + 1] = std::tanh(m.R()[i] * 1.1f);
        // The peak is measured after saturation, so it reflects the samples that are actually
        // written.
        peak = std::max({peak, std::fabs(out[2 * i]), std::fabs(out[2 * i + 1])});
    }
    // Scales the loudest sample to 0.89. A silent mix keeps a gain of 1, which avoids dividing by
    // zero.
    const float gain = peak > 0 ? 0.89f / peak : 1.0f;
    const size_t fade = At(0.5);
    for (size_t i = 0; i < m.Frames(); i++) {
        float g = gain;
        // A linear fade over the last `fade` frames. The final frame gets gain/fade.
        if (i + fade > m.Frames())
            g *= static_cast<float>(m.Frames() - i) / static_cast<float>(fade);
        out[2 * i] *= g;
        out[2 * i + 1] *= g;
    }
    return out;
}

bool EncodeMp3(const std::vector<float>& stereo, const std::string& path)
{
    // Returns null when FFmpeg is built without libmp3lame.
    const AVCodec* codec = avcodec_find_encoder_by_name("libmp3lame");
    if (!codec) {
        fprintf(stderr, "contentgen: FFmpeg has no libmp3lame encoder\n");
        return false;
    }
    if (!MakeParentFolders(path))
        return false;
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    AVFormatContext* fmt = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = av_packet_alloc();
    // The allocations are checked together. No return follows this point, so the cleanup at the
    // end runs on every path.
    bool ok = enc && frame && pkt;
    AVStream* stream = nullptr;
    if (ok) {
        enc->bit_rate = 128000;
        enc->sample_rate = kSongRate;
        enc->sample_fmt = AV_SAMPLE_FMT_FLTP;
        av_channel_layout_default(&enc->ch_layout, 2);
        // A time base of 1/sample rate makes pts count samples. The bit-exact flags on the encoder
        // and on the muxer keep the output reproducible.
        enc->time_base = AVRational{1, kSongRate};
        enc->flags |= AV_CODEC_FLAG_BITEXACT;
        ok = avcodec_open2(enc, codec, nullptr) >= 0;
    }
    if (ok)
        ok = avformat_alloc_output_context2(&fmt, nullptr, "mp3", path.c_str()) >= 0 && fmt;
    if (ok) {
        fmt->flags |= AVFMT_FLAG_BITEXACT;
        av_dict_set(&fmt->metadata, "title", "Stage Lights", 0);
        av_dict_set(&fmt->metadata, "artist", "Vantrel", 0);
        stream = avformat_new_stream(fmt, nullptr);
        ok = stream && avcodec_parameters_from_context(stream->codecpar, enc) >= 0;
    }
    if (ok) {
        // The muxer may change the stream time base when it writes the header, so drain rescales
        // each packet from the encoder's time base.
        stream->time_base = enc->time_base;
        ok = avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(fmt, nullptr) >= 0;
    }
    auto drain = [&]() {
        while (ok) {
            // Pulls every ready packet. EAGAIN means the encoder needs more input, and EOF comes
            // after the flush.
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
    const size_t frames = stereo.size() / 2;
    // The encoder's fixed samples per frame. The last chunk carries whatever remains.
    const int chunk = ok ? enc->frame_size : 0;
    for (size_t pos = 0; ok && pos < frames; pos += static_cast<size_t>(chunk)) {
        const int n = static_cast<int>(std::min(frames - pos, static_cast<size_t>(chunk)));
        // Drops the previous buffer, which the encoder may still reference, so av_frame_get_buffer
        // allocates a fresh one.
        av_frame_unref(frame);
        frame->nb_samples = n;
        frame->format = enc->sample_fmt;
        frame->sample_rate = kSongRate;
        ok = av_channel_layout_copy(&frame->ch_layout, &enc->ch_layout) >= 0 && av_frame_get_buffer(frame, 0) >= 0;
        if (!ok)
            break;
        // The planar float format keeps left in data[0] and right in data[1], so the interleaved
        // input is split here.
        float* l = reinterpret_cast<float*>(frame->data[0]);
        float* r = reinterpret_cast<float*>(frame->data[1]);
        for (int i = 0; i < n; i++) {
            l[i] = stereo[2 * (pos + static_cast<size_t>(i))];
            r[i] = stereo[2 * (pos + static_cast<size_t>(i)) + 1];
        }
        frame->pts = static_cast<int64_t>(pos);
        ok = avcodec_send_frame(enc, frame) >= 0;
        drain();
    }
    if (ok)
        ok = avcodec_send_frame(enc, nullptr) >= 0;
    drain();
    if (ok)
        ok = av_write_trailer(fmt) >= 0;
    // Closes the output file whenever it was opened, including after a failure.
    if (fmt && fmt->pb)
        avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    if (!ok)
        fprintf(stderr, "contentgen: MP3 encoding of %s failed\n", path.c_str());
    return ok;
}

bool GenerateSong(const Context& ctx)
{
    const std::string mp3 = ctx.root + "/sounds/music02.mp3";
    if (!EncodeMp3(SynthesizeSong(), mp3))
        return false;
    // The scrambled form of the same song, for the tests of the song restorer.
    FILE* f = fopen(mp3.c_str(), "rb");
    if (!f)
        return false;
    std::vector<uint8_t> bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(f);
    for (uint8_t& b : bytes)
        b = ScrambleSongByte(b);
    return WriteFile(ctx.fixtures + "/music02.snd", bytes.data(), bytes.size());
}

} // namespace contentgen
