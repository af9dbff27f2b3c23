/*
 * Decodes Windows bitmap data at 8 bits (palette, optionally RLE8), 24 bits or 32 bits into a
 * 32-bit image with four bytes per pixel. The shared reader base opens a file or memory. Its Load
 * clears the last refusal, makes an image and calls the format's Decode; on failure it logs
 * through LogRefusal and deletes the image. The bitmap Decode reads the buffered source through
 * one byte span in a fixed order: ReadHeader, then ReadPalette for depths of 8 or less, then range
 * checks, then DecodeRows or DecodeRle. Both decoders place file rows in the image through Rows.
 */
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
// 54 bytes in all. ReadHeader needs this many, and the file's pixel offset counts only when it is
// at least this large.
constexpr int32_t kHeadersSize = kFileHeaderSize + kInfoHeaderSize;
// File size and reserved words; planes; image size and resolution; important colours.
constexpr size_t kFileSizeAndReserved = 8;
constexpr size_t kPlanes = 2;
constexpr size_t kImageSizeAndResolution = 12;
constexpr size_t kImportantColours = 4;

// Palette entries kept, and the bytes of one (blue, green, red, unused).
constexpr int32_t kMostPaletteEntries = 256;
// The kept palette uses this stride too, so the largest index, 255, starts at byte 1020 of the
// 1024-byte palette.
constexpr int32_t kPaletteEntryBytes = 4;

// What follows a zero count in RLE8 data.
enum RleEscape : uint8_t {
    kEndOfLine = 0,
    kEndOfBitmap = 1,
    // DecodeRle ends on this value just as on kEndOfBitmap.
    kDelta = 2,
};

// A palette entry's blue, green and red, with alpha 0.
void PutIndex(uint8_t* dst, const uint8_t* palette, uint8_t index)
{
    // All four bytes of the entry are copied, and then the unused one is set to 0. The palette
    // must hold the full 256 entries, which ReadPalette always allocates.
    std::memcpy(dst, palette + index * kPaletteEntryBytes, 4);
    dst[3] = 0;
}

} // namespace

// Only the header fields used later are kept; ReadHeader skips the rest.
struct vekBmpReader::Header
{
    uint32_t dataOffset = 0;
    int32_t width = 0;
    int32_t storedHeight = 0; // negative: rows stored top-down
    uint16_t bits = 0;
    uint32_t compression = 0;
    // Zero means the palette holds 2^bits entries.
    uint32_t coloursUsed = 0;
};

// The 32-bit image's rows in the file's order: bottom-up unless the file says top-down.
struct vekBmpReader::Rows
{
    // Maps the file's row r to image memory. With height 4 stored bottom-up, r = 0 lands at offset
    // 3 * pitch and r = 3 at offset 0.
    uint8_t* Row(int32_t r) const { return pixels + size_t(pitch) * (topDown ? r : height - 1 - r); }

    uint8_t* pixels;
    uint32_t pitch;
    int32_t height;
    bool topDown;
};

vekBmpReader::~vekBmpReader() { FreePalette(); }

void vekBmpReader::FreePalette()
{
    // delete[] on a null pointer does nothing, so this is valid before any palette exists.
    // Resetting the pointer lets ReadPalette call it again on the next load.
    delete[] m_palette;
    m_palette = nullptr;
}

bool vekImageFileReader::Refuse(vekImageFault fault, const char* text)
{
    // Always returns false, so callers can write `return Refuse(...)`. LogRefusal later reads what
    // is stored here.
    m_fault = fault;
    m_faultText = text;
    return false;
}

void vekImageFileReader::LogRefusal() const
{
    if (m_quiet)
        return;
    // Only header, size, truncation and memory refusals are logged. Every other value, such as
    // kNotThisFormat, kUnsupported or kCannotOpen, stays silent.
    switch (m_fault) {
    case vekImageFault::kBadHeader:
    case vekImageFault::kBadSize:
    case vekImageFault::kTruncated:
    case vekImageFault::kNoMemory:
        break;
    default:
        return;
    }
    // LoadMemory clears the name, so memory sources are shown as "(memory)".
    const std::string source = m_sourceName.empty() ? "(memory)" : m_sourceName;
    vekReportText((std::string(FormatName()) + " " + source + ": " + m_faultText).c_str(), VEK_LEVEL_LOG);
}

vekImage* vekImageFileReader::LoadFile(const char* name)
{
    // With a null name nothing is opened, and Load decodes whatever source is already open.
    if (name) {
        m_sourceName = name;
        if (!OpenTyped(name, 0, nullptr)) {
            Refuse(vekImageFault::kCannotOpen, "the file does not open");
            return nullptr;
        }
        // The buffer is sized by m_size and filled before decoding, because the bitmap Decode
        // reads the source only from this buffer.
        SetBufferSize(m_size);
        Fill();
    }
    return Load();
}

vekImage* vekImageFileReader::LoadMemory(const void* data, int32_t size)
{
    m_sourceName.clear();
    if (!OpenMemory(data, size)) {
        Refuse(vekImageFault::kCannotOpen, "no bytes to read");
        return nullptr;
    }
    return Load();
}

vekImage* vekImageFileReader::Load()
{
    // Clears the previous refusal and the cut flags, so an image returned after a success reports
    // kNone.
    Refuse(vekImageFault::kNone, "");
    m_cutShort = false;
    m_cutToBlack = false;
    auto* image = new vekImage;
    const bool ok = Decode(image);
    // Runs on both outcomes, before the result is judged.
    AfterDecode();
    if (ok) {
        // On success the reader is reset and the caller owns the image. On failure the refusal is
        // logged and the caller gets null.
        Reset(true);
        return image;
    }
    LogRefusal();
    delete image;
    return nullptr;
}

vekImage* vekBmpReader::LoadFile(const char* name)
{
    // Empty names are refused here. The base treats a null name as "decode what is open", which
    // this reader does not allow.
    if (!name || !*name) {
        Refuse(vekImageFault::kCannotOpen, "no file name");
        return nullptr;
    }
    return vekImageFileReader::LoadFile(name);
}

bool vekBmpReader::ReadHeader(vekByteSpan& in, Header* h)
{
    uint16_t type = 0;
    // A span shorter than 2 bytes fails the read and is reported as not a bitmap, not as
    // truncated.
    if (!in.U16(&type) || type != kBitmapType)
        return Refuse(vekImageFault::kNotThisFormat, "not a bitmap");
    // The 52 header bytes after the type must all be present.
    if (in.Remaining() < static_cast<size_t>(kHeadersSize) - sizeof type)
        return Refuse(vekImageFault::kTruncated, "headers cut short");
    Read(nullptr, kHeadersSize);
    // The length is checked: the reads below do not fail.
    uint32_t infoSize = 0;
    in.Skip(kFileSizeAndReserved);
    in.U32(&h->dataOffset);
    in.U32(&infoSize);
    // Any info header size other than 40 is refused.
    if (infoSize != kInfoHeaderSize)
        return Refuse(vekImageFault::kUnsupported, "information header other than 40 bytes");
    in.I32(&h->width);
    in.I32(&h->storedHeight);
    in.Skip(kPlanes);
    in.U16(&h->bits);
    in.U32(&h->compression);
    in.Skip(kImageSizeAndResolution);
    in.U32(&h->coloursUsed);
    in.Skip(kImportantColours);
    return true;
}

void vekBmpReader::ReadPalette(vekByteSpan& in, const Header& h)
{
    // At most 256 entries are kept; the source advances past all that the file states.
    const int64_t entries = h.coloursUsed ? h.coloursUsed : (int64_t(1) << h.bits);
    FreePalette();
    // Zero-filled, so entries that are never read and indices beyond the file's palette come out
    // black.
    m_palette = new uint8_t[kMostPaletteEntries * kPaletteEntryBytes]();
    const int32_t kept = static_cast<int32_t>(std::min<int64_t>(entries, kMostPaletteEntries));
    // Stops early when fewer than 4 bytes remain; the entries not read stay zero.
    for (int32_t i = 0; i < kept && in.Remaining() >= static_cast<size_t>(kPaletteEntryBytes); ++i) {
        uint8_t* entry = m_palette + i * kPaletteEntryBytes;
        // Stored as blue, green, red; the fourth byte of each entry is skipped.
        in.U8(&entry[0]);
        in.U8(&entry[1]);
        in.U8(&entry[2]);
        in.Skip(1);
    }
    // Example: coloursUsed 300 keeps 256 entries and skips 44 * 4 = 176 bytes. The skip is capped
    // at what remains, so the span never passes its end.
    const int64_t skipped = (entries - kept) * kPaletteEntryBytes;
    in.Skip(static_cast<size_t>(std::min<int64_t>(skipped, static_cast<int64_t>(in.Remaining()))));
}

void vekBmpReader::DecodeRows(const uint8_t* src, int64_t stride, const Header& h, const Rows& rows) const
{
    // src moves one stride per file row, and Rows decides which image row receives it.
    for (int32_t r = 0; r < rows.height; ++r, src += stride) {
        uint8_t* dst = rows.Row(r);
        for (int32_t x = 0; x < h.width; ++x, dst += 4) {
            // 8-bit pixels go through the palette, and 24-bit pixels get a fourth byte of 0.
            // 32-bit pixels are copied as they are, fourth byte included.
            if (h.bits == 8) {
                PutIndex(dst, m_palette, src[x]);
            } else if (h.bits == 24) {
                dst[0] = src[x * 3 + 0];
                dst[1] = src[x * 3 + 1];
                dst[2] = src[x * 3 + 2];
                dst[3] = 0;
            } else {
                std::memcpy(dst, src + x * 4, 4);
            }
        }
    }
}

// Reads byte pairs. A nonzero count repeats the palette colour of the next byte: (3, 7) writes
// index 7 at x, x+1 and x+2. A zero count is followed by an escape or, from 3 up, by an absolute
// run.
bool vekBmpReader::DecodeRle(vekByteSpan& in, const Header& h, const Rows& rows) const
{
    // Writes that pass a row's end are dropped; the data must reach its end marker or the last
    // row.
    int32_t row = 0, x = 0;
    // Returns false only when a pair or an absolute run is cut short; filling all rows returns
    // true.
    while (row < rows.height) {
        uint8_t count = 0, value = 0;
        if (!in.U8(&count) || !in.U8(&value))
            return false;
        if (count > 0) {
            uint8_t* dst = rows.Row(row);
            for (int32_t i = 0; i < count; ++i, ++x)
                if (x < h.width)
                    PutIndex(dst + size_t(x) * 4, m_palette, value);
        } else if (value == kEndOfLine) {
            ++row;
            x = 0;
        } else if (value == kEndOfBitmap || value == kDelta) {
            // Decoding ends here, and pixels not yet written are left untouched.
            break;
        } else {
            // An absolute run of `value` indices, padded to an even length.
            if (in.Remaining() < value)
                return false;
            uint8_t* dst = rows.Row(row);
            for (int32_t i = 0; i < value; ++i, ++x) {
                uint8_t index = 0;
                in.U8(&index);
                if (x < h.width)
                    PutIndex(dst + size_t(x) * 4, m_palette, index);
            }
            // Example: a run of 5 reads 5 indices and skips 1 pad byte, so the next pair starts on
            // an even offset.
            if (value & 1)
                in.Skip(1);
        }
    }
    return true;
}

bool vekBmpReader::Decode(vekImage* image)
{
    // The whole source is in the buffer from here on.
    const uint8_t* file = CurrentPointer();
    // A null buffer gives an empty span, which ReadHeader refuses as not a bitmap.
    const int32_t fileSize = file ? BufferedBytes() : 0;
    vekByteSpan in(file, static_cast<size_t>(fileSize));
    Header h;
    if (!image || !ReadHeader(in, &h))
        return false;
    // The palette is read for any depth up to 8, even those refused next. This moves the span past
    // it, to the fallback pixel start.
    if (h.bits <= 8)
        ReadPalette(in, h);
    if (h.bits != 8 && h.bits != 24 && h.bits != 32)
        return Refuse(vekImageFault::kUnsupported, "bits per pixel other than 8, 24 or 32");

    const bool topDown = h.storedHeight < 0;
    // Any nonzero compression at 8 bits is decoded as RLE8. At 24 and 32 bits the field is
    // ignored.
    const bool rle = h.bits == 8 && h.compression != 0;
    if (h.width < 1 || h.width > vekMaxImageSide || h.storedHeight == 0 || h.storedHeight < -vekMaxImageSide ||
        h.storedHeight > vekMaxImageSide)
        return Refuse(vekImageFault::kBadSize, "width or height out of range");
    // Negative heights store rows top-down; run-length bitmaps cannot.
    if (topDown && rle)
        return Refuse(vekImageFault::kBadHeader, "run-length rows stored top-down");
    // The row count as a positive number; the sign only sets the direction.
    const int32_t height = topDown ? -h.storedHeight : h.storedHeight;

    // The pixels start where the file header says, when that lies inside the file past the
    // headers; otherwise right after the palette.
    int64_t position = static_cast<int64_t>(in.Position());
    // Example: a 256-colour file has its pixels at 54 + 256 * 4 = 1078. Offsets below 54 or at or
    // past the file's end fall back to the span's position.
    if (h.dataOffset >= static_cast<uint32_t>(kHeadersSize) && h.dataOffset < static_cast<uint32_t>(fileSize))
        position = h.dataOffset;

    // Example: width 3 at 24 bits gives 9 row bytes, rounded up to a 12-byte stride. 32-bit rows
    // are already multiples of 4.
    const int64_t rowBytes = int64_t(h.width) * (h.bits / 8);
    const int64_t stride = h.bits == 32 ? rowBytes : (rowBytes + 3) & ~int64_t(3);
    // Uncompressed rows must all be in the file.
    if (!rle && position + stride * (height - 1) + rowBytes > fileSize)
        return Refuse(vekImageFault::kTruncated, "pixel rows cut short");
    if (!image->Create(h.width, height, 32, 1.0f, false))
        return Refuse(vekImageFault::kNoMemory, "no memory for the pixels");
    // Image rows are addressed by the image's own pitch, which can differ from width * 4.
    const Rows rows{image->m_pixels, image->m_pitches[0], height, topDown};
    if (!rle) {
        DecodeRows(file + position, stride, h, rows);
        return true;
    }
    // The run-length data may run to the end of the file.
    vekByteSpan data(file + position, static_cast<size_t>(fileSize - position));
    if (!DecodeRle(data, h, rows)) {
        // The pixels are freed here; Load then deletes the image object itself.
        image->Free();
        return Refuse(vekImageFault::kTruncated, "run-length data ends before the picture");
    }
    return true;
}
