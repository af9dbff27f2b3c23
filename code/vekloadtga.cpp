#include <cstring>

#include "vekbytes.h"
#include "vekimageload.h"

namespace {

constexpr int32_t kHeaderSize = 18;
// The colour map fields and the image origin, which the reader does not use.
constexpr size_t kUnusedHeaderBytes = 9;

enum ColourMapType : uint8_t {
    kNoColourMap = 0,
    kColourMap = 1,
};

enum ImageType : uint8_t {
    kTrueColour = 2,
    kTrueColourRle = 10,
};

// Descriptor bit: the first row in the file is the top one.
constexpr uint8_t kTopFirst = 0x20;
// Packet header: the high bit marks one pixel repeated, the rest is the pixel count less one.
constexpr uint8_t kRunPacket = 0x80;
constexpr uint8_t kPacketCount = 0x7F;
constexpr int32_t kMostPacketPixels = kPacketCount + 1;

struct TgaHeader
{
    uint8_t idLength = 0;
    uint8_t colourMapType = 0;
    uint8_t imageType = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t depth = 0;
    uint8_t descriptor = 0;
};

bool ReadHeader(vekByteSpan& in, TgaHeader* h)
{
    return in.U8(&h->idLength) && in.U8(&h->colourMapType) && in.U8(&h->imageType) && in.Skip(kUnusedHeaderBytes) &&
           in.U16(&h->width) && in.U16(&h->height) && in.U8(&h->depth) && in.U8(&h->descriptor);
}

// A pixel of 3 or 4 bytes (blue, green, red, alpha) as A8R8G8B8; 3-byte pixels are opaque.
bool ReadPixel(vekByteSpan& in, int32_t bytes, uint32_t* out)
{
    uint8_t blue = 0, green = 0, red = 0, alpha = 255;
    if (!in.U8(&blue) || !in.U8(&green) || !in.U8(&red) || (bytes == 4 && !in.U8(&alpha)))
        return false;
    *out = (static_cast<uint32_t>(alpha) << 24) | (static_cast<uint32_t>(red) << 16) |
           (static_cast<uint32_t>(green) << 8) | blue;
    return true;
}

// The pixels into the image's rows; false when the data ends before the last pixel.
bool ReadPixels(vekByteSpan& in, const TgaHeader& h, vekImage* image, bool* hasAlpha)
{
    const int32_t bytes = h.depth / 8;
    const bool topFirst = (h.descriptor & kTopFirst) != 0;
    // A run-length packet may go on into the next row (in the file's row order).
    int32_t packetLeft = 0;
    bool runPacket = false;
    uint32_t runPixel = 0;
    for (int32_t r = 0; r < h.height; ++r) {
        uint8_t* dst = image->m_pixels + size_t(image->m_pitches[0]) * (topFirst ? r : h.height - 1 - r);
        for (int32_t x = 0; x < h.width; ++x) {
            uint32_t pixel = 0;
            if (h.imageType == kTrueColour) {
                if (!ReadPixel(in, bytes, &pixel))
                    return false;
            } else {
                if (packetLeft == 0) {
                    uint8_t packet = 0;
                    if (!in.U8(&packet))
                        return false;
                    runPacket = (packet & kRunPacket) != 0;
                    packetLeft = (packet & kPacketCount) + 1;
                    if (runPacket && !ReadPixel(in, bytes, &runPixel))
                        return false;
                }
                if (runPacket)
                    pixel = runPixel;
                else if (!ReadPixel(in, bytes, &pixel))
                    return false;
                --packetLeft;
            }
            if ((pixel >> 24) < 255)
                *hasAlpha = true;
            std::memcpy(dst + size_t(x) * 4, &pixel, 4);
        }
    }
    return true;
}

} // namespace

bool vekTgaReader::Decode(vekImage* image)
{
    const uint8_t* file = CurrentPointer();
    vekByteSpan in(file, file ? static_cast<size_t>(BufferedBytes()) : 0);
    TgaHeader h;
    if (!image || !ReadHeader(in, &h))
        return Refuse(vekImageFault::kTruncated, "header cut short");
    Read(nullptr, kHeaderSize);

    // Only 0 and 1 are colour map types; anything else is some other file.
    if (h.colourMapType > kColourMap)
        return Refuse(vekImageFault::kNotThisFormat, "not a TGA file");
    if (h.colourMapType != kNoColourMap)
        return Refuse(vekImageFault::kUnsupported, "colour-mapped images");
    if (h.imageType != kTrueColour && h.imageType != kTrueColourRle)
        return Refuse(vekImageFault::kUnsupported, "image type other than true colour");
    if (h.depth != 24 && h.depth != 32)
        return Refuse(vekImageFault::kUnsupported, "depth other than 24 or 32 bits");
    if (h.width < 1 || h.height < 1 || h.width > vekMaxImageSide || h.height > vekMaxImageSide)
        return Refuse(vekImageFault::kBadSize, "width or height out of range");
    if (!in.Skip(h.idLength))
        return Refuse(vekImageFault::kTruncated, "ID field cut short");
    Read(nullptr, h.idLength);

    // The smallest file that could hold the pixels: every pixel stored, or full packets.
    const int64_t bytes = h.depth / 8;
    const int64_t pixels = int64_t(h.width) * h.height;
    const int64_t least = h.imageType == kTrueColour
                              ? pixels * bytes
                              : (pixels + kMostPacketPixels - 1) / kMostPacketPixels * (1 + bytes);
    if (least > static_cast<int64_t>(in.Remaining()))
        return Refuse(vekImageFault::kTruncated, "pixels cut short");
    if (!image->Create(h.width, h.height, 32, 1.0f, false))
        return Refuse(vekImageFault::kNoMemory, "no memory for the pixels");
    bool hasAlpha = false;
    if (!ReadPixels(in, h, image, &hasAlpha)) {
        image->Free();
        return Refuse(vekImageFault::kTruncated, "pixels cut short");
    }
    if (hasAlpha)
        image->m_hasAlpha = 1;
    Read(nullptr, static_cast<int32_t>(in.Position()) - kHeaderSize - h.idLength);
    return true;
}
