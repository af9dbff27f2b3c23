// Every file of the content pack damaged, a group of its folders at a time, moved aside or cut to
// half, and a catalogue cut inside its lines: the program walks every screen; each damaged file it
// tried to read is in the one list of content faults, with the path it tried, and each screen's
// notice, as drawn, names every damaged file that the screen's views or choices need, with what
// goes on without it. The groups come from the pack's own listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/file_text.h"
#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "choosepersona.h"
#include "editvideo.h"
#include "playvideo.h"
#include "remakevideo.h"
#include "screenkit.h"
#include "vekcontentfaults.h"
#include "vekoverlaytext.h"
#include "vekrend.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

// kKeepsTwoLines: the file ends after its second line; kCutInThirdLine: inside its third line.
enum class Damage { kMoved, kCutToHalf, kKeepsTwoLines, kCutInThirdLine };

// The pack's folders grouped so that no group hides another: a stage's model that does not load
// reads neither its textures nor the band, a band member's model reads none of its textures nor
// its costumes' buttons, and a screen without its layout places none of its pictures. The stages'
// models go with the layouts; the band's models, the textures of the band and the stages, the
// screens' other pictures, and the rest (the module's catalogues, the song, the particle records)
// are groups of their own.
enum class Group { kLayoutsAndStages, kBand, kTextures, kPictures, kModule };

constexpr Group kGroups[] = {Group::kLayoutsAndStages, Group::kBand, Group::kTextures, Group::kPictures,
                             Group::kModule};

const char* GroupName(Group g)
{
    switch (g) {
    case Group::kLayoutsAndStages:
        return "LayoutsAndStages";
    case Group::kBand:
        return "Band";
    case Group::kTextures:
        return "Textures";
    case Group::kPictures:
        return "Pictures";
    case Group::kModule:
        break;
    }
    return "Module";
}

// The group of a file of the pack (its path in the pack): a stage's textures are in the texture
// folder named after a stage of the "locations" folder.
Group GroupOf(const fs::path& file, const fs::path& pack)
{
    std::vector<std::string> parts;
    for (const fs::path& part : file.parent_path())
        parts.push_back(part.string());
    if (parts.empty())
        return Group::kModule;
    if (parts[0] == "locations")
        return Group::kLayoutsAndStages;
    if (parts[0] == "actors")
        return Group::kBand;
    if (parts[0] != "art")
        return Group::kModule;
    if (parts.size() >= 2 && parts[1] == "layout")
        return Group::kLayoutsAndStages;
    if (parts.size() >= 3 && parts[1] == "textures" &&
        (parts[2] == "actors" || fs::is_directory(pack / "locations" / parts[2])))
        return Group::kTextures;
    return Group::kPictures;
}

// The files no screen reads: the particle records' effects and the movie are never shown, no
// screen turns the song's zoom slider on, and the props of this pack have one choice each, so that
// the props screen shows none of its option buttons.
bool NoScreenReads(const std::string& file)
{
    static const std::vector<std::string> kNeverShown = {"art/textures/icons/misc/pattern_slider_down.bmp",
                                                         "art/textures/icons/misc/cursor_slider2.bmp",
                                                         "art/textures/buttons/y_bronze/",
                                                         "art/textures/buttons/y_flames/",
                                                         "art/textures/buttons/y_blue/",
                                                         "art/textures/buttons/y_silver/"};
    if (file.ends_with(".par") || file.starts_with("art/movies/"))
        return true;
    for (const std::string& never : kNeverShown)
        if (file.starts_with(never))
            return true;
    return false;
}

// A row of the walk: the files of a group of the pack's folders, or one file, and what is done to
// them.
struct Row
{
    std::string name;
    Group group;
    const char* file; // the one file in place of the group's; null for the group's
    Damage damage;
    // A catalogue cut inside its lines: how notices name it, where they name the entries it lost.
    const char* lostEntriesOf = nullptr;
};

void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

const char* const kStagesCatalogue = "modules/Vantrel/locations.txt";
const char* const kBandCatalogue = "modules/Vantrel/actors.txt";
const char* const kSong = "sounds/music02.mp3";

// Every group moved and cut to half; the stages' catalogue that ends after its first stage's
// line, and the band's catalogue cut inside the line of its second member.
std::vector<Row> Rows()
{
    std::vector<Row> rows;
    for (const Group g : kGroups)
        for (const Damage d : {Damage::kMoved, Damage::kCutToHalf})
            rows.push_back({std::string(GroupName(g)) + (d == Damage::kMoved ? "Moved" : "CutToHalf"), g, nullptr, d});
    rows.push_back({"StagesCatalogueKeepsTwoLines", Group::kModule, kStagesCatalogue, Damage::kKeepsTwoLines,
                    "the stages' catalogue"});
    rows.push_back(
        {"BandCatalogueCutInALine", Group::kModule, kBandCatalogue, Damage::kCutInThirdLine, "the band's catalogue"});
    return rows;
}

// What a screen shows its user, decided here from the screens' parts in the remake, not from the
// program's code. Every screen needs its own pictures, those read while it is current; a screen
// with a view needs, while its layout loads, the stage of the scene it shows (its geometry, its
// textures, the band on it in the costumes worn), or the stages' catalogue where that lost the
// scene.
enum Shows : unsigned {
    kOwnPicturesOnly = 0,
    kChosenStage = 1u << 0,  // its views draw the chosen scene's stage
    kSceneChoices = 1u << 2, // a tab or button for each scene: the stages' catalogue's
    kTheSong = 1u << 3,      // it plays or records the song
    kBandChoices = 1u << 4,  // its choices are the band's catalogue's: costumes, places
};

struct ScreenShows
{
    int screen;
    unsigned shows;
};

constexpr ScreenShows kScreenShows[] = {
    {SCREEN_MAIN_MENU, kChosenStage},
    {SCREEN_PLAY_VIDEO, kChosenStage | kTheSong},
    {SCREEN_OPTIONS, kOwnPicturesOnly},
    {SCREEN_REMAKE_VIDEO, kChosenStage | kSceneChoices},
    {SCREEN_PERSONA, kChosenStage | kBandChoices},
    {SCREEN_CHARACTERS, kChosenStage | kBandChoices},
    {SCREEN_LIGHTING, kChosenStage},
    {SCREEN_PROPS, kChosenStage},
    {SCREEN_EDIT_VIDEO, kChosenStage | kSceneChoices | kTheSong},
    {SCREEN_SAVE_VIDEO, kChosenStage},
    {SCREEN_LOAD_SAVED, kChosenStage},
    {SCREEN_EXPORT, kChosenStage | kTheSong},
};

// The scenes whose stage layout is the stage's own: the stage layout screen offers no places there.
constexpr int kScenesWithoutPlaces[] = {2, 4};

// The costume the default remake's band wears, and those the costumes screen tries on.
const std::vector<std::string> kWornCostume = {"set1"};
const std::vector<std::string> kEveryCostume = {"set1", "set2", "set3"};

// The stages of the scenes, by the pack's own catalogue: each item's first word.
std::vector<std::string> SceneStages()
{
    std::ifstream in(fs::path(SCENORIA_CONTENT_DIR) / kStagesCatalogue);
    std::vector<std::string> stages;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && !line.empty() && line[0] != '#' && line[0] != '.')
        stages.push_back(line.substr(0, line.find(' ')));
    return stages;
}

// A screen's notice, as it is drawn: the red lines printed in a turn of the main loop.
using Notice = std::string;

// Files a notice leaves out in so many words ("... and 3 more"), however its lines break.
size_t LeftOutCount(const Notice& notice)
{
    static const std::regex more(R"(\.\.\.and([0-9]+)more)");
    const std::string letters = Letters(notice);
    size_t count = 0;
    for (auto m = std::sregex_iterator(letters.begin(), letters.end(), more); m != std::sregex_iterator(); ++m)
        count += std::stoul((*m)[1].str());
    return count;
}

// A notice taller than its place ends in "..." where its lines were cut.
bool CutAtItsPlace(const Notice& notice)
{
    std::istringstream lines(notice);
    for (std::string line; std::getline(lines, line);)
        if (line.ends_with("..."))
            return true;
    return false;
}

// One stay of the walk on a screen, from the turn it was entered to the turn it was left.
struct Visit
{
    const MenuScreen* screen = nullptr;
    std::set<int> scenes;                    // the project's scene at each frame drawn
    std::set<std::string> reads;             // the pack's files read while it was current
    std::map<int, std::string> printing;     // the red lines of the turn being drawn, by scene
    std::map<int, std::set<Notice>> notices; // what its turns printed, by the scene shown
};

class ContentPackWalk;
ContentPackWalk* g_walk = nullptr;
bool PrintIntoTheVisit(const vekOverlayText& entry);

class ContentPackWalk : public testing::TestWithParam<Row>, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        content_ = LinkedContentPack("/tmp/scenoria-walk-XXXXXX");
        ASSERT_FALSE(content_.empty());
        g_walk = this;
        win32::WatchContentReads([this](const std::string& path) {
            const std::lock_guard<std::mutex> hold(lock_);
            const std::string normal = Normal(path);
            reads_.insert(normal);
            const std::string root = content_.string() + "/";
            if (normal.starts_with(root))
                Now().reads.insert(normal.substr(root.size()));
        });
    }
    void TearDown() override
    {
        win32::WatchContentReads(nullptr);
        if (savedPrint_)
            vekRenderer::s_printText = savedPrint_;
        StopApp();
        g_walk = nullptr;
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }
    // A path the program tried, as a path in the scratch pack.
    std::string Normal(const std::string& path) const
    {
        const fs::path p = path;
        return (p.is_absolute() ? p : content_ / p).lexically_normal().string();
    }
    // The files of the pack (all of them, or a group's), as paths in it.
    static std::vector<std::string> PackFiles(const Group* group = nullptr)
    {
        const fs::path pack = SCENORIA_CONTENT_DIR;
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(pack))
            if (e.is_regular_file() && (!group || GroupOf(fs::relative(e.path(), pack), pack) == *group))
                files.push_back(fs::relative(e.path(), pack).string());
        return files;
    }
    void Break(const std::string& name, Damage damage)
    {
        const fs::path file = content_ / name;
        const fs::path target = fs::read_symlink(file);
        fs::remove(file);
        if (damage == Damage::kMoved)
            return;
        std::ifstream in(target, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        size_t keep = bytes.size() / 2;
        if (damage != Damage::kCutToHalf) {
            const size_t second = bytes.find('\n', bytes.find('\n') + 1);
            ASSERT_NE(second, std::string::npos) << name;
            keep = second + 1;
            if (damage == Damage::kCutInThirdLine) {
                const size_t third = bytes.find('\n', keep);
                ASSERT_NE(third, std::string::npos) << name;
                keep += (third - keep) / 2;
            }
        }
        WriteText(file, bytes.substr(0, keep));
    }
    MenuScreen* Current() const { return static_cast<MenuScreen*>(m_app->CurrentState()); }

    // ---- What each screen printed and read --------------------------------------------------

    // The visit of the screen current now. The caller holds lock_.
    Visit& Now()
    {
        const MenuScreen* screen = m_app ? static_cast<const MenuScreen*>(m_app->CurrentState()) : nullptr;
        if (visits_.empty() || visits_.back().screen != screen) {
            visits_.emplace_back();
            visits_.back().screen = screen;
        }
        return visits_.back();
    }
    static int SceneShown() { return g_project ? g_project->CurrentScene() : -1; }
    void Printed(const vekOverlayText& entry)
    {
        if (!IsRedText(entry))
            return;
        const std::lock_guard<std::mutex> hold(lock_);
        Now().printing[SceneShown()] += std::string(entry.text) + "\n";
    }
    friend bool PrintIntoTheVisit(const vekOverlayText& entry);
    // A turn ended: what it printed is one notice of its screen, and the next frame draws the
    // screen and scene current now.
    void TurnEnded()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (Visit& v : visits_) {
            for (const auto& [scene, text] : v.printing)
                v.notices[scene].insert(text);
            v.printing.clear();
        }
        Now().scenes.insert(SceneShown());
    }
    template <class Fn>
    bool Step(Fn before)
    {
        const bool ok = Turn(before);
        TurnEnded();
        return ok;
    }
    bool Step()
    {
        return Step([] {});
    }

    // ---- The walk -----------------------------------------------------------------------------

    void Frames()
    {
        for (int i = 0; i < kFramesDrawn; i++)
            ASSERT_TRUE(Step());
    }
    void GoTo(int screen)
    {
        ASSERT_TRUE(Step([&] { Current()->LeaveTo(screen); }));
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(screen); })) << screen;
        TurnEnded();
        Frames();
    }
    // Every screen the user meets: the main menu, Play (playing), the options, the remake screen
    // with each scene's tab and that scene's costumes, stage layout, lighting and props, the
    // editor with each scene's button, the save, load and export screens.
    void WalkEveryScreen()
    {
        Frames();
        GoTo(SCREEN_PLAY_VIDEO);
        ASSERT_TRUE(Step([&] { static_cast<PlayVideo*>(m_app->Screen(SCREEN_PLAY_VIDEO))->m_play.m_clicked = 1; }));
        Frames();
        GoTo(SCREEN_OPTIONS);
        GoTo(SCREEN_REMAKE_VIDEO);
        auto* remake = static_cast<RemakeVideo*>(m_app->Screen(SCREEN_REMAKE_VIDEO));
        for (int scene = 0; scene < kSceneCount; scene++) {
            // A scene without a tab leaves the scene shown as it was: its screens were seen.
            const int placed = remake->PlacedItem(scene);
            if (scene > 0 && placed < 0)
                continue;
            if (placed >= 0) {
                ASSERT_TRUE(Step([&] { remake->m_items[placed].m_clicked = 1; }));
            }
            Frames();
            GoTo(SCREEN_PERSONA);
            WearEveryCostume();
            for (const int screen : {SCREEN_CHARACTERS, SCREEN_LIGHTING, SCREEN_PROPS})
                GoTo(screen);
            GoTo(SCREEN_REMAKE_VIDEO);
        }
        GoTo(SCREEN_EDIT_VIDEO);
        auto* editor = static_cast<EditVideo*>(m_app->Screen(SCREEN_EDIT_VIDEO));
        for (const int scene : {1, 2, 3, 4, 0}) {
            ASSERT_TRUE(Step([&] { editor->m_sceneButtons[scene].m_clicked = 1; }));
            Frames();
        }
        GoTo(SCREEN_SAVE_VIDEO);
        GoTo(SCREEN_LOAD_SAVED);
        GoTo(SCREEN_EXPORT);
        GoTo(SCREEN_MAIN_MENU);
    }

    // Each band member tries on each costume of the costumes screen, then the first again.
    void WearEveryCostume()
    {
        auto* costumes = static_cast<ChoosePersona*>(m_app->Screen(SCREEN_PERSONA));
        for (int r = 0; r < ChoosePersona::kRows; r++)
            for (const int c : {1, 2, 0})
                ASSERT_TRUE(Step([&] {
                    costumes->PickCell(r, c);
                    costumes->Apply();
                }));
    }
    // The default remake's files as every saved slot's, so that the load screen shows each.
    void SaveEverySlot()
    {
        const fs::path slots = m_scratch.Slots();
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(slots))
            files.push_back(e.path());
        for (int slot = kFirstSavedSlot; slot <= kLastSavedSlot; slot++)
            for (const fs::path& file : files) {
                std::string name = file.filename().string();
                const size_t zero = name.rfind('0');
                ASSERT_NE(zero, std::string::npos) << name;
                name.replace(zero, 1, std::to_string(slot));
                fs::copy_file(file, slots / name);
            }
    }

    // ---- What each screen needs, and what it names ------------------------------------------

    unsigned ShowsOf(const MenuScreen* screen) const
    {
        for (const ScreenShows& s : kScreenShows)
            if (m_app->Screen(s.screen) == screen)
                return s.shows;
        ADD_FAILURE() << "the walk met a screen the test does not know: " << screen->Name();
        return kOwnPicturesOnly;
    }
    // A picture of the screen itself: its layout, background, buttons, icons, digits; the busy
    // pointer is named in the log alone.
    static bool ScreenPicture(const std::string& file)
    {
        const fs::path pack = SCENORIA_CONTENT_DIR;
        return (file.starts_with("art/layout/") || GroupOf(file, pack) == Group::kPictures) && !NoScreenReads(file) &&
               !file.ends_with(".ani");
    }
    // The damaged files the visit's screen needed while it showed the scene, that the program
    // tried to read.
    std::set<std::string> Needed(const Visit& v, int shownScene) const
    {
        std::set<std::string> needed;
        auto need = [&](const std::string& file) {
            if (damaged_.count(file) && reads_.count((content_ / file).lexically_normal().string()))
                needed.insert(file);
        };
        auto needUnder = [&](const std::string& folder) {
            for (auto it = damaged_.lower_bound(folder); it != damaged_.end() && it->starts_with(folder); ++it)
                need(*it);
        };
        for (const std::string& file : v.reads)
            if (ScreenPicture(file))
                need(file);
        if (damaged_.count("art/layout/" + v.screen->Name() + ".bmp"))
            return needed;
        const unsigned shows = ShowsOf(v.screen);
        const std::vector<std::string>& costumes =
            v.screen == m_app->Screen(SCREEN_PERSONA) ? kEveryCostume : kWornCostume;
        auto needScene = [&](int scene) {
            if (scene < 0 || scene >= kSceneCount)
                return;
            if (scene >= stagesKept_) {
                need(kStagesCatalogue);
                return;
            }
            needUnder("locations/" + stages_[scene] + "/");
            needUnder("art/textures/" + stages_[scene] + "/");
            for (const std::string& member : band_) {
                needUnder("actors/" + member + "/");
                for (const std::string& costume : costumes)
                    needUnder("art/textures/actors/" + member + "/" + costume + "/");
            }
        };
        if (shows & kChosenStage)
            needScene(shownScene);
        if ((shows & kSceneChoices) && stagesKept_ < kSceneCount)
            need(kStagesCatalogue);
        if (shows & kTheSong)
            need(kSong);
        const bool noPlaces = v.screen == m_app->Screen(SCREEN_CHARACTERS) &&
                              std::ranges::find(kScenesWithoutPlaces, shownScene) != std::end(kScenesWithoutPlaces);
        if ((shows & kBandChoices) && !noPlaces)
            need(kBandCatalogue);
        return needed;
    }
    // Where the notice names the file, in its letters; npos when it does not. A song none of whose
    // names was found is named by all three ("music02.wav, .mp3 or .snd").
    size_t NamedAt(const std::string& letters, const std::string& file) const
    {
        const std::string path = Letters((content_ / file).string());
        size_t at = letters.find(path);
        if (at == std::string::npos && file.starts_with("sounds/"))
            at = letters.find(path.substr(0, path.rfind('.')) + ".wav,.mp3or.snd");
        return at;
    }
    // The notice tells what goes on without the file: words, then ":", then its path.
    static bool SaysWhatGoesOn(const std::string& letters, size_t at)
    {
        if (at < 2 || letters[at - 1] != ':')
            return false;
        const size_t from = at > 40 ? at - 40 : 0;
        return std::any_of(letters.begin() + static_cast<std::ptrdiff_t>(from),
                           letters.begin() + static_cast<std::ptrdiff_t>(at - 1),
                           [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
    }

    // Each visit's notices, scene by scene shown, against what its screen needed. The rule: a
    // screen that lacks a file names something; every file of the pack it names is damaged; it
    // names each file it lacks with what goes on without it, save as many as one of its notices
    // counts as left out ("... and N more"), or any when a notice is cut at the edge of its place
    // ("..."). Each rule is reported once a screen.
    void ExpectEachScreenNamesWhatItLacks()
    {
        static const std::set<Notice> kNone;
        std::set<std::string> reported;
        for (const Visit& v : visits_) {
            if (!v.screen)
                continue;
            std::set<int> scenes = v.scenes;
            for (const auto& [scene, notices] : v.notices)
                scenes.insert(scene);
            for (const int scene : scenes) {
                const auto found = v.notices.find(scene);
                ExpectTheScreenNamesWhatItLacks(v, scene, found == v.notices.end() ? kNone : found->second, &reported);
            }
        }
    }
    void ExpectTheScreenNamesWhatItLacks(const Visit& v, int scene, const std::set<Notice>& notices,
                                         std::set<std::string>* reported) const
    {
        auto report = [&](const std::string& rule, const std::string& what) {
            if (!reported->insert(v.screen->Name() + "|" + rule).second)
                return;
            std::string shown;
            for (const Notice& n : notices)
                shown += "\n  ---\n" + n;
            ADD_FAILURE() << v.screen->Name() << ", scene " << scene + 1 << ": " << what
                          << "\nit printed:" << (shown.empty() ? " nothing" : shown);
        };
        const std::set<std::string> needed = Needed(v, scene);
        std::set<std::string> named, told;
        size_t leftOut = 0;
        bool cut = false;
        for (const Notice& n : notices) {
            const std::string letters = Letters(n);
            for (const std::string& file : pack_) {
                const size_t at = NamedAt(letters, file);
                if (at == std::string::npos)
                    continue;
                named.insert(file);
                if (SaysWhatGoesOn(letters, at))
                    told.insert(file);
            }
            leftOut = std::max(leftOut, LeftOutCount(n));
            cut = cut || CutAtItsPlace(n);
        }
        for (const std::string& file : named)
            if (!damaged_.count(file))
                report("whole " + file, "names " + file + ", which is whole");
        if (needed.empty())
            return;
        std::string lacks, unnamed;
        size_t unnamedCount = 0;
        for (const std::string& file : needed) {
            lacks += "\n  " + file;
            if (!named.count(file)) {
                unnamed += "\n  " + file;
                unnamedCount++;
                continue;
            }
            if (!told.count(file))
                report("goes on " + file, "names " + file + " without saying what goes on without it");
        }
        // A catalogue cut short is named with the entries it lost ("Entries 2 to 5 of ...").
        const Row& row = GetParam();
        if (row.lostEntriesOf && needed.count(row.file) && named.count(row.file)) {
            const std::regex lost("Entr(y|ies)[0-9]+(to[0-9]+)?of" + Letters(row.lostEntriesOf));
            if (std::none_of(notices.begin(), notices.end(),
                             [&](const Notice& n) { return std::regex_search(Letters(n), lost); }))
                report("entries", std::string("names ") + row.file + " without the entries it lost");
        }
        if (named.empty())
            report("nothing", "names nothing while it lacks:" + lacks);
        else if (!cut && unnamedCount > leftOut)
            report("unnamed", "leaves " + std::to_string(unnamedCount) + " of the files it lacks unnamed and counts " +
                                  std::to_string(leftOut) + " as left out; unnamed:" + unnamed);
    }

    static constexpr int kFramesDrawn = 1;
    fs::path content_;
    std::mutex lock_;
    std::set<std::string> reads_;
    std::vector<Visit> visits_;
    bool (*savedPrint_)(const vekOverlayText&) = nullptr;
    std::vector<std::string> pack_; // every file of the pack, as paths in it
    std::set<std::string> damaged_; // those damaged
    std::vector<std::string> stages_ = SceneStages();
    std::vector<std::string> band_; // the band members' folders
    int stagesKept_ = kSceneCount;  // the scenes to which the stages' catalogue gave a stage
};

bool PrintIntoTheVisit(const vekOverlayText& entry)
{
    if (g_walk)
        g_walk->Printed(entry);
    return true;
}

TEST_P(ContentPackWalk, EveryDamagedFileReadIsInTheOneListAndOnTheScreensThatNeedIt)
{
    const Row& row = GetParam();
    pack_ = PackFiles();
    const std::vector<std::string> files = row.file ? std::vector<std::string>{row.file} : PackFiles(&row.group);
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files) {
        Break(file, row.damage);
        damaged_.insert(file);
    }
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& e : fs::directory_iterator(fs::path(SCENORIA_CONTENT_DIR) / "actors"))
        band_.push_back(e.path().filename().string());
    StartApp("/tmp/scenoria-walk-home-XXXXXX", content_);
    ASSERT_FALSE(HasFatalFailure());
    // The engine's start-up sets its printing: the texts are collected from here on.
    savedPrint_ = vekRenderer::s_printText;
    vekRenderer::s_printText = &PrintIntoTheVisit;
    stagesKept_ = g_project->LoadedSetCount();
    SaveEverySlot();
    WalkEveryScreen();
    ASSERT_FALSE(HasFatalFailure());

    // Each fault says why and what goes on without the file.
    const vekContentFaults& list = vekContentFaultList();
    std::set<std::string> listed;
    for (const vekContentFault& fault : list.Faults()) {
        listed.insert(Normal(fault.path));
        EXPECT_FALSE(fault.reason.empty()) << fault.path;
        EXPECT_FALSE(fault.instead.empty()) << fault.path << ": " << fault.reason;
    }
    std::vector<std::string> unread;
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (const std::string& file : files) {
            const std::string path = (content_ / file).lexically_normal().string();
            if (!reads_.count(path)) {
                unread.push_back(file);
                continue;
            }
            EXPECT_TRUE(listed.count(path)) << file << " was read and is not in the list of content faults";
        }
    }
    std::string told;
    for (const std::string& file : unread) {
        told += "\n  " + file;
        EXPECT_TRUE(NoScreenReads(file)) << file << " was read by no screen";
    }
    if (!unread.empty())
        std::cout << "Files of the group no screen read:" << told << "\n";

    // Each screen names what it lacks.
    const std::lock_guard<std::mutex> hold(lock_);
    ExpectEachScreenNamesWhatItLacks();
}

INSTANTIATE_TEST_SUITE_P(Pack, ContentPackWalk, testing::ValuesIn(Rows()),
                         [](const testing::TestParamInfo<Row>& info) { return info.param.name; });

} // namespace
