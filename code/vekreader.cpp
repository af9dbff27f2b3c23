/*
 * Supplies bytes to the engine's readers from one of four sources. An entry of the engine's named
 * group and caller memory are both read in place and marked borrowed, so they are never freed. A
 * program resource is copied whole into an owned buffer, and a disk file is read through a buffer
 * of m_bufferSize bytes allocated on first need. Read, PeekByte and ReadLine advance m_position
 * and m_bufferPosition together and call Fill when the buffer runs out, which refills only for a
 * disk file. m_size bounds every read, so bytes past the source's length are never delivered.
 */
#include "vekreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "ivek.h"
#include "vekbytes.h"
#include "vekreport.h"
#include "win32/win32.h"

int32_t vekFileReader::s_maxSourceSize = 256 * 1024 * 1024;

namespace {

// The next n bytes of the reader as one value; false when the source ends first.
template <int32_t n, class T, class Decode>
bool ReadLe(vekFileReader& reader, T* v, Decode decode)
{
    uint8_t b[n];
    if (reader.Read(b, n) != n)
        return false;
    *v = decode(b);
    return true;
}

} // namespace

vekFileReader::vekFileReader() = default;

vekFileReader::~vekFileReader()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    FreeBuffer();
    m_borrowed = 0;
}

void vekFileReader::FreeBuffer()
{
    if (!m_borrowed)
        delete[] m_buffer;
    m_buffer = nullptr;
    m_bufferFilled = 0;
}

bool vekFileReader::Open(const char* name)
{
    // Close(false) shuts any disk file but keeps an owned buffer for reuse; a borrowed buffer is
    // only dropped, never freed.
    Close(false);
    if (m_borrowed) {
        m_borrowed = 0;
        m_buffer = nullptr;
        m_bufferFilled = 0;
    }
    m_openFault.clear();
    m_openError = 0;
    if (!name || !*name)
        return RefuseOpen("no file name", 0);

    m_file = win32::OpenContentFile(name, "rb");
    if (m_file) {
        long length = -1;
        int error = 0;
        // The length comes from seeking to the end; the file is then rewound so reading starts at
        // byte 0.
        if (std::fseek(m_file, 0, SEEK_END) == 0)
            length = std::ftell(m_file);
        if (length < 0 || std::fseek(m_file, 0, SEEK_SET) != 0)
            error = errno;
        // Any failure closes the file again, so a refused Open leaves no file open. The system's
        // error is reported ahead of an empty or oversized length.
        if (error != 0 || length <= 0 || length > s_maxSourceSize) {
            std::fclose(m_file);
            m_file = nullptr;
            if (error != 0)
                return RefuseOpen(std::strerror(error), error);
            if (length == 0)
                return RefuseOpen("the file is empty", 0);
            return RefuseOpen("the file is larger than " + std::to_string(s_maxSourceSize) + " bytes", 0);
        }
        m_size = static_cast<int32_t>(length);
        m_bufferFilled = 0;
        return true;
    }
    const int openError = errno;

    // Reached only when no disk file opened; the system error of that attempt stays the reason if
    // no resource is found either.
    win32::HRSRC resource = win32::FindResourceA(nullptr, name, "TEXTURE");
    if (!resource)
        resource = win32::FindResourceA(nullptr, name, "BITMAP");
    if (!resource)
        return RefuseOpen(std::strerror(openError), openError);
    const void* data = win32::LoadResource(nullptr, resource);
    const win32::DWORD size = win32::SizeofResource(nullptr, resource);
    if (!data || size == 0 || size > static_cast<win32::DWORD>(s_maxSourceSize))
        return RefuseOpen("the program's resource of that name is empty or too large", 0);
    FreeBuffer();
    m_borrowed = 0;
    m_buffer = new uint8_t[size];
    std::memcpy(m_buffer, data, size);
    // The whole resource sits in the buffer with no file behind it, so Fill never replaces it.
    m_size = m_bufferSize = m_bufferFilled = static_cast<int32_t>(size);
    return true;
}

bool vekFileReader::RefuseOpen(const std::string& fault, int error)
{
    m_openFault = fault;
    m_openError = error;
    return false;
}

void vekFileReader::Close(bool releaseBuffer)
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (releaseBuffer && !m_borrowed)
        FreeBuffer();
}

bool vekFileReader::Fill()
{
    if (m_borrowed || !m_file)
        return true;
    if (!m_buffer) {
        m_buffer = new uint8_t[static_cast<size_t>(m_bufferSize)];
        m_bufferFilled = 0;
    }
    m_bufferPosition = 0;
    // A short read near the end of the file leaves m_bufferFilled below m_bufferSize; 0 at the end
    // makes callers stop.
    m_bufferFilled = static_cast<int32_t>(std::fread(m_buffer, 1, static_cast<size_t>(m_bufferSize), m_file));
    return true;
}

void vekFileReader::SetBufferSize(int32_t size)
{
    if (m_borrowed || !m_file || size <= 0 || size == m_bufferSize)
        return;
    m_bufferSize = size;
    // The old buffer is freed so the next Fill allocates one of the new size; its unread bytes are
    // dropped.
    FreeBuffer();
}

bool vekFileReader::OpenMemory(const void* data, int32_t size)
{
    if (!data || size <= 0)
        return false;
    Close(true);
    m_position = m_bufferPosition = 0;
    m_buffer = static_cast<uint8_t*>(const_cast<void*>(data));
    m_size = m_bufferSize = m_bufferFilled = size;
    m_borrowed = 1;
    return true;
}

void vekFileReader::Reset(bool releaseBuffer)
{
    if (m_borrowed) {
        m_borrowed = 0;
        m_buffer = nullptr;
        m_bufferFilled = 0;
        return;
    }
    Close(releaseBuffer);
}

int32_t vekFileReader::Read(void* destination, int32_t count)
{
    if (!m_buffer)
        Fill();
    if (!m_buffer || count <= 0)
        return 0;
    // Clamped to what remains of the source: size 10, position 8 and count 4 give 2.
    if (count > m_size - m_position)
        count = std::max(m_size - m_position, 0);
    auto* out = static_cast<uint8_t*>(destination);
    int32_t done = 0;
    while (done < count) {
        if (m_bufferPosition >= m_bufferFilled) {
            Fill();
            if (m_bufferPosition >= m_bufferFilled)
                break; // the source ended early
        }
        const int32_t take = std::min(count - done, m_bufferFilled - m_bufferPosition);
        if (out) {
            std::memcpy(out, m_buffer + m_bufferPosition, static_cast<size_t>(take));
            out += take;
        }
        m_position += take;
        m_bufferPosition += take;
        done += take;
    }
    return done;
}

bool vekFileReader::ReadU16(uint16_t* v) { return ReadLe<2>(*this, v, vekLe16); }

bool vekFileReader::ReadU32(uint32_t* v) { return ReadLe<4>(*this, v, vekLe32); }

bool vekFileReader::ReadFloat(float* v) { return ReadLe<4>(*this, v, vekLeFloat); }

bool vekFileReader::ReadDouble(double* v) { return ReadLe<8>(*this, v, vekLeDouble); }

bool vekFileReader::PeekByte(uint8_t* byte)
{
    // Checked before the buffer, so bytes beyond the source's length are never returned even when
    // the buffer holds them.
    if (m_position >= m_size)
        return false;
    if (m_bufferPosition >= m_bufferFilled) {
        Fill();
        if (m_bufferPosition >= m_bufferFilled)
            return false;
    }
    *byte = m_buffer[m_bufferPosition];
    return true;
}

bool vekFileReader::ReadLine(char* lineBuffer)
{
    if (!m_buffer)
        Fill();
    if (!m_buffer || m_position >= m_size)
        return false;

    // Bytes 0 to 13 and 128 to 255 end a line; a tab reads as a space. A line too long for the
    // buffer keeps its start and the rest is skipped.
    int32_t length = 0;
    int32_t stored = 0;
    uint8_t byte = 0;
    while (PeekByte(&byte)) {
        ++m_position;
        ++m_bufferPosition;
        if (byte == 9)
            byte = 32;
        // The ending byte has already been consumed above, so "ab\r\n" stops with the position on
        // \n, which the next loop skips.
        if (byte <= 13 || byte >= 128)
            break;
        // stored stops at kLineSize - 1 to leave room for the terminator, while length counts
        // every byte so an overlong line is still noticed.
        if (stored < kLineSize - 1)
            lineBuffer[stored++] = static_cast<char>(byte);
        ++length;
    }
    // CR LF pairs and blank lines after the line; a 0 byte stays.
    while (PeekByte(&byte) && byte != 0 && (byte <= 13 || byte >= 128)) {
        ++m_position;
        ++m_bufferPosition;
    }
    lineBuffer[stored] = '\0';
    if (length >= kLineSize)
        vekReportText("Buffer Overload while reading !!!", 2);
    return true;
}

bool vekFileReader::OpenTyped(const char* name, int32_t fileType, bool* isBinary)
{
    m_openFault.clear();
    m_openError = 0;
    if (m_borrowed) {
        m_borrowed = 0;
        m_buffer = nullptr;
        m_bufferFilled = 0;
    } else {
        Close(false);
    }
    // Positions restart here because Open leaves them alone.
    m_position = m_bufferPosition = 0;
    m_bufferFilled = 0;

    const vekTableEntry* entry = g_vekEngine && name ? g_vekEngine->m_namedGroup.FindEntry(name) : nullptr;
    // A group entry is read in place and borrowed; an entry without data or with size 0 falls back
    // to Open.
    if (entry && entry->data && entry->size > 0) {
        FreeBuffer();
        m_buffer = static_cast<uint8_t*>(const_cast<void*>(entry->data));
        m_size = m_bufferSize = m_bufferFilled = entry->size;
        m_borrowed = 1;
    } else if (!Open(name)) {
        return false;
    }

    if (!isBinary)
        return true;
    // Fill reads the first block of a disk file; for borrowed or resource data the whole source is
    // already in the buffer.
    Fill();
    // Only bytes that were read take part in the test.
    if (fileType == kTypeScene) {
        *isBinary = m_bufferFilled > 0 && m_buffer[0] != '/';
    } else if (fileType == kTypeDirectX) {
        auto lower = [](uint8_t c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); };
        *isBinary =
            m_bufferFilled > 11 && lower(m_buffer[8]) == 'b' && lower(m_buffer[9]) == 'i' && lower(m_buffer[10]) == 'n';
    } else {
        *isBinary = false;
    }
    return true;
}
