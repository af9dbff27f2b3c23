// Save-slot files written whole or not at all: the text goes into "<file>.tmp" beside the
// file, which replaces the old file only when every write and the close succeeded. Numbers
// are formatted by stdio, which the program leaves in the "C" locale (it never calls
// setlocale), so "%f" always writes and reads a '.'.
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

    // Opens the temporary file with the mode ("wt", or "w"); false (reported) when it fails.
    bool Open(const char* mode);
    std::FILE* File() const { return m_file; }
    // Formats into the file; a failed write marks the whole file failed.
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Marks the file failed (for writes made directly on File()).
    void Fail() { m_failed = true; }
    // Closes and renames over the old file; false (reported) when anything failed.
    bool Commit();
    const std::string& Path() const { return m_path; }

private:
    void Abandon();

    std::string m_path;
    std::string m_tempPath;
    std::FILE* m_file = nullptr;
    bool m_failed = false;
};

// Reports a slot file that could not be read or written, with the reason.
void ReportSlotFile(const std::string& path, const char* reason);
