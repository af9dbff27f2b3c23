// The engine's screen state: one per application screen. The application base keeps the
// current one, updates it once a frame and has it draw the engine's viewports.
#pragma once

#include <cstdint>
#include <vector>

struct vekViewport;
class vekCamera;
struct vekCameraParams;

class vekScene {
public:
    explicit vekScene(int cameraCount);
    virtual ~vekScene();

    // Per-viewport content of the screen.
    virtual bool Frame() = 0;
    virtual bool OnEnter() = 0;
    virtual void OnLeave() = 0;
    virtual bool SetViewport(const vekViewport& record) = 0;
    virtual void FrameRateText() = 0;
    virtual bool BeginScene() = 0;
    virtual bool EndScene() = 0;
    virtual bool Unused8() { return true; }
    virtual void Unused9() {}
    virtual void Update() = 0;
    virtual bool RenderViewport(const vekViewport& record);
    virtual bool Present();

    bool Enter();
    void Leave();
    bool Render();
    bool RenderOverlays(bool insideFrame);

    // Gives the camera at draw-order position index (-1: a new last one; missing
    // cameras are made) the parameters and makes it the engine's current camera.
    vekCamera* AddObject(const vekCameraParams& params, int index);
    int ObjectCount() const { return static_cast<int>(m_cameras.size()); }
    // The camera at a draw-order position, null outside.
    vekCamera* ObjectAt(int position) const;
    // The engine forgets its current camera when it is one of this scene's.
    void ForgetCurrentCamera();

    // Links of the application's state list; the next link is also the screen that a leaving
    // screen hands over to.
    vekScene* m_prev = nullptr;
    vekScene* m_next = nullptr;

    int m_drawingViewport = 0;
    uint8_t m_ready = 0;
    uint8_t m_showFrameRate = 0;
    uint8_t m_leave = 0;
    uint8_t m_releaseOnLeave = 0;
    uint8_t m_spare = 0;
    int m_cameraCount = 0;
    bool (*m_contentCallback)() = nullptr;
    std::vector<vekCamera*> m_cameras;  // owned
    std::vector<int> m_cameraOrder;

private:
    // Set between Enter and Leave, so that a scene is never left twice.
    bool m_entered = false;
};

extern char g_vekFrameRateText[64];
