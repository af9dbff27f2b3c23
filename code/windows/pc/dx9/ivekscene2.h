// The Direct3D 9 side of the engine scene: viewport, begin and end of the scene.
#pragma once

#include "vekscene.h"

class ivekScene2 : public vekScene
{
public:
    explicit ivekScene2(int cameraCount) : vekScene(cameraCount) {}

    bool Frame() override { return true; }
    bool OnEnter() override { return true; }
    void OnLeave() override {}
    bool SetViewport(const vekViewport& record) override;
    // A stencil mask: the rectangles hold kCoveredStencil and draws must not meet it.
    bool MaskCoveredRects(const std::vector<const vekViewport*>& rects) override;
    void UnmaskCoveredRects(const std::vector<const vekViewport*>& rects) override;
    void FrameRateText() override;
    bool BeginScene() override;
    bool EndScene() override;
    void Update() override {}
};
