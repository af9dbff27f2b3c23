// The video exporter: turns the rendered frames of a remake and its song into a video file.
// The container and codecs follow the output file's extension: "avi" gives MPEG-4 video with
// MP3 audio, "3gp" H.263 video with AMR-NB audio. Before each video frame it writes as many
// audio frames as keep the audio ahead of the video.
//
// One export at a time: the state is process-wide. Called from the main thread only; the
// encoding runs on a thread of its own, a few pictures behind the hand-ins, in their order.
// Every failure is reported (vekReportText, on the main thread) and returned, by the hand-in
// or the Finish that follows it; the export is then dead: later WriteFrame calls return -1,
// and Finish releases everything and deletes the partial output file when the exporter opened
// it (a failed Start does both itself). A file written through the caller's descriptor stays
// the caller's: never closed nor deleted here.
#pragma once

#include <cstdint>
#include <string>

class VideoExporter
{
public:
    // Opens the song (MP3 or WAV, skipping inputSkipMs of it) and the output file. The source
    // picture is sourceWidth x sourceHeight, 3 bytes a pixel, bottom-up; the video is
    // outputWidth x outputHeight at framesPerSecond for at most durationSeconds. channelOrder
    // 0 to 5 says which source byte goes to which RGB byte (5: B, G, R source bytes give R,
    // G, B). outputFile, unless kOpenOutputPath, is a descriptor open for writing on the file at
    // outputPath, at its start: the video is written and seeked through it alone. 0 on success,
    // -1 on failure.
    static constexpr int kOpenOutputPath = -1;
    static int Start(const char* songPath, const char* outputPath, int sourceWidth, int sourceHeight, int videoBitRate,
                     int framesPerSecond, int durationSeconds, int outputWidth, int outputHeight, int audioOffsetMs,
                     int videoOffsetMs, int inputSkipMs, int channelOrder, int outputFile = kOpenOutputPath);
    // Hands in the next video frame made from pixels (copied; a null picture writes only the
    // audio): the audio due before it is written, then the frame. Once the duration is reached
    // nothing more is written. Waits while the encoder is several pictures behind. 0 normally;
    // -1 without an open export or once a failure is known.
    static int WriteFrame(const uint8_t* pixels);
    // Waits for the pictures handed in, writes the audio still due, flushes the encoders,
    // writes the trailer and its buffered bytes and closes everything. 0 when idle or on success;
    // -1 when this export failed, its trailer, last writes or the close of a file it opened
    // included (a file it opened is deleted).
    static int Finish();

    static bool IsOpen();
    // The message of the last failure since Start; empty when none.
    static const std::string& LastError();

    // The pixel copy of WriteFrame: nearest-neighbour scale with a vertical flip of a bottom-up
    // source into a top-down RGB picture, bytes placed by the channel order.
    static void ScalePicture(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* output, int outputWidth,
                             int outputHeight, int channelOrder);
};
