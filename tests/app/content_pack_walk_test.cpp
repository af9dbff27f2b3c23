// Every file of the content pack damaged, a group of its folders at a time, moved aside or cut to
// half: the program walks every screen, and each damaged file it tried to read is in the one list
// of content faults, with the path it tried. The groups come from the pack's own listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "app/file_text.h"
#include "app/remake_app_run.h"
#include "choosepersona.h"
#include "playvideo.h"
#include "remakevideo.h"
#include "screenkit.h"
#include "vekcontentfaults.h"
#include "videoproject.h"
#include "win32/win32.h"

namespace {

namespace fs = std::filesystem;

enum class Damage { kMoved, kCutToHalf };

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

using Case = std::tuple<Group, Damage>;

class ContentPackWalk : public testing::TestWithParam<Case>, public RemakeAppRun
{
protected:
    void SetUp() override
    {
        content_ = LinkedContentPack("/tmp/scenoria-walk-XXXXXX");
        ASSERT_FALSE(content_.empty());
        win32::WatchContentReads([this](const std::string& path) {
            const std::lock_guard<std::mutex> hold(readsLock_);
            reads_.insert(Normal(path));
        });
    }
    void TearDown() override
    {
        win32::WatchContentReads(nullptr);
        StopApp();
        std::error_code ec;
        fs::remove_all(content_.parent_path(), ec);
    }
    // A path the program tried, as a path in the scratch pack.
    std::string Normal(const std::string& path) const
    {
        const fs::path p = path;
        return (p.is_absolute() ? p : content_ / p).lexically_normal().string();
    }
    // The group's files of the pack, as paths in it.
    std::vector<std::string> GroupFiles(Group group) const
    {
        const fs::path pack = SCENORIA_CONTENT_DIR;
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(pack))
            if (e.is_regular_file() && GroupOf(fs::relative(e.path(), pack), pack) == group)
                files.push_back(fs::relative(e.path(), pack).string());
        return files;
    }
    void Break(const std::string& name, Damage damage)
    {
        const fs::path file = content_ / name;
        const fs::path target = fs::read_symlink(file);
        fs::remove(file);
        if (damage == Damage::kCutToHalf) {
            std::ifstream in(target, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            WriteText(file, bytes.substr(0, bytes.size() / 2));
        }
    }
    MenuScreen* Current() const { return static_cast<MenuScreen*>(m_app->CurrentState()); }
    void Frames()
    {
        for (int i = 0; i < kFramesDrawn; i++)
            ASSERT_TRUE(Turn());
    }
    void GoTo(int screen)
    {
        ASSERT_TRUE(Turn([&] { Current()->LeaveTo(screen); }));
        ASSERT_TRUE(TurnUntil([&] { return m_app->CurrentState() == m_app->Screen(screen); })) << screen;
        Frames();
    }
    // Every screen the user meets: the main menu, Play (playing), the options, the remake screen
    // with each scene's tab and that scene's costumes, stage layout, lighting and props, the
    // editor, the save, load and export screens.
    void WalkEveryScreen()
    {
        Frames();
        GoTo(SCREEN_PLAY_VIDEO);
        ASSERT_TRUE(Click(static_cast<PlayVideo*>(m_app->Screen(SCREEN_PLAY_VIDEO))->m_play));
        Frames();
        GoTo(SCREEN_OPTIONS);
        GoTo(SCREEN_REMAKE_VIDEO);
        auto* remake = static_cast<RemakeVideo*>(m_app->Screen(SCREEN_REMAKE_VIDEO));
        for (int scene = 0; scene < kSceneCount; scene++) {
            if (const int placed = remake->PlacedItem(scene); placed >= 0) {
                ASSERT_TRUE(Click(remake->m_items[placed]));
            }
            Frames();
            GoTo(SCREEN_PERSONA);
            WearEveryCostume();
            for (const int screen : {SCREEN_CHARACTERS, SCREEN_LIGHTING, SCREEN_PROPS})
                GoTo(screen);
            GoTo(SCREEN_REMAKE_VIDEO);
        }
        GoTo(SCREEN_EDIT_VIDEO);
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
                ASSERT_TRUE(Turn([&] {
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

    static constexpr int kFramesDrawn = 1;
    fs::path content_;
    std::mutex readsLock_;
    std::set<std::string> reads_;
};

TEST_P(ContentPackWalk, EveryDamagedFileReadIsInTheOneList)
{
    const auto& [group, damage] = GetParam();
    const std::vector<std::string> files = GroupFiles(group);
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
        Break(file, damage);
    StartApp("/tmp/scenoria-walk-home-XXXXXX", content_);
    ASSERT_FALSE(HasFatalFailure());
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
        const std::lock_guard<std::mutex> hold(readsLock_);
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
}

std::string CaseName(const testing::TestParamInfo<Case>& info)
{
    const auto& [group, damage] = info.param;
    return std::string(GroupName(group)) + (damage == Damage::kMoved ? "Moved" : "CutToHalf");
}

INSTANTIATE_TEST_SUITE_P(Pack, ContentPackWalk,
                         testing::Combine(testing::ValuesIn(kGroups),
                                          testing::Values(Damage::kMoved, Damage::kCutToHalf)),
                         CaseName);

} // namespace
