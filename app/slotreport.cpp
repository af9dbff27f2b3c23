#include "slotreport.h"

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

void ReportSlotNotice(const std::string& text)
{
    const bool stop = !text.empty() && text.back() == '.';
    vekReportText(text.substr(0, text.size() - (stop ? 1 : 0)).c_str(), kSlotReportLevel);
}
