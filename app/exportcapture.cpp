/*
 * Draws export pictures into a ring of four off-screen render targets and reads them back in
 * batches. Begin makes the targets and their pixel buffers, and each picture runs Enter, then
 * drawing, then EndPicture, which restores the earlier target and marks the slot drawn. Once all
 * four slots hold pictures, or at ReadRest, the drawn slots are read back and the caption layer is
 * laid over each. NextPicture then hands the oldest on and frees its slot, and MakeCaption builds
 * the layer by printing the caption over black and over white.
 */
#include "exportcapture.h"

#include <algorithm>

#include "d3d9/d3d9.h"
#include "ivek.h"

using namespace d3d9;

namespace {

constexpr D3DCOLOR kBlack = 0xFF000000;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr int kPixelBytes = 3;

template <class T>
void ReleaseAndClear(T*& p)
{
    if (p)
        p->Release();
    p = nullptr;
}

// The source index that picture index i of n takes from a source of size: the nearest-pixel
// rule of a capture of the back buffer.
int Sample(int i, int n, int size)
{
    // For i 1 of n 2 and a size of 5 the product is 2.5, giving 2; min keeps float rounding from
    // reaching size itself.
    return std::min(size - 1,
                    static_cast<int>(static_cast<float>(i) * static_cast<float>(size) / static_cast<float>(n)));
}

} // namespace

bool ExportCapture::Begin(int width, int height)
{
    End();
    Device* device = g_vekDevice;
    if (!device || width <= 0 || height <= 0)
        return false;
    for (Slot& s : m_slots) {
        if (FAILED(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, D3DUSAGE_RENDERTARGET,
                                         D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &s.texture, nullptr)) ||
            FAILED(s.texture->GetSurfaceLevel(0, &s.target))) {
            // End releases the slots made so far, so slot 0 has no target and Ready stays false
            // after any failure.
            End();
            return false;
        }
        s.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * kPixelBytes);
    }
    m_width = width;
    m_height = height;
    return true;
}

void ExportCapture::End()
{
    Leave();
    for (Slot& s : m_slots) {
        ReleaseAndClear(s.target);
        ReleaseAndClear(s.texture);
        s.state = SlotState::kFree;
        s.pixels = {};
    }
    m_first = m_count = 0;
    m_width = m_height = 0;
    m_caption.clear();
    m_captionMade = false;
}

bool ExportCapture::Enter()
{
    Device* device = g_vekDevice;
    // While every slot holds a picture not yet handed on, no target is free until NextPicture
    // frees the oldest.
    if (!device || !Ready() || m_count == kTargetCount)
        return false;
    // A repeated Enter keeps the target saved by the first one, so Leave restores the target that
    // was current before any Enter.
    if (!m_saved && FAILED(device->GetRenderTarget(0, &m_saved)))
        return false;
    // This is the slot after the newest picture: with m_first 3 and m_count 2 it is slot 1.
    if (!m_switch(SlotAt(m_count).target)) {
        Leave();
        return false;
    }
    return true;
}

bool ExportCapture::SwitchOnDevice(Surface* target)
{
    return g_vekDevice && SUCCEEDED(g_vekDevice->SetRenderTarget(0, target));
}

void ExportCapture::Leave()
{
    if (!m_saved)
        return;
    if (g_vekDevice)
        g_vekDevice->SetRenderTarget(0, m_saved);
    ReleaseAndClear(m_saved);
}

void ExportCapture::EndPicture(bool kept)
{
    if (!m_saved)
        return;
    // Leaving the target sends its drawing on.
    Leave();
    Slot& s = SlotAt(m_count);
    s.state = SlotState::kDrawn;
    s.kept = kept;
    m_count++;
    // Reads wait until the ring is full, so they wait on the device once for four pictures.
    if (m_count == kTargetCount)
        ReadRest();
}

void ExportCapture::ReadRest()
{
    Leave();
    for (int i = 0; i < m_count; i++) {
        Slot& s = SlotAt(i);
        if (s.state != SlotState::kDrawn)
            continue;
        const bool ok = m_read(s.target, s.pixels.data());
        s.state = ok ? SlotState::kRead : SlotState::kUnread;
        if (ok)
            LayCaption(s.pixels.data());
    }
}

bool ExportCapture::ReadFromDevice(Surface* target, uint8_t* pixels)
{
    return g_vekDevice && SUCCEEDED(g_vekDevice->ReadSurfaceBgr(target, Device::RowOrder::kBottomFirst, pixels));
}

std::optional<ExportCapture::Picture> ExportCapture::NextPicture()
{
    // Pictures go out in the order they were drawn: while the oldest is not read back yet, none
    // goes out.
    if (m_count == 0 || SlotAt(0).state == SlotState::kDrawn)
        return std::nullopt;
    Slot& s = SlotAt(0);
    const bool read = s.state == SlotState::kRead;
    s.state = SlotState::kFree;
    m_first = (m_first + 1) % kTargetCount;
    m_count--;
    return Picture{read ? s.pixels.data() : nullptr, s.kept};
}

bool ExportCapture::MakeCaption(int viewWidth, int viewHeight, const std::function<void()>& print)
{
    m_caption.clear();
    // The flag is set even when the layer cannot be made, and the earlier layer has already been
    // cleared.
    m_captionMade = true;
    Device* device = g_vekDevice;
    if (!device || !Ready() || viewWidth <= 0 || viewHeight <= 0)
        return false;
    Texture* texture = nullptr;
    Surface* surface = nullptr;
    Surface* saved = nullptr;
    D3DVIEWPORT9 viewport{};
    // Setting a render target resets the viewport to the target's size, so the viewport in use is
    // kept here and set again below.
    device->GetViewport(&viewport);
    const size_t viewBytes = static_cast<size_t>(viewWidth) * viewHeight * kPixelBytes;
    std::vector<uint8_t> overBlack(viewBytes), overWhite(viewBytes);
    bool ok =
        SUCCEEDED(device->CreateTexture(static_cast<UINT>(viewWidth), static_cast<UINT>(viewHeight), 1,
                                        D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr)) &&
        SUCCEEDED(texture->GetSurfaceLevel(0, &surface)) && SUCCEEDED(device->GetRenderTarget(0, &saved)) &&
        SUCCEEDED(device->SetRenderTarget(0, surface));
    for (auto [background, out] : {std::pair{kBlack, &overBlack}, std::pair{kWhite, &overWhite}}) {
        if (!ok)
            break;
        ok = SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0));
        print();
        ok = ok &&
             SUCCEEDED(device->ReadTargetBgr(0, 0, viewWidth, viewHeight, Device::RowOrder::kBottomFirst, out->data()));
    }
    if (saved)
        device->SetRenderTarget(0, saved);
    device->SetViewport(&viewport);
    ReleaseAndClear(saved);
    ReleaseAndClear(surface);
    ReleaseAndClear(texture);
    if (!ok)
        return false;

    // Rows are counted from the top here and stored bottom row first.
    for (int y = 0; y < m_height; y++) {
        const int sy = Sample(y, m_height, viewHeight);
        for (int x = 0; x < m_width; x++) {
            const int sx = Sample(x, m_width, viewWidth);
            // The readback puts the bottom row first, so top-counted row sy sits at buffer row
            // viewHeight - 1 - sy.
            const size_t from = (static_cast<size_t>(viewHeight - 1 - sy) * viewWidth + sx) * kPixelBytes;
            const uint8_t* black = &overBlack[from];
            const uint8_t* white = &overWhite[from];
            // A pixel that stays black over black and white over white is untouched by the
            // caption, so the layer holds no entry for it.
            if (black[0] == 0 && black[1] == 0 && black[2] == 0 && white[0] == 255 && white[1] == 255 &&
                white[2] == 255)
                continue;
            CaptionPixel p;
            p.offset = static_cast<uint32_t>((static_cast<size_t>(m_height - 1 - y) * m_width + x) * kPixelBytes);
            for (int c = 0; c < kPixelBytes; c++) {
                p.over[c] = black[c];
                // A stroke of colour C and opacity a gives aC over black and aC + (1 - a)255 over
                // white. Their difference is the part that shows through; for example, 100 and 228
                // give a keep of 128.
                p.keep[c] = static_cast<uint8_t>(std::max(0, white[c] - black[c]));
            }
            m_caption.push_back(p);
        }
    }
    return true;
}

void ExportCapture::LayCaption(uint8_t* pixels) const
{
    // Over a picture colour s the caption gives over + keep x s / 255: what alpha blending of
    // the caption's strokes gives over any colour, as the layer's two backgrounds show.
    for (const CaptionPixel& p : m_caption) {
        uint8_t* q = pixels + p.offset;
        for (int c = 0; c < kPixelBytes; c++)
            q[c] = static_cast<uint8_t>(std::min(255, p.over[c] + (p.keep[c] * q[c] + 127) / 255));
    }
}
