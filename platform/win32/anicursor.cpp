/*
 * Reads an animated cursor file (a RIFF "ACON" container) from memory into its frames, a play
 * order and a rate for each step. ParseAnimatedCursor walks the top-level chunks: it takes the
 * step count and default rate from "anih" and the lists from "rate" and "seq ", and passes each
 * "icon" inside a "fram" LIST to ParseCursorPicture, which decodes that embedded cursor's first
 * picture. Bytes does no bounds checking of its own, so callers test offsets with Has before
 * reading. A failure returns false and, when reason is given, puts a short text in it.
 */
#include "anicursor.h"

#include <cstring>

namespace win32 {

namespace {

constexpr uint32_t kMaxFrames = 256;
constexpr uint32_t kMaxSide = 256;
constexpr uint32_t kDefaultRate = 10;
constexpr uint16_t kCursorType = 2;
constexpr size_t kCursorDirSize = 6;
constexpr size_t kCursorEntrySize = 16;
constexpr uint32_t kInfoHeaderSize = 40;

// Little-endian reads inside [begin, end).
class Bytes
{
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Written as n <= size - at so that at + n cannot overflow; e.g. with size 10, at 8 and n 4
    // the check fails because 4 > 2.
    bool Has(size_t at, size_t n) const { return at <= m_size && n <= m_size - at; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(m_data[at] | m_data[at + 1] << 8); }
    uint32_t U32(size_t at) const { return static_cast<uint32_t>(U16(at)) | static_cast<uint32_t>(U16(at + 2)) << 16; }
    bool Tag(size_t at, const char* tag) const { return Has(at, 4) && std::memcmp(m_data + at, tag, 4) == 0; }
    const uint8_t* At(size_t at) const { return m_data + at; }
    size_t Size() const { return m_size; }

private:
    const uint8_t* m_data;
    size_t m_size;
};

// Returns false so that a check can fail in one statement; reason may be null.
bool Fail(std::string* reason, const char* text)
{
    if (reason)
        *reason = text;
    return false;
}

// One cursor file (.cur): its first picture, 32 bits a pixel, bottom row first.
bool ParseCursorPicture(const Bytes& b, CursorFrame* out, std::string* reason)
{
    // Needs the 6-byte directory plus its first 16-byte entry; only that first entry is read, even
    // when the count is larger.
    if (!b.Has(0, kCursorDirSize + kCursorEntrySize))
        return Fail(reason, "cursor picture too short");
    if (b.U16(2) != kCursorType || b.U16(4) < 1)
        return Fail(reason, "frame is not a cursor picture");
    const size_t entry = kCursorDirSize;
    const int hotX = b.U16(entry + 4), hotY = b.U16(entry + 6);
    const uint32_t length = b.U32(entry + 8), offset = b.U32(entry + 12);
    // Offset and length are relative to the frame's body; the picture must lie inside it and hold
    // at least the 40-byte info header.
    if (!b.Has(offset, length) || length < kInfoHeaderSize)
        return Fail(reason, "cursor picture outside its frame");
    const Bytes pic(b.At(offset), length);
    if (pic.U32(0) < kInfoHeaderSize)
        return Fail(reason, "cursor picture header too short");
    const int32_t width = static_cast<int32_t>(pic.U32(4));
    // This height counts the colour rows and the mask rows together, so it is halved; e.g. 64
    // gives 32 rows, and 1 gives 0, which the range check rejects.
    const int32_t doubledHeight = static_cast<int32_t>(pic.U32(8));
    const uint16_t bits = pic.U16(14);
    const uint32_t compression = pic.U32(16);
    if (bits != 32 || compression != 0)
        return Fail(reason, "only 32-bit uncompressed cursor pictures are read");
    if (width <= 0 || doubledHeight <= 0 || static_cast<uint32_t>(width) > kMaxSide ||
        static_cast<uint32_t>(doubledHeight / 2) > kMaxSide || doubledHeight / 2 == 0)
        return Fail(reason, "cursor picture size out of range");
    const int height = doubledHeight / 2;
    // The pixels begin right after the header, whose size is its own first field.
    const size_t pixels = pic.U32(0);
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (!pic.Has(pixels, bytes))
        return Fail(reason, "cursor picture pixels cut short");
    out->width = width;
    out->height = height;
    // A hot spot outside the picture falls back to 0.
    out->hotX = hotX < width ? hotX : 0;
    out->hotY = hotY < height ? hotY : 0;
    out->argb.assign(bytes / 4, 0);
    // Rows are stored bottom first, so file row y goes to row height - 1 - y and argb ends up with
    // the top row first.
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            out->argb[static_cast<size_t>((height - 1 - y) * width + x)] =
                pic.U32(pixels + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4);
    return true;
}

} // namespace

bool ParseAnimatedCursor(const uint8_t* data, size_t size, AnimatedCursorData* out, std::string* reason)
{
    // out is cleared only after the null checks, so a later failure leaves in it whatever was
    // parsed up to that point.
    if (!data || !out)
        return Fail(reason, "no data");
    *out = AnimatedCursorData();
    const Bytes b(data, size);
    if (!b.Tag(0, "RIFF") || !b.Tag(8, "ACON"))
        return Fail(reason, "not an animated cursor");
    // The RIFF size counts from after the 8-byte header; a size larger than the data is clipped to
    // the data instead of failing.
    size_t end = static_cast<size_t>(b.U32(4)) + 8;
    if (end > size)
        end = size;

    uint32_t steps = 0, rate = kDefaultRate;
    std::vector<uint32_t> rates, sequence;
    // Each chunk is an 8-byte tag and length followed by a body padded to an even length, which is
    // why length & 1 is added at the end.
    for (size_t at = 12; at + 8 <= end;) {
        const uint32_t length = b.U32(at + 4);
        const size_t body = at + 8;
        // Written as a subtraction to avoid overflow; the loop condition keeps body <= end.
        if (length > end - body)
            return Fail(reason, "chunk runs past the file");
        if (b.Tag(at, "anih")) {
            if (length < 36)
                return Fail(reason, "header chunk too short");
            steps = b.U32(body + 8);
            // A zero rate keeps kDefaultRate.
            if (b.U32(body + 28))
                rate = b.U32(body + 28);
        } else if (b.Tag(at, "rate") || b.Tag(at, "seq ")) {
            std::vector<uint32_t>& list = b.Tag(at, "rate") ? rates : sequence;
            // Entries past kMaxFrames, and a trailing partial entry, are dropped without failing.
            for (size_t i = 0; i + 4 <= length && list.size() < kMaxFrames; i += 4)
                list.push_back(b.U32(body + i));
        } else if (b.Tag(at, "LIST") && length >= 4 && b.Tag(body, "fram")) {
            for (size_t f = body + 4; f + 8 <= body + length;) {
                const uint32_t frameLength = b.U32(f + 4);
                if (frameLength > body + length - (f + 8))
                    return Fail(reason, "frame runs past its list");
                // Subchunks not tagged "icon" are skipped.
                if (b.Tag(f, "icon")) {
                    if (out->frames.size() >= kMaxFrames)
                        return Fail(reason, "too many frames");
                    CursorFrame frame;
                    if (!ParseCursorPicture(Bytes(b.At(f + 8), frameLength), &frame, reason))
                        return false;
                    out->frames.push_back(std::move(frame));
                }
                f += 8 + frameLength + (frameLength & 1);
            }
        }
        at = body + length + (length & 1);
    }
    if (out->frames.empty())
        return Fail(reason, "no frames");

    const size_t frameCount = out->frames.size();
    // A zero or oversized step count falls back to the seq length, or else to one step per frame;
    // e.g. with 3 frames and no seq the sequence becomes 0, 1, 2.
    if (steps == 0 || steps > kMaxFrames)
        steps = static_cast<uint32_t>(sequence.empty() ? frameCount : sequence.size());
    for (uint32_t i = 0; i < steps; i++) {
        // Steps beyond the seq list play frame i, which must exist.
        const uint32_t index = i < sequence.size() ? sequence[i] : i;
        if (index >= frameCount)
            return Fail(reason, "sequence names a missing frame");
        out->sequence.push_back(index);
        // A missing or zero rate for a step takes the anih rate, or 10 when anih gave none.
        out->rates.push_back(i < rates.size() && rates[i] ? rates[i] : rate);
    }
    return true;
}

} // namespace win32
