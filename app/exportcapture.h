// The pictures of an export, drawn apart from the window: the export's viewport is drawn alone,
// at the video's own size, into an off-screen render target and read back in the order the
// video exporter takes (rows of blue, green, red bytes, the bottom row first). The caption,
// which the window prints at the viewport's size, is laid over each picture as it looks once
// the viewport is sampled down to the video's size.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace d3d9 {
class Surface;
class Texture;
} // namespace d3d9

class ExportCapture
{
public:
    ExportCapture() = default;
    ExportCapture(const ExportCapture&) = delete;
    ExportCapture& operator=(const ExportCapture&) = delete;
    ~ExportCapture() { End(); }

    // Makes the target, width x height; false when the device cannot give one.
    bool Begin(int width, int height);
    // Gives the target and the caption back.
    void End();
    bool Ready() const { return m_target != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Draws go to the target, its whole size the viewport, until Read or Leave.
    bool Enter();
    // The target's picture into pixels (Width x Height x 3 bytes, bottom row first) with the
    // caption laid over it; the target that was current before Enter is current again.
    bool Read(uint8_t* pixels);
    void Leave();

    // Builds the caption layer: print draws the caption into a viewport of viewWidth x
    // viewHeight at the origin, once over black and once over white; the layer keeps, for each
    // picture pixel that the caption touches, what the caption adds and how much of the picture
    // shows through (the viewport sampled down as a capture of the back buffer is).
    bool MakeCaption(int viewWidth, int viewHeight, const std::function<void()>& print);
    bool HasCaption() const { return m_captionMade; }
    // Lays the caption over a picture of the target's size, bottom row first.
    void LayCaption(uint8_t* pixels) const;

private:
    struct CaptionPixel
    {
        uint32_t offset; // of the pixel's first byte in the picture
        uint8_t over[3]; // the caption over black
        uint8_t keep[3]; // how much of the picture shows through, 0 to 255
    };
    d3d9::Texture* m_texture = nullptr;
    d3d9::Surface* m_target = nullptr;
    d3d9::Surface* m_saved = nullptr; // the target before Enter
    int m_width = 0;
    int m_height = 0;
    std::vector<CaptionPixel> m_caption;
    bool m_captionMade = false;
};
