#pragma once

// Little-endian values in byte buffers, as the engine's binary files and images store them:
// reads and stores at a pointer, reads from a bounded span that fail at its end, and appends to
// a growing buffer. Used by the file readers, the image code and the tools that write the same
// files.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline uint16_t vekLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t vekLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline float vekLeFloat(const uint8_t* p)
{
    const uint32_t w = vekLe32(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

inline double vekLeDouble(const uint8_t* p)
{
    const uint64_t w = vekLe32(p) | (static_cast<uint64_t>(vekLe32(p + 4)) << 32);
    double d;
    std::memcpy(&d, &w, sizeof d);
    return d;
}

inline void vekStoreLe16(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline void vekStoreLe32(uint8_t* p, uint32_t v)
{
    vekStoreLe16(p, v & 0xFFFF);
    vekStoreLe16(p + 2, v >> 16);
}

// Reads from size bytes at data; a read past the end fails and leaves the position unchanged.
class vekByteSpan
{
public:
    vekByteSpan(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Position() const { return m_position; }
    size_t Remaining() const { return m_size - m_position; }
    bool Skip(size_t n)
    {
        if (n > Remaining())
            return false;
        m_position += n;
        return true;
    }
    bool U8(uint8_t* v)
    {
        if (Remaining() < 1)
            return false;
        *v = m_data[m_position++];
        return true;
    }
    bool U16(uint16_t* v)
    {
        if (Remaining() < 2)
            return false;
        *v = vekLe16(m_data + m_position);
        m_position += 2;
        return true;
    }
    bool U32(uint32_t* v)
    {
        if (Remaining() < 4)
            return false;
        *v = vekLe32(m_data + m_position);
        m_position += 4;
        return true;
    }
    bool I32(int32_t* v)
    {
        uint32_t u = 0;
        if (!U32(&u))
            return false;
        *v = static_cast<int32_t>(u);
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

inline void vekPutLe16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void vekPutLe32(std::vector<uint8_t>& out, uint32_t v)
{
    vekPutLe16(out, v & 0xFFFF);
    vekPutLe16(out, v >> 16);
}

inline void vekPutLeFloat(std::vector<uint8_t>& out, float f)
{
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    vekPutLe32(out, v);
}
