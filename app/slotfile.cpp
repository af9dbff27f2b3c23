#include "slotfile.h"

#include <cstdarg>
#include <utility>

#include "vekreport.h"

namespace {

// Report level of slot-file messages: the log, no message box.
constexpr int kSlotReportLevel = 0;

} // namespace

void ReportSlotFile(const std::string& path, const char* reason)
{
    const std::string text = "Slot file " + path + ": " + (reason ? reason : "failed");
    vekReportText(text.c_str(), kSlotReportLevel);
}

SlotFileWriter::SlotFileWriter(std::string path) : m_path(std::move(path)), m_tempPath(m_path + ".tmp") {}

SlotFileWriter::~SlotFileWriter() { Abandon(); }

bool SlotFileWriter::Open(const char* mode)
{
    Abandon();
    m_failed = false;
    m_file = std::fopen(m_tempPath.c_str(), mode);
    if (!m_file) {
        m_failed = true;
        ReportSlotFile(m_path, "cannot be written");
        return false;
    }
    return true;
}

bool SlotFileWriter::Printf(const char* format, ...)
{
    if (!m_file || m_failed)
        return false;
    va_list args;
    va_start(args, format);
    const int n = std::vfprintf(m_file, format, args);
    va_end(args);
    if (n < 0)
        m_failed = true;
    return !m_failed;
}

bool SlotFileWriter::Commit()
{
    if (!m_file)
        return false;
    if (std::ferror(m_file))
        m_failed = true;
    const bool closed = std::fclose(m_file) == 0;
    m_file = nullptr;
    if (m_failed || !closed) {
        std::remove(m_tempPath.c_str());
        ReportSlotFile(m_path, "write failed; the old file is kept");
        return false;
    }
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        std::remove(m_tempPath.c_str());
        ReportSlotFile(m_path, "cannot be replaced; the old file is kept");
        return false;
    }
    return true;
}

void SlotFileWriter::Abandon()
{
    if (!m_file)
        return;
    std::fclose(m_file);
    m_file = nullptr;
    std::remove(m_tempPath.c_str());
}
