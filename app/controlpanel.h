// On-screen camera controls of a screen: move, orbit and zoom the camera shown in the screen's
// selected viewport. Placed in the magenta rectangles of the screen's layout.
#pragma once

#include <cstdint>
#include <vector>

#include "vekbutton.h"
#include "vekmath.h"

class ivekScene2;
class vekCamera;

class ControlPanel
{
public:
    enum Mode : int { kModeNone = 0, kModeMove = 1, kModeRotate = 2, kModeZoom = 3 };
    // The mode buttons, then the arrows.
    enum ButtonIndex : int {
        kPosition = 0,
        kRotation = 1,
        kScale = 2,
        kReset = 3,
        kModeButtonCount = 4,
        kUp = 0,
        kLeft = 1,
        kRight = 2,
        kDown = 3,
        kArrowCount = 4,
    };

    ControlPanel();
    virtual ~ControlPanel() = default;
    ControlPanel(const ControlPanel&) = delete;
    ControlPanel& operator=(const ControlPanel&) = delete;

    // Places the enabled mode buttons and the four arrows in the rectangles of the colour key.
    bool Create(ivekScene2* scene, const vekColour& key);
    // Draws the enabled mode buttons and the shown arrows.
    bool Update();
    void Release();
    void SelectZoomMode();
    void ClearMode();
    // The per-frame entry: camera input.
    void Tick();
    void HandleInput();
    // Rotates the selected camera's view by angle about the vertical axis and extra about the
    // pivot, through the camera's pre-view transform.
    void OrbitCamera(float angle, const vekMatrix* extra);

    // The camera bound to the selected viewport, null without one.
    vekCamera* SelectedCamera() const;
    // World positions of the band members on stage (the actors' root frames).
    virtual std::vector<vekVec3> BandMemberPositions() const;

    ivekScene2* m_scene = nullptr;
    int m_selectedViewport = 0;
    int m_mode = kModeNone;
    vekVec3 m_pivot;
    vekButton m_modeButtons[kModeButtonCount];
    vekButton m_arrows[kArrowCount];
    uint8_t m_enabled[kModeButtonCount] = {};
    uint8_t m_leftRightShown = 0;
    uint8_t m_upDownShown = 0;
    float m_zoomStep = 0.0003f;
    float m_moveStep = 0.1f;
    float m_rotateStep = 0.15707964f;

private:
    void MoveCamera(vekCamera* camera, int arrow, bool arrowClicked);
    void RotateCamera(vekCamera* camera, int arrow, bool arrowClicked);
    void ZoomCamera(vekCamera* camera, int arrow, bool arrowClicked);
};
