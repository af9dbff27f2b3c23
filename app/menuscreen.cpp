#include "menuscreen.h"

#include "ivek.h"
#include "vekanim.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "vekviewport.h"

MenuScreen::MenuScreen(int sceneCount, const char* name) : ivekScene2(sceneCount), m_name(name ? name : "") {}

bool MenuScreen::BuildLayout() {
    DeactivateViewports();
    return true;
}

void MenuScreen::DeactivateViewports() {
    if (!g_vekEngine) return;
    vekViewportSet& set = g_vekEngine->m_viewports;
    for (auto& v : set.m_viewports) v.active = 0;
    for (auto& v : set.m_overlays) v.active = 0;
}

bool MenuScreen::OnEnter() {
    m_ready = 1;
    return true;
}

void MenuScreen::OnLeave() { m_ready = 0; }

void MenuScreen::Update() {
    if (!g_vekEngine) return;
    if (g_vekEngine->m_input.m_keys[0].pressed) Back();
}

void MenuScreen::LeaveTo(MenuScreen* next) {
    m_next = next;
    m_leave = 1;
}

namespace {

// Calls fn on the eye and target frames of scene cameras 0 to count - 1; a missing camera is
// skipped or, with stopAtMissing, ends the walk.
template <class Fn>
void ForEachRegionFrame(const vekScene& scene, int count, bool stopAtMissing, Fn fn) {
    for (int i = 0; i < count; i++) {
        vekCamera* camera = scene.ObjectAt(i);
        if (!camera) {
            if (stopAtMissing) return;
            continue;
        }
        for (vekFrame* frame : {camera->m_params.eyeFrame, camera->m_params.targetFrame})
            if (frame) fn(frame);
    }
}

}  // namespace

void MenuScreen::SetRegionAnimationTime(float t) {
    ForEachRegionFrame(*this, m_extraCameraRegions, false, [t](vekFrame* f) {
        f->m_time = t;
        f->m_changed = 1;
    });
}

void MenuScreen::PauseRegionAnimations() {
    ForEachRegionFrame(*this, m_extraCameraRegions, true, [](vekFrame* f) { f->m_clip.flags |= VEK_PLAY_PAUSED; });
}

void MenuScreen::ResumeRegionAnimations() {
    ForEachRegionFrame(*this, m_extraCameraRegions, true, [](vekFrame* f) { f->m_clip.flags &= ~VEK_PLAY_PAUSED; });
}

void MenuScreen::RewindRegionAnimations() {
    ForEachRegionFrame(*this, m_extraCameraRegions, true, [](vekFrame* f) {
        f->m_time = f->m_clip.start;
        f->m_changed = 1;
    });
}
void SetBusyCursor(bool) {}
