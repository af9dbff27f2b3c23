// The scene loader over arbitrary bytes as a DirectX .x file, text and binary alike (the header
// chooses): read, build, finish, pose and give back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "code/x_documents.h"
#include "fuzz/fuzz_seeds.h"
#include "ivek.h"
#include "vekfile.h"
#include "vekload.h"
#include "xwriter.h"

namespace {

// The entry the loader reads "fuzz.x" from, pointed at each input during one call and cleared
// afterwards.
vekTableEntry* g_entry = nullptr;

class QuietReporter : public ivekErrorReporter9
{
public:
    void LogToDebugger(const char*) override {}
};

// Each of the two fixture scenes gives its text form and two binary forms, one with the default
// options and one with 64-bit floats; a form that fails to write is left out, so there are at most
// six seeds.
std::vector<fuzz::Seed> Seeds()
{
    std::vector<fuzz::Seed> seeds;
    xdoc::Options wide;
    wide.floatBits = 64;
    for (const xdoc::Document& doc : {xfixture::TreeScene(), xfixture::AnimatedScene()}) {
        std::string text;
        if (xdoc::WriteText(doc, &text))
            seeds.emplace_back(text.begin(), text.end());
        for (const xdoc::Options& options : {xdoc::Options{}, wide}) {
            std::vector<uint8_t> binary;
            if (xdoc::WriteBinary(doc, &binary, nullptr, options))
                seeds.push_back(binary);
        }
    }
    return seeds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static ivekEngine engine;
    static QuietReporter quiet;
    quiet.SetMessageBoxes(false);
    g_vekReporter = &quiet;
    engine.m_options.cpuSkinning = 1;
    auto* table = new vekTableReader("fuzz");
    table->AddEntry("fuzz.x", nullptr, 0);
    engine.m_namedGroup.m_tables.Append(table);
    g_entry = &table->m_entries[0];
    fuzz::WriteSeeds("x", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Skips empty inputs and those over 1 MiB, which keeps the size within int32_t.
    if (size == 0 || size > (1u << 20))
        return 0;
    g_entry->data = data;
    g_entry->size = static_cast<int32_t>(size);
    // Only a file that loaded is played from clip 0, posed at time 1 and released.
    vekFile* file = g_vekEngine->m_loader.LoadFile("fuzz.x", vekLoader::kReload);
    if (file) {
        file->PlayAnimClip(0, 0.0f, nullptr);
        file->PoseAtTime(1.0f, false);
        file->Release(true);
    }
    g_entry->data = nullptr;
    g_entry->size = 0;
    return 0;
}
