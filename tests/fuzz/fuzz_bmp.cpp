// BMP reader over arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "code/image_files.h"
#include "fuzz/fuzz_seeds.h"
#include "vekimageload.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using files::Append;
    files::Bytes raw24 = files::BmpHeader(2, 2, 24);
    Append(raw24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    files::Bytes raw8 = files::BmpHeader(3, 1, 8, 0, 2, 2);
    Append(raw8, {0, 0, 255, 0, 255, 0, 0, 0, 0, 1, 1, 0});
    files::Bytes rle8 = files::BmpHeader(4, 2, 8, 1, 2, 2);
    Append(rle8, {0, 0, 255, 0, 0, 255, 0, 0, 3, 1, 0, 0, 0, 3, 0, 1, 0, 0, 0, 1});
    files::Bytes top32 = files::BmpHeader(1, -2, 32);
    Append(top32, {1, 2, 3, 4, 5, 6, 7, 8});
    fuzz::WriteSeeds("bmp", {raw24, raw8, rle8, top32});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A short run-length file may state the largest size the reader accepts and gets an image
    // that big; such inputs only slow the search down (the unit tests cover the limit).
    if (size >= 26) {
        auto field = [&](size_t at) {
            const int64_t v = static_cast<int32_t>(uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 |
                                                   uint32_t(data[at + 2]) << 16 | uint32_t(data[at + 3]) << 24);
            return v < 0 ? -v : v;
        };
        if (field(18) * field(22) > (int64_t(1) << 20))
            return 0;
    }
    vekBmpReader reader;
    if (!reader.OpenMemory(data, static_cast<int32_t>(size)))
        return 0;
    std::unique_ptr<vekImage> image(reader.Load());
    if (image) {
        std::unique_ptr<vekImage> copy(image->Clone());
        image->FlipVertical();
    }
    return 0;
}
