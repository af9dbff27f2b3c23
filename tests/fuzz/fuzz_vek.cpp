// The scene loader over arbitrary bytes, binary and ASCII .vek alike (the first byte chooses):
// read, build, finish, pose and give back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_seeds.h"
#include "ivek.h"
#include "vekfile.h"
#include "vekload.h"

namespace {

// The one table entry the loader reads "fuzz.vek" from; each input points its data and size at the
// fuzzer's bytes for one call, and both are cleared again before returning.
vekTableEntry* g_entry = nullptr;

// Installed as the loader's reporter so that the errors raised by malformed inputs go nowhere;
// message boxes are switched off on it as well.
class QuietReporter : public ivekErrorReporter9
{
public:
    void LogToDebugger(const char*) override {}
};

// Little-endian chunks for the binary seed.
struct Bytes
{
    std::string b;
    Bytes& U16(uint32_t v)
    {
        b += static_cast<char>(v & 0xFF);
        b += static_cast<char>((v >> 8) & 0xFF);
        return *this;
    }
    // Writes the low half first, so 0x103 becomes the bytes 03 01 00 00.
    Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    // Writes the float's bit pattern unchanged, so 1.0f goes out as 00 00 80 3F.
    Bytes& F32(float f)
    {
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // Writes s with its terminator, then one more zero when that count is odd, so every string
    // fills an even number of bytes: "M" takes 2, "t.bmp" takes 6, and "NULL" takes 5 plus 1.
    Bytes& Str(const std::string& s)
    {
        b += s;
        b += '\0';
        if ((s.size() + 1) % 2 != 0)
            b += '\0';
        return *this;
    }
};

fuzz::Seed SeedOf(const std::string& s) { return fuzz::Seed(s.begin(), s.end()); }

// Each section starts with a 16-bit tag and mostly a name, and sections refer to each other by
// those names: the node A lists T, V, I, S, P and R.
std::string BinarySeed()
{
    Bytes f;
    f.U16(0).U16(25).U32(9);
    f.U16(2).Str("M").Str("t.bmp").Str("NULL").Str("NULL");
    for (int i = 0; i < 18; ++i)
        f.F32(i % 4 == 3 ? 1.0f : 0.5f);
    f.U16(24).Str("V").U32(0x103).U32(6);
    // Six vertices of eight floats each; the first two floats walk the grid (0,0), (1,0), (0,1),
    // (1,1), (0,2), (1,2).
    for (int i = 0; i < 6; ++i)
        f.F32(static_cast<float>(i & 1))
            .F32(static_cast<float>(i >> 1))
            .F32(0)
            .F32(0)
            .F32(0)
            .F32(1)
            .F32(0.5f)
            .F32(0.25f);
    f.U16(28).U32(2).U32(2).U32(0).U32(3).U32(1).U32(1);
    f.U16(29).Str("I").U32(6).U32(0).U32(1).U32(2).U32(3).U32(4).U32(5);
    f.U16(32).Str("T").U16(2).U32(1).Str("M").U32(1).Str("M");
    // Two tracks: one key each, separated by a key at time -2.
    f.U16(7).Str("P").F32(0).F32(0).F32(0).F32(0).F32(-2).F32(0).F32(0).F32(0).F32(0).F32(1).F32(2).F32(3).F32(-1);
    f.U16(20).Str("R").F32(0).F32(0).F32(0).F32(0).F32(1).F32(0).F32(0).F32(0).F32(0).F32(0).F32(-1);
    f.U16(37).Str("S").U16(1).Str("A").U32(6);
    for (int i = 0; i < 6; ++i)
        f.U16(1).U16(0).F32(1.0f);
    f.U16(27).Str("A").Str("T").Str("V").Str("I").Str("S").Str("P").Str("R").Str("NULL").Str("NULL");
    f.Str("NULL").Str("NULL").Str("NULL");
    f.U16(36).Str("C").U16(1).Str("A").Str("NULL").F32(1).F32(100).F32(0.5f).F32(0.5f).U32(1).F32(0).F32(1).U32(0);
    f.U16(39).Str("L").U16(1);
    for (int i = 0; i < 16; ++i)
        f.F32(1.0f);
    f.U16(1).U16(0).U16(1).Str("NULL");
    f.U16(13).U16(1).U32(2).F32(0).F32(10).F32(30).F32(100);
    for (int i = 0; i < 8; ++i)
        f.U32(0);
    f.U16(16);
    return f.b;
}

// The text form: twelve named sections follow the count, and the second poskey line mixes
// exponent, f-suffixed and hex numbers.
const char kAsciiSeed[] = R"(// vek
objects_count 12
material_shader M
{
t.bmp
NULL
env.bmp
1, 0.5, 0, 1
0.5, 0.5, 0.5, 1
0, 0, 0, 0
0, 0, 0, 0
2, 1
fx
};
vertex_n_c_1 V
0, 0, 0, 0, 0, 1, 0xFF0000FF, 0, 0
1, 0, 0, 0, 0, 1, 0x80FF0000, 1, 0
0, 1, 0, 0, 0, 1, 0xFFFFFFFF, 0, 1
1, 1, 0, 0, 0, 1, 0xFFFFFFFF, 1, 1
 *
2
2, 0, 3
1, 1
};
XS0VERTEX0 V_morph0_Vertex
0, 0, 1, 0, 0, 0
0, 0, 0, 0, 0, 0
};
WORDS I
5, 0, 1, 2, 3
};
materialgroup T
{
2 M
};
poskey P
0, 0, 0, 0
10, 1.5e+1, -0.25f, 0x1F
-1
};
XS0RotSplineKey R
0, 0, 0, 0, 1, 0, 0, 0, 0, 0
-1
};
formated_skinning2 S
1
0
1
A
4
1, 0, 1
1, 0, 1
1, 0, 1
1, 0, 1
};
compressed_morphing W
1
V_morph0
1
0, 1, 0, 1
1
1, 0
0
1
};
node A
{
T
V
I
S
P
R
NULL
W
NULL
NULL
NULL
};
camera3 C
{
1
A
NULL
1, 100, 0.5, 0.5
1
0, 1
0
};
light L
{
1
0, 10, 0
0, -1, 0
1, 1, 1
100
1
1
0
0
0.5
1
1
0
0
bulb.tga
};
anim
{
clip 0
{
2, 0, 10, 30, 100, 0, 0, 0, 0, 0, 0, 0, 0
}
//
//
};
//END
)";

} // namespace

// Runs once before any input; the static engine and reporter last for the whole run, and the
// single table entry is registered with no data, to be filled for each input.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static ivekEngine engine;
    static QuietReporter quiet;
    quiet.SetMessageBoxes(false);
    g_vekReporter = &quiet;
    engine.m_options.cpuSkinning = 1;
    auto* table = new vekTableReader("fuzz");
    table->AddEntry("fuzz.vek", nullptr, 0);
    engine.m_namedGroup.m_tables.Append(table);
    g_entry = &table->m_entries[0];
    fuzz::WriteSeeds("vek", {SeedOf(BinarySeed()), SeedOf(kAsciiSeed)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Empty inputs and those over 1 MiB (1,048,576 bytes) are skipped, which also keeps the size
    // within the int32_t it is stored as.
    if (size == 0 || size > (1u << 20))
        return 0;
    g_entry->data = data;
    g_entry->size = static_cast<int32_t>(size);
    // A null result means the bytes were refused; only a loaded file is played, posed and
    // released.
    vekFile* file = g_vekEngine->m_loader.LoadFile("fuzz.vek", vekLoader::kReload);
    if (file) {
        file->PlayAnimClip(0, 0.0f, nullptr);
        file->PoseAtTime(5.0f, false);
        file->Release(true);
    }
    // The buffer belongs to the fuzzer and is valid only during this call, so the entry must not
    // keep pointing at it.
    g_entry->data = nullptr;
    g_entry->size = 0;
    return 0;
}
