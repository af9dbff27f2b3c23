// Seed inputs of a harness: written into the folder named by SCENORIA_FUZZ_SEEDS, when set,
// before fuzzing starts.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzz {

using Seed = std::vector<unsigned char>;

inline void WriteSeeds(const char* prefix, const std::vector<Seed>& seeds)
{
    const char* folder = std::getenv("SCENORIA_FUZZ_SEEDS");
    if (!folder || !*folder)
        return;
    for (size_t i = 0; i < seeds.size(); ++i) {
        const std::string path = std::string(folder) + "/" + prefix + "_seed" + std::to_string(i);
        if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
            if (!seeds[i].empty())
                std::fwrite(seeds[i].data(), 1, seeds[i].size(), f);
            std::fclose(f);
        }
    }
}

} // namespace fuzz
