/*
 * Keeps the program's single list of content files that failed to load. Record adds one fault per
 * path, or fills in an existing one, and attaches the feed of the innermost Feeding scope, or else
 * the default feed. Tell and LogUntold write to the log through Write. Write marks the fault
 * logged, keeps the untold count and skips a path-and-reason pair already logged in this run.
 * BeginLoad keeps only screens' pictures from the previous load, and every change bumps the
 * version that screens watch to rebuild their notices.
 */
#include "vekcontentfaults.h"

#include <algorithm>

#include "ivek.h"
#include "vekerror.h"

// The fault counts as told even when its line is skipped below. Callers pass only unlogged faults,
// so the untold count stays equal to the number of faults whose logged flag is false.
bool vekContentFaults::Write(vekContentFault& fault, const std::string& text, int level)
{
    fault.logged = true;
    m_untold--;
    m_version++;
    // A file that stays as it was is not logged again at the next load.
    const std::string key = fault.path + '\n' + fault.reason;
    for (const std::string& before : m_loggedBefore)
        if (before == key)
            return false;
    // Past kMaxFaults keys nothing more is remembered, so such files are logged again at every
    // load.
    if (m_loggedBefore.size() < kMaxFaults)
        m_loggedBefore.push_back(key);
    vekReportText(text.c_str(), level);
    return true;
}

void vekContentFaults::BeginLoad()
{
    // A screen's own pictures stay missing until the screen reads them again (Forget).
    std::erase_if(m_faults, [](vekContentFault& fault) {
        // Only kScreen feeds survive. A fault feeding Stage "x" and Screen "menu" keeps just
        // Screen "menu", while one with no feeds at all, as recorded under kNone, is dropped.
        std::erase_if(fault.feeds, [](const vekContentFeed& f) { return f.kind != vekContentFeed::Kind::kScreen; });
        return fault.feeds.empty();
    });
    // Recounted because dropped faults may have been untold; kept faults keep their logged flag,
    // so they are not logged twice.
    m_untold = static_cast<size_t>(
        std::count_if(m_faults.begin(), m_faults.end(), [](const vekContentFault& f) { return !f.logged; }));
    // Cleared so the first Tell of the new load is not swallowed as a repeat of the last load's
    // line.
    m_lastTold.clear();
    m_version++;
}

const vekContentFault* vekContentFaults::Record(const std::string& path, const std::string& reason,
                                                const std::string& instead, const std::string& report, int reportLevel)
{
    // Inside a Trial nothing is recorded and the caller gets null.
    if (m_trial)
        return nullptr;
    size_t index = 0;
    while (index < m_faults.size() && m_faults[index].path != path)
        index++;
    if (index == m_faults.size()) {
        // A full list refuses only new paths; a path already listed is still updated below.
        if (m_faults.size() >= kMaxFaults)
            return nullptr;
        vekContentFault fault;
        fault.path = path;
        fault.reason = reason;
        m_faults.push_back(std::move(fault));
        m_untold++;
        m_version++;
    }
    vekContentFault& fault = m_faults[index];
    // The first non-empty "instead" wins; later ones are ignored.
    if (fault.instead.empty() && !instead.empty()) {
        fault.instead = instead;
        m_version++;
    }
    // Report and level are taken together, and only the first time a report is given.
    if (fault.report.empty() && !report.empty()) {
        fault.report = report;
        fault.reportLevel = reportLevel;
    }
    // A kNone feed, the default when nothing was set, adds nothing and leaves the fault feedless.
    if (const vekContentFeed& feed = m_feeding.empty() ? m_defaultFeed : m_feeding.back();
        feed.kind != vekContentFeed::Kind::kNone)
        AddFeed(path, feed);
    // The stored first report is written, not necessarily the one passed in this call.
    if (!m_quiet && !fault.logged && !report.empty())
        Write(fault, fault.report, fault.reportLevel);
    return &fault;
}

bool vekContentFaults::Tell(const std::string& path, const std::string& text)
{
    // A file no reader recorded is recorded with the text as its reason.
    vekContentFault* fault = const_cast<vekContentFault*>(Find(path));
    // If Record succeeded after Find failed, the path was new and therefore sits at the back.
    if (!fault && Record(path, text))
        fault = &m_faults.back();
    if (!fault || fault->logged)
        return false;
    // Files told in one line (the song's names) log it once.
    if (text == m_lastTold) {
        // The repeated line still counts as telling this file, so LogUntold will not report it.
        fault->logged = true;
        m_untold--;
        m_version++;
        return false;
    }
    m_lastTold = text;
    return Write(*fault, text, 0);
}

void vekContentFaults::LogUntold(bool grace)
{
    if (m_untold == 0)
        return;
    for (vekContentFault& fault : m_faults) {
        if (fault.logged)
            continue;
        // With grace, the first call only marks a fault, and it is logged at the next graced or
        // ungraced call if still untold.
        if (grace && !fault.untoldBefore) {
            fault.untoldBefore = true;
            continue;
        }
        // The composed text is "instead, or a generic phrase: path: reason" and goes out at level
        // 0; a reader's report keeps its own level.
        const std::string text = !fault.report.empty()
                                     ? fault.report
                                     : (fault.instead.empty() ? "A content file did not load" : fault.instead) + ": " +
                                           fault.path + ": " + fault.reason;
        Write(fault, text, fault.report.empty() ? 0 : fault.reportLevel);
    }
}

const vekContentFault* vekContentFaults::Find(const std::string& path) const
{
    for (const vekContentFault& fault : m_faults)
        if (fault.path == path)
            return &fault;
    return nullptr;
}

void vekContentFaults::SetNotice(const std::string& path, const std::string& notice)
{
    vekContentFault* fault = const_cast<vekContentFault*>(Find(path));
    if (!fault || fault->notice == notice)
        return;
    fault->notice = notice;
    m_version++;
}

void vekContentFaults::AddFeed(const std::string& path, const vekContentFeed& feed)
{
    vekContentFault* fault = const_cast<vekContentFault*>(Find(path));
    if (!fault || Feeds(*fault, feed))
        return;
    fault->feeds.push_back(feed);
    m_version++;
}

bool vekContentFaults::Feeds(const vekContentFault& fault, const vekContentFeed& feed)
{
    for (const vekContentFeed& f : fault.feeds)
        if (f == feed)
            return true;
    return false;
}

std::string vekContentFaults::NoticeText(const vekContentFault& fault)
{
    if (!fault.notice.empty())
        return fault.notice;
    if (fault.instead.empty())
        return {};
    // For example, instead "Plays on", path "a.mdl" and reason "not found" give "Plays on: a.mdl:
    // not found.".
    return fault.instead + ": " + fault.path + ": " + fault.reason + ".";
}

void vekContentFaults::Forget(const vekContentFeed& feed)
{
    for (vekContentFault& fault : m_faults) {
        // std::erase returns how many matching feeds went; faults without one are left alone and
        // the version is not bumped.
        if (std::erase(fault.feeds, feed) == 0)
            continue;
        m_version++;
        // Kept for the load, as no screen's.
        if (fault.feeds.empty())
            fault.feeds.push_back(vekContentFeed::LogOnly());
    }
}

vekContentFaults& vekContentFaultList()
{
    // Built on the first call and shared by every caller.
    static vekContentFaults list;
    return list;
}

std::string vekContentFilePath(const std::string& file)
{
    // Without an engine, or for an empty or slash-rooted path, the name is returned unchanged;
    // otherwise the engine's RootPath resolves it.
    if (!g_vekEngine || file.empty() || file[0] == '/')
        return file;
    return g_vekEngine->RootPath(file.c_str());
}
