#pragma once

// Readers of BMP, TGA and DDS image files into vekImage. Every size read from a file is
// checked against the bytes the file holds; a bad file gives null and a reason, never a read or
// write outside the source or the image.

#include <cstdint>
#include <string>

#include "vekimage.h"
#include "vekreader.h"

class vekByteSpan;

// Largest width or height an image file may state.
inline constexpr int32_t vekMaxImageSide = 8192;

// Why an image reader refused its source.
enum class vekImageFault : int32_t {
    kNone,
    kCannotOpen,    // no such file, or an empty one
    kNotThisFormat, // another format's signature
    kUnsupported,   // a variant of the format the reader does not take
    kBadHeader,     // header fields the format does not allow
    kBadSize,       // width or height outside 1 to vekMaxImageSide
    kTruncated,     // ends before what its header states
    kNoMemory,      // no memory for the pixels
};

// The common part of the image readers: open, read whole, decode into a new image.
class vekImageFileReader : public vekFileReader
{
public:
    // A null name reads the source opened before.
    vekImage* LoadFile(const char* name);
    // Reads size bytes at data, which stay the caller's.
    vekImage* LoadMemory(const void* data, int32_t size);
    // Decodes the source into a new image; null when it does not decode. Only a damaged file is
    // logged: another format, an unsupported variant or a source that does not open is left to
    // the caller, which tries the next format.
    vekImage* Load();
    virtual bool Decode(vekImage* image) = 0;

    // The reason of the last refusal (kNone after a load that succeeded) and its text.
    vekImageFault Fault() const { return m_fault; }
    const char* FaultText() const { return m_faultText; }
    // The last load decoded, but its source ended before the pixels did: the rest of them stay
    // as the image was made.
    bool CutShort() const { return m_cutShort; }
    // ... and before the first of them: nothing of the picture shows, it is black.
    bool CutToBlack() const { return m_cutToBlack; }
    // Quiet: a damaged file is not logged; the caller tells it.
    void SetQuiet(bool quiet) { m_quiet = quiet; }

protected:
    // Called after every decode, successful or not.
    virtual void AfterDecode() {}
    // Short name of the format for the log ("BMP").
    virtual const char* FormatName() const = 0;
    // Records the reason of a refusal; returns false for the caller to return.
    bool Refuse(vekImageFault fault, const char* text);
    // Logs the last refusal with the source's name, as Load describes.
    void LogRefusal() const;
    void NoteCutShort(bool beforeAnyPixel)
    {
        m_cutShort = true;
        m_cutToBlack = beforeAnyPixel;
    }

    // The file name of the source, empty for memory.
    std::string m_sourceName;

private:
    vekImageFault m_fault = vekImageFault::kNone;
    const char* m_faultText = "";
    bool m_cutShort = false;
    bool m_cutToBlack = false;
    bool m_quiet = false;
};

// Windows bitmaps with the 40-byte information header: 8-bit (raw or RLE8), 24- and 32-bit.
class vekBmpReader : public vekImageFileReader
{
public:
    vekBmpReader() = default;
    ~vekBmpReader() override;

    // Needs a name.
    vekImage* LoadFile(const char* name);
    bool Decode(vekImage* image) override;

    // 256 entries of blue, green, red, 0; null when the file has none.
    uint8_t* m_palette = nullptr;

private:
    struct Header;
    struct Rows;
    // The file and information headers.
    bool ReadHeader(vekByteSpan& in, Header* header);
    // Keeps the palette; the span goes past every entry the header states.
    void ReadPalette(vekByteSpan& in, const Header& header);
    // Uncompressed rows from src, stride bytes apart, all in the source.
    void DecodeRows(const uint8_t* src, int64_t stride, const Header& header, const Rows& rows) const;
    // RLE8 data; false when it ends before its end marker or the last row.
    bool DecodeRle(vekByteSpan& in, const Header& header, const Rows& rows) const;
    void FreePalette();
    void AfterDecode() override { FreePalette(); }
    const char* FormatName() const override { return "BMP"; }
};

// Truevision TGA: uncompressed (type 2) and run-length (type 10) true colour, 24 or 32 bits.
class vekTgaReader : public vekImageFileReader
{
public:
    bool Decode(vekImage* image) override;

private:
    const char* FormatName() const override { return "TGA"; }
};

// DirectDraw Surface: DXT1 to DXT5 or channel-mask layouts, with their mip chains.
class vekDdsReader : public vekImageFileReader
{
public:
    bool Decode(vekImage* image) override;
    // The six faces of a cube map file (+X, -X, +Y, -Y, +Z, -Z), each a square image with its
    // levels and format; false (and no images) for any other file.
    bool LoadCubeFile(const char* name, vekImage* faces[6]);

private:
    struct Header;
    const char* FormatName() const override { return "DDS"; }
    bool ReadHeader(Header* header);
    bool CreateFromHeader(const Header& header, vekImage* image);
};

// Image file formats, as bits of a set. vekReadImage tries them in the order written here.
enum vekImageFormat : uint32_t {
    VEK_IMAGE_NONE = 0,
    VEK_IMAGE_BMP = 1 << 0,
    VEK_IMAGE_TGA = 1 << 1,
    // Looked for under the source's name with the extension "dds": a compressed copy of a
    // picture stands beside it.
    VEK_IMAGE_DDS = 1 << 2,
};

// Where vekReadImage reads from: a named file, or bytes in memory that stay the caller's.
struct vekImageSource
{
    static vekImageSource File(const char* path) { return {path, nullptr, 0, false}; }
    static vekImageSource Memory(const void* data, int32_t size) { return {nullptr, data, size, false}; }
    // The same source, its damage not logged by the readers: the caller tells it.
    vekImageSource Quiet() const
    {
        vekImageSource quiet = *this;
        quiet.quiet = true;
        return quiet;
    }

    const char* path = nullptr;
    const void* data = nullptr;
    int32_t size = 0;
    bool quiet = false;
};

// What vekReadImage found.
struct vekImageReadResult
{
    // The format that read the image; VEK_IMAGE_NONE when none did.
    vekImageFormat format = VEK_IMAGE_NONE;
    // When none did, the most telling refusal: the first that got past the format's signature,
    // else "another format", else "does not open".
    vekImageFault fault = vekImageFault::kNone;
    const char* faultText = "";
    // When one did: the file it read (empty for memory), and whether that file ends before the
    // image's pixels, which then show in part, or black when it ends before the first of them.
    std::string file;
    bool cutShort = false;
    bool cutToBlack = false;
};

// The one entry for reading an image: tries each accepted format in turn, as each reader
// would read the source on its own (damaged files are logged by their reader), and returns
// the first image that decodes; null when none does.
vekImage* vekReadImage(const vekImageSource& source, uint32_t formats, vekImageReadResult* result = nullptr);

// The same entry for a cube map: the six faces (+X, -X, +Y, -Y, +Z, -Z) read from the file of
// that very name (no other extension is looked for) by each accepted format that holds cube
// maps, DDS alone; any other file is refused with that reader's reason. False, with no faces,
// when none reads it; on success the faces are the caller's.
bool vekReadCubeImage(const char* path, uint32_t formats, vekImage* faces[6], vekImageReadResult* result = nullptr);
