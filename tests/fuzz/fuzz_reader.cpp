// The file reader base over arbitrary bytes: lines, reads and the scene-format tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "ivek.h"
#include "vekreader.h"

namespace {

// Each input lends its bytes to this entry only for the typed opens, and the entry is cleared
// again before the call returns, so it never points at an input that is gone.
vekTableEntry* g_entry = nullptr;

// Reports (a long line warns) go nowhere.
class QuietReporter : public ivekErrorReporter9
{
public:
    void LogToDebugger(const char*) override {}
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static ivekEngine engine;
    static QuietReporter quiet;
    quiet.SetMessageBoxes(false);
    g_vekReporter = &quiet;
    // The table is added to the engine's named group with one entry, "scene.x", which is the name
    // the typed opens ask for; the engine and reporter are static so they outlive every input.
    auto* table = new vekTableReader("fuzz");
    table->AddEntry("scene.x", nullptr, 0);
    engine.m_namedGroup.m_tables.Append(table);
    g_entry = &table->m_entries[0];
    const std::string text = "// ascii\r\n\tframe \"a\"\r\n\r\n{ 1 2 3 }\n";
    const std::string x = "xof 0302bin 0032\x01\x02\x03";
    fuzz::WriteSeeds("reader", {fuzz::Seed(text.begin(), text.end()), fuzz::Seed(x.begin(), x.end())});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vekFileReader lines;
    if (lines.OpenMemory(data, static_cast<int32_t>(size))) {
        char line[vekFileReader::kLineSize];
        int count = 0;
        // The counter stops the loop after 100000 lines, even if ReadLine never reports the end.
        while (lines.ReadLine(line) && count++ < 100000)
            ;
    }
    vekFileReader chunks;
    if (chunks.OpenMemory(data, static_cast<int32_t>(size))) {
        unsigned char buffer[7];
        // Odd sizes read into the buffer and even sizes pass a null buffer, so both kinds of read
        // get exercised; the loop ends at the end or on a read of zero.
        while (!chunks.AtEnd() && chunks.Read(size % 2 ? buffer : nullptr, 7) > 0)
            ;
    }
    g_entry->data = data;
    g_entry->size = static_cast<int32_t>(size);
    // Both scene formats are tried on the same bytes; the result and the binary flag are not
    // checked.
    for (int32_t type : {vekFileReader::kTypeScene, vekFileReader::kTypeDirectX}) {
        vekFileReader typed;
        bool binary = false;
        typed.OpenTyped("scene.x", type, &binary);
    }
    g_entry->data = nullptr;
    g_entry->size = 0;
    return 0;
}
