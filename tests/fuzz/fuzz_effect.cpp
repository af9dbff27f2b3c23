// The effect description reader over arbitrary bytes, on a real device so that a description
// goes on to its source, its textures and the vertex declaration. The description and the
// source it can name live in a folder of the working directory, removed at exit.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_seeds.h"
#include "ivekeffect.h"
#include "sanitizer_suppressions.h"

// The display libraries keep what they allocate when the device starts.
SCENORIA_LEAK_SUPPRESSIONS

namespace {

std::string g_folder;
std::string g_path;
std::vector<std::unique_ptr<ivekEffect>> g_warm;

const char kSource[] = "technique Default\npass\nvertex\nuniform mat4 w[2];\nuniform mat4 vp;\n"
                       "void main() { gl_Position = vekClip(vp * w[0] * gl_Vertex); }\n"
                       "fragment\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\nend\n";

void WriteFile(const std::string& path, const void* data, size_t size)
{
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

void Finish()
{
    g_warm.clear();
    fuzz::StopDevice();
    std::error_code ec;
    std::filesystem::remove_all(g_folder, ec);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_folder = std::filesystem::current_path().string() + "/fuzz_effect_" + std::to_string(getpid());
    std::filesystem::create_directories(g_folder + "/sub");
    g_path = g_folder + "/sub/effect.txt";
    WriteFile(g_folder + "/sub/colour.fx", kSource, sizeof kSource - 1);
    WriteFile(g_folder + "/colour.fx", kSource, sizeof kSource - 1);
    std::atexit(Finish);
    fuzz::StartDevice("fuzz_effect");
    // Effects that stay loaded for the whole run keep their compiled sources in the device's
    // cache, so an input naming one of them does not compile it again.
    if (g_vekDevice) {
        for (const char* description : {"/warm_sub.txt", "/sub/warm.txt"}) {
            WriteFile(g_folder + description, "colour.fx\n", 10);
            g_warm.push_back(std::make_unique<ivekEffect>());
            g_warm.back()->Load((g_folder + description).c_str());
        }
    }
    const std::string text = "colour.fx\r\nformat position normal texture1\nworld w 2\nviewproj vp\n"
                             "constant float4 tint 1 0.5 0 1\ntexture_inmesh t bump\n"
                             "spotlight_infinite s d h\nlightdir l\ntexture x ../colour.fx\n";
    fuzz::WriteSeeds("effect", {fuzz::Seed(text.begin(), text.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WriteFile(g_path, data, size);
    ivekEffect effect;
    if (g_vekDevice) {
        if (effect.Load(g_path.c_str())) {
            effect.ApplyParameters();
            effect.Begin();
            effect.End();
        }
    } else {
        effect.ParseDescription(g_path.c_str());
    }
    for (int32_t i = 0; i < effect.BindingCount(); ++i)
        (void)effect.BindingAt(i)->name.size();
    return 0;
}
