/*
 * Writes one slot file whole or not at all. The text is formatted into an in-memory stream, while
 * a descriptor already holds the temporary path (the path plus kSlotNewFileSuffix). Commit hands
 * the text to FinishFile on that descriptor, then either enlists the path with the open slot
 * transaction of the same folder or renames the temporary file over the path and flushes the
 * folder. Open comes first. Abandon, also run by the destructor, drops the stream, the text, the
 * descriptor and the temporary file.
 */
#include "slotfile.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "slotreport.h"
#include "slottransaction.h"

SlotFileWriter::SlotFileWriter(std::string path) : m_path(std::move(path)), m_tempPath(m_path + kSlotNewFileSuffix) {}

SlotFileWriter::~SlotFileWriter() { Abandon(); }

bool SlotFileWriter::Open(const char*)
{
    // A second Open first drops whatever an earlier one wrote.
    Abandon();
    m_failed = false;
    // Without a path (no slot folder) nothing is written, least of all in the working folder.
    if (m_path.empty()) {
        m_failed = true;
        ReportSlotFile("(no slot folder)", "nothing is written");
        return false;
    }
    m_fd = CreateStep(m_tempPath);
    // The memory stream is tried only once the temporary file exists, so a null m_file covers both
    // failures, with errno from whichever step failed.
    if (m_fd >= 0)
        m_file = open_memstream(&m_text, &m_size);
    if (!m_file) {
        const std::string fault = NameFault(m_tempPath, errno);
        Abandon();
        m_failed = true;
        ReportSlotFile(m_path, ("cannot be written (" + fault + ")").c_str());
        if (SlotTransaction* save = SlotTransaction::Joining(m_path))
            save->NoteFault(fault);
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

bool SlotFileWriter::Write(const std::string& text)
{
    if (!m_file || m_failed)
        return false;
    if (std::fwrite(text.data(), 1, text.size(), m_file) != text.size())
        m_failed = true;
    return !m_failed;
}

bool SlotFileWriter::Commit()
{
    if (!m_file)
        return false;
    if (std::ferror(m_file))
        m_failed = true;
    if (std::fclose(m_file) != 0)
        m_failed = true;
    m_file = nullptr;
    // After fclose the memory stream's buffer holds the final text. It is copied, then freed.
    const std::string text(m_text ? m_text : "", m_size);
    std::free(m_text);
    m_text = nullptr;
    m_size = 0;
    const int fd = m_fd;
    m_fd = -1;
    std::string why = "write failed";
    SlotTransaction* save = SlotTransaction::Joining(m_path);
    if (m_failed) {
        // A failed file never reaches FinishFile. The temporary file is removed below and the old
        // file stays.
        close(fd);
    } else if (FinishFile(fd, m_tempPath, text, &why)) {
        // The transaction renames the temporary file at its own commit, so it stays here.
        if (save) {
            save->Enlist(m_path);
            return true;
        }
        if (RenameStep(m_tempPath, m_path)) {
            const std::string folder = PathFolder(m_path);
            FlushFolder(folder.empty() ? "." : folder);
            return true;
        }
        why = std::string("cannot be replaced (") + std::strerror(errno) + ")";
    }
    RemoveSlotLeftover(m_tempPath);
    ReportSlotFile(m_path, (why + "; the old file is kept").c_str());
    if (save)
        save->NoteFault(PathName(m_tempPath) + ": " + why);
    return false;
}

void SlotFileWriter::Abandon()
{
    if (m_file)
        std::fclose(m_file);
    m_file = nullptr;
    std::free(m_text);
    m_text = nullptr;
    m_size = 0;
    if (m_fd >= 0) {
        close(m_fd);
        m_fd = -1;
        RemoveSlotLeftover(m_tempPath);
    }
}
