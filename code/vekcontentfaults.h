#pragma once

// The one list of the content files that did not load, or loaded in part, since the current
// content load began: each file once, with the path its read tried, the reader's or the system's
// reason, what goes on without it and what it feeds. Readers record where their read fails; each
// screen's notice is the list's faults for what the screen shows; each file reaches the log once
// in a load.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What a content file feeds: where its loss shows.
struct vekContentFeed
{
    enum class Kind {
        kNone,    // nothing said yet: told with the load alone
        kStage,   // a stage, by its location's name: the scenes that use it
        kScene,   // a scene left without any stage, by its index
        kMember,  // a band member on the stages, by the actor's folder
        kBand,    // the band's choices (its catalogue)
        kSong,    // the song
        kScreen,  // a screen's own picture, by the screen's name
        kLogOnly, // nothing any screen shows: the log alone
    };
    Kind kind = Kind::kNone;
    std::string name;
    int scene = -1;
    bool operator==(const vekContentFeed&) const = default;

    static vekContentFeed Stage(const std::string& location) { return {Kind::kStage, location, -1}; }
    static vekContentFeed Scene(int scene) { return {Kind::kScene, {}, scene}; }
    static vekContentFeed Member(const std::string& actor) { return {Kind::kMember, actor, -1}; }
    static vekContentFeed Band() { return {Kind::kBand, {}, -1}; }
    static vekContentFeed Song() { return {Kind::kSong, {}, -1}; }
    static vekContentFeed Screen(const std::string& name) { return {Kind::kScreen, name, -1}; }
    static vekContentFeed LogOnly() { return {Kind::kLogOnly, {}, -1}; }
};

struct vekContentFault
{
    std::string path;                  // the file the read tried
    std::string reason;                // the system's reason, or the reader's
    std::string instead;               // what goes on without it; empty until someone who knows says
    std::string report;                // the reader's own log line, for when nobody tells it in plain words
    std::string notice;                // the screens' words for it; empty: what goes on, the path and the reason
    std::vector<vekContentFeed> feeds; // what it feeds; none: told with the load alone
    int reportLevel = 0;
    bool logged = false;
    bool untoldBefore = false; // untold at the last LogUntold with grace
};

class vekContentFaults
{
public:
    // Most files a load keeps.
    static constexpr size_t kMaxFaults = 4096;

    // A content load begins: every file is tried and told again, but the screens' own pictures,
    // which their screens read again at their next entry.
    void BeginLoad();
    // Records that the file did not load, once in a load: a file met again keeps its first reason
    // and takes what goes on without it when that was not said yet, and what the innermost Feeding
    // says it feeds. The reader's report reaches the log at once, unless the list is quiet: then
    // it waits for Tell or LogUntold. Null when the list is full, or on trial.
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
    // The screens' words for a recorded file, and one more thing it feeds.
    void SetNotice(const std::string& path, const std::string& notice);
    void AddFeed(const std::string& path, const vekContentFeed& feed);
    // Whether the fault feeds that.
    static bool Feeds(const vekContentFault& fault, const vekContentFeed& feed);
    // The screens' words for a fault: its notice, else what goes on, the path and the reason;
    // empty when nobody said what goes on without it.
    static std::string NoticeText(const vekContentFault& fault);
    // Forgets that the files feed that (a screen loads its pictures again: those that still do not
    // load are recorded again); a file that fed nothing else stays on the list as the log's alone.
    void Forget(const vekContentFeed& feed);
    // What is recorded outside any Feeding feeds that (the screen shown); none by default.
    void SetDefaultFeed(const vekContentFeed& feed) { m_defaultFeed = feed; }
    // Changes whenever a fault is recorded, told, fed or forgotten: a screen rebuilds its notice
    // only when it moved.
    uint64_t Version() const { return m_version; }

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

    // While one lives, what is recorded feeds that (the innermost one's, when they nest).
    class Feeding
    {
    public:
        Feeding(vekContentFaults& list, const vekContentFeed& feed) : m_list(list) { m_list.m_feeding.push_back(feed); }
        ~Feeding() { m_list.m_feeding.pop_back(); }
        Feeding(const Feeding&) = delete;
        Feeding& operator=(const Feeding&) = delete;

    private:
        vekContentFaults& m_list;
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
    std::vector<vekContentFeed> m_feeding; // of the Feeding scopes, innermost last
    vekContentFeed m_defaultFeed;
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
