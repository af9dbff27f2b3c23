// The effect description reader over arbitrary bytes.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "ivekeffect.h"

namespace {

std::string g_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_path = "/tmp/scenoria_fuzz_effect_" + std::to_string(getpid()) + ".txt";
    const std::string text = "colour.fx\r\nformat position normal texture1\nworld w 2\nviewproj vp\n"
                             "constant float4 tint 1 0.5 0 1\ntexture_inmesh t bump\n"
                             "spotlight_infinite s d h\nlightdir l\n";
    fuzz::WriteSeeds("effect", {fuzz::Seed(text.begin(), text.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    if (!f)
        return 0;
    if (size > 0)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    ivekEffect effect;
    effect.ParseDescription(g_path.c_str());
    for (int32_t i = 0; i < effect.BindingCount(); ++i)
        (void)effect.BindingAt(i)->name.size();
    return 0;
}
