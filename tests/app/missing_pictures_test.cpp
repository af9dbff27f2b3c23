// A screen's layout picture, a button's picture or another of its pictures moved aside: the screen
// says which file, with the path its load tried, and the user can still act: ESC leaves a screen
// without its layout, a button without its pictures answers a click where its layout puts it, a
// time slider without its pictures answers a press, and a time without its digits is printed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/collected_reports.h"
#include "app/printed_texts.h"
#include "app/remake_app_run.h"
#include "app/screen_walk.h"
#include "editvideo.h"
#include "playerscreen.h"
#include "remakevideo.h"
#include "screens.h"
#include "vekcontentfaults.h"
#include "vekinput.h"
#include "vekoverlaytext.h"
#include "vekrend.h"
#include "vekviewport.h"

namespace {

// Where Back takes a screen; kProgramEnds: the program ends.
constexpr int kProgramEnds = -1;

struct LayoutCase
{
    const char* name;
    int screen;
    int back;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class LayoutAside : public ScreenWalk<testing::TestWithParam<LayoutCase>>
{};

TEST_P(LayoutAside, TheScreenShowsItsNoticeAndEscapeLeavesIt)
{
    const LayoutCase& c = GetParam();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string layout = "art/layout/" + m_app->Screen(c.screen)->Name() + ".bmp";
    Break(layout.c_str(), Damage::kMoved);
    // The program starts on the main menu: it is entered again from another screen.
    if (c.screen == SCREEN_MAIN_MENU) {
        ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
    }
    ASSERT_TRUE(GoTo(c.screen));

    const std::string notice = "This screen shows without its buttons; ESC leaves it: " + (content_ / layout).string() +
                               ": No such file or directory";
    const std::string shown = Frames();
    EXPECT_NE(Letters(shown).find(Letters(notice)), std::string::npos) << notice << "\nshown: " << shown;
    const vekViewport& whole = g_vekEngine->m_viewports.m_viewports[0];
    EXPECT_TRUE(whole.active);
    EXPECT_EQ(whole.width, g_vekEngine->m_backBufferWidth);
    EXPECT_EQ(whole.height, g_vekEngine->m_backBufferHeight);

    // The screen left is the one Back leads to; ESC on the main menu ends the program.
    const bool goesOn = Key(VEK_KEY_ESCAPE);
    if (c.back == kProgramEnds) {
        EXPECT_FALSE(goesOn);
        EXPECT_EQ(m_app->CurrentState(), nullptr);
        return;
    }
    ASSERT_TRUE(goesOn);
    EXPECT_EQ(m_app->CurrentState(), m_app->Screen(c.back));
}

INSTANTIATE_TEST_SUITE_P(Screens, LayoutAside,
                         testing::Values(LayoutCase{"MainMenu", SCREEN_MAIN_MENU, kProgramEnds},
                                         LayoutCase{"PlayVideo", SCREEN_PLAY_VIDEO, SCREEN_LOAD_SAVED},
                                         LayoutCase{"ScreenOptions", SCREEN_OPTIONS, SCREEN_MAIN_MENU},
                                         LayoutCase{"LoadSavedVideo", SCREEN_LOAD_SAVED, SCREEN_MAIN_MENU},
                                         LayoutCase{"EditVideo", SCREEN_EDIT_VIDEO, SCREEN_REMAKE_VIDEO},
                                         LayoutCase{"SaveVideo", SCREEN_SAVE_VIDEO, SCREEN_EDIT_VIDEO},
                                         LayoutCase{"RemakeVideo", SCREEN_REMAKE_VIDEO, SCREEN_MAIN_MENU},
                                         LayoutCase{"PropsSelection", SCREEN_PROPS, SCREEN_REMAKE_VIDEO},
                                         LayoutCase{"LightingSelection", SCREEN_LIGHTING, SCREEN_REMAKE_VIDEO},
                                         LayoutCase{"ExportVideo", SCREEN_EXPORT, SCREEN_LOAD_SAVED},
                                         LayoutCase{"CharacterSelection", SCREEN_CHARACTERS, SCREEN_REMAKE_VIDEO},
                                         LayoutCase{"ChoosePersona", SCREEN_PERSONA, SCREEN_REMAKE_VIDEO}),
                         [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Every text printed, with where it stands in the window.
struct PrintedAt
{
    std::string text;
    int x, y;
};
std::vector<PrintedAt>* g_printedAt = nullptr;

bool CollectAt(const vekOverlayText& e)
{
    const vekViewport* v = g_vekEngine ? g_vekEngine->m_currentViewport : nullptr;
    if (g_printedAt && v)
        g_printedAt->push_back({e.text, v->x + e.x, v->y + e.y});
    return true;
}

class ButtonPictureAside : public ScreenWalk<>
{};

// The editor's Rec button without its first picture: named by the ".bmp" its load tried, on the
// screen and once in the log; drawn as its name inside its rectangle; a click there records.
TEST_F(ButtonPictureAside, TheButtonIsNamedByTheTriedPathAndAnswersAtItsPlace)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string picture = "art/textures/buttons/y_rec/0.bmp";
    Break(picture.c_str(), Damage::kMoved);
    std::optional<CollectedReports> reports;
    reports.emplace();
    ASSERT_TRUE(GoTo(SCREEN_EDIT_VIDEO));
    auto& editor = static_cast<EditVideo&>(*m_app->Screen(SCREEN_EDIT_VIDEO));
    vekButton& rec = editor.m_recButton;
    ASSERT_TRUE(rec.m_standIn);
    const std::string path = (content_ / picture).string();
    EXPECT_EQ(rec.m_missingPicture.path, path);
    EXPECT_EQ(rec.m_missingPicture.reason, "No such file or directory");

    const std::string notice = path + ": No such file or directory";
    EXPECT_NE(Letters(Frames()).find(Letters(notice)), std::string::npos) << notice;
    // The screen entered again tells the log nothing new.
    ASSERT_TRUE(GoTo(SCREEN_SAVE_VIDEO));
    ASSERT_TRUE(GoTo(SCREEN_EDIT_VIDEO));
    Frames();
    const std::vector<std::string> texts = reports->Texts();
    reports.reset();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.find(path) != std::string::npos; }),
              1);
    for (const std::string& t : texts)
        EXPECT_EQ(t.find("y_rec/0.tga"), std::string::npos) << t;

    // Its name is printed inside its rectangle.
    const vekRect r = rec.m_states[vekButton::kNormal].m_rect;
    std::vector<PrintedAt> printed;
    g_printedAt = &printed;
    bool (*const saved)(const vekOverlayText&) = vekRenderer::s_printText;
    vekRenderer::s_printText = &CollectAt;
    EXPECT_TRUE(Turn());
    vekRenderer::s_printText = saved;
    g_printedAt = nullptr;
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(),
                            [&](const PrintedAt& p) {
                                return p.text == rec.m_label && p.x >= r.left && p.x <= r.right && p.y >= r.top &&
                                       p.y <= r.bottom;
                            }))
        << "the label " << rec.m_label << " is printed inside the button";

    // A press and a release of the mouse over its rectangle start the recording.
    ASSERT_FALSE(editor.Recording());
    vekInput& input = g_vekEngine->m_input;
    ASSERT_TRUE(Turn([&] {
        input.MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        input.LeftButtonDown();
    }));
    ASSERT_TRUE(Turn([&] { input.LeftButtonUp(); }));
    EXPECT_TRUE(TurnUntil([&] { return editor.Recording(); }));
}

class StandInOverALongRun : public ScreenWalk<>
{};

// The frames of an hour at the editor, at 60 frames a second.
constexpr size_t kFramesPerSecond = 60;
constexpr size_t kFramesOfAnHour = kFramesPerSecond * 60 * 60;

// The editor's time digits without their picture, drawn frame after frame for an hour (each
// frame's meeting with the picture recorded here, as a drawn frame records it, in place of drawing
// the frames): the digits are still named, so is the Rec button without its picture when the
// editor is entered again, and so is a picture first met after the hour, the save screen's badge.
TEST_F(StandInOverALongRun, ItAndPicturesMetAfterwardsAreStillNamed)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string digits = "art/textures/misc/nums.bmp";
    const std::string rec = "art/textures/buttons/y_rec/0.bmp";
    const std::string badge = "art/textures/icons/misc/y_saved.bmp";
    Break(digits.c_str(), Damage::kMoved);
    Break(rec.c_str(), Damage::kMoved);
    ASSERT_TRUE(GoTo(SCREEN_EDIT_VIDEO));
    const std::string digitsPath = (content_ / digits).string();
    const std::string recPath = (content_ / rec).string();
    const std::string badgePath = (content_ / badge).string();
    const std::string digitsNotice = "The time shows without its digits: " + digitsPath + ": No such file or directory";
    const std::string recNotice = recPath + ": No such file or directory";
    auto expectBothNamed = [&](const char* when) {
        const std::string shown = Letters(Frames());
        EXPECT_NE(shown.find(Letters(digitsNotice)), std::string::npos) << when << ": " << digitsNotice;
        EXPECT_NE(shown.find(Letters(recNotice)), std::string::npos) << when << ": " << recNotice;
    };
    expectBothNamed("at first");

    vekContentFaults& list = vekContentFaultList();
    const vekContentFault* met = list.Find(digitsPath);
    ASSERT_NE(met, nullptr) << digitsPath << " is not in the list";
    const vekContentFault digitsFault = *met;
    for (size_t frame = 0; frame < kFramesOfAnHour; frame++)
        list.Record(digitsFault.path, digitsFault.reason, digitsFault.instead);
    expectBothNamed("after an hour");

    Break(badge.c_str(), Damage::kMoved);
    ASSERT_EQ(list.Find(badgePath), nullptr) << "the badge is met only after the hour";
    ASSERT_TRUE(GoTo(SCREEN_SAVE_VIDEO));
    const std::string badgeNotice = "The saved badge shows as a frame: " + badgePath + ": No such file or directory.";
    EXPECT_NE(Letters(Frames()).find(Letters(badgeNotice)), std::string::npos) << badgeNotice;
    ASSERT_TRUE(GoTo(SCREEN_EDIT_VIDEO));
    expectBothNamed("entered again");
}

// What of a screen still answers without the picture, besides leaving.
enum class StillAnswers { kLeaving, kTimeSlider, kTimeInTheFont, kGreyedTab };
// A screen that ESC does not leave: it leaves by its buttons alone.
constexpr int kLeavesByItsButtons = -2;

struct PictureCase
{
    const char* name;
    const char* picture; // under the content pack
    int screen;
    int back;            // where ESC leads
    const char* instead; // the notice's words before the path
    StillAnswers answers;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

class PictureAside : public ScreenWalk<testing::TestWithParam<PictureCase>>
{};

// A press at the time slider's three quarters moves its thumb there.
void ExpectTheTimeSliderAnswers(RemakeAppRun& run, PlayerScreen& screen)
{
    const vekSlider& scrub = screen.m_scrub;
    const vekRect track = scrub.m_sprites[vekSlider::kTrack].m_rect;
    const int x = track.left + (track.right - track.left) * 3 / 4;
    const int y = track.top + (track.bottom - track.top) / 2;
    vekInput& input = g_vekEngine->m_input;
    ASSERT_TRUE(run.Turn([&] {
        input.MouseMove(x, y);
        input.LeftButtonDown();
    }));
    ASSERT_TRUE(run.Turn());
    ASSERT_TRUE(run.Turn([&] { input.LeftButtonUp(); }));
    ASSERT_TRUE(run.Turn());
    const vekRect& thumb = scrub.m_sprites[vekSlider::kThumb].m_rect;
    EXPECT_NEAR(thumb.left + (thumb.right - thumb.left) / 2, x, 1) << "the thumb went where it was pressed";
}

// The time is printed where its digits go.
void ExpectTheTimeInTheFont(RemakeAppRun& run, PlayerScreen& screen)
{
    const vekRect r = screen.m_digits[PlayerScreen::kRowTime][0].m_rect;
    std::vector<PrintedAt> printed;
    g_printedAt = &printed;
    bool (*const saved)(const vekOverlayText&) = vekRenderer::s_printText;
    vekRenderer::s_printText = &CollectAt;
    EXPECT_TRUE(run.Turn());
    vekRenderer::s_printText = saved;
    g_printedAt = nullptr;
    EXPECT_TRUE(std::any_of(printed.begin(), printed.end(), [&](const PrintedAt& p) {
        return p.text.starts_with("00:00:") && p.x == r.left && p.y == r.top;
    })) << "the time is printed at the first digit";
}

// A press on the graveyard's greyed icon selects its tab.
void ExpectTheGreyedTabAnswers(RemakeAppRun& run, RemakeVideo& screen)
{
    constexpr int kGraveyardTab = 1;
    ASSERT_NE(screen.m_selectedTab, kGraveyardTab);
    const vekRect r = screen.m_greyIcons[kGraveyardTab][0].m_rect;
    vekInput& input = g_vekEngine->m_input;
    ASSERT_TRUE(run.Turn([&] {
        input.MouseMove((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        input.LeftButtonDown();
    }));
    ASSERT_TRUE(run.Turn([&] { input.LeftButtonUp(); }));
    EXPECT_TRUE(run.TurnUntil([&] { return screen.m_selectedTab == kGraveyardTab; }));
}

// The picture moved aside: the screen names it on its notice by the path its load tried at each
// of two entries, the log once; what it stands for still answers, and ESC leaves the screen.
TEST_P(PictureAside, TheScreenNamesItAndStillAnswers)
{
    const PictureCase& c = GetParam();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    Break(c.picture, Damage::kMoved);
    const std::string path = (content_ / c.picture).string();
    const std::string notice = std::string(c.instead) + ": " + path + ": No such file or directory.";
    std::optional<CollectedReports> reports;
    reports.emplace();
    for (const int entry : {1, 2}) {
        SCOPED_TRACE("entry " + std::to_string(entry));
        ASSERT_TRUE(GoTo(c.screen));
        const std::string shown = Frames();
        EXPECT_NE(Letters(shown).find(Letters(notice)), std::string::npos) << notice << "\nshown: " << shown;
        if (entry == 1) {
            ASSERT_TRUE(GoTo(SCREEN_OPTIONS));
        }
    }
    const std::vector<std::string> texts = reports->Texts();
    reports.reset();
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.find(path) != std::string::npos; }),
              1);

    auto& screen = static_cast<PlayerScreen&>(*Current());
    if (c.answers == StillAnswers::kTimeSlider)
        ExpectTheTimeSliderAnswers(*this, screen);
    if (c.answers == StillAnswers::kTimeInTheFont)
        ExpectTheTimeInTheFont(*this, screen);
    if (c.answers == StillAnswers::kGreyedTab)
        ExpectTheGreyedTabAnswers(*this, static_cast<RemakeVideo&>(screen));
    if (c.back == kLeavesByItsButtons)
        return;
    ASSERT_TRUE(Key(VEK_KEY_ESCAPE));
    EXPECT_EQ(m_app->CurrentState(), m_app->Screen(c.back));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PictureAside,
    testing::Values(
        PictureCase{"TimeDigits", "art/textures/misc/nums.bmp", SCREEN_EDIT_VIDEO, SCREEN_REMAKE_VIDEO,
                    "The time shows without its digits", StillAnswers::kTimeInTheFont},
        PictureCase{"TimeSliderTrack", "art/textures/icons/misc/time_pattern.bmp", SCREEN_EDIT_VIDEO,
                    SCREEN_REMAKE_VIDEO, "The time slider shows its track as a frame", StillAnswers::kTimeSlider},
        PictureCase{"TimeSliderThumb", "art/textures/icons/misc/time_scrub.bmp", SCREEN_EXPORT, SCREEN_LOAD_SAVED,
                    "The time slider shows its thumb as a frame", StillAnswers::kTimeSlider},
        PictureCase{"EscHint", "art/textures/icons/misc/y_pressESC.bmp", SCREEN_PLAY_VIDEO, SCREEN_LOAD_SAVED,
                    "The ESC hint shows as a frame", StillAnswers::kLeaving},
        PictureCase{"SavedBadge", "art/textures/icons/misc/y_saved.bmp", SCREEN_SAVE_VIDEO, SCREEN_EDIT_VIDEO,
                    "The saved badge shows as a frame", StillAnswers::kLeaving},
        PictureCase{"ExportedBadge", "art/textures/icons/misc/y_videoexported.bmp", SCREEN_EXPORT, SCREEN_LOAD_SAVED,
                    "The exported badge shows as a frame", StillAnswers::kLeaving},
        PictureCase{"SceneIcon", "art/textures/icons/misc/d_castle.bmp", SCREEN_REMAKE_VIDEO, kLeavesByItsButtons,
                    "A scene's icon shows as a frame", StillAnswers::kLeaving},
        PictureCase{"GreyedSceneIcon", "art/textures/icons/misc/d_graveyardg.bmp", SCREEN_REMAKE_VIDEO,
                    kLeavesByItsButtons, "A scene's greyed icon shows as a frame", StillAnswers::kGreyedTab}),
    [](const testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

} // namespace
