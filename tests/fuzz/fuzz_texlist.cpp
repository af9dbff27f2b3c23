// Texture list files over arbitrary bytes, on a real device so that each named frame loads and
// goes to the device. The list and the pictures it can name live in a private folder, the
// engine's texture folder, made once and removed when the fuzzer exits.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "code/image_files.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_seeds.h"
#include "sanitizer_suppressions.h"
#include "vektexmng.h"

// The display libraries keep what they allocate when the device starts.
SCENORIA_LEAK_SUPPRESSIONS

namespace {

std::string g_dir;
std::string g_list;

void Write(const std::string& name, const void* data, size_t size) { fuzz::WriteFile(g_dir + "/" + name, data, size); }

fuzz::Seed Text(const std::string& text) { return fuzz::Seed(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzz::PrivateFolder("texlist");
    g_list = g_dir + "/list.txt";
    std::atexit(fuzz::StopDevice);
    files::Bytes bmp = files::BmpHeader(2, 2, 24);
    files::Append(bmp, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    Write("a.bmp", bmp.data(), bmp.size());
    files::Bytes tga = files::TgaHeader(3, 1, 32, 2, 0x20);
    files::Append(tga, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    Write("b.tga", tga.data(), tga.size());
    Write("c.tsc", "a.bmp", 5);
    if (fuzz::StartDevice("fuzz_texlist"))
        fuzz::Engine()->SetTextureFolder(g_dir.c_str(), false);
    fuzz::WriteSeeds("texlist", {Text("a.bmp\nb.tga\r\nc.bmp a.bmp\n"), Text("missing.bmp ../a.bmp\tb.tga")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Write("list.txt", data, size);
    vekTextureList list;
    if (!list.LoadListFile(g_list.c_str()))
        __builtin_trap();
    if (list.m_frameCount < 0 || list.m_frameCount > list.m_frameCapacity || list.m_frameCount > static_cast<int>(size))
        __builtin_trap();
    for (int32_t i = 0; i < list.m_frameCount; ++i)
        if (!list.m_frames[i].texture)
            __builtin_trap();
    return 0;
}
