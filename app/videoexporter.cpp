#include "videoexporter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "exportfile.h"
#include "vekerror.h"
#include "vekreport.h"

namespace {

constexpr int kChannelOrderCount = 6;
// Which source byte (offset from the pixel's first byte) goes to output bytes 0, 1 and 2.
constexpr int kChannelOrders[kChannelOrderCount][3] = {
    {0, 2, 1}, {1, 2, 0}, {0, 1, 2}, {2, 0, 1}, {1, 0, 2}, {2, 1, 0},
};

constexpr int kMaxPictureSide = 8192;
constexpr int kAmrSampleRate = 8000;
// AMR-NB has eight rates, 4.75 to 12.2 kbit/s: the lowest keeps the small videos small.
constexpr int kAmrBitRate = 4750;
constexpr int kMp3MinBitRate = 32000;
constexpr int kMp3MaxBitRate = 320000;
constexpr int kMp3DefaultBitRate = 128000;
constexpr int kVideoGopSize = 10;
constexpr int kFallbackAudioFrameSize = 1024;
// Pictures handed in and not yet encoded, at most.
constexpr int kQueuedPictures = 4;
// The output's write buffer for a file written through the caller's descriptor.
constexpr int kOutputBufferBytes = 64 * 1024;

// The encoders chosen by name where FFmpeg offers more than one for a codec.
struct EncoderName
{
    AVCodecID id;
    const char* name;
};
constexpr EncoderName kEncoderNames[] = {
    {AV_CODEC_ID_MPEG4, "mpeg4"},
    {AV_CODEC_ID_H263, "h263"},
    {AV_CODEC_ID_MP3, "libmp3lame"},
    {AV_CODEC_ID_AMR_NB, "libopencore_amrnb"},
};

struct ExportState
{
    // Parameters of Start.
    std::string songPath;
    std::string outputPath;
    int sourceWidth = 0;
    int sourceHeight = 0;
    int framesPerSecond = 0;
    int duration = 0; // seconds
    int outputWidth = 0;
    int outputHeight = 0;
    double audioOffset = 0.0; // seconds
    double videoOffset = 0.0; // seconds
    int inputSkipMs = 0;
    int channelOrder = 0;
    int64_t totalFrames = 0;

    // Output.
    AVFormatContext* output = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVCodecContext* videoCodec = nullptr;
    AVCodecContext* audioCodec = nullptr;
    bool fileOpened = false;       // the exporter opened the output file by its path
    int outputFile = -1;           // the caller's descriptor the output is written through
    bool ownOutputContext = false; // the output's I/O context over that descriptor

    // The song.
    AVFormatContext* input = nullptr;
    int songStream = -1;
    AVCodecContext* decoder = nullptr;
    bool songEnded = false;

    // Conversion.
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    int resamplerRate = 0; // input sample rate, format and layout the resampler is set for
    int resamplerFormat = -1;
    AVChannelLayout resamplerLayout = {};
    AVAudioFifo* fifo = nullptr;
    int audioFrameSize = 0; // samples per encoded audio frame

    // Pictures and frames.
    uint8_t* rgbPicture = nullptr; // output width x height x 3
    AVFrame* yuvPicture = nullptr;
    AVFrame* audioFrame = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;

    int64_t framesWritten = 0; // video frames sent to the encoder
    int64_t framesHandedIn = 0;
    int64_t samplesWritten = 0; // audio samples sent to the encoder

    bool open = false;
    bool failed = false;
    bool unreported = false; // the failure is still to be reported on the main thread
    std::string lastError;
};

// The export's state belongs to the encoding thread while it runs and to the main thread
// otherwise; it changes hands when the thread starts and when it is joined.
ExportState g_export;

// Marks the export dead with the failure's text; -1 so callers can return it. The text is
// reported by ReportFailure on the main thread.
int Fail(const char* format, ...)
{
    char text[vekErrorTextSize];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_export.failed = true;
    g_export.unreported = true;
    g_export.lastError = text;
    return -1;
}

// The media library's (or the system's) reason for an error code: "No space left on device".
std::string ErrorText(int err)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, text, sizeof text);
    return text;
}

// A failed write of the output file, with its reason.
int WriteFailed(int err) { return Fail("Could not write %s: %s", g_export.outputPath.c_str(), ErrorText(err).c_str()); }

// Main thread, the encoding thread joined.
void ReportFailure()
{
    ExportState& e = g_export;
    if (!e.unreported)
        return;
    e.unreported = false;
    vekReportText(e.lastError.c_str(), VEK_LEVEL_BOX);
}

// Frees everything; a failed export's output file is deleted. The failure state stays readable.
void Release()
{
    ExportState& e = g_export;
    sws_freeContext(e.scaler);
    swr_free(&e.resampler);
    av_channel_layout_uninit(&e.resamplerLayout);
    if (e.fifo)
        av_audio_fifo_free(e.fifo);
    av_freep(&e.rgbPicture);
    av_frame_free(&e.yuvPicture);
    av_frame_free(&e.audioFrame);
    av_frame_free(&e.decoded);
    av_packet_free(&e.packet);
    avcodec_free_context(&e.videoCodec);
    avcodec_free_context(&e.audioCodec);
    avcodec_free_context(&e.decoder);
    if (e.input)
        avformat_close_input(&e.input);
    if (e.output) {
        if (e.ownOutputContext) {
            if (e.output->pb)
                av_freep(&e.output->pb->buffer);
            avio_context_free(&e.output->pb);
        } else if (e.output->pb && !(e.output->oformat->flags & AVFMT_NOFILE)) {
            avio_closep(&e.output->pb);
        }
        avformat_free_context(e.output);
    }
    if (e.failed && e.fileOpened)
        remove(e.outputPath.c_str());

    ReportFailure();
    const bool failed = e.failed;
    std::string lastError = e.lastError;
    e = ExportState();
    e.failed = failed;
    e.lastError = lastError;
}

const AVCodec* FindEncoder(AVCodecID id)
{
    for (const EncoderName& e : kEncoderNames) {
        if (e.id != id)
            continue;
        if (const AVCodec* codec = avcodec_find_encoder_by_name(e.name))
            return codec;
    }
    return avcodec_find_encoder(id);
}

bool SupportsRate(const AVCodec* codec, int rate)
{
    if (!codec->supported_samplerates)
        return true;
    for (const int* r = codec->supported_samplerates; *r; r++)
        if (*r == rate)
            return true;
    return false;
}

// The rate the encoder takes nearest to rate.
int NearestRate(const AVCodec* codec, int rate)
{
    if (SupportsRate(codec, rate))
        return rate;
    int best = codec->supported_samplerates[0];
    for (const int* r = codec->supported_samplerates; *r; r++)
        if (std::abs(*r - rate) < std::abs(best - rate))
            best = *r;
    return best;
}

// Reads the next packet of the song's audio stream; false at the end or on a read error.
bool ReadSongPacket(AVPacket* packet)
{
    ExportState& e = g_export;
    for (;;) {
        if (av_read_frame(e.input, packet) < 0)
            return false;
        if (packet->stream_index == e.songStream)
            return true;
        av_packet_unref(packet);
    }
}

int OpenSong()
{
    ExportState& e = g_export;
    FILE* song = fopen(e.songPath.c_str(), "rb");
    if (!song)
        return Fail("could not open %s", e.songPath.c_str());
    fclose(song);

    int err = avformat_open_input(&e.input, e.songPath.c_str(), nullptr, nullptr);
    if (err < 0)
        return Fail("av_open_input_file: error %d", err);
    err = avformat_find_stream_info(e.input, nullptr);
    if (err < 0)
        return Fail("av_find_stream_info: error %d", err);

    const AVCodec* codec = nullptr;
    e.songStream = av_find_best_stream(e.input, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (e.songStream < 0 || !codec)
        return Fail("codecAudioIn not found");
    const AVStream* stream = e.input->streams[e.songStream];
    e.decoder = avcodec_alloc_context3(codec);
    if (!e.decoder || avcodec_parameters_to_context(e.decoder, stream->codecpar) < 0)
        return Fail("could not open codecAudioIn");
    e.decoder->pkt_timebase = stream->time_base;
    if (avcodec_open2(e.decoder, codec, nullptr) < 0)
        return Fail("could not open codecAudioIn");
    if (e.decoder->sample_rate <= 0 || e.decoder->ch_layout.nb_channels <= 0)
        return Fail("could not open codecAudioIn");
    return 0;
}

// Drops packets from the start of the song until the skip's share of its bytes is read (at
// least one packet).
int SkipSong()
{
    ExportState& e = g_export;
    const AVStream* stream = e.input->streams[e.songStream];
    const int64_t bitRate = stream->codecpar->bit_rate > 0 ? stream->codecpar->bit_rate : e.input->bit_rate;
    const int64_t skipBytes = static_cast<int64_t>(static_cast<double>(bitRate) * 0.000125 * e.inputSkipMs);
    if (!ReadSongPacket(e.packet))
        return Fail("Could not read %s", e.songPath.c_str());
    int64_t read = e.packet->size;
    av_packet_unref(e.packet);
    while (read < skipBytes && ReadSongPacket(e.packet)) {
        read += e.packet->size;
        av_packet_unref(e.packet);
    }
    return 0;
}

// A new stream of the output and an encoder context for it, its type, codec and bit rate set.
int AddStream(AVCodecID id, AVMediaType type, int bitRate, AVStream** stream, AVCodecContext** context)
{
    ExportState& e = g_export;
    const AVCodec* codec = FindEncoder(id);
    if (!codec)
        return Fail("codec not found");
    *stream = avformat_new_stream(e.output, nullptr);
    *context = avcodec_alloc_context3(codec);
    if (!*stream || !*context)
        return Fail("Could not alloc stream");
    (*stream)->id = static_cast<int>(e.output->nb_streams) - 1;

    AVCodecContext* c = *context;
    c->codec_type = type;
    c->codec_id = id;
    c->bit_rate = bitRate;
    if (e.output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return 0;
}

int AddVideoStream(AVCodecID id, int bitRate)
{
    ExportState& e = g_export;
    if (AddStream(id, AVMEDIA_TYPE_VIDEO, bitRate, &e.videoStream, &e.videoCodec) < 0)
        return -1;
    AVCodecContext* c = e.videoCodec;
    c->width = e.outputWidth;
    c->height = e.outputHeight;
    c->time_base = AVRational{1, e.framesPerSecond};
    c->framerate = AVRational{e.framesPerSecond, 1};
    c->gop_size = kVideoGopSize;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->max_b_frames = id == AV_CODEC_ID_H263 ? 0 : 1;
    if (id == AV_CODEC_ID_MPEG1VIDEO)
        c->mb_decision = FF_MB_DECISION_RD;
    if (strcmp(e.output->oformat->name, "avi") == 0) {
        // Four motion vectors per macroblock, first-pass statistics and data partitioning.
        c->flags |= AV_CODEC_FLAG_4MV | AV_CODEC_FLAG_PASS1;
        if (id == AV_CODEC_ID_MPEG4)
            av_opt_set_int(c->priv_data, "data_partitioning", 1, 0);
    }
    return 0;
}

int AddAudioStream(AVCodecID id, int bitRate, int sampleRate, int channels)
{
    ExportState& e = g_export;
    if (AddStream(id, AVMEDIA_TYPE_AUDIO, bitRate, &e.audioStream, &e.audioCodec) < 0)
        return -1;
    AVCodecContext* c = e.audioCodec;
    const AVCodec* codec = c->codec;
    c->sample_rate = NearestRate(codec, sampleRate);
    av_channel_layout_default(&c->ch_layout, channels);
    c->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    c->time_base = AVRational{1, c->sample_rate};
    return 0;
}

// Opens a stream's encoder and gives the stream its parameters and time base.
int OpenStream(AVCodecContext* c, AVStream* stream, const char* failure)
{
    if (avcodec_open2(c, c->codec, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, c) < 0)
        return Fail("%s", failure);
    stream->time_base = c->time_base;
    return 0;
}

int OpenVideo(AVCodecContext* c)
{
    ExportState& e = g_export;
    if (OpenStream(c, e.videoStream, "could not open video codec") < 0)
        return -1;
    e.videoStream->avg_frame_rate = c->framerate;

    e.yuvPicture = av_frame_alloc();
    if (!e.yuvPicture)
        return Fail("Could not allocate picture");
    e.yuvPicture->format = c->pix_fmt;
    e.yuvPicture->width = c->width;
    e.yuvPicture->height = c->height;
    if (av_frame_get_buffer(e.yuvPicture, 0) < 0)
        return Fail("Could not allocate picture");
    e.scaler = sws_getContext(c->width, c->height, AV_PIX_FMT_RGB24, c->width, c->height, c->pix_fmt, SWS_BILINEAR,
                              nullptr, nullptr, nullptr);
    if (!e.scaler)
        return Fail("Could not allocate temporary picture");
    return 0;
}

int OpenAudio(AVCodecContext* c)
{
    ExportState& e = g_export;
    if (OpenStream(c, e.audioStream, "could not open audio codec") < 0)
        return -1;
    const bool variable = c->frame_size <= 0 || (c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    e.audioFrameSize = variable ? kFallbackAudioFrameSize : c->frame_size;

    e.fifo = av_audio_fifo_alloc(c->sample_fmt, c->ch_layout.nb_channels, e.audioFrameSize * 4);
    e.audioFrame = av_frame_alloc();
    e.decoded = av_frame_alloc();
    if (!e.fifo || !e.audioFrame || !e.decoded)
        return Fail("could not open audio codec");
    e.audioFrame->nb_samples = e.audioFrameSize;
    e.audioFrame->format = c->sample_fmt;
    e.audioFrame->sample_rate = c->sample_rate;
    if (av_channel_layout_copy(&e.audioFrame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(e.audioFrame, 0) < 0)
        return Fail("could not open audio codec");
    return 0;
}

// Sets the resampler up for frames of the given format, rate and layout (again when a song's
// frames change them); the output is the audio encoder's.
int PrepareResampler(const AVFrame* frame)
{
    ExportState& e = g_export;
    AVChannelLayout layout = {};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0) {
        av_channel_layout_default(&layout, std::max(frame->ch_layout.nb_channels, 1));
    } else if (av_channel_layout_copy(&layout, &frame->ch_layout) < 0) {
        return Fail("Error while decoding");
    }
    if (e.resampler && e.resamplerRate == frame->sample_rate && e.resamplerFormat == frame->format &&
        av_channel_layout_compare(&e.resamplerLayout, &layout) == 0) {
        av_channel_layout_uninit(&layout);
        return 0;
    }
    swr_free(&e.resampler);
    AVCodecContext* c = e.audioCodec;
    if (swr_alloc_set_opts2(&e.resampler, &c->ch_layout, c->sample_fmt, c->sample_rate, &layout,
                            static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr) < 0 ||
        swr_init(e.resampler) < 0) {
        av_channel_layout_uninit(&layout);
        return Fail("Could not convert the song's audio");
    }
    av_channel_layout_uninit(&e.resamplerLayout);
    e.resamplerLayout = layout;
    e.resamplerRate = frame->sample_rate;
    e.resamplerFormat = frame->format;
    return 0;
}

// Converts a decoded frame (or, with null, what the resampler still holds) into the FIFO.
int Resample(const AVFrame* frame)
{
    ExportState& e = g_export;
    if (!e.resampler)
        return 0;
    const int inSamples = frame ? frame->nb_samples : 0;
    const int outSamples = swr_get_out_samples(e.resampler, inSamples);
    if (outSamples <= 0)
        return 0;
    uint8_t** data = nullptr;
    const AVCodecContext* c = e.audioCodec;
    const int channels = c->ch_layout.nb_channels;
    if (av_samples_alloc_array_and_samples(&data, nullptr, channels, outSamples, c->sample_fmt, 0) < 0)
        return Fail("Could not convert the song's audio");
    const uint8_t** in = frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr;
    const int converted = swr_convert(e.resampler, data, outSamples, in, inSamples);
    int result = 0;
    if (converted < 0) {
        result = Fail("Could not convert the song's audio");
    } else if (converted > 0 && av_audio_fifo_write(e.fifo, reinterpret_cast<void**>(data), converted) < converted) {
        result = Fail("Could not convert the song's audio");
    }
    av_freep(&data[0]);
    av_freep(&data);
    return result;
}

// Takes every frame the decoder has ready into the FIFO.
int DrainDecoder()
{
    ExportState& e = g_export;
    for (;;) {
        const int err = avcodec_receive_frame(e.decoder, e.decoded);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return 0;
        if (err < 0)
            return Fail("Error while decoding");
        int result = PrepareResampler(e.decoded);
        if (result == 0)
            result = Resample(e.decoded);
        av_frame_unref(e.decoded);
        if (result < 0)
            return result;
    }
}

// Decodes the song until the FIFO holds samples for one audio frame or the song ends.
int FillAudio()
{
    ExportState& e = g_export;
    while (av_audio_fifo_size(e.fifo) < e.audioFrameSize && !e.songEnded) {
        if (!ReadSongPacket(e.packet)) {
            e.songEnded = true;
            avcodec_send_packet(e.decoder, nullptr);
            if (DrainDecoder() < 0)
                return -1;
            if (Resample(nullptr) < 0)
                return -1;
            break;
        }
        const int err = avcodec_send_packet(e.decoder, e.packet);
        av_packet_unref(e.packet);
        if (err < 0 && err != AVERROR(EAGAIN))
            return Fail("Error while decoding");
        if (DrainDecoder() < 0)
            return -1;
    }
    return 0;
}

// Writes every packet the encoder has ready.
int DrainEncoder(AVCodecContext* codec, AVStream* stream)
{
    ExportState& e = g_export;
    for (;;) {
        const int err = avcodec_receive_packet(codec, e.packet);
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return 0;
        if (err < 0)
            return Fail("Could not encode %s", e.outputPath.c_str());
        e.packet->stream_index = stream->index;
        av_packet_rescale_ts(e.packet, codec->time_base, stream->time_base);
        if (const int written = av_interleaved_write_frame(e.output, e.packet); written < 0)
            return WriteFailed(written);
    }
}

int WriteVideoFrame(const uint8_t* pixels)
{
    ExportState& e = g_export;
    VideoExporter::ScalePicture(pixels, e.sourceWidth, e.sourceHeight, e.rgbPicture, e.outputWidth, e.outputHeight,
                                e.channelOrder);
    // The encoder may still hold the previous picture.
    if (av_frame_make_writable(e.yuvPicture) < 0)
        return Fail("Could not allocate picture");
    const uint8_t* rgbPlanes[1] = {e.rgbPicture};
    const int rgbLines[1] = {e.outputWidth * 3};
    sws_scale(e.scaler, rgbPlanes, rgbLines, 0, e.outputHeight, e.yuvPicture->data, e.yuvPicture->linesize);
    e.framesHandedIn++;
    e.yuvPicture->pts = e.framesWritten;
    if (avcodec_send_frame(e.videoCodec, e.yuvPicture) < 0)
        return Fail("Could not encode %s", e.outputPath.c_str());
    e.framesWritten++;
    return DrainEncoder(e.videoCodec, e.videoStream);
}

int WriteAudioFrame(double audioTime)
{
    ExportState& e = g_export;
    AVFrame* frame = e.audioFrame;
    if (av_frame_make_writable(frame) < 0)
        return Fail("Could not encode %s", e.outputPath.c_str());
    const int channels = e.audioCodec->ch_layout.nb_channels;
    const auto format = static_cast<AVSampleFormat>(frame->format);
    if (audioTime < e.audioOffset) {
        av_samples_set_silence(frame->extended_data, 0, e.audioFrameSize, channels, format);
    } else {
        if (FillAudio() < 0)
            return -1;
        const int got = av_audio_fifo_read(e.fifo, reinterpret_cast<void**>(frame->extended_data), e.audioFrameSize);
        // After the song's end the frame is filled up with silence.
        const int filled = std::max(got, 0);
        if (filled < e.audioFrameSize)
            av_samples_set_silence(frame->extended_data, filled, e.audioFrameSize - filled, channels, format);
    }
    frame->pts = e.samplesWritten;
    if (avcodec_send_frame(e.audioCodec, frame) < 0)
        return Fail("Could not encode %s", e.outputPath.c_str());
    e.samplesWritten += e.audioFrameSize;
    return DrainEncoder(e.audioCodec, e.audioStream);
}

// Flushes an encoder: everything it still holds is written.
int FlushEncoder(AVCodecContext* codec, AVStream* stream)
{
    if (!codec)
        return 0;
    if (avcodec_send_frame(codec, nullptr) < 0)
        return Fail("Could not encode %s", g_export.outputPath.c_str());
    return DrainEncoder(codec, stream);
}

bool ValidParameters(int sourceWidth, int sourceHeight, int framesPerSecond, int durationSeconds, int outputWidth,
                     int outputHeight)
{
    auto side = [](int v) { return v > 0 && v <= kMaxPictureSide; };
    return side(sourceWidth) && side(sourceHeight) && side(outputWidth) && side(outputHeight) && framesPerSecond > 0 &&
           framesPerSecond <= 1000 && durationSeconds > 0;
}

// The output's writes and seeks through the caller's descriptor, which opaque holds.
int WriteOutput(void* opaque, uint8_t* data, int size)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(opaque));
    for (int done = 0; done < size;) {
        const ssize_t n = write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return AVERROR(n < 0 ? errno : EIO);
        done += static_cast<int>(n);
    }
    return size;
}

int64_t SeekOutput(void* opaque, int64_t offset, int whence)
{
    const int fd = static_cast<int>(reinterpret_cast<intptr_t>(opaque));
    if (whence & AVSEEK_SIZE) {
        struct stat st;
        return fstat(fd, &st) == 0 ? st.st_size : AVERROR(errno);
    }
    const off_t at = lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

// The output file: the caller's descriptor, or the file at the output path opened here.
int OpenOutput()
{
    ExportState& e = g_export;
    if (e.outputFile < 0) {
        if (const int opened = avio_open(&e.output->pb, e.outputPath.c_str(), AVIO_FLAG_WRITE); opened < 0)
            return Fail("could not open %s: %s", e.outputPath.c_str(), ErrorText(opened).c_str());
        e.fileOpened = true;
        return 0;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(kOutputBufferBytes));
    void* opaque = reinterpret_cast<void*>(static_cast<intptr_t>(e.outputFile));
    e.output->pb = buffer
                       ? avio_alloc_context(buffer, kOutputBufferBytes, 1, opaque, nullptr, &WriteOutput, &SeekOutput)
                       : nullptr;
    if (!e.output->pb) {
        av_free(buffer);
        return Fail("could not open %s: %s", e.outputPath.c_str(), ErrorText(AVERROR(ENOMEM)).c_str());
    }
    e.ownOutputContext = true;
    e.output->flags |= AVFMT_FLAG_CUSTOM_IO;
    return 0;
}

int OpenExport(int videoBitRate)
{
    ExportState& e = g_export;
    // The container from the output path's extension (a temporary export's ending left out), else
    // an MPEG program stream.
    std::string named = e.outputPath;
    const std::string writing = kExportWritingSuffix;
    if (named.size() > writing.size() && named.compare(named.size() - writing.size(), writing.size(), writing) == 0)
        named.resize(named.size() - writing.size());
    const AVOutputFormat* guessed = av_guess_format(nullptr, named.c_str(), nullptr);
    if (!guessed || avformat_alloc_output_context2(&e.output, guessed, nullptr, e.outputPath.c_str()) < 0 ||
        !e.output) {
        if (avformat_alloc_output_context2(&e.output, nullptr, "mpeg", e.outputPath.c_str()) < 0 || !e.output)
            return Fail("Could not find an output format for %s", e.outputPath.c_str());
    }
    e.packet = av_packet_alloc();
    if (!e.packet)
        return Fail("Could not read %s", e.songPath.c_str());

    if (OpenSong() < 0)
        return -1;
    if (SkipSong() < 0)
        return -1;

    // Audio parameters: AMR-NB is 8 kHz mono; otherwise the song's rate in stereo.
    const AVOutputFormat* format = e.output->oformat;
    const AVCodecID audioId = format->audio_codec;
    int sampleRate = e.decoder->sample_rate;
    int channels = 2;
    int64_t audioBitRate = e.input->streams[e.songStream]->codecpar->bit_rate;
    if (audioBitRate <= 0)
        audioBitRate = e.input->bit_rate;
    if (audioId == AV_CODEC_ID_AMR_NB) {
        sampleRate = kAmrSampleRate;
        channels = 1;
        audioBitRate = kAmrBitRate;
    } else if (audioId == AV_CODEC_ID_MP3) {
        // A WAV song's bit rate is far above what MP3 allows.
        audioBitRate =
            audioBitRate > 0 ? std::clamp<int64_t>(audioBitRate, kMp3MinBitRate, kMp3MaxBitRate) : kMp3DefaultBitRate;
    }

    if (format->video_codec != AV_CODEC_ID_NONE && AddVideoStream(format->video_codec, videoBitRate) < 0)
        return -1;
    if (audioId != AV_CODEC_ID_NONE &&
        AddAudioStream(audioId, static_cast<int>(audioBitRate), sampleRate, channels) < 0)
        return -1;
    if (e.videoCodec && OpenVideo(e.videoCodec) < 0)
        return -1;
    if (e.audioCodec && OpenAudio(e.audioCodec) < 0)
        return -1;
    av_dump_format(e.output, 0, e.outputPath.c_str(), 1);

    if (!(format->flags & AVFMT_NOFILE) && OpenOutput() < 0)
        return -1;
    if (const int written = avformat_write_header(e.output, nullptr); written < 0)
        return WriteFailed(written);

    e.rgbPicture = static_cast<uint8_t*>(av_malloc(static_cast<size_t>(e.outputWidth) * e.outputHeight * 3));
    if (!e.rgbPicture)
        return Fail("Could not allocate picture");
    return 0;
}

// Writes the audio due before the next video frame, then that frame (audio alone without
// pixels); nothing once the duration is reached.
int EncodeFrame(const uint8_t* pixels)
{
    ExportState& e = g_export;
    if (!e.videoStream && !e.audioStream)
        return -1;
    for (;;) {
        const double audioTime =
            e.audioStream ? static_cast<double>(e.samplesWritten) / e.audioCodec->sample_rate : 0.0;
        const double videoTime = e.videoStream ? static_cast<double>(e.framesWritten) / e.framesPerSecond : 0.0;
        if ((e.audioStream && audioTime >= e.duration) || (e.videoStream && videoTime >= e.duration))
            return 0;
        const bool videoDue = e.videoStream && (!e.audioStream || audioTime >= videoTime + e.videoOffset);
        if (videoDue) {
            if (!pixels)
                return 0;
            return WriteVideoFrame(pixels);
        }
        if (WriteAudioFrame(audioTime) < 0)
            return -1;
    }
}

// The encoding thread: pictures handed in are copied into a few buffers and encoded there in
// the order they came, while the main thread draws the next ones. It stops at the first
// failure; the main thread learns of it at its next hand-in or at the end.
class EncoderThread
{
public:
    EncoderThread() = default;
    EncoderThread(const EncoderThread&) = delete;
    EncoderThread& operator=(const EncoderThread&) = delete;
    ~EncoderThread() { Stop(); }

    bool Running() const { return m_thread.joinable(); }

    // Main thread: from now on the export's state is the thread's.
    void Start(size_t pictureBytes)
    {
        Stop();
        m_buffers.assign(kQueuedPictures, std::vector<uint8_t>(pictureBytes));
        m_free.clear();
        for (int i = 0; i < kQueuedPictures; i++)
            m_free.push_back(i);
        m_queue.clear();
        m_stopping = false;
        m_failed = false;
        m_thread = std::thread([this] { Run(); });
    }

    // Main thread: queues a copy of pixels (audio alone when null), waiting while every buffer
    // is taken. -1 when the thread stopped at a failure; it is then joined.
    int Push(const uint8_t* pixels)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_free.empty() || m_failed; });
        if (m_failed) {
            lock.unlock();
            Stop();
            return -1;
        }
        const int buffer = m_free.back();
        m_free.pop_back();
        // A free buffer is the main thread's own until it is queued.
        lock.unlock();
        if (pixels)
            memcpy(m_buffers[buffer].data(), pixels, m_buffers[buffer].size());
        lock.lock();
        m_queue.push_back({buffer, pixels != nullptr});
        m_changed.notify_all();
        return 0;
    }

    // Main thread: waits until everything queued is encoded (or the thread failed) and joins;
    // the export's state is the main thread's again.
    void Stop()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
        m_queue.clear();
        m_buffers.clear();
        m_free.clear();
    }

private:
    struct Item
    {
        int buffer;
        bool picture;
    };

    void Run()
    {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_changed.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
            if (m_queue.empty())
                return;
            const Item item = m_queue.front();
            lock.unlock();
            const int result = EncodeFrame(item.picture ? m_buffers[item.buffer].data() : nullptr);
            lock.lock();
            m_queue.pop_front();
            m_free.push_back(item.buffer);
            if (result < 0)
                m_failed = true;
            m_changed.notify_all();
            if (m_failed)
                return;
        }
    }

    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::vector<uint8_t>> m_buffers;
    std::vector<int> m_free;  // buffers the main thread may fill
    std::deque<Item> m_queue; // filled buffers in the order they came
    bool m_stopping = false;
    bool m_failed = false;
};

EncoderThread g_encoder;

} // namespace

void VideoExporter::ScalePicture(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* output,
                                 int outputWidth, int outputHeight, int channelOrder)
{
    if (!source || !output || sourceWidth <= 0 || sourceHeight <= 0 || outputWidth <= 0 || outputHeight <= 0)
        return;
    const int* order = kChannelOrders[channelOrder >= 0 && channelOrder < kChannelOrderCount ? channelOrder : 0];
    const float stepX = static_cast<float>(sourceWidth) / static_cast<float>(outputWidth);
    const float stepY = static_cast<float>(sourceHeight) / static_cast<float>(outputHeight);
    const size_t sourceRow = static_cast<size_t>(sourceWidth) * 3;
    const size_t sourceSize = sourceRow * sourceHeight;
    uint8_t* out = output;
    float sy = 0.0f;
    for (int y = 0; y < outputHeight; y++, sy += stepY) {
        // Rows are counted from the last row of the source up.
        const size_t r = std::min(static_cast<size_t>(sy), static_cast<size_t>(sourceHeight - 1));
        const uint8_t* row = source + sourceSize - sourceRow * (r + 1);
        float sx = 0.0f;
        for (int x = 0; x < outputWidth; x++, sx += stepX) {
            const size_t c = std::min(static_cast<size_t>(sx), static_cast<size_t>(sourceWidth - 1));
            const uint8_t* pixel = row + 3 * c;
            out[0] = pixel[order[0]];
            out[1] = pixel[order[1]];
            out[2] = pixel[order[2]];
            out += 3;
        }
    }
}

int VideoExporter::Start(const char* songPath, const char* outputPath, int sourceWidth, int sourceHeight,
                         int videoBitRate, int framesPerSecond, int durationSeconds, int outputWidth, int outputHeight,
                         int audioOffsetMs, int videoOffsetMs, int inputSkipMs, int channelOrder, int outputFile)
{
    if (g_export.open)
        Finish();
    g_export = ExportState();
    ExportState& e = g_export;
    if (!songPath || !outputPath) {
        Fail("No song or output file to export");
        ReportFailure();
        return -1;
    }
    e.songPath = songPath;
    e.outputPath = outputPath;
    e.outputFile = outputFile;
    if (!ValidParameters(sourceWidth, sourceHeight, framesPerSecond, durationSeconds, outputWidth, outputHeight)) {
        Fail("Bad export parameters for %s", outputPath);
        ReportFailure();
        return -1;
    }
    e.sourceWidth = sourceWidth;
    e.sourceHeight = sourceHeight;
    e.framesPerSecond = framesPerSecond;
    e.duration = durationSeconds;
    e.outputWidth = outputWidth;
    e.outputHeight = outputHeight;
    e.inputSkipMs = std::max(inputSkipMs, 0);
    e.channelOrder = channelOrder >= 0 && channelOrder < kChannelOrderCount ? channelOrder : 0;
    e.totalFrames = static_cast<int64_t>(framesPerSecond) * durationSeconds;

    // Offsets: the audio offset lies within the duration; only a negative video offset that
    // leaves some video survives; neither when the video would start before the audio.
    const double duration = durationSeconds;
    e.audioOffset = audioOffsetMs * 0.001;
    e.videoOffset = videoOffsetMs * 0.001;
    if (e.audioOffset < 0.0 || e.audioOffset > duration)
        e.audioOffset = 0.0;
    if (duration + e.videoOffset < 0.001 || duration + e.videoOffset > duration)
        e.videoOffset = 0.0;
    if (duration + e.videoOffset <= e.audioOffset) {
        e.audioOffset = 0.0;
        e.videoOffset = 0.0;
    }

    if (OpenExport(videoBitRate) < 0) {
        Release();
        return -1;
    }
    e.open = true;
    g_encoder.Start(static_cast<size_t>(sourceWidth) * sourceHeight * 3);
    return 0;
}

int VideoExporter::WriteFrame(const uint8_t* pixels)
{
    if (!g_encoder.Running()) {
        // Without the thread (no export, or it stopped at a failure) the state is this thread's.
        ExportState& e = g_export;
        const int result = e.open && !e.failed ? EncodeFrame(pixels) : -1;
        ReportFailure();
        return result;
    }
    if (g_encoder.Push(pixels) == 0)
        return 0;
    // The thread stopped at a failure and was joined.
    ReportFailure();
    return -1;
}

int VideoExporter::Finish()
{
    ExportState& e = g_export;
    g_encoder.Stop();
    if (!e.open)
        return 0;
    if (!e.failed && EncodeFrame(nullptr) == 0 && FlushEncoder(e.videoCodec, e.videoStream) == 0 &&
        FlushEncoder(e.audioCodec, e.audioStream) == 0) {
        if (const int written = av_write_trailer(e.output); written < 0) {
            WriteFailed(written);
        } else if (e.output->pb) {
            avio_flush(e.output->pb);
            if (e.output->pb->error < 0)
                WriteFailed(e.output->pb->error);
        }
    }
    // A file opened here: its close is its last write.
    if (!e.failed && e.fileOpened && e.output->pb) {
        if (const int closed = avio_closep(&e.output->pb); closed < 0)
            Fail("Could not close %s: %s", e.outputPath.c_str(), ErrorText(closed).c_str());
    }
    const bool failed = e.failed;
    Release();
    return failed ? -1 : 0;
}

bool VideoExporter::IsOpen() { return g_export.open; }

const std::string& VideoExporter::LastError() { return g_export.lastError; }
