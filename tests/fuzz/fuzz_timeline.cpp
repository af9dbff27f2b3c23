// Timeline files (scene and camera) and content catalogues over arbitrary bytes. The input goes
// to a file in a private folder made once and removed when the fuzzer exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "catalogue.h"
#include "fuzz/fuzz_seeds.h"
#include "timeline.h"

namespace {

std::string g_dir;
std::string g_input;  // "<dir>/input.txt": the catalogue "input"
std::string g_output; // where the camera timeline is written back

void RemoveFolder()
{
    std::remove(g_input.c_str());
    std::remove(g_output.c_str());
    std::remove((g_output + ".tmp").c_str());
    rmdir(g_dir.c_str());
}

// What every loaded timeline must hold to, whatever the file said.
void CheckInvariants(const Timeline& timeline)
{
    if (timeline.Count() < 0 || timeline.Count() > timeline.Capacity() || timeline.Count() > kTimelineMaxFileKeys)
        __builtin_trap();
    for (int i = 0; i < timeline.Count(); i++) {
        const TimelineKey& key = timeline.Key(i);
        if (key.time < 0 || key.time > kTimelineEndTime || key.value < 0 || key.value > kTimelineLastValue)
            __builtin_trap();
        if (i > 0 && (key.time <= timeline.Key(i - 1).time || key.value == timeline.Key(i - 1).value))
            __builtin_trap();
    }
}

bool SameKeys(const Timeline& a, const Timeline& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); i++)
        if (a.Key(i).time != b.Key(i).time || a.Key(i).value != b.Key(i).value)
            return false;
    return true;
}

fuzz::Seed Text(const std::string& text) { return fuzz::Seed(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/fuzz_timeline_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz_timeline: mkdtemp");
        std::abort();
    }
    g_dir = pattern;
    g_input = g_dir + "/input.txt";
    g_output = g_dir + "/output.txt";
    std::atexit(RemoveFolder);
    fuzz::WriteSeeds("timeline", {Text("3\n0 0\n250000 2\n500000 4\n"), Text("2\n0 1\n2000 3\n0.00"),
                                  Text("-5\n9000 3\n0 1\n"), Text("Actors a_one &d_pell b_two . c_three #extra .\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(g_input.c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);

    Timeline scene;
    scene.LoadSceneFileAt(g_input.c_str());
    CheckInvariants(scene);

    CameraTimeline camera;
    camera.LoadCameraFileAt(g_input.c_str());
    CheckInvariants(camera);
    // What was kept writes and reads back unchanged.
    if (camera.SaveCameraFileAt(g_output.c_str())) {
        CameraTimeline again;
        again.LoadCameraFileAt(g_output.c_str());
        if (!SameKeys(camera, again))
            __builtin_trap();
    }

    Catalogue catalogue;
    if (!catalogue.Load(g_dir.c_str(), "input"))
        std::abort();
    for (int i = 0; i < catalogue.Count(); i++) {
        CatalogueEntry* entry = catalogue.EntryAt(i);
        for (const CatalogueItem& item : entry->items)
            if (item.name.size() > 255 || item.ampName.size() > 255)
                __builtin_trap();
        // The selected item is found in this entry or an earlier one.
        const std::string current = entry->CurrentName();
        if (!current.empty()) {
            const int found = catalogue.FindEntry(current.c_str(), true);
            if (found < 0 || found > i)
                __builtin_trap();
        }
    }
    return 0;
}
