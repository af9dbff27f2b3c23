// The default remake (save slot 0): all five scenes cut to the song, with camera changes.
#include <cstdio>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "band.h"
#include "contentgen.h"
#include "imagewrite.h"
#include "song.h"

namespace contentgen {

namespace {

using Keys = std::vector<std::pair<int, int>>; // (time in millionths of the song, value)

int BarTime(int bar, double beat = 0)
{
    const double seconds = (bar * 4 + beat) * 60.0 / kSongBpm;
    return static_cast<int>(seconds / kSongSeconds * 1000000.0);
}

// Which scene plays from which bar.
struct Cut
{
    int bar, scene;
};
constexpr Cut kCuts[] = {
    {0, 0},  {4, 1},  {8, 2},  {12, 3}, {16, 4},          // intro, verse, first chorus
    {20, 0}, {24, 1}, {26, 2}, {28, 3}, {30, 4}, {32, 0}, // break, second chorus, outro
};

Keys SceneKeys()
{
    Keys k;
    for (const Cut& c : kCuts)
        k.push_back({BarTime(c.bar), c.scene});
    return k;
}

// Camera keys of a location: inside each of its spans the camera changes every bar, and every
// two beats in a chorus.
Keys CameraKeys(int scene)
{
    static const int order[] = {0, 2, 1, 3};
    Keys k{{0, 0}};
    int n = 0;
    for (size_t i = 0; i < std::size(kCuts); i++) {
        if (kCuts[i].scene != scene)
            continue;
        const int end = i + 1 < std::size(kCuts) ? kCuts[i + 1].bar : kSongBars;
        for (int bar = kCuts[i].bar; bar < end; bar++) {
            const bool chorus = (bar >= 12 && bar < 20) || (bar >= 24 && bar < 32);
            for (int half = 0; half < (chorus ? 2 : 1); half++) {
                const int cam = order[n++ % 4];
                const int t = BarTime(bar, half * 2.0);
                if (k.back().second == cam)
                    continue;
                if (k.back().first == t)
                    k.back().second = cam;
                else
                    k.push_back({t, cam});
            }
        }
    }
    return k;
}

std::string KeyText(const Keys& keys)
{
    std::string t = std::to_string(keys.size()) + "\n";
    for (const auto& [time, value] : keys)
        t += std::to_string(time) + " " + std::to_string(value) + "\n";
    return t;
}

std::string CameraEditText()
{
    std::string t = "1.710000\n0 1 2 3 4 \n5\n";
    const char* identity = "1.000000 0.000000 0.000000 0.000000\n0.000000 1.000000 0.000000 0.000000\n"
                           "0.000000 0.000000 1.000000 0.000000\n0.000000 0.000000 0.000000 1.000000\n";
    for (int edit = 0; edit < 5; edit++) {
        for (int pose = 0; pose < 6; pose++)
            t += identity; // five key poses and the target pose
        t += "0.000000 0.000000 0.000000\n";
        for (int key = 0; key < 5; key++)
            t += "0 0.000000\n";
        t += "0\n0.000000\n1.000000\n0.785398\n0\n0\n1\n0\n0\n0.000000 0.000000 0.000000\n0\n0\n";
    }
    return t;
}

bool Put(const std::string& path, const std::string& text)
{
    if (WriteFile(path, text.data(), text.size()))
        return true;
    fprintf(stderr, "contentgen: cannot write %s\n", path.c_str());
    return false;
}

} // namespace

bool GenerateDefaultRemake(const Context& ctx)
{
    // The slot folder as it sits under the user's "My Mods" folder.
    const std::string dir = ctx.fixtures + "/mymods/music02/";
    const std::string slot = "0";
    bool ok = Put(dir + "scenesel_" + kModule + "_" + slot + ".txt", KeyText(SceneKeys()));
    ok = ok && Put(dir + "locationssel" + slot + ".txt", "1\n0\n");
    std::string misc;
    for (const BandMember& m : kBand)
        misc += std::string(m.actor) + " 0\n";
    ok = ok && Put(dir + "misc" + slot + ".txt", misc);
    for (int scene = 0; scene < 5 && ok; scene++) {
        const std::string loc = std::string("_") + kLocations[scene] + slot + ".txt";
        std::string actors = "4\n";
        for (const BandMember& m : kBand)
            actors += std::string(m.actor) + " " + m.actor + "\n";
        ok = Put(dir + "actor" + loc, actors) && Put(dir + "camsel" + loc, KeyText(CameraKeys(scene)) + "0.00") &&
             Put(dir + "camedit" + loc, CameraEditText()) && Put(dir + "light" + loc, "1.200000\n0") &&
             Put(dir + "prop" + loc, "");
    }
    return ok;
}

} // namespace contentgen
