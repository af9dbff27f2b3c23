// Small BMP, TGA and DDS files built in memory, and a scratch folder to write them into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace files {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 2)
        b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(Bytes& b, size_t at, uint32_t v)
{
    if (b.size() < at + 4)
        b.resize(at + 4);
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void Append(Bytes& b, std::initializer_list<uint8_t> bytes) { b.insert(b.end(), bytes.begin(), bytes.end()); }

// The 54 header bytes of a bitmap; palette and pixels are appended by the caller. The pixel
// offset defaults to the end of the given palette.
inline Bytes BmpHeader(int32_t width, int32_t height, uint16_t bits, uint32_t compression = 0, uint32_t coloursUsed = 0,
                       int paletteEntries = 0, int32_t dataOffset = -1)
{
    Bytes b(54, 0);
    Put16(b, 0, 19778);
    Put32(b, 10, dataOffset >= 0 ? static_cast<uint32_t>(dataOffset) : 54u + 4u * paletteEntries);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    Put16(b, 26, 1);
    Put16(b, 28, bits);
    Put32(b, 30, compression);
    Put32(b, 46, coloursUsed);
    return b;
}

// An 18-byte TGA header.
inline Bytes TgaHeader(int width, int height, uint8_t depth, uint8_t type = 2, uint8_t descriptor = 0,
                       uint8_t idLength = 0, uint8_t colourMapType = 0)
{
    Bytes b(18, 0);
    b[0] = idLength;
    b[1] = colourMapType;
    b[2] = type;
    Put16(b, 12, static_cast<uint32_t>(width));
    Put16(b, 14, static_cast<uint32_t>(height));
    b[16] = depth;
    b[17] = descriptor;
    return b;
}

inline uint32_t FourCC(const char* s)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(s[3])) << 24);
}

struct DdsLayout
{
    uint32_t width = 4, height = 4, mipCount = 0;
    const char* fourCC = "DXT1"; // null: uncompressed
    uint32_t rgbBits = 32;
    uint32_t masks[4] = {0xFF0000, 0xFF00, 0xFF, 0xFF000000u}; // red, green, blue, alpha
    uint32_t caps2 = 0;
    uint32_t magic = FourCC("DDS ");
    uint32_t headerSize = 124;
};

// The 128 header bytes of a DDS file.
inline Bytes DdsHeader(const DdsLayout& s)
{
    Bytes b(128, 0);
    Put32(b, 0, s.magic);
    Put32(b, 4, s.headerSize);
    Put32(b, 12, s.height);
    Put32(b, 16, s.width);
    Put32(b, 28, s.mipCount);
    Put32(b, 76, 32);
    if (s.fourCC) {
        Put32(b, 80, 4);
        Put32(b, 84, FourCC(s.fourCC));
    } else {
        Put32(b, 80, s.masks[3] ? 0x41 : 0x40);
        Put32(b, 88, s.rgbBits);
        for (int i = 0; i < 4; ++i)
            Put32(b, 92 + 4 * i, s.masks[i]);
    }
    Put32(b, 112, s.caps2);
    return b;
}

// A DXT1 block of one colour (R5G6B5), all texels index 0.
inline Bytes Dxt1Block(uint16_t colour)
{
    Bytes b;
    Append(b, {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour),
               static_cast<uint8_t>(colour >> 8), 0, 0, 0, 0});
    return b;
}

// A folder under the system's temporary folder, removed with its contents at the end.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/scenoria_images_XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~ScratchFolder()
    {
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    // Writes a file (making its folders); returns its full path.
    std::string Write(const std::string& name, const Bytes& bytes) const
    {
        const std::string full = path_ + "/" + name;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        if (FILE* f = std::fopen(full.c_str(), "wb")) {
            if (!bytes.empty())
                std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fclose(f);
        }
        return full;
    }
    std::string Write(const std::string& name, const std::string& text) const
    {
        return Write(name, Bytes(text.begin(), text.end()));
    }

private:
    std::string path_;
};

} // namespace files
