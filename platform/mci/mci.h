// The MCI string interface, as far as the music player uses it: one "mpegvideo"-like device per
// alias that plays an MP3 or WAV file. Decoding through FFmpeg, output through SDL2 audio.
//
// Commands understood (each alias names one open song):
//   open "<path>" alias <alias> [wait]
//   set <alias> time format milliseconds [wait]
//   status <alias> length | position [wait]     reply: decimal milliseconds
//   play <alias> [wait]
//   pause <alias> [wait]
//   stop <alias> [wait]
//   seek <alias> to <ms> [wait]                  stops playback
//   close <alias> [wait]
// Anything else fails with an MCI error; nothing is done. Words and aliases are compared without
// regard to case; the path is taken as written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mci {

using MCIERROR = uint32_t;

// Error results (0 is success).
enum : MCIERROR {
    MCIERR_INVALID_DEVICE_ID = 257,
    MCIERR_UNRECOGNIZED_KEYWORD = 259,
    MCIERR_UNRECOGNIZED_COMMAND = 261,
    MCIERR_HARDWARE = 262,
    MCIERR_INVALID_DEVICE_NAME = 263,
    MCIERR_OUT_OF_MEMORY = 264,
    MCIERR_INVALID_FILE = 266,
    MCIERR_FILE_NOT_FOUND = 275,
    MCIERR_DUPLICATE_ALIAS = 289,
    MCIERR_BAD_TIME_FORMAT = 293,
    MCIERR_MISSING_PARAMETER = 273,
    MCIERR_OUTOFRANGE = 282,
};

// Sends one command; the reply (when any) goes into reply, cut to replyLength - 1 characters
// and NUL-terminated. 0 on success.
MCIERROR mciSendStringA(const char* command, char* reply, uint32_t replyLength, void* callback);

// A short text for an error result.
std::string ErrorText(MCIERROR error);
// Why the last command sent failed, as the file's reader gives it ("the file ends early: ..."),
// which tells more than ErrorText; empty when it succeeded or there is no more to tell. A song
// that does not open is not logged here: the caller tells it.
std::string LastFault();

// Test seam: when set, every command is first offered to the interceptor; when it returns true
// the command is answered with its reply and result and not executed. Null removes it.
using Interceptor = std::function<bool(const std::string& command, std::string& reply, MCIERROR& result)>;
void SetInterceptor(Interceptor interceptor);

// Closes every open device (for tests and the end of the process).
void CloseAllDevices();

// The parts of an open command: the path lies between the first '"' after "open " and the last
// "\" alias " in the command; the alias is one word, optionally followed by "wait". False for a
// command that does not have this shape (nothing else is checked here).
struct OpenCommand
{
    std::string path;
    std::string alias;
};
bool ParseOpenCommand(const std::string& command, OpenCommand* out);

// The format songs are decoded to and handed to the sound device in.
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
// Longest song decoded; a longer one fails to open.
constexpr int kMaxSongSeconds = 30 * 60;

// The song decoder of "open": the file at path as interleaved 16-bit PCM at kSampleRate,
// kChannels. A song of more than maxFrames frames fails; 0 on success, else the error of "open"
// and the reason.
MCIERROR DecodeSongFile(const std::string& path, int64_t maxFrames, std::vector<int16_t>* pcm, std::string* reason);

// Whether the songs play without a sound device (none could be opened), with the position
// advancing in real time. Known once a song has been opened.
bool PlaysSilently();
// Closes everything and forgets that no device could be opened (tests).
void ResetForTests();

} // namespace mci
