#pragma once

// The byte source under the engine's file readers: an entry of the engine's named group, a
// file on disk read through a buffer, a resource of the program, or caller memory.

#include <cstdint>
#include <cstdio>
#include <string>

class vekFileReader
{
public:
    static constexpr int32_t kDefaultBufferSize = 16384;
    // Bytes of the caller's line buffer of ReadLine, terminator included.
    static constexpr int32_t kLineSize = 2048;
    // File types of OpenTyped's format test.
    static constexpr int32_t kTypeScene = 3;
    static constexpr int32_t kTypeDirectX = 4;

    // Largest source that opens: larger files and resources fail to open, so that sizes fit
    // the reader's 32-bit positions and whole-file buffers stay bounded.
    static int32_t s_maxSourceSize;

    vekFileReader();
    virtual ~vekFileReader();
    vekFileReader(const vekFileReader&) = delete;
    vekFileReader& operator=(const vekFileReader&) = delete;

    // A disk file (through the content path rules), else a program resource of type "TEXTURE"
    // or "BITMAP". Does not consult the named group and does not reset the positions. An empty
    // source fails.
    virtual bool Open(const char* name);
    // Why the last Open failed: the system's reason for a file that does not open, or what is
    // wrong with its size; empty after an Open that succeeded. The system's error number goes
    // with the system's reason (0 otherwise).
    const std::string& OpenFault() const { return m_openFault; }
    int OpenError() const { return m_openError; }
    virtual void Close(bool releaseBuffer);
    // Refills the buffer from the disk file; always true.
    virtual bool Fill();
    virtual void SetBufferSize(int32_t size);

    // Reads from caller memory, which stays the caller's; false for no or empty memory.
    bool OpenMemory(const void* data, int32_t size);
    void Reset(bool releaseBuffer);
    // Copies count bytes (skips them when destination is null); returns the bytes delivered,
    // fewer at the end of the source.
    int32_t Read(void* destination, int32_t count);
    // Little-endian values; false when the source ends inside the value (its bytes are used up).
    bool ReadU16(uint16_t* v);
    bool ReadU32(uint32_t* v);
    bool ReadFloat(float* v);
    bool ReadDouble(double* v);
    bool AtEnd() const { return m_position >= m_size; }
    // One text line into a buffer of kLineSize bytes; false at the end of the source.
    bool ReadLine(char* lineBuffer);
    // The byte at bufferPosition, or null without a buffer.
    const uint8_t* CurrentPointer() const { return m_buffer ? m_buffer + m_bufferPosition : nullptr; }
    // Bytes the buffer holds from CurrentPointer on.
    int32_t BufferedBytes() const { return m_buffer ? m_bufferFilled - m_bufferPosition : 0; }
    // The general open: named group entry, else Open. With isBinary, the format test of the
    // file type (kTypeScene, kTypeDirectX; any other type tests as text).
    bool OpenTyped(const char* name, int32_t fileType, bool* isBinary);

    int32_t m_position = 0;
    int32_t m_size = 0;
    int32_t m_bufferSize = kDefaultBufferSize;
    int32_t m_bufferPosition = 0;
    uint8_t* m_buffer = nullptr;
    uint8_t m_borrowed = 0;
    std::FILE* m_file = nullptr;
    // Bytes of the buffer that hold data.
    int32_t m_bufferFilled = 0;

private:
    void FreeBuffer();
    // Records why Open failed; false.
    bool RefuseOpen(const std::string& fault, int error);
    // The next byte of the source, refilling as needed; false at the end.
    bool PeekByte(uint8_t* byte);

    std::string m_openFault;
    int m_openError = 0;
};
