// Checks of exported video files through ffprobe and ffmpeg's command line.
#pragma once

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace exportcheck {

// The command runs through the shell; only its standard output is collected, up to end of file. If
// popen fails, the result is an empty string.
inline std::string RunCommand(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // The exit status is ignored, so a failing command yields only whatever it printed.
    pclose(p);
    return out;
}

// ffprobe's fields of one stream ("v:0", "a:0") and the container's duration.
inline std::map<std::string, std::string> Probe(const std::string& path, const char* stream)
{
    std::map<std::string, std::string> v;
    // -count_frames makes ffprobe decode the stream, so nb_read_frames counts frames that actually
    // decode.
    const std::string text =
        RunCommand(std::string("ffprobe -v error -count_frames -select_streams ") + stream +
                   " -show_entries stream=codec_name,width,height,r_frame_rate,sample_rate,channels,nb_read_frames"
                   " -show_entries format=duration -of default=noprint_wrappers=1 '" +
                   path + "'");
    // Each line is split at its first '='; lines without one are skipped, and a repeated key keeps
    // the later value.
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(start, end - start);
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            v[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return v;
}

// The audio of a file as 16-bit mono at rate.
inline std::vector<int16_t> DecodeAudio(const std::string& path, int rate)
{
    // The raw signed 16-bit little-endian samples go to standard output, while ffmpeg's messages
    // are discarded.
    const std::string raw =
        RunCommand("ffmpeg -v error -i '" + path + "' -f s16le -ac 1 -ar " + std::to_string(rate) + " - 2>/dev/null");
    // An odd trailing byte is dropped; no output gives an empty vector.
    std::vector<int16_t> samples(raw.size() / 2);
    if (!samples.empty())
        memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// The best normalised correlation of a stretch of a with b at lags around centre (samples).
inline double BestCorrelation(const std::vector<int16_t>& a, size_t aStart, size_t length,
                              const std::vector<int16_t>& b, long centre, long reach, long* bestLag)
{
    // If no lag fits inside both vectors, -1 is returned and *bestLag is left as the caller set
    // it.
    double best = -1.0;
    for (long lag = centre - reach; lag <= centre + reach; lag++) {
        // Lags that would put the window outside b are skipped, and so is every lag when the
        // stretch runs past a's end.
        if (lag < 0 || static_cast<size_t>(lag) + length > b.size() || aStart + length > a.size())
            continue;
        double ab = 0, aa = 0, bb = 0;
        for (size_t i = 0; i < length; i++) {
            const double x = a[aStart + i], y = b[lag + i];
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        // A silent window on either side scores 0; identical non-silent windows score 1.0. Only a
        // strictly higher score replaces the best, so ties keep the earliest lag.
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
        if (c > best) {
            best = c;
            *bestLag = lag;
        }
    }
    return best;
}

inline bool Exists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

} // namespace exportcheck
