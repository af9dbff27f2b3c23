// The pictures of an export, drawn apart from the window: the export's viewport is drawn alone,
// at the video's own size, into an off-screen render target and read back in the order the
// video exporter takes (rows of blue, green, red bytes, the bottom row first). Pictures go to
// targets in turn and are read back together once every target holds one: a read waits for all
// drawing sent on before it, so the earlier pictures are drawn while the later ones are sent on
// and the reads wait once for the lot. The caption,
// which the window prints at the viewport's size, is laid over each picture as it looks once
// the viewport is sampled down to the video's size.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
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

    static constexpr int kTargetCount = 4;

    // Makes the targets, width x height; false when the device cannot give them.
    bool Begin(int width, int height);
    // Gives the targets and the caption back; pictures not handed on are dropped.
    void End();
    bool Ready() const { return m_slots[0].target != nullptr; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    // Draws go to the next picture's target, its whole size the viewport, until EndPicture or
    // Leave; false when the device refuses it or every target holds a picture not handed on.
    bool Enter();
    // Ends the picture drawn since Enter (the target that was current before is current again),
    // marked with kept; when every target holds a picture, they are all read back.
    void EndPicture(bool kept);
    // Reads back the pictures drawn and not read yet (the export's end).
    void ReadRest();
    // Reads a target's picture into pixels (Width x Height x 3 bytes, bottom row first); false
    // when it cannot be read.
    using Reader = std::function<bool(d3d9::Surface* target, uint8_t* pixels)>;
    // The device's read, the capture's own unless SetReader gives another.
    static bool ReadFromDevice(d3d9::Surface* target, uint8_t* pixels);
    // The pictures are read back through reader from now on (the device's read when it is empty);
    // tests stand in for the device with it.
    void SetReader(Reader reader) { m_read = reader ? std::move(reader) : Reader(ReadFromDevice); }
    // Makes target the device's render target; false when the device refuses it.
    using TargetSwitch = std::function<bool(d3d9::Surface* target)>;
    // The device's switch, the capture's own unless SetTargetSwitch gives another.
    static bool SwitchOnDevice(d3d9::Surface* target);
    // Enter switches to the targets through targetSwitch from now on (the device's when it is
    // empty); tests stand in for a device that refuses a target with it.
    void SetTargetSwitch(TargetSwitch targetSwitch)
    {
        m_switch = targetSwitch ? std::move(targetSwitch) : TargetSwitch(SwitchOnDevice);
    }
    // A picture read back: its pixels (Width x Height x 3 bytes, bottom row first, the caption
    // laid over it; null when it could not be read back), which stay until its target is drawn
    // again, and its mark.
    struct Picture
    {
        const uint8_t* pixels;
        bool kept;
    };
    // The oldest picture read back (or tried) and not handed on yet; none when there is none.
    std::optional<Picture> NextPicture();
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
    enum class SlotState { kFree, kDrawn, kRead, kUnread };
    struct Slot
    {
        d3d9::Texture* texture = nullptr;
        d3d9::Surface* target = nullptr;
        SlotState state = SlotState::kFree;
        bool kept = false;
        std::vector<uint8_t> pixels;
    };
    Slot& SlotAt(int order) { return m_slots[(m_first + order) % kTargetCount]; }

    Slot m_slots[kTargetCount];
    int m_first = 0;                  // the oldest picture not handed on
    int m_count = 0;                  // pictures drawn and not handed on
    d3d9::Surface* m_saved = nullptr; // the target before Enter
    int m_width = 0;
    int m_height = 0;
    std::vector<CaptionPixel> m_caption;
    bool m_captionMade = false;
    Reader m_read = ReadFromDevice;
    TargetSwitch m_switch = SwitchOnDevice;
};
