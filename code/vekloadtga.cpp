#include <cstring>

#include "vekimageload.h"

namespace {

constexpr int32_t kHeaderSize = 18;

} // namespace

vekImage* vekTgaReader::LoadMemory(const void* data, int32_t size)
{
    m_sourceName.clear();
    if (!OpenMemory(data, size)) {
        Refuse(vekImageFault::kCannotOpen, "no bytes to read");
        return nullptr;
    }
    return Load();
}

bool vekTgaReader::Decode(vekImage* image)
{
    const uint8_t* file = CurrentPointer();
    const int32_t available = BufferedBytes();
    if (!image || !file || available < kHeaderSize)
        return Refuse(vekImageFault::kTruncated, "header cut short");
    Read(nullptr, kHeaderSize);

    const uint8_t idLength = file[0];
    const uint8_t colourMapType = file[1];
    const uint8_t imageType = file[2];
    const int32_t width = file[12] | (file[13] << 8);
    const int32_t height = file[14] | (file[15] << 8);
    const uint8_t depth = file[16];
    const uint8_t descriptor = file[17];
    // Only 0 and 1 are colour map types; anything else is some other file.
    if (colourMapType > 1)
        return Refuse(vekImageFault::kNotThisFormat, "not a TGA file");
    if (colourMapType != 0)
        return Refuse(vekImageFault::kUnsupported, "colour-mapped images");
    if (imageType != 2 && imageType != 10)
        return Refuse(vekImageFault::kUnsupported, "image type other than true colour");
    if (depth != 24 && depth != 32)
        return Refuse(vekImageFault::kUnsupported, "depth other than 24 or 32 bits");
    if (width < 1 || height < 1 || width > vekMaxImageSide || height > vekMaxImageSide)
        return Refuse(vekImageFault::kBadSize, "width or height out of range");
    int32_t at = kHeaderSize + idLength;
    if (at > available)
        return Refuse(vekImageFault::kTruncated, "ID field cut short");
    Read(nullptr, idLength);

    // The smallest file that could hold the pixels: every pixel stored, or packets of 128.
    const int32_t bytes = depth / 8;
    const int64_t pixels = int64_t(width) * height;
    const int64_t least = imageType == 2 ? pixels * bytes : (pixels + 127) / 128 * (1 + bytes);
    if (at + least > available)
        return Refuse(vekImageFault::kTruncated, "pixels cut short");
    if (!image->Create(width, height, 32, 1.0f, false))
        return Refuse(vekImageFault::kNoMemory, "no memory for the pixels");
    const bool topFirst = (descriptor & 0x20) != 0;
    bool hasAlpha = false;

    // A run-length packet may go on into the next row (in the file's row order).
    int32_t packetLeft = 0;
    bool runPacket = false;
    uint32_t runPixel = 0;
    auto readPixel = [&](uint32_t* out) {
        if (at + bytes > available)
            return false;
        const uint8_t* p = file + at;
        const uint32_t alpha = bytes == 4 ? p[3] : 255u;
        *out = (alpha << 24) | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[1]) << 8) | p[0];
        at += bytes;
        return true;
    };

    for (int32_t r = 0; r < height; ++r) {
        uint8_t* dst = image->m_pixels + size_t(image->m_pitches[0]) * (topFirst ? r : height - 1 - r);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel = 0;
            if (imageType == 2) {
                if (!readPixel(&pixel)) {
                    image->Free();
                    return Refuse(vekImageFault::kTruncated, "pixels cut short");
                }
            } else {
                if (packetLeft == 0) {
                    if (at >= available) {
                        image->Free();
                        return Refuse(vekImageFault::kTruncated, "pixels cut short");
                    }
                    const uint8_t h = file[at++];
                    runPacket = h >= 128;
                    packetLeft = (h & 0x7F) + 1;
                    if (runPacket && !readPixel(&runPixel)) {
                        image->Free();
                        return Refuse(vekImageFault::kTruncated, "pixels cut short");
                    }
                }
                if (runPacket) {
                    pixel = runPixel;
                } else if (!readPixel(&pixel)) {
                    image->Free();
                    return Refuse(vekImageFault::kTruncated, "pixels cut short");
                }
                --packetLeft;
            }
            if ((pixel >> 24) < 255)
                hasAlpha = true;
            std::memcpy(dst + size_t(x) * 4, &pixel, 4);
        }
    }
    if (hasAlpha)
        image->m_hasAlpha = 1;
    Read(nullptr, at - kHeaderSize - idLength);
    return true;
}
