// Texture redirect files (.tsc) over arbitrary bytes. The input is "a.tsc" beside the asked-for
// "a.bmp" in a private folder made once and removed when the fuzzer exits; the folder also
// holds a picture, a redirect to it and a redirect to itself for the input to name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "code/image_files.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/fuzz_seeds.h"
#include "ivektex2.h"
#include "vekimage.h"
#include "vektex.h"

namespace {

std::string g_dir;

void Write(const std::string& name, const void* data, size_t size) { fuzz::WriteFile(g_dir + "/" + name, data, size); }

void WriteText(const std::string& name, const std::string& text) { Write(name, text.data(), text.size()); }

fuzz::Seed Text(const std::string& text) { return fuzz::Seed(text.begin(), text.end()); }

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_dir = fuzz::PrivateFolder("texredirect");
    files::Bytes picture = files::BmpHeader(2, 2, 24);
    files::Append(picture, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    Write("pic.bmp", picture.data(), picture.size());
    WriteText("next.tsc", "pic.bmp\n");
    WriteText("loop.tsc", "loop.bmp");
    fuzz::WriteSeeds("texredirect", {Text("pic.bmp\n"), Text("  next.bmp  ignored"), Text("loop.bmp"),
                                     Text("../pic.bmp"), Text("sub/pic.bmp")});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Write("a.tsc", data, size);
    ivekTexture2* texture = vekNewTextureArray();
    const bool loaded = texture->Load((g_dir + "/a.bmp").c_str(), 0, 0);
    if (loaded && (!texture->m_image || texture->m_image->m_widths[0] != 2))
        __builtin_trap();
    texture->Release(true);
    return 0;
}
