// TGA reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "code/image_files.h"
#include "fuzz/fuzz_seeds.h"
#include "vekimageload.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using files::Append;
    files::Bytes raw24 = files::TgaHeader(2, 2, 24, 2, 0x20, 2);
    Append(raw24, {0xEE, 0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
    files::Bytes rle32 = files::TgaHeader(3, 2, 32, 10);
    // The second seed mixes bytes with the high bit set (0x82, 128) and plain bytes among its
    // pixel data.
    Append(rle32, {0x82, 1, 2, 3, 128, 0x02, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 0});
    fuzz::WriteSeeds("tga", {raw24, rle32});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vekTgaReader reader;
    // The unique_ptr frees the returned image. A null result means the bytes were refused. Only a
    // loaded image goes on to AlphaFromBrightness, so its pixels are read too.
    std::unique_ptr<vekImage> image(reader.LoadMemory(data, static_cast<int32_t>(size)));
    if (image)
        image->AlphaFromBrightness();
    return 0;
}
