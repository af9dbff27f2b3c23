#include <algorithm>
#include <cstring>

#include "vekbytes.h"
#include "vekerror.h"
#include "vekimageload.h"
#include "vekreport.h"

namespace {

constexpr uint16_t kBitmapType = 19778; // "BM"
constexpr int32_t kFileHeaderSize = 14;
constexpr int32_t kInfoHeaderSize = 40;

} // namespace

vekBmpReader::~vekBmpReader() { FreePalette(); }

void vekBmpReader::FreePalette()
{
    delete[] m_palette;
    m_palette = nullptr;
}

bool vekImageFileReader::Refuse(vekImageFault fault, const char* text)
{
    m_fault = fault;
    m_faultText = text;
    return false;
}

void vekImageFileReader::LogRefusal() const
{
    if (m_fault == vekImageFault::kNone || m_fault == vekImageFault::kCannotOpen ||
        m_fault == vekImageFault::kNotThisFormat)
        return;
    const std::string source = m_sourceName.empty() ? "(memory)" : m_sourceName;
    vekReportText((std::string(FormatName()) + " " + source + ": " + m_faultText).c_str(), VEK_LEVEL_LOG);
}

vekImage* vekImageFileReader::LoadFile(const char* name)
{
    if (name) {
        m_sourceName = name;
        if (!OpenTyped(name, 0, nullptr)) {
            Refuse(vekImageFault::kCannotOpen, "the file does not open");
            return nullptr;
        }
        SetBufferSize(m_size);
        Fill();
    }
    return Load();
}

vekImage* vekImageFileReader::Load()
{
    Refuse(vekImageFault::kNone, "");
    auto* image = new vekImage;
    const bool ok = Decode(image);
    AfterDecode();
    if (ok) {
        Reset(true);
        return image;
    }
    LogRefusal();
    delete image;
    return nullptr;
}

vekImage* vekBmpReader::LoadFile(const char* name)
{
    if (!name || !*name) {
        Refuse(vekImageFault::kCannotOpen, "no file name");
        return nullptr;
    }
    return vekImageFileReader::LoadFile(name);
}

bool vekBmpReader::Decode(vekImage* image)
{
    // The whole source is in the buffer from here on.
    const uint8_t* file = CurrentPointer();
    const int32_t available = BufferedBytes();
    if (!image || !file || available < 2 || vekLe16(file) != kBitmapType)
        return Refuse(vekImageFault::kNotThisFormat, "not a bitmap");
    if (available < kFileHeaderSize + kInfoHeaderSize)
        return Refuse(vekImageFault::kTruncated, "headers cut short");
    const int32_t fileSize = available;
    Read(nullptr, kFileHeaderSize + kInfoHeaderSize);

    if (vekLe32(file + 14) != kInfoHeaderSize)
        return Refuse(vekImageFault::kUnsupported, "information header other than 40 bytes");
    const uint32_t dataOffset = vekLe32(file + 10);
    const int32_t width = static_cast<int32_t>(vekLe32(file + 18));
    const int32_t storedHeight = static_cast<int32_t>(vekLe32(file + 22));
    const uint16_t bits = vekLe16(file + 28);
    const uint32_t compression = vekLe32(file + 30);
    const uint32_t coloursUsed = vekLe32(file + 46);

    int32_t position = kFileHeaderSize + kInfoHeaderSize;
    if (bits <= 8) {
        // At most 256 entries are kept; the source advances past all that the file states.
        const int64_t entries = coloursUsed ? coloursUsed : (int64_t(1) << bits);
        FreePalette();
        m_palette = new uint8_t[256 * 4]();
        const int32_t kept = static_cast<int32_t>(std::min<int64_t>(entries, 256));
        for (int32_t i = 0; i < kept && position + 4 <= fileSize; ++i, position += 4) {
            m_palette[i * 4 + 0] = file[position + 0];
            m_palette[i * 4 + 1] = file[position + 1];
            m_palette[i * 4 + 2] = file[position + 2];
            m_palette[i * 4 + 3] = 0;
        }
        const int64_t skipped = (entries - kept) * 4;
        position = static_cast<int32_t>(std::min<int64_t>(position + skipped, fileSize));
    }
    if (bits != 8 && bits != 24 && bits != 32)
        return Refuse(vekImageFault::kUnsupported, "bits per pixel other than 8, 24 or 32");

    // Negative heights store rows top-down; run-length bitmaps cannot.
    const bool topDown = storedHeight < 0;
    const bool rle = bits == 8 && compression != 0;
    if (width < 1 || width > vekMaxImageSide || storedHeight == 0 || storedHeight < -vekMaxImageSide ||
        storedHeight > vekMaxImageSide)
        return Refuse(vekImageFault::kBadSize, "width or height out of range");
    if (topDown && rle)
        return Refuse(vekImageFault::kBadHeader, "run-length rows stored top-down");
    const int32_t height = topDown ? -storedHeight : storedHeight;

    // The pixels start where the file header says, when that lies inside the file past the
    // headers; otherwise right after the palette.
    if (dataOffset >= static_cast<uint32_t>(kFileHeaderSize + kInfoHeaderSize) &&
        dataOffset < static_cast<uint32_t>(fileSize))
        position = static_cast<int32_t>(dataOffset);

    const int64_t rowBytes = int64_t(width) * (bits / 8);
    const int64_t stride = bits == 32 ? rowBytes : (rowBytes + 3) & ~int64_t(3);
    // Uncompressed rows must all be in the file.
    if (!rle && position + stride * (height - 1) + rowBytes > fileSize)
        return Refuse(vekImageFault::kTruncated, "pixel rows cut short");
    if (!image->Create(width, height, 32, 1.0f, false))
        return Refuse(vekImageFault::kNoMemory, "no memory for the pixels");
    uint8_t* pixels = image->m_pixels;
    const uint32_t pitch = image->m_pitches[0];
    auto rowOf = [&](int32_t r) { return pixels + size_t(pitch) * (topDown ? r : height - 1 - r); };
    auto putIndex = [&](uint8_t* dst, uint8_t index) {
        std::memcpy(dst, m_palette + index * 4, 4);
        dst[3] = 0;
    };

    if (!rle) {
        for (int32_t r = 0; r < height; ++r) {
            const int64_t start = position + stride * r;
            if (start + rowBytes > fileSize) {
                image->Free();
                return Refuse(vekImageFault::kTruncated, "pixel rows cut short");
            }
            const uint8_t* src = file + start;
            uint8_t* dst = rowOf(r);
            for (int32_t x = 0; x < width; ++x, dst += 4) {
                if (bits == 8) {
                    putIndex(dst, src[x]);
                } else if (bits == 24) {
                    dst[0] = src[x * 3 + 0];
                    dst[1] = src[x * 3 + 1];
                    dst[2] = src[x * 3 + 2];
                    dst[3] = 0;
                } else {
                    std::memcpy(dst, src + x * 4, 4);
                }
            }
        }
        return true;
    }

    // RLE8: writes that pass a row's end are dropped; the stream must reach its end marker or
    // the last row.
    int32_t row = 0, x = 0;
    int32_t at = position;
    while (row < height) {
        if (at + 2 > fileSize) {
            image->Free();
            return Refuse(vekImageFault::kTruncated, "run-length data ends before the picture");
        }
        const uint8_t first = file[at], second = file[at + 1];
        at += 2;
        if (first > 0) {
            uint8_t* dst = rowOf(row);
            for (int32_t i = 0; i < first; ++i, ++x)
                if (x < width)
                    putIndex(dst + size_t(x) * 4, second);
        } else if (second == 0) {
            ++row;
            x = 0;
        } else if (second == 1 || second == 2) {
            break;
        } else {
            const int32_t padded = second + (second & 1);
            if (at + second > fileSize) {
                image->Free();
                return Refuse(vekImageFault::kTruncated, "run-length data ends before the picture");
            }
            uint8_t* dst = rowOf(row);
            for (int32_t i = 0; i < second; ++i, ++x)
                if (x < width)
                    putIndex(dst + size_t(x) * 4, file[at + i]);
            at = std::min(at + padded, fileSize);
        }
    }
    return true;
}
