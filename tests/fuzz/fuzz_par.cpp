// Particle parameter files over arbitrary bytes: read as a record, and as the first fire's file
// with the fire's adjustments. The input is "fire1.par" in a private folder that becomes the
// working folder (corpus folders are then given as absolute paths, as fuzz.sh does), made once
// and removed when the fuzzer exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "effects.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_seeds.h"

namespace {

std::string g_path;

fuzz::Seed ParFile(uint32_t size, uint32_t nameLength, const char* name)
{
    fuzz::Seed b;
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    };
    u32(size);
    ParticleParams record;
    uint32_t fields[ParticleParams::kFieldCount];
    std::memcpy(fields, &record, sizeof fields);
    for (uint32_t f : fields)
        u32(f);
    u32(nameLength);
    b.insert(b.end(), name, name + std::strlen(name));
    return b;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const std::string folder = fuzz::PrivateFolder("par");
    if (chdir(folder.c_str()) != 0)
        std::abort();
    g_path = folder + "/fire1.par";
    fuzz::WriteSeeds(
        "par", {ParFile(80, 5, "smoke"), ParFile(80, 1000, "a long name that claims more"), ParFile(84, 5, "fire1")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::WriteFile(g_path, data, size);
    ParticleParams record;
    char name[kParticleNameSize];
    LoadParticleFile(g_path.c_str(), &record, name, sizeof name);
    LoadFireParams();
    return 0;
}
