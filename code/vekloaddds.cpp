/*
 * Reads a DDS file's fixed 128-byte header, makes an image sized and formatted from it, and reads
 * the pixel block for all of its levels into that image. ReadHeader checks the magic, the
 * description size and the sides, and picks out fields at fixed offsets. CreateFromHeader maps
 * DXT1 to DXT5, or an uncompressed mask layout, onto the image's format. Decode uses this pair
 * once. LoadCubeFile checks the cube flags and then makes and fills six faces in the file's order
 * from one header.
 */
#include <algorithm>
#include <cstring>

#include "vekbytes.h"
#include "vekimageload.h"

namespace {

// A 4-byte magic followed by the 124-byte surface description.
constexpr int32_t kHeaderSize = 128;
constexpr uint32_t kSurfaceDescSize = 124;
// Format flags must equal exactly this value to count as compressed. Any other value, even one
// with further bits set, takes the uncompressed path.
constexpr uint32_t kFourCCOnly = 4;
constexpr uint32_t kCubeMap = 0x200;
// LoadCubeFile needs every one of these bits in caps2, not just some.
constexpr uint32_t kAllFaces = 0xFC00;

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    // Packs the first character into the lowest byte, matching a little-endian read of the same
    // four file bytes.
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

} // namespace

struct vekDdsReader::Header
{
    int32_t width = 0;
    int32_t height = 0;
    uint32_t mipCount = 0;
    uint32_t formatFlags = 0;
    uint32_t fourCC = 0;
    uint32_t rgbBits = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    uint32_t caps2 = 0;
};

bool vekDdsReader::ReadHeader(Header* h)
{
    uint8_t raw[kHeaderSize];
    const int32_t got = Read(raw, kHeaderSize);
    // Fewer than 4 bytes or a wrong magic means another format. A right magic with fewer than 128
    // bytes means truncation.
    if (got < 4 || vekLe32(raw) != FourCC('D', 'D', 'S', ' '))
        return Refuse(vekImageFault::kNotThisFormat, "not a DDS file");
    if (got != kHeaderSize)
        return Refuse(vekImageFault::kTruncated, "header cut short");
    if (vekLe32(raw + 4) != kSurfaceDescSize)
        return Refuse(vekImageFault::kBadHeader, "surface description other than 124 bytes");
    // Height comes before width in the header.
    const uint32_t height = vekLe32(raw + 12), width = vekLe32(raw + 16);
    // The sides are compared as unsigned values, so one that would be negative as int32 exceeds
    // the limit and is refused before the casts below.
    if (width < 1 || height < 1 || width > static_cast<uint32_t>(vekMaxImageSide) ||
        height > static_cast<uint32_t>(vekMaxImageSide))
        return Refuse(vekImageFault::kBadSize, "width or height out of range");
    h->height = static_cast<int32_t>(height);
    h->width = static_cast<int32_t>(width);
    h->mipCount = vekLe32(raw + 28);
    h->formatFlags = vekLe32(raw + 80);
    h->fourCC = vekLe32(raw + 84);
    h->rgbBits = vekLe32(raw + 88);
    for (int i = 0; i < 4; ++i)
        h->masks[i] = vekLe32(raw + 92 + 4 * i);
    h->caps2 = vekLe32(raw + 112);
    return true;
}

// The image the header describes, its format filled in and its pixels still empty.
bool vekDdsReader::CreateFromHeader(const Header& h, vekImage* image)
{
    const bool compressed = h.formatFlags == kFourCCOnly;
    uint32_t kind = 0;
    if (compressed) {
        static const uint32_t kCodes[] = {FourCC('D', 'X', 'T', '1'), FourCC('D', 'X', 'T', '2'),
                                          FourCC('D', 'X', 'T', '3'), FourCC('D', 'X', 'T', '4'),
                                          FourCC('D', 'X', 'T', '5')};
        // kind is the code's position in the list, 1 for DXT1 to 5 for DXT5.
        for (uint32_t i = 0; i < 5; ++i)
            if (h.fourCC == kCodes[i])
                kind = i + 1;
        if (kind == 0)
            return Refuse(vekImageFault::kUnsupported, "compression other than DXT1 to DXT5");
    } else if (h.rgbBits != 8 && h.rgbBits != 16 && h.rgbBits != 24 && h.rgbBits != 32) {
        return Refuse(vekImageFault::kUnsupported, "bits per pixel other than 8, 16, 24 or 32");
    }
    // DXT1 gets 64, DXT2 to DXT5 get 128, and uncompressed data gets the header's bit count.
    const uint32_t bits = compressed ? (kind == 1 ? 64u : 128u) : h.rgbBits;
    // A count of 0 or 1 gives one level; larger counts are capped at kMaxLevels.
    const int32_t levels =
        h.mipCount > 1 ? static_cast<int32_t>(std::min<uint32_t>(h.mipCount, vekImage::kMaxLevels)) : 1;
    if (!image->Create(h.width, h.height, bits, compressed ? 0.25f : 1.0f, levels > 1, levels))
        return Refuse(vekImageFault::kNoMemory, "no memory for the pixels");
    image->m_hasFormat = 1;
    // Reset before either branch fills it.
    image->m_format = vekPixelFormat();
    if (compressed) {
        image->m_format.compression = kind;
        // DXT1 is marked without alpha and the other four codes with alpha.
        image->m_hasAlpha = kind == 1 ? 0 : 1;
    } else {
        // The masks are stored red, green, blue, alpha but passed with alpha first.
        image->m_format = vekPixelFormatFromMasks(h.masks[3], h.masks[0], h.masks[1], h.masks[2]);
        image->m_format.pixelBits = h.rgbBits;
        image->m_hasAlpha = h.masks[3] != 0 ? 1 : 0;
    }
    return true;
}

bool vekDdsReader::Decode(vekImage* image)
{
    // ReadHeader and CreateFromHeader give the reason of a refusal.
    Header h;
    if (!image || !ReadHeader(&h) || !CreateFromHeader(h, image))
        return false;
    // A short file leaves the rest of the block as it was made, and is told. Its levels that the
    // file does not hold whole go, so that every size of the picture shows what the file holds;
    // the first level stays, in part.
    const auto total = static_cast<int32_t>(image->GetTotalSize());
    // A negative read result counts as nothing read.
    const int32_t got = std::max(Read(image->m_pixels, total), 0);
    if (got < total) {
        NoteCutShort(got == 0);
        int32_t whole = 0;
        uint32_t held = 0;
        // Example: levels of 4096, 1024 and 256 bytes with 5000 bytes read. 4096 fits, 4096 + 1024
        // does not, so one level stays. With 100 bytes read no level is whole, yet the first still
        // stays.
        while (whole < image->m_levelCount && held + image->m_levelSizes[whole] <= static_cast<uint32_t>(got))
            held += image->m_levelSizes[whole++];
        image->m_levelCount = std::max(whole, 1);
    }
    return true;
}

bool vekDdsReader::LoadCubeFile(const char* name, vekImage* faces[6])
{
    for (int i = 0; i < 6; ++i)
        faces[i] = nullptr;
    // This path bypasses Load, so the last refusal is cleared here.
    Refuse(vekImageFault::kNone, "");
    m_sourceName = name ? name : "";
    if (!name || !OpenTyped(name, 0, nullptr))
        return Refuse(vekImageFault::kCannotOpen, "the file does not open");
    SetBufferSize(m_size);
    Fill();
    Header h;
    bool ok = ReadHeader(&h);
    if (ok && (!(h.caps2 & kCubeMap) || (h.caps2 & kAllFaces) != kAllFaces))
        ok = Refuse(vekImageFault::kUnsupported, "not a cube map of six faces");
    // Faces must be square.
    if (ok && h.width != h.height)
        ok = Refuse(vekImageFault::kBadHeader, "cube faces that are not square");
    // Faces are made and read one by one and stop at the first failure. Faces already made are
    // deleted below.
    for (int i = 0; ok && i < 6; ++i) {
        faces[i] = new vekImage;
        ok = CreateFromHeader(h, faces[i]);
        const int32_t bytes = ok ? static_cast<int32_t>(faces[i]->GetTotalSize()) : 0;
        if (ok && Read(faces[i]->m_pixels, bytes) != bytes)
            ok = Refuse(vekImageFault::kTruncated, "faces cut short");
    }
    // Runs on both outcomes.
    Reset(true);
    if (!ok) {
        LogRefusal();
        // Deleting a null face does nothing. Every pointer ends null, so the caller gets no faces
        // on failure.
        for (int i = 0; i < 6; ++i) {
            delete faces[i];
            faces[i] = nullptr;
        }
    }
    return ok;
}
