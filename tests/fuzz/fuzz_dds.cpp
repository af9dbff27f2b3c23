// DDS reader over arbitrary bytes, as a plain image and as a cube map (read through a table
// entry of the engine's named group).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "code/image_files.h"
#include "fuzz/fuzz_seeds.h"
#include "ivek.h"
#include "vekimageload.h"

namespace {

vekTableEntry* g_entry = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static ivekEngine engine;
    auto* table = new vekTableReader("fuzz");
    table->AddEntry("cube.dds", nullptr, 0);
    engine.m_namedGroup.m_tables.Append(table);
    g_entry = &table->m_entries[0];

    files::DdsLayout dxt1;
    dxt1.width = dxt1.height = 8;
    dxt1.mipCount = 4;
    files::Bytes a = files::DdsHeader(dxt1);
    a.resize(a.size() + 4 * 8 + 8 + 8 + 8, 0x33);
    files::DdsLayout plain;
    plain.fourCC = nullptr;
    plain.width = 2;
    plain.height = 2;
    files::Bytes b = files::DdsHeader(plain);
    b.resize(b.size() + 16, 0x44);
    files::DdsLayout cube;
    cube.fourCC = "DXT5";
    cube.caps2 = 0x200 | 0xFC00;
    files::Bytes c = files::DdsHeader(cube);
    c.resize(c.size() + 6 * 16, 0x55);
    fuzz::WriteSeeds("dds", {a, b, c});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A short file may state the largest size the reader accepts and gets a block that big;
    // such inputs only slow the search down (the unit tests cover the limit).
    if (size >= 20) {
        auto field = [&](size_t at) {
            return uint64_t(data[at]) | uint64_t(data[at + 1]) << 8 | uint64_t(data[at + 2]) << 16 |
                   uint64_t(data[at + 3]) << 24;
        };
        if (field(12) * field(16) > (uint64_t(1) << 20))
            return 0;
    }
    {
        vekDdsReader reader;
        if (reader.OpenMemory(data, static_cast<int32_t>(size))) {
            std::unique_ptr<vekImage> image(reader.Load());
            if (image)
                std::unique_ptr<vekImage> copy(image->Clone());
        }
    }
    g_entry->data = data;
    g_entry->size = static_cast<int32_t>(size);
    vekDdsReader reader;
    vekImage* faces[6];
    if (reader.LoadCubeFile("cube.dds", faces))
        for (vekImage* face : faces)
            delete face;
    g_entry->data = nullptr;
    g_entry->size = 0;
    return 0;
}
