// Slot commit records over arbitrary bytes: a record that reads names only files of its slot
// inside the slot folder, and its names write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_seeds.h"
#include "slottransaction.h"

namespace {

constexpr int kSlot = 3;

fuzz::Seed Text(const std::string& text) { return fuzz::Seed(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::WriteSeeds("slotrecord", {Text(CommitRecordText({"scenesel_Vantrel_3.txt", "light_castle3.txt"})),
                                    Text("scenoria slot commit 1\n1\n../misc3.txt\nend\n")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> names;
    std::string reason;
    if (!ParseCommitRecord(text, kSlot, &names, &reason)) {
        if (reason.empty())
            __builtin_trap();
        return 0;
    }
    if (names.empty() || names.size() > static_cast<size_t>(kMaxRecordFiles))
        __builtin_trap();
    for (const std::string& name : names)
        if (name.find('/') != std::string::npos || !IsSlotFileName(name, kSlot))
            __builtin_trap();
    std::vector<std::string> again;
    if (!ParseCommitRecord(CommitRecordText(names), kSlot, &again, &reason) || again != names)
        __builtin_trap();
    return 0;
}
