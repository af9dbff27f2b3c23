// The base of every screen of the application: a layout bitmap turned into the engine's
// viewports, a highlight button and a logo per 3D viewport, the common per-frame work and the
// leave-and-next protocol through which screens hand over to each other.
#pragma once

#include <cstdint>
#include <string>

#include "controlpanel.h"
#include "ivekscene2.h"
#include "screenkit.h"
#include "vekbutton.h"
#include "veksprite.h"

class Timeline;
class vekFrame;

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
};

// The text size of the screens' messages.
constexpr int kScreenMessageTextSize = 16;
// Prints a message of the screens in red at (x, y) of the viewport being drawn, one line per
// "\n"; with shadow, each line over a black shadow (for text over the stage).
void QueueScreenMessage(const std::string& text, int x, int y, bool shadow = false);

// Shows the animated busy cursor ("loading.ani", else the system's wait cursor) or the arrow.
void SetBusyCursor(bool busy);
