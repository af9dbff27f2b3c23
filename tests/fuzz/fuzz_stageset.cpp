// A stage set's slot files (actor, misc, camedit, light, prop) over arbitrary bytes: every
// file of the set gets the same input and the set reads them all. Runs without an engine: the
// actors then fail to load, which the readers must survive as well. HOME points at a private
// folder made once and removed when the fuzzer exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "stageset.h"
#include "userfolders.h"
#include "videoproject.h"

namespace {

constexpr const char* kLocation = "fz";
constexpr const char* kMarkers[] = {"korim_castle", "tuvo_castle", "pell_castle", "brel_castle"};
constexpr int kSlot = 1;

std::string g_home;
std::string g_music;

void RemoveHome()
{
    std::error_code ec;
    std::filesystem::remove_all(g_home, ec);
}

fuzz::Seed Text(const std::string& text) { return fuzz::Seed(text.begin(), text.end()); }

void Put(const std::string& name, const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen((g_music + "/" + name).c_str(), "wb");
    if (!f)
        std::abort();
    if (size && std::fwrite(data, 1, size, f) != size)
        std::abort();
    std::fclose(f);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/fuzz_stageset_XXXXXX";
    if (!mkdtemp(pattern.data())) {
        std::perror("fuzz_stageset: mkdtemp");
        std::abort();
    }
    g_home = pattern;
    std::atexit(RemoveHome);
    setenv("HOME", g_home.c_str(), 1);
    g_project = new VideoProject;
    g_project->SetSlot(kSlot);
    g_music = GetUserFolder(USER_FOLDER_MODS) + "/music02";
    std::filesystem::create_directories(g_music);
    fuzz::WriteSeeds("stageset",
                     {Text("4\nkorim_castle korim_castle(2)\ntuvo_castle tuvo_castle\n"
                           "pell_castle pell_castle\nbrel_castle brel_castle\n"),
                      Text("1.710000\n4 3 2 1 0 \n5\n"), Text("1.200000\n1"), Text("korim_castle 2\ntuvo_castle 0\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string suffix = std::string("_") + kLocation + std::to_string(kSlot) + ".txt";
    for (const char* kind : {"actor", "camedit", "light", "prop"})
        Put(kind + suffix, data, size);
    Put("misc" + std::to_string(kSlot) + ".txt", data, size);

    StageSet set;
    set.SetProject(g_project);
    set.m_locationName = kLocation;
    for (const char* name : kMarkers) {
        ActorSlot slot;
        slot.name = name;
        set.m_attachMarkers.push_back(slot);
    }
    set.LoadActors();
    set.LoadProps();
    set.LoadCameraEdits();
    set.LoadLighting();

    if (set.m_attachMarkers.size() != std::size(kMarkers))
        __builtin_trap();
    for (const ActorSlot& slot : set.m_attachMarkers)
        if (slot.skin.size() > 127 || slot.textureSet < 0 || slot.textureSet > 9)
            __builtin_trap();
    bool seen[StageSet::kCameraCount] = {};
    for (int c : set.m_cameraOrder) {
        if (c < 0 || c >= StageSet::kCameraCount || seen[c])
            __builtin_trap();
        seen[c] = true;
    }
    if (set.ActorCount() > static_cast<int>(std::size(kMarkers)))
        __builtin_trap();
    return 0;
}
