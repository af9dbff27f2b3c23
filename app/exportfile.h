// The file of one export. While it is written it has a temporary name in the videos folder,
// "scenoria%03d.<extension>.part", locked by its writer for as long as the writer runs; it gets
// its final name "scenoria%03d.<extension>" only once it is whole (closed and flushed), and never
// in place of a file that is there. A cancel or a failure removes it; start-up removes the
// temporary files that no running writer holds (those of a writer that died).
#pragma once

#include <string>
#include <vector>

// What a temporary export's name ends with.
constexpr const char* kExportWritingSuffix = ".part";
// Export numbers run from 1 to 99.
constexpr int kFirstExportNumber = 1;
constexpr int kLastExportNumber = 99;

class ExportFile
{
public:
    ExportFile() = default;
    // A file still held is discarded.
    ~ExportFile();
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Takes the first number from 1 to 99 whose final and temporary names are both free in
    // folder, and creates and locks its temporary file. False when every name is taken (fault
    // empty) or the file cannot be made (fault: the file and the system's reason).
    bool Reserve(const std::string& folder, const char* extension, std::string* fault);
    bool Held() const { return m_lock >= 0; }
    // The final name the video will have, and the temporary file it is written to.
    const std::string& FinalPath() const { return m_finalPath; }
    const std::string& WritingPath() const { return m_writingPath; }

    // The written file flushed and given its final name (the next free one should another file
    // have taken it meanwhile), the folder flushed. False (the file removed) with the reason.
    bool Keep(std::string* fault);
    // Removes the temporary file.
    void Discard();

private:
    void Release();

    std::string m_folder;
    std::string m_extension;
    std::string m_finalPath;
    std::string m_writingPath;
    int m_lock = -1; // the temporary file, open and locked
};

// "scenoria%03d.<extension>" for number n.
std::string ExportFileName(int n, const char* extension);
// Whether name is a temporary export's name ("scenoria001.avi.part").
bool IsExportWritingName(const std::string& name);
// Removes every temporary export in folder that no running writer holds; the names removed.
std::vector<std::string> RemoveStaleExports(const std::string& folder);
