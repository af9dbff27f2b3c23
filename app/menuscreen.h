// The base of every screen of the application: a layout bitmap turned into the engine's
// viewports, a highlight button and a logo per 3D viewport, the common per-frame work and the
// leave-and-next protocol through which screens hand over to each other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controlpanel.h"
#include "ivekscene2.h"
#include "screenkit.h"
#include "vekbutton.h"
#include "veksprite.h"

class Timeline;
class vekFont;
class vekFrame;

// What of the content a screen shows, for its notice: the list of content faults is told for
// these, for as long as they are missing.
struct ShownContent
{
    std::vector<int> stages;   // the scenes whose stages (with the band on them) its views draw
    bool bandChoices = false;  // the band's choices, from its catalogue
    bool sceneChoices = false; // a choice of every scene (tabs, buttons, F-keys): the scenes lost
    std::string songNeed;      // when it plays the song, why: the heading of the song's loss
};

class MenuScreen : public ControlPanel, public ivekScene2
{
public:
    static constexpr int kHighlightCount = 15;
    static constexpr int kLogoCount = 15;
    // Logos go below viewports 2 to 11 at most.
    static constexpr int kMaxLogos = 10;
    // Viewports of a layout: the whole back buffer, then one per white region.
    static constexpr int kMaxViewports = vekViewportSet::kViewportCount;
    static constexpr int kFirstHighlightViewport = 2;

    MenuScreen(int sceneCount, const char* name);
    ~MenuScreen() override;

    // Menu side.
    virtual void Back() {}
    // Whether the viewport being drawn is a picture for a video: the scene and the video's caption
    // go into it, none of the screen's notices, highlights or controls.
    virtual bool DrawingVideoPicture() const { return false; }
    // True while the screen's frames should come as fast as they can (an export in progress);
    // otherwise the main loop draws no faster than the display refreshes.
    virtual bool Unpaced() const { return false; }
    // One frame drawn by the main loop; a screen may draw its frames its own way.
    virtual bool RenderFrame() { return Render(); }
    virtual bool BuildLayout();
    virtual bool CreateButtons();
    virtual bool CreateDecorations();

    // Scene side.
    bool Frame() override;
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;
    bool RenderViewport(const vekViewport& record) override;

    // Reads "<name>.bmp" from the layout folder into the layout map and makes viewport 0 the
    // whole back buffer and one viewport per white region; false when the bitmap does not load.
    bool LoadLayout(const char* name);
    // Layout of the plain menu screens: viewports off, the layout, then the buttons.
    bool BuildMenuLayout();
    // A screen whose layout did not load shows in viewport 0 alone, the whole back buffer: its
    // background and its notice.
    void ShowWithoutLayout();
    // Without its layout a screen has no buttons to leave by: ESC leaves it as Back does, also on
    // the screens that otherwise leave only by their buttons. Whether it left.
    bool LeaveWithoutLayout();
    void DeactivateViewports();
    void UpdateFirstCamera();

    // Leave-and-next: hands over to the application's screen of that index (a missing one ends
    // the program).
    void LeaveTo(int screenIndex);
    void LeaveTo(MenuScreen* next);
    // Hands over to the screen of that index, telling it the origin it is opened from.
    void Open(int screenIndex, int origin);
    // Where the screen is opened from; screens that go back by origin keep it.
    virtual void SetOrigin(int) {}
    // The wall clock in milliseconds (timeGetTime); tests put a clock of their own.
    virtual uint32_t Now();

    // Animation of the scene cameras 0 to extra camera regions - 1 (eye and target frames).
    void SetRegionAnimationTime(float time);
    void PauseRegionAnimations();
    void ResumeRegionAnimations();
    void RewindRegionAnimations();

    // Loads the module of a save slot (-1 a new remake, 0 the default, 1 to 7 saved).
    bool SwitchModule(int slot, int unused = 0);

    const std::string& Name() const { return m_name; }
    int ViewportCount() const { return m_viewportCount; }

    int m_currentCamera = 0;
    vekButton m_highlights[kHighlightCount];
    vekSprite m_logos[kLogoCount];
    int m_viewportCount = 0;
    int m_extraCameraRegions = 0;
    std::string m_name;
    std::string m_backgroundPath;
    uint8_t m_drawHighlights = 0;
    uint8_t m_reopenSong = 0;
    uint8_t m_showLogo = 0;
    uint8_t m_perViewportHighlights = 0;
    uint8_t m_followCameraTimeline = 0;
    // Whether the last layout loaded.
    uint8_t m_layoutLoaded = 0;
    uint8_t m_sceneChanged = 0;     // the project selected another scene
    uint8_t m_showedLoadNotice = 0; // the project's load notice was drawn on this screen
    // The screen's own pictures (background, layout, buttons ...) that do not load, in plain
    // words from the list of content faults, as of the last frame; empty when they all load.
    std::string m_pictureNotice;
    // What the content lacks for the last thing used on the screen (a scene without a stage), in
    // plain words; shown until the screen is left.
    std::string m_missingUseNotice;

    // What of the content the screen shows: in the base, the stage of the current scene where
    // the layout has a view for it.
    virtual ShownContent Shows() const;

protected:
    // The screen's notice, queued when drawing is the viewport it goes in: the screen's pictures
    // that did not load, what the content lacks for the screen and the project's notice.
    void TellNotice(int drawing);
    // How far below its viewport's top the notice over the stage starts: clear of what the screen
    // prints there.
    virtual int NoticeTop() const;
    // Runs load with the texture manager silent: the screen names its pictures that do not load
    // (NoticeMissingPicture), once in the log.
    void LoadPictures(const std::function<void()>& load);
    // Names the sprite's picture on the notice, after what shows instead, when it stands in: the
    // first time asked while it is not on the list for this screen.
    void NoticeMissingPicture(const vekSprite& sprite, const char* instead);

private:
    // The list's faults for what the screen shows, in plain words: one fault (or the song's files)
    // a text.
    std::vector<std::string> ContentNotices() const;
    // The screen's pictures, the use notice and the content notice the project's notice (when
    // given) does not hold, one a line; empty when none. Built again only when what they are
    // made of moved, with the project's notice left to tell (m_loadNoticeLeft).
    const std::string& UntoldContentNotice(const std::string* loadNotice);
    // What the content notice was last built from.
    struct NoticeSources
    {
        uint64_t faults; // the content faults' version
        int scene;
        std::vector<int> stages; // those the screen shows
        std::string missingUse;
        std::string loadNotice;
        bool operator==(const NoticeSources&) const = default;
    };
    NoticeSources m_contentNoticeSources{};
    std::string m_contentNotice;
    std::string m_loadNoticeLeft; // the project's notice without what the content notice tells
    bool m_contentNoticeBuilt = false;
    // The background picture; one that does not load is told on the screen.
    void LoadBackgroundPicture();
    // Records a picture of the screen that did not load, with what shows instead, and logs it
    // once: the screen's notice names it for as long as it stands in.
    void NoticePicture(const std::string& path, const char* instead, const std::string& reason);
};

// The text size of the screens' messages, and the smallest it takes when a message would not
// fit its room otherwise; the messages keep this margin from the right and bottom edges.
constexpr int kScreenMessageTextSize = 16;
constexpr int kSmallestMessageTextSize = 10;
constexpr int kScreenMessageMargin = 8;

// The width in pixels of a line of text.
using TextMeasure = std::function<int(const std::string&)>;
// The text in lines of at most maxChars characters that measure at most width: broken at each
// "\n" and before a word that would run past width; a word longer than a line is broken where
// it fills one. With widths, the width of each line is added to it.
std::vector<std::string> WrapText(const std::string& text, int width, const TextMeasure& measure, size_t maxChars,
                                  std::vector<int>* widths = nullptr);

// A message laid out in lines that fit a room.
struct MessageLines
{
    std::vector<std::string> lines;
    int size = kScreenMessageTextSize;
    int lineHeight = 0;
    int width = 0; // of the widest line
};
// The text wrapped to width at the screens' text size; the size steps down, to the smallest,
// while the lines are taller than height. Lines that do not fit even then are left out, the
// last one shown ending in "...".
MessageLines FitMessage(const vekFont& font, const std::string& text, int width, int height);

// How a message of the screens looks: red; red over a black shadow one pixel below and right, on
// a dark panel (for text over the stage, whose picture would make it hard to read); white (the
// export screen's notices).
enum class MessageLook { kRed, kRedOverStage, kWhite };
// Prints the lines at (x, y) of the viewport being drawn.
void QueueMessageLines(const MessageLines& message, int x, int y, MessageLook look);
// Prints a message of the screens at (x, y) of the viewport being drawn, fitted between there
// and the viewport's right and bottom edges (less the margin), or above bottom when given.
void QueueScreenMessage(const std::string& text, int x, int y, MessageLook look = MessageLook::kRed, int bottom = -1);

// Shows the animated busy cursor ("loading.ani", else the system's wait cursor) or the arrow.
void SetBusyCursor(bool busy);
