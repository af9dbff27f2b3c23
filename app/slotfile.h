// Save-slot files written whole or not at all: the text is formatted in memory and written to
// "<file>.tmp" beside the file, flushed to the disk, and put in place only when every write
// succeeded: on its own (renamed over the old file, the folder flushed), or as part of the open
// slot transaction of its folder (slottransaction.h), which puts the slot's files in place
// together. Numbers are formatted by stdio, which the program leaves in the "C" locale (it
// never calls setlocale), so "%f" always writes and reads a '.'.
#pragma once

#include <cstdio>
#include <string>

class SlotFileWriter
{
public:
    explicit SlotFileWriter(std::string path);
    // An uncommitted file is abandoned: the temporary file goes, the old file stays.
    ~SlotFileWriter();
    SlotFileWriter(const SlotFileWriter&) = delete;
    SlotFileWriter& operator=(const SlotFileWriter&) = delete;

    // Creates the temporary file; false (reported) when it fails or there is no path. Text and binary modes
    // ("wt", "w", "wb") write the same bytes.
    bool Open(const char* mode);
    // The stream the text is formatted into.
    std::FILE* File() const { return m_file; }
    // Formats into the file; a failed write marks the whole file failed.
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Write(const std::string& text);
    // Marks the file failed (for writes made directly on File()).
    void Fail() { m_failed = true; }
    // Writes and flushes the temporary file, then puts it in place or hands it to the open slot
    // transaction; false (reported) when anything failed.
    bool Commit();
    const std::string& Path() const { return m_path; }

private:
    void Abandon();

    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    std::FILE* m_file = nullptr; // in memory
    char* m_text = nullptr;
    size_t m_size = 0;
    bool m_failed = false;
};
