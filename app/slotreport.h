// The report of a slot file that could not be read or written, shared by the slot file readers,
// the writer and the slot transaction.
#pragma once

#include <string>

// Reports a slot file that could not be read or written, with the reason.
void ReportSlotFile(const std::string& path, const char* reason);

// Logs a notice of the slots as the screen shows it; its last full stop is left to the log, which
// ends every line with one.
void ReportSlotNotice(const std::string& text);
