// MCI string commands over FFmpeg (decoding) and SDL2 audio (output).
//
// A song is decoded whole at open into 16-bit stereo PCM at the device rate. One SDL audio device
// mixes every playing song; a song's position is the count of its samples handed to the device.
// The device is opened with the first song and closed with the last. When no device can be
// opened, songs play silently and their positions advance by the clock.
#include "mci/mci.h"

#include <SDL2/SDL.h>
#include <sys/stat.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include "win32/win32.h"

namespace mci {

namespace {

// Buffer size asked of SDL. Mix works out its frame count from the byte length SDL passes, not
// from this.
constexpr int kDeviceBufferFrames = 1024;
// Widened before multiplying so the product cannot overflow int.
constexpr int64_t kMaxSongFrames = int64_t(kMaxSongSeconds) * kSampleRate;
// A song that decodes to less than its header says, by more than this share and this many
// milliseconds, is taken as cut short.
constexpr double kTruncatedShare = 0.01;
// For a header giving 100 s, the limit is 100 × 0.99 − 0.1 = 98.9 s: 98.8 s decoded fails and 99 s
// passes.
constexpr double kTruncatedSlackSeconds = 0.1;
// Highest sample rate converted: the resampler's filter grows with the ratio of the rates, and a
// rate far above any in use would cost gigabytes.
constexpr int kMaxInputRate = 384000;
// Most room set aside ahead of decoding, whatever length a header claims.
constexpr int64_t kReservedSeconds = 10 * 60;

using Clock = std::chrono::steady_clock;

// pcm and frames are filled in by Open before the song joins the list and do not change after
// that; only position and playing change while it plays.
struct Song
{
    std::string alias;
    std::string path;
    std::vector<int16_t> pcm; // interleaved, kChannels per frame
    int64_t frames = 0;
    // Guarded by the mixer lock.
    int64_t position = 0; // frames handed to the device
    bool playing = false;
    // With clockBase, gives a silent song's position as clockBase plus the elapsed time turned
    // into frames.
    Clock::time_point clockStart; // silent play: when play began at clockBase
    int64_t clockBase = 0;
};

struct Audio
{
    std::mutex lock; // the songs' play state; the device's callback takes it
    std::vector<std::unique_ptr<Song>> songs;
    SDL_AudioDeviceID device = 0;
    bool subsystemUp = false;
    // Once set it stays set: EnsureDevice does not retry the device, and only ResetForTests clears
    // it.
    bool silent = false; // no device: positions run by the clock
    Interceptor interceptor;
    std::string lastFault; // the reader's reason the last command failed for
};

// Never destroyed: the device's thread may still run while the process ends.
Audio& A()
{
    // Allocated and never freed, so the device callback's userdata pointer stays valid through
    // process exit.
    static Audio* audio = new Audio;
    return *audio;
}

void Report(const std::string& text) { win32::OutputDebugStringA(("MCI: " + text + "\n").c_str()); }

bool EqualNoCase(const std::string& a, const std::string& b)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127. The comparison is byte
    // by byte, so only ASCII letters fold.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string AvError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// ---- Decoding ------------------------------------------------------------------------------

// Owners of the FFmpeg objects of one decoding.
struct Decoder
{
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    // The input the resampler was set up for.
    int inRate = 0;
    int inFormat = -1;
    AVChannelLayout inLayout{};
    // Longest song taken, in frames.
    int64_t maxFrames = kMaxSongFrames;

    // Each free call takes the field's address and handles null. Every early return in DecodeSong
    // therefore cleans up a partly built decoder.
    ~Decoder()
    {
        av_channel_layout_uninit(&inLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

struct DecodeFailure
{
    MCIERROR error;
    std::string reason;
};

// Sets up the resampler for the frame's format; false when the format changes mid-stream or
// cannot be converted.
bool PrepareResampler(Decoder& d, const AVFrame* f, std::string* reason)
{
    AVChannelLayout layout{};
    // A layout with no channel order is replaced by the default layout for its channel count; zero
    // channels cannot be converted.
    if (f->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f->ch_layout.nb_channels <= 0) {
        if (f->ch_layout.nb_channels <= 0) {
            *reason = "the audio has no channels";
            return false;
        }
        av_channel_layout_default(&layout, f->ch_layout.nb_channels);
    } else if (av_channel_layout_copy(&layout, &f->ch_layout) < 0) {
        *reason = "out of memory";
        return false;
    }
    // Once the resampler exists, every later frame must match its rate, format and layout exactly.
    // Any change fails the song instead of rebuilding the resampler.
    if (d.resampler) {
        const bool same = d.inRate == f->sample_rate && d.inFormat == f->format &&
                          av_channel_layout_compare(&d.inLayout, &layout) == 0;
        av_channel_layout_uninit(&layout);
        if (!same)
            *reason = "the audio format changes within the file";
        return same;
    }
    if (f->sample_rate <= 0) {
        av_channel_layout_uninit(&layout);
        *reason = "the audio has no sample rate";
        return false;
    }
    AVChannelLayout out{};
    av_channel_layout_default(&out, kChannels);
    // A rate above kMaxInputRate is turned into a failed setup, so it ends in the same "cannot
    // convert" reason as a rejected format.
    const int rc = f->sample_rate > kMaxInputRate
                       ? AVERROR(EINVAL)
                       : swr_alloc_set_opts2(&d.resampler, &out, AV_SAMPLE_FMT_S16, kSampleRate, &layout,
                                             static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (rc < 0 || swr_init(d.resampler) < 0) {
        av_channel_layout_uninit(&layout);
        *reason = "cannot convert " + std::to_string(f->ch_layout.nb_channels) + " channels of " +
                  std::to_string(f->sample_rate) + " Hz audio";
        return false;
    }
    d.inRate = f->sample_rate;
    d.inFormat = f->format;
    // A shallow copy: d.inLayout now owns what layout held and frees it in ~Decoder, so layout is
    // not uninitialised on this path.
    d.inLayout = layout;
    return true;
}

std::string TooLong(const Decoder& d)
{
    // Whole minutes, rounded down. A cap of 90 s of frames reads "longer than 1 minutes".
    return "the song is longer than " + std::to_string(d.maxFrames / kSampleRate / 60) + " minutes";
}

// Appends the converted samples of f (null: the resampler's tail) to pcm; false past the size cap.
bool Convert(Decoder& d, const AVFrame* f, std::vector<int16_t>& pcm, std::string* reason)
{
    const int inFrames = f ? f->nb_samples : 0;
    // The resampler's upper bound on output frames for these inputs plus what it has buffered;
    // null input asks only for the buffered tail.
    const int room = swr_get_out_samples(d.resampler, inFrames);
    if (room < 0) {
        *reason = "cannot convert the audio";
        return false;
    }
    if (room == 0)
        return true;
    const size_t used = pcm.size();
    // Checks before growing the buffer, with one second of slack, so one frame cannot grow pcm far
    // past the cap. The exact check against maxFrames follows the conversion.
    if (int64_t(used / kChannels) + room > d.maxFrames + kSampleRate) {
        *reason = TooLong(d);
        return false;
    }
    // Grown to the upper bound, then cut to the frames actually made; a failed conversion restores
    // the old size.
    pcm.resize(used + size_t(room) * kChannels);
    uint8_t* out = reinterpret_cast<uint8_t*>(pcm.data() + used);
    const int made =
        swr_convert(d.resampler, &out, room, f ? const_cast<const uint8_t**>(f->extended_data) : nullptr, inFrames);
    if (made < 0) {
        pcm.resize(used);
        *reason = "cannot convert the audio";
        return false;
    }
    pcm.resize(used + size_t(made) * kChannels);
    if (int64_t(pcm.size() / kChannels) > d.maxFrames) {
        *reason = TooLong(d);
        return false;
    }
    return true;
}

// Takes every frame the decoder has ready. Damaged data is counted, not fatal.
bool Drain(Decoder& d, std::vector<int16_t>& pcm, int* damaged, std::string* reason)
{
    for (;;) {
        // EAGAIN means the decoder wants more input, and EOF comes after the flush. Any other
        // error counts as one damaged packet and ends this drain without failing the song.
        const int rc = avcodec_receive_frame(d.codec, d.frame);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
            return true;
        if (rc < 0) {
            (*damaged)++;
            return true;
        }
        const bool ok = PrepareResampler(d, d.frame, reason) && Convert(d, d.frame, pcm, reason);
        // The frame is released whether or not conversion worked, so d.frame is empty for the next
        // receive.
        av_frame_unref(d.frame);
        if (!ok)
            return false;
    }
}

// Decodes the whole song at path to interleaved 16-bit PCM at kSampleRate, kChannels; a song of
// more than maxFrames frames fails.
bool DecodeSong(const std::string& path, std::vector<int16_t>* pcm, DecodeFailure* failure,
                int64_t maxFrames = kMaxSongFrames)
{
    // Records the error and reason and returns false, so each check can return it directly.
    auto fail = [&](MCIERROR error, const std::string& reason) {
        failure->error = error;
        failure->reason = reason;
        return false;
    };
    struct stat st;
    // A missing file or a path through a non-directory is "not found"; any other stat failure,
    // such as a permission error, is an invalid file.
    if (stat(path.c_str(), &st) != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? MCIERR_FILE_NOT_FOUND : MCIERR_INVALID_FILE,
                    std::string("cannot open the file: ") + strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail(MCIERR_INVALID_FILE, "not a file");
    if (st.st_size == 0)
        return fail(MCIERR_INVALID_FILE, "the file is empty");

    Decoder d;
    d.maxFrames = maxFrames;
    d.format = avformat_alloc_context();
    if (!d.format)
        return fail(MCIERR_OUT_OF_MEMORY, "out of memory");
    // Local files only, read as MP3 or WAV; no other protocol or container is reached.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", "mp3,wav", 0);
    // "file:" keeps a ':' in the path from naming a protocol.
    int rc = avformat_open_input(&d.format, ("file:" + path).c_str(), nullptr, &options);
    av_dict_free(&options);
    if (rc < 0)
        return fail(MCIERR_INVALID_FILE, "not an MP3 or WAV file (" + AvError(rc) + ")");
    if ((rc = avformat_find_stream_info(d.format, nullptr)) < 0)
        return fail(MCIERR_INVALID_FILE, "cannot read the stream (" + AvError(rc) + ")");
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (index == AVERROR_DECODER_NOT_FOUND)
        return fail(MCIERR_INVALID_FILE, "no decoder for the file's audio format");
    if (index < 0)
        return fail(MCIERR_INVALID_FILE, "no audio in the file");
    const AVStream* stream = d.format->streams[index];
    d.codec = avcodec_alloc_context3(codec);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame)
        return fail(MCIERR_OUT_OF_MEMORY, "out of memory");
    if ((rc = avcodec_parameters_to_context(d.codec, stream->codecpar)) < 0)
        return fail(MCIERR_INVALID_FILE, "cannot decode the audio (" + AvError(rc) + ")");
    // Lets the decoder read packet timestamps in the stream's time base.
    d.codec->pkt_timebase = stream->time_base;
    if ((rc = avcodec_open2(d.codec, codec, nullptr)) < 0)
        return fail(MCIERR_INVALID_FILE, "cannot decode the audio (" + AvError(rc) + ")");

    // Room for the length the header suggests, so that the samples are not moved as they grow.
    if (d.format->duration > 0 && d.format->duration != AV_NOPTS_VALUE) {
        // Header duration in whole seconds plus one, capped at kReservedSeconds, then at
        // maxFrames. A 3.5 s header reserves 4 s of frames.
        const int64_t expected =
            std::min(std::min(d.format->duration / AV_TIME_BASE + 1, kReservedSeconds) * kSampleRate, d.maxFrames);
        pcm->reserve(size_t(expected) * kChannels);
    }
    std::string reason;
    int damaged = 0;
    // Packets of other streams are skipped but still released. A send that fails with anything but
    // EAGAIN is counted as damaged, and decoding goes on.
    while ((rc = av_read_frame(d.format, d.packet)) >= 0) {
        if (d.packet->stream_index == index) {
            const int sent = avcodec_send_packet(d.codec, d.packet);
            if (sent < 0 && sent != AVERROR(EAGAIN))
                damaged++;
            if (!Drain(d, *pcm, &damaged, &reason))
                return fail(MCIERR_INVALID_FILE, reason);
        }
        av_packet_unref(d.packet);
    }
    // Reading ends normally only at EOF; any other negative result is a read error, even after
    // some sound was decoded.
    if (rc != AVERROR_EOF)
        return fail(MCIERR_INVALID_FILE, "read error (" + AvError(rc) + ")");
    // Flushes in order: a null packet makes the decoder give up its last frames, then a null frame
    // empties the resampler's delay. With no frame ever decoded there is no resampler to flush.
    avcodec_send_packet(d.codec, nullptr);
    if (!Drain(d, *pcm, &damaged, &reason))
        return fail(MCIERR_INVALID_FILE, reason);
    if (d.resampler && !Convert(d, nullptr, *pcm, &reason))
        return fail(MCIERR_INVALID_FILE, reason);

    const int64_t frames = int64_t(pcm->size() / kChannels);
    // The number of damaged packets helps tell a broken file from a silent one.
    if (frames == 0)
        return fail(MCIERR_INVALID_FILE,
                    damaged ? "no sound could be decoded (" + std::to_string(damaged) + " damaged packets)"
                            : std::string("no sound in the file"));
    // A header that counts the song's length (a WAV data size, an MP3 frame count) tells a file
    // that was cut short.
    if (d.format->duration_estimation_method == AVFMT_DURATION_FROM_STREAM && stream->duration > 0 &&
        stream->duration != AV_NOPTS_VALUE) {
        const double declared = double(stream->duration) * av_q2d(stream->time_base);
        const double decoded = double(frames) / kSampleRate;
        if (decoded < declared * (1.0 - kTruncatedShare) - kTruncatedSlackSeconds) {
            char text[128];
            snprintf(text, sizeof text, "the file ends early: %.1f s of the %.1f s its header gives", decoded,
                     declared);
            return fail(MCIERR_INVALID_FILE, text);
        }
    }
    return true;
}

// ---- Output --------------------------------------------------------------------------------

// The position of a song, brought up to date with the clock when it plays silently.
int64_t PositionOf(Audio& a, Song& song)
{
    // Writes position and playing, so the caller holds a.lock. With clockBase 0 and 1.5 s elapsed,
    // position becomes 1.5 s of frames, capped at frames, and the song stops at the end.
    if (a.silent && song.playing) {
        const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - song.clockStart);
        song.position = std::min(song.frames, song.clockBase + elapsed.count() * kSampleRate / 1000000);
        if (song.position >= song.frames)
            song.playing = false;
    }
    return song.position;
}

// Called on SDL's audio thread. It zero-fills the buffer, then adds every playing song and clamps
// each sample: 30000 + 10000 gives 32767. A song with fewer frames left than the buffer fills only
// its share and stops.
void Mix(void* userdata, Uint8* stream, int length)
{
    Audio& a = *static_cast<Audio*>(userdata);
    int16_t* out = reinterpret_cast<int16_t*>(stream);
    const int frames = length / int(sizeof(int16_t) * kChannels);
    std::memset(stream, 0, size_t(length));
    std::lock_guard<std::mutex> guard(a.lock);
    for (auto& song : a.songs) {
        if (!song->playing)
            continue;
        const int64_t n = std::min<int64_t>(frames, song->frames - song->position);
        const int16_t* in = song->pcm.data() + song->position * kChannels;
        for (int64_t i = 0; i < n * kChannels; i++)
            out[i] = int16_t(std::clamp(int(out[i]) + int(in[i]), int(INT16_MIN), int(INT16_MAX)));
        song->position += n;
        if (song->position >= song->frames)
            song->playing = false;
    }
}

void PlaySilently(Audio& a, const std::string& why)
{
    a.silent = true;
    fprintf(stderr, "No sound device (%s): songs play silently.\n", why.c_str());
}

// Opens the sound device for the first song; without one the songs play silently.
void EnsureDevice(Audio& a)
{
    // Nothing to do while a device is open or once play has fallen back to silence.
    if (a.device || a.silent)
        return;
    if (!a.subsystemUp) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            PlaySilently(a, SDL_GetError());
            return;
        }
        a.subsystemUp = true;
    }
    SDL_AudioSpec want{};
    want.freq = kSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = kChannels;
    want.samples = kDeviceBufferFrames;
    want.callback = Mix;
    want.userdata = &a;
    // SDL converts to whatever the device takes.
    a.device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (!a.device) {
        PlaySilently(a, SDL_GetError());
        // The subsystem is shut again so that, after a reset, a later open starts from scratch.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        a.subsystemUp = false;
        return;
    }
    // Devices open paused; this starts the callback.
    SDL_PauseAudioDevice(a.device, 0);
}

// Closes the device once no song is left.
void ReleaseDeviceWhenIdle(Audio& a)
{
    {
        // Only the emptiness check is locked. Closing the device stops its thread, whose callback
        // takes the same lock, so the close comes after the lock is released.
        std::lock_guard<std::mutex> guard(a.lock);
        if (!a.songs.empty())
            return;
    }
    if (a.device)
        SDL_CloseAudioDevice(a.device);
    a.device = 0;
    if (a.subsystemUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    a.subsystemUp = false;
}

// ---- Commands ------------------------------------------------------------------------------

std::vector<std::string> Words(const std::string& text)
{
    // Splits on whitespace with no regard for quotes. Paths with spaces are read by
    // ParseOpenCommand from the raw command instead.
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string w;
    while (in >> w)
        words.push_back(w);
    return words;
}

Song* FindSong(Audio& a, const std::string& alias)
{
    for (auto& song : a.songs)
        if (EqualNoCase(song->alias, alias))
            return song.get();
    return nullptr;
}

bool ParseMilliseconds(const std::string& text, int64_t* ms)
{
    // At most 12 characters keeps stoll well inside int64. One leading '-' is allowed, and seek
    // clamps negative values to 0; "-" alone and '+' are rejected.
    if (text.empty() || text.size() > 12)
        return false;
    size_t i = text[0] == '-' ? 1 : 0;
    if (i == text.size())
        return false;
    for (size_t k = i; k < text.size(); k++)
        if (text[k] < '0' || text[k] > '9')
            return false;
    *ms = std::stoll(text);
    return true;
}

// Rounds down: one frame short of a millisecond reads as 0.
int64_t FramesToMs(int64_t frames) { return frames * 1000 / kSampleRate; }

// Takes the whole command, not words, so a quoted path may hold spaces. The alias is checked
// before decoding so a duplicate costs no work. Decoding runs without the lock, so playing songs
// keep mixing.
MCIERROR Open(Audio& a, const std::string& command)
{
    OpenCommand open;
    if (!ParseOpenCommand(command, &open)) {
        Report("cannot read the command: " + command);
        return MCIERR_MISSING_PARAMETER;
    }
    if (FindSong(a, open.alias))
        return MCIERR_DUPLICATE_ALIAS;
    auto song = std::make_unique<Song>();
    song->alias = open.alias;
    song->path = open.path;
    DecodeFailure failure{};
    if (!DecodeSong(open.path, &song->pcm, &failure)) {
        // The caller tells it, with the file it asked for.
        a.lastFault = failure.reason;
        return failure.error;
    }
    // Shrinks only when over a quarter of the buffer is spare: 1000 samples in a capacity of 1300
    // is shrunk (limit 1250), but 1200 is kept.
    if (song->pcm.capacity() > song->pcm.size() + song->pcm.size() / 4)
        song->pcm.shrink_to_fit();
    song->frames = int64_t(song->pcm.size() / kChannels);
    // A song is added even when no device opens; it then plays by the clock.
    EnsureDevice(a);
    std::lock_guard<std::mutex> guard(a.lock);
    a.songs.push_back(std::move(song));
    return 0;
}

MCIERROR Close(Audio& a, const std::string& alias)
{
    // The song is taken out under the lock, so Mix cannot reach it afterwards. It is freed when
    // closed leaves scope, after the device may have been released.
    std::unique_ptr<Song> closed;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        auto it = std::find_if(a.songs.begin(), a.songs.end(),
                               [&](const std::unique_ptr<Song>& s) { return EqualNoCase(s->alias, alias); });
        if (it == a.songs.end())
            return MCIERR_INVALID_DEVICE_NAME;
        closed = std::move(*it);
        a.songs.erase(it);
    }
    ReleaseDeviceWhenIdle(a);
    return 0;
}

MCIERROR Play(Audio& a, Song& song, bool wait)
{
    {
        std::lock_guard<std::mutex> guard(a.lock);
        // Brings a silent song's position up to date first. A song already at its end is left
        // stopped, and play returns at once.
        PositionOf(a, song);
        if (song.position < song.frames) {
            song.playing = true;
            song.clockStart = Clock::now();
            song.clockBase = song.position;
        }
    }
    // With wait, polls every 10 ms until the song stops, whether it reached its end or was halted.
    while (wait) {
        {
            std::lock_guard<std::mutex> guard(a.lock);
            PositionOf(a, song);
            if (!song.playing)
                break;
        }
        SDL_Delay(10);
    }
    return 0;
}

void Halt(Audio& a, Song& song)
{
    std::lock_guard<std::mutex> guard(a.lock);
    // Catches up the clock position before stopping, so a silent song keeps where it was paused.
    PositionOf(a, song);
    song.playing = false;
}

MCIERROR Execute(Audio& a, const std::string& command, std::string& reply)
{
    const std::vector<std::string> w = Words(command);
    if (w.empty())
        return MCIERR_UNRECOGNIZED_COMMAND;
    const std::string& verb = w[0];
    if (EqualNoCase(verb, "open"))
        return Open(a, command);

    // The verb is checked before the alias, so an unknown verb reports an unrecognised command
    // even for an unknown alias.
    static const char* const kVerbs[] = {"set", "status", "play", "pause", "stop", "seek", "close"};
    if (std::none_of(std::begin(kVerbs), std::end(kVerbs), [&](const char* v) { return EqualNoCase(verb, v); }))
        return MCIERR_UNRECOGNIZED_COMMAND;
    if (w.size() < 2)
        return MCIERR_MISSING_PARAMETER;
    // Arguments after the alias, without a closing "wait".
    std::vector<std::string> args(w.begin() + 2, w.end());
    // A closing "wait" is removed for every verb, but only play acts on it.
    const bool wait = !args.empty() && EqualNoCase(args.back(), "wait");
    if (wait)
        args.pop_back();
    auto is = [&](size_t i, const char* word) { return i < args.size() && EqualNoCase(args[i], word); };

    Song* song = FindSong(a, w[1]);
    if (!song)
        return MCIERR_INVALID_DEVICE_NAME;

    if (EqualNoCase(verb, "set")) {
        // Only "set <alias> time format milliseconds" (or "ms") is accepted. Other formats give
        // MCIERR_BAD_TIME_FORMAT, so positions are always in milliseconds.
        if (!is(0, "time") || !is(1, "format"))
            return args.empty() ? MCIERR_MISSING_PARAMETER : MCIERR_UNRECOGNIZED_KEYWORD;
        if (args.size() != 3)
            return args.size() < 3 ? MCIERR_MISSING_PARAMETER : MCIERR_UNRECOGNIZED_KEYWORD;
        // The cast gives both branches of the conditional one type.
        return is(2, "milliseconds") || is(2, "ms") ? 0 : MCIERROR(MCIERR_BAD_TIME_FORMAT);
    }
    if (EqualNoCase(verb, "status")) {
        if (args.size() != 1)
            return args.empty() ? MCIERR_MISSING_PARAMETER : MCIERR_UNRECOGNIZED_KEYWORD;
        if (is(0, "length")) {
            reply = std::to_string(FramesToMs(song->frames));
            return 0;
        }
        if (is(0, "position")) {
            // Position is read under the lock because Mix and PositionOf write it.
            std::lock_guard<std::mutex> guard(a.lock);
            reply = std::to_string(FramesToMs(PositionOf(a, *song)));
            return 0;
        }
        return MCIERR_UNRECOGNIZED_KEYWORD;
    }
    if (EqualNoCase(verb, "seek")) {
        int64_t ms = 0;
        if (args.size() < 2)
            return MCIERR_MISSING_PARAMETER;
        if (args.size() > 2 || !is(0, "to"))
            return MCIERR_UNRECOGNIZED_KEYWORD;
        if (!ParseMilliseconds(args[1], &ms))
            return MCIERR_OUTOFRANGE;
        // Seeking stops play. 1500 ms becomes 1.5 s of frames, a negative time becomes 0, and a
        // time past the end becomes the last frame count.
        std::lock_guard<std::mutex> guard(a.lock);
        song->playing = false;
        song->position = std::clamp<int64_t>(ms * kSampleRate / 1000, 0, song->frames);
        return 0;
    }
    // play, pause, stop and close take nothing after the alias except "wait".
    if (!args.empty())
        return MCIERR_UNRECOGNIZED_KEYWORD;
    if (EqualNoCase(verb, "play"))
        return Play(a, *song, wait);
    if (EqualNoCase(verb, "close"))
        return Close(a, w[1]);
    // pause, stop: both hold the position.
    Halt(a, *song);
    return 0;
}

} // namespace

// The reason is written only on failure, and only when reason is not null; pcm may hold part of
// the song after a failure.
MCIERROR DecodeSongFile(const std::string& path, int64_t maxFrames, std::vector<int16_t>* pcm, std::string* reason)
{
    DecodeFailure failure{};
    if (DecodeSong(path, pcm, &failure, maxFrames))
        return 0;
    if (reason)
        *reason = failure.reason;
    return failure.error;
}

bool ParseOpenCommand(const std::string& command, OpenCommand* out)
{
    static const std::string kVerb = "open ";
    static const std::string kAlias = "\" alias ";
    // The verb is matched case-insensitively together with one following space.
    if (command.size() < kVerb.size() || !EqualNoCase(command.substr(0, kVerb.size()), kVerb))
        return false;
    const size_t first = command.find('"', kVerb.size());
    if (first == std::string::npos)
        return false;
    // Only blanks between the verb and the quote.
    for (size_t i = kVerb.size(); i < first; i++)
        if (command[i] != ' ' && command[i] != '\t')
            return false;
    // The last "\" alias " ends the path, so a path may itself contain quotes or that text. With
    // `open "a b.mp3" alias song wait` the path is "a b.mp3" and the alias is "song"; the keyword
    // "alias" is case-sensitive here.
    const size_t last = command.rfind(kAlias);
    if (last == std::string::npos || last <= first)
        return false;
    const std::vector<std::string> rest = Words(command.substr(last + kAlias.size()));
    if (rest.empty() || rest.size() > 2 || (rest.size() == 2 && !EqualNoCase(rest[1], "wait")))
        return false;
    std::string path = command.substr(first + 1, last - first - 1);
    // An alias with a quote in it is rejected.
    if (path.empty() || rest[0].find('"') != std::string::npos)
        return false;
    out->path = std::move(path);
    out->alias = rest[0];
    return true;
}

MCIERROR mciSendStringA(const char* command, char* reply, uint32_t replyLength, void* /*callback*/)
{
    Audio& a = A();
    const std::string text = command ? command : "";
    // Cleared on every command, so LastFault describes only the most recent one.
    a.lastFault.clear();
    std::string answer;
    MCIERROR result = 0;
    bool handled = false;
    // An interceptor that returns true supplies the whole result and reply, and Execute is
    // skipped.
    if (a.interceptor)
        handled = a.interceptor(text, answer, result);
    if (!handled)
        result = text.empty() ? MCIERROR(MCIERR_UNRECOGNIZED_COMMAND) : Execute(a, text, answer);
    // The reply is terminated even when empty. It is cut to replyLength − 1 bytes: "12345" into 4
    // bytes gives "123".
    if (reply && replyLength > 0) {
        const size_t n = std::min<size_t>(answer.size(), replyLength - 1);
        std::memcpy(reply, answer.data(), n);
        reply[n] = '\0';
    }
    return result;
}

std::string ErrorText(MCIERROR error)
{
    switch (error) {
    case 0:
        return "no error";
    case MCIERR_INVALID_DEVICE_ID:
        return "invalid device id";
    case MCIERR_UNRECOGNIZED_KEYWORD:
        return "unrecognised keyword";
    case MCIERR_UNRECOGNIZED_COMMAND:
        return "unrecognised command";
    case MCIERR_HARDWARE:
        return "sound hardware error";
    case MCIERR_INVALID_DEVICE_NAME:
        return "no device open under that name";
    case MCIERR_OUT_OF_MEMORY:
        return "out of memory";
    case MCIERR_INVALID_FILE:
        return "the file cannot be played";
    case MCIERR_FILE_NOT_FOUND:
        return "file not found";
    case MCIERR_DUPLICATE_ALIAS:
        return "the alias is already in use";
    case MCIERR_BAD_TIME_FORMAT:
        return "unknown time format";
    case MCIERR_MISSING_PARAMETER:
        return "a parameter is missing";
    case MCIERR_OUTOFRANGE:
        return "a value is out of range";
    default:
        // Codes not listed are shown by number.
        return "MCI error " + std::to_string(error);
    }
}

std::string LastFault() { return A().lastFault; }

void SetInterceptor(Interceptor interceptor) { A().interceptor = std::move(interceptor); }

void CloseAllDevices()
{
    Audio& a = A();
    // The songs are moved out under the lock and freed when closed leaves scope, after the device
    // has been closed.
    std::vector<std::unique_ptr<Song>> closed;
    {
        std::lock_guard<std::mutex> guard(a.lock);
        closed.swap(a.songs);
    }
    ReleaseDeviceWhenIdle(a);
}

bool PlaysSilently() { return A().silent; }

void ResetForTests()
{
    CloseAllDevices();
    // Clears the silent fallback so the next open tries the device again.
    A().silent = false;
}

} // namespace mci
