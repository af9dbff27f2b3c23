// The base of every screen of the application.
#pragma once

#include <cstdint>
#include <string>

#include "ivekscene2.h"

class MenuScreen : public ivekScene2 {
public:
    MenuScreen(int sceneCount, const char* name);

    // Menu-side operations.
    virtual void Back() {}
    virtual bool BuildLayout();
    virtual bool CreateButtons() { return true; }
    virtual bool CreateDecorations() { return true; }

    // Scene-side operations.
    bool OnEnter() override;
    void OnLeave() override;
    void Update() override;

    // Hands over to the scene part of the target screen (null ends the program).
    void LeaveTo(MenuScreen* next);
    const std::string& Name() const { return m_name; }

    void DeactivateViewports();

    // Animation of the eye and target frames of scene cameras 0 to extra camera regions - 1.
    void SetRegionAnimationTime(float t);
    void PauseRegionAnimations();
    void ResumeRegionAnimations();
    void RewindRegionAnimations();
    uint8_t m_sceneChanged = 0;  // the project selected another scene

protected:
    std::string m_name;
    int m_currentCamera = 0;
    int m_viewportCount = 0;
    int m_extraCameraRegions = 0;
};

// The busy cursor while busy, else the arrow.
void SetBusyCursor(bool busy);
