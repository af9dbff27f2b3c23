#pragma once

// The one list of the content files that did not load, or loaded in part, since the current
// content load began: each file once, with the path its read tried, the reader's or the system's
// reason and what goes on without it. Readers record where their read fails; the screens tell
// from it; each file reaches the log once in a load.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct vekContentFault
{
    std::string path;    // the file the read tried
    std::string reason;  // the system's reason, or the reader's
    std::string instead; // what goes on without it; empty until someone who knows says
    std::string report;  // the reader's own log line, for when nobody tells it in plain words
    int reportLevel = 0;
    bool logged = false;
    bool untoldBefore = false; // untold at the last LogUntold with grace
};

class vekContentFaults
{
public:
    // Most files a load keeps, and most meetings a load counts.
    static constexpr size_t kMaxFaults = 4096;
    static constexpr size_t kMaxMeetings = 65536;

    // A content load begins: every file is tried and told again.
    void BeginLoad();
    // Records that the file did not load, once in a load: a file met again keeps its first reason
    // and takes what goes on without it when that was not said yet. The reader's report reaches the
    // log at once, unless the list is quiet: then it waits for Tell or LogUntold. Null when the
    // list is full, or on trial.
    const vekContentFault* Record(const std::string& path, const std::string& reason, const std::string& instead = {},
                                  const std::string& report = {}, int reportLevel = 0);
    // Logs text for the file, unless the file was logged in this load already, or logged with the same
    // reason at an earlier load; whether it logged.
    bool Tell(const std::string& path, const std::string& text);
    // Logs the reader's report of each file nobody told yet; with grace, only of those that were
    // untold at the last call as well, so that the code drawing what stands in for a file has a
    // frame to tell it in plain words.
    void LogUntold(bool grace = false);
    const vekContentFault* Find(const std::string& path) const;
    const std::vector<vekContentFault>& Faults() const { return m_faults; }
    // Changes whenever a fault is recorded, told or forgotten: a screen rebuilds its notice only
    // when it moved.
    uint64_t Version() const { return m_version; }
    // A mark of the meetings so far, for MetSince; it only grows, across loads too.
    size_t Met() const { return m_metBefore + m_met.size(); }
    // The faults recorded since the mark, each once, in the order first met: those recorded
    // before and met again as well.
    std::vector<vekContentFault> MetSince(size_t mark) const;

    // While one lives, readers' reports wait: the code that loads tells its faults in plain words.
    class Quiet
    {
    public:
        // Quiet when on.
        explicit Quiet(vekContentFaults& list, bool on = true) : m_list(list), m_on(on) { m_list.m_quiet += m_on; }
        ~Quiet() { m_list.m_quiet -= m_on; }
        Quiet(const Quiet&) = delete;
        Quiet& operator=(const Quiet&) = delete;

    private:
        vekContentFaults& m_list;
        const int m_on;
    };

    // While one lives, nothing is recorded: the code that tries several files records the one it
    // goes without.
    class Trial
    {
    public:
        explicit Trial(vekContentFaults& list) : m_list(list) { m_list.m_trial++; }
        ~Trial() { m_list.m_trial--; }
        Trial(const Trial&) = delete;
        Trial& operator=(const Trial&) = delete;

    private:
        vekContentFaults& m_list;
    };

private:
    // Marks the fault logged and writes text to the log, unless it was logged at an earlier load.
    bool Write(vekContentFault& fault, const std::string& text, int level);

    std::vector<vekContentFault> m_faults;
    std::vector<size_t> m_met; // the index of the fault each record met, in order
    size_t m_metBefore = 0;    // the meetings of the loads before
    size_t m_untold = 0;
    std::string m_lastTold;
    // The files and reasons logged in this run, so that a file that stays as it was is logged once.
    std::vector<std::string> m_loggedBefore;
    uint64_t m_version = 0;
    int m_quiet = 0;
    int m_trial = 0;
};

// The program's list.
vekContentFaults& vekContentFaultList();

// The path of a content file as the program tried it: a relative name under the content folder.
std::string vekContentFilePath(const std::string& file);
