#include "controlpanel.h"

#include <cmath>

#include "ivek.h"
#include "ivekscene2.h"
#include "menuscreen.h"
#include "vekcamera.h"
#include "vekframe.h"

namespace {

struct ButtonName
{
    const char* folder;
    const char* tooltip;
};
constexpr ButtonName kModeNames[ControlPanel::kModeButtonCount] = {
    {"ctrlpos", "Move Screen"}, {"ctrlrot", "Rotate"}, {"ctrlscl", "Zoom"}, {"ctrlreset", "Reset Position"}};
constexpr const char* kArrowNames[ControlPanel::kArrowCount] = {"up", "left", "right", "down"};
// The arrows' rectangles follow the four mode buttons' rectangles.
constexpr int kFirstArrowRect = 4;

constexpr int kNoArrow = -1;
// A drag moves by the pointer's motion x frame time x this.
constexpr float kDragScale = 1000.0f * 0.125f;
constexpr float kArrowMoveScale = 1000.0f;
constexpr float kDragZoomScale = 0.01f;

bool TakeClick(vekButton& b)
{
    const bool clicked = b.m_clicked != 0;
    b.m_clicked = 0;
    return clicked;
}

float FrameTime() { return g_vekEngine ? g_vekEngine->m_timer.m_frameStep : 0.0f; }

} // namespace

ControlPanel::ControlPanel() = default;

vekCamera* ControlPanel::SelectedCamera() const
{
    if (!m_scene || !g_vekEngine)
        return nullptr;
    if (m_selectedViewport < 0 || m_selectedViewport >= vekViewportSet::kViewportCount)
        return nullptr;
    return m_scene->ObjectAt(g_vekEngine->m_viewports.m_viewports[m_selectedViewport].cameraIndex);
}

bool ControlPanel::Create(ivekScene2* scene, const vekColour& key)
{
    m_scene = scene;
    if (!scene)
        return false;
    vekRegionMap& map = scene->m_regionMap;
    int rect = 0;
    for (int i = 0; i < kModeButtonCount; i++) {
        if (!m_enabled[i])
            continue;
        map.PlaceButton(&m_modeButtons[i], kModeNames[i].folder, nullptr, key, rect++, 0, 0, 0);
        m_modeButtons[i].SetTooltip(kModeNames[i].tooltip);
    }
    for (int i = 0; i < kArrowCount; i++)
        map.PlaceButton(&m_arrows[i], kArrowNames[i], nullptr, key, kFirstArrowRect + i, 0, 0, 0);
    return true;
}

bool ControlPanel::Update()
{
    for (int i = 0; i < kModeButtonCount; i++)
        if (m_enabled[i])
            m_modeButtons[i].Update(true);
    if (m_leftRightShown) {
        m_arrows[kLeft].Update(true);
        m_arrows[kRight].Update(true);
    }
    if (m_upDownShown) {
        m_arrows[kUp].Update(true);
        m_arrows[kDown].Update(true);
    }
    return true;
}

void ControlPanel::Release()
{
    for (vekButton& b : m_modeButtons)
        b.Release();
    for (vekButton& b : m_arrows)
        b.Release();
}

void ControlPanel::SelectZoomMode()
{
    m_mode = kModeZoom;
    m_modeButtons[kPosition].m_selected = 0;
    m_modeButtons[kRotation].m_selected = 0;
    m_modeButtons[kScale].m_selected = 1;
    m_leftRightShown = 0;
    m_upDownShown = 1;
}

void ControlPanel::ClearMode()
{
    m_mode = kModeNone;
    m_modeButtons[kPosition].m_selected = 0;
    m_modeButtons[kRotation].m_selected = 0;
    m_modeButtons[kScale].m_selected = 0;
    m_leftRightShown = 0;
    m_upDownShown = 0;
}

void ControlPanel::Tick() { HandleInput(); }

void ControlPanel::OrbitCamera(float angle, const vekMatrix* extra)
{
    vekCamera* camera = SelectedCamera();
    if (!camera)
        return;
    vekMatrix view = camera->m_composedView;
    vekVec3 pivot;
    vekVec3TransformCoord(&pivot, &m_pivot, &view);
    vekMatrix step;
    vekMatrixTranslation(&step, -pivot.x, -pivot.y, -pivot.z);
    vekMatrixMultiplyInPlace(&view, &step);
    if (extra)
        vekMatrixMultiplyInPlace(&view, extra);
    vekMatrixTranslation(&step, pivot.x, pivot.y, pivot.z);
    vekMatrixMultiplyInPlace(&view, &step);
    vekMatrix spin;
    const float c = std::cos(angle), s = std::sin(angle);
    spin.m[0] = c;
    spin.m[2] = -s;
    spin.m[8] = s;
    spin.m[10] = c;
    vekMatrixMultiplyInPlace(&view, &spin);
    vekMatrix inverseView;
    vekMatrixInverse(&inverseView, &camera->m_view);
    vekMatrixPair* pre = camera->GetPreViewTransform(true);
    if (pre)
        vekMatrixMultiply(&pre->second, &inverseView, &view);
}

std::vector<vekVec3> ControlPanel::BandMemberPositions() const
{
    std::vector<vekVec3> positions;
    const int actors = ProjectActorCount();
    for (int i = 0; i < actors; i++)
        if (const vekFrame* root = ProjectActorRoot(i))
            positions.emplace_back(root->m_world.m[12], root->m_world.m[13], root->m_world.m[14]);
    return positions;
}

void ControlPanel::HandleInput()
{
    vekCamera* camera = SelectedCamera();
    if (!camera || !g_vekEngine)
        return;

    int arrow = kNoArrow;
    bool arrowClicked = false;
    if (TakeClick(m_modeButtons[kPosition])) {
        m_mode = kModeMove;
        m_modeButtons[kPosition].m_selected = 1;
        m_modeButtons[kRotation].m_selected = 0;
        m_modeButtons[kScale].m_selected = 0;
        m_leftRightShown = m_upDownShown = 1;
    } else if (TakeClick(m_modeButtons[kRotation])) {
        m_mode = kModeRotate;
        m_modeButtons[kRotation].m_selected = 1;
        m_modeButtons[kPosition].m_selected = 0;
        m_modeButtons[kScale].m_selected = 0;
        m_leftRightShown = m_upDownShown = 1;
    } else if (TakeClick(m_modeButtons[kScale])) {
        SelectZoomMode();
    } else if (TakeClick(m_modeButtons[kReset])) {
        ClearMode();
        camera->ReleaseViewTransforms();
        camera->m_params.zoom = 1.0f;
    } else {
        for (int i = 0; i < kArrowCount && !arrowClicked; i++)
            if (TakeClick(m_arrows[i])) {
                arrow = i;
                arrowClicked = true;
            }
    }

    const vekViewport& vp = g_vekEngine->m_viewports.m_viewports[m_selectedViewport];
    const vekMouseState& mouse = g_vekEngine->m_input.m_mouse;
    const int x = mouse.x - vp.x, y = mouse.y - vp.y;
    if (x < 0 || y < 0 || x >= vp.width || y >= vp.height)
        return;

    m_pivot = camera->m_target;
    camera->GetPreViewTransform(true);
    switch (m_mode) {
    case kModeMove:
        MoveCamera(camera, arrow, arrowClicked);
        break;
    case kModeRotate:
        RotateCamera(camera, arrow, arrowClicked);
        break;
    case kModeZoom:
        ZoomCamera(camera, arrow, arrowClicked);
        break;
    default:
        break;
    }
}

void ControlPanel::MoveCamera(vekCamera* camera, int arrow, bool arrowClicked)
{
    const vekMouseState& mouse = g_vekEngine->m_input.m_mouse;
    float dx = 0.0f, dy = 0.0f;
    const float step = kArrowMoveScale * m_moveStep;
    if (arrowClicked) {
        if (arrow == kLeft)
            dx = -step;
        else if (arrow == kRight)
            dx = step;
        else if (arrow == kUp)
            dy = step;
        else if (arrow == kDown)
            dy = -step;
    } else if (mouse.leftHeld) {
        dx = static_cast<float>(mouse.dx) * FrameTime() * kDragScale;
        dy = static_cast<float>(mouse.dy) * FrameTime() * -kDragScale;
    } else {
        return;
    }
    const vekMatrixPair saved = *camera->GetPreViewTransform(true);
    vekMatrix shift;
    vekMatrixTranslation(&shift, dx, dy, 0.0f);
    OrbitCamera(0.0f, &shift);
    if (arrowClicked)
        return;

    // A drag that leaves no band member inside the viewport is undone.
    camera->Update(0);
    vekMatrix toPixels;
    vekMatrixMultiply(&toPixels, &camera->m_viewProjection, &camera->m_screen);
    const vekViewport& vp = g_vekEngine->m_viewports.m_viewports[m_selectedViewport];
    bool anyInside = false;
    for (const vekVec3& world : BandMemberPositions()) {
        if (anyInside)
            break;
        vekVec3 p;
        vekVec3TransformCoord(&p, &world, &toPixels);
        anyInside = p.x > static_cast<float>(vp.x) && p.x < static_cast<float>(vp.x + vp.width) &&
                    p.y > static_cast<float>(vp.y) && p.y < static_cast<float>(vp.y + vp.height);
    }
    if (!anyInside)
        *camera->GetPreViewTransform(true) = saved;
}

void ControlPanel::RotateCamera(vekCamera* camera, int arrow, bool arrowClicked)
{
    if (!camera->m_params.perspective)
        return;
    const vekMouseState& mouse = g_vekEngine->m_input.m_mouse;
    float yaw = 0.0f, pitch = 0.0f;
    if (arrowClicked) {
        if (arrow == kLeft)
            yaw = m_rotateStep;
        else if (arrow == kRight)
            yaw = -m_rotateStep;
        else if (arrow == kUp)
            pitch = m_rotateStep;
        else if (arrow == kDown)
            pitch = -m_rotateStep;
    } else if (mouse.leftHeld) {
        yaw = -(static_cast<float>(mouse.dx) * FrameTime());
        pitch = -(static_cast<float>(mouse.dy) * FrameTime());
    } else {
        return;
    }
    vekMatrixPair rotation;
    rotation.BuildRotationMatrices(0.0f, pitch, 0.0f, 0, false);
    OrbitCamera(yaw, &rotation.second);
}

void ControlPanel::ZoomCamera(vekCamera* camera, int arrow, bool arrowClicked)
{
    const vekMouseState& mouse = g_vekEngine->m_input.m_mouse;
    if (arrowClicked) {
        if (arrow == kUp)
            camera->m_params.zoom += m_zoomStep;
        else if (arrow == kDown)
            camera->m_params.zoom -= m_zoomStep;
    } else if (mouse.leftHeld) {
        camera->m_params.zoom += static_cast<float>(mouse.dy) * FrameTime() * kDragZoomScale;
    }
}
