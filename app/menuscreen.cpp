#include "menuscreen.h"

#include "ivek.h"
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
