/*
 * Makes a four-state button from a folder of state pictures, or from one picture recoloured per
 * state, and hit-tests it against the mouse each frame. A load method fills the state sprites and
 * sets m_loaded; when pictures are missing the button instead stands in and is drawn as a frame
 * with its label. Update does nothing for a button that has neither. It arms the button on a left
 * press over it and raises m_clicked on a release over it while armed. Meanwhile it draws the
 * matching state and, while hovered, the tooltip that SetTooltip placed from the normal state's
 * rectangle, so SetTooltip belongs after loading.
 */
#include "vekbutton.h"

#include <memory>

#include "ivek.h"
#include "ivektex2.h"
#include "vekcontentfaults.h"
#include "vekfont.h"
#include "vekimage.h"
#include "vekimageload.h"
#include "vekmesh.h"
#include "vekoverlaytext.h"
#include "vektexmng.h"

namespace {

// Mesh sort keys; the tooltip's is one above the states'.
constexpr int32_t kStatePriority = 11;
constexpr int32_t kTooltipPriority = 12;
constexpr int32_t kTooltipTextSize = 12;

// Names of the textures made from recoloured pictures.
int32_t g_regionTextureNumber = 0;

// A picture file into a CPU image: BMP, else TGA. Read quietly: the list of content faults
// logs one that does not read, once.
vekImage* ReadPicture(const char* path)
{
    return vekReadImage(vekImageSource::File(path).Quiet(), VEK_IMAGE_BMP | VEK_IMAGE_TGA);
}

// LoadImages turns the texture manager's error reports off while it tries names and back on at
// both of its returns.
void SetReporting(bool on)
{
    if (g_vekEngine)
        g_vekEngine->m_textureManager.m_reportErrors = on ? 1 : 0;
}

// For folder "ui/ok", state 2 and ".bmp" this gives "ui/ok/2.bmp"; a null folder gives "/2.bmp".
std::string StatePath(const char* folder, int state, const char* extension)
{
    return std::string(folder ? folder : "") + "/" + std::to_string(state) + extension;
}

// The label of a button without pictures: its folder's name.
std::string FolderLabel(const char* folder)
{
    // Either separator counts: "ui\ok" and "ui/ok" both give "ok", and a name without one is its
    // own label.
    const std::string f = folder ? folder : "";
    const size_t slash = f.find_last_of("/\\");
    return slash == std::string::npos ? f : f.substr(slash + 1);
}

// A stand-in button: its frame, and a second one inside it while pressed or selected.
constexpr int kStandInTextSize = 12;
constexpr int kStandInInset = 2;
} // namespace

bool vekColourNotEqual(const vekColour& a, const vekColour& b)
{
    return a.r != b.r || a.g != b.g || a.b != b.b || a.a != b.a;
}

vekButton::vekButton()
{
    for (vekSprite& s : m_states)
        s.Init();
    m_tooltipSprite.Init();
}

vekButton::~vekButton()
{
    m_name.clear();
    m_tooltip.reset();
    for (vekSprite& s : m_states)
        s.Destroy();
    m_tooltipSprite.Destroy();
}

bool vekButton::LoadImages(const char* folder, int x, int y, int width, int height, int viewport)
{
    vekRect rect;
    rect.left = x;
    // The rectangle is inclusive: x 10 and width 100 span columns 10 to 109.
    rect.right = x + width - 1;
    rect.top = y;
    rect.bottom = y + height - 1;
    m_viewport = viewport;
    m_standIn = 0;
    m_label = FolderLabel(folder);
    m_missingPicture = {};

    // A picture that does not load is told by the button's owner, by its ".bmp" name.
    SetReporting(false);
    std::string pressedPath;
    // Each picture the button goes without is named; it stands in once every one was tried.
    std::vector<vekTextureFailure> missing;
    {
        // The names tried in turn are no faults: those the button goes without are recorded below.
        const vekContentFaults::Trial trial(vekContentFaultList());
        // States 0 to 2 try "i.bmp" then "i.tga". The selected state tries "2.bmp", then "3.tga",
        // then the path the pressed state loaded from.
        for (int i = 0; i < kStateCount; i++) {
            vekSprite& sprite = m_states[i];
            auto load = [&](const std::string& path) {
                return sprite.LoadImage(path.c_str(), rect, viewport, false, false, true);
            };
            // The selected state shows the pressed picture.
            std::string path = StatePath(folder, i < kSelected ? i : kPressed, ".bmp");
            bool loaded = load(path);
            // Taken right after the ".bmp" attempt, before the ".tga" attempt can replace the
            // manager's last failure; empty when it loaded or there is no engine.
            const vekTextureFailure bmpFailure =
                loaded || !g_vekEngine ? vekTextureFailure{} : g_vekEngine->m_textureManager.LastFailure();
            if (!loaded) {
                path = StatePath(folder, i, ".tga");
                loaded = load(path);
            }
            if (!loaded) {
                if (i < kSelected) {
                    // The ".bmp" failure is reported when there is one, else the ".tga" path with
                    // a plain reason; the remaining states are still tried.
                    missing.push_back(bmpFailure.path.empty() ? vekTextureFailure{path, "it does not load"}
                                                              : bmpFailure);
                    continue;
                }
                // Without a selected picture of its own the selected state keeps the pressed one.
                path = pressedPath;
                loaded = load(path);
            }
            if (loaded && sprite.m_mesh)
                sprite.m_mesh->m_sortKey = kStatePriority;
            // Kept for state 3, which comes later in the loop.
            if (i == kPressed)
                pressedPath = path;
        }
    }
    if (!missing.empty()) {
        StandIn(rect, viewport, missing.front());
        for (const vekTextureFailure& f : missing)
            vekContentFaultList().Record(f.path, f.reason, kStandInInstead);
        SetReporting(true);
        return false;
    }
    m_loaded = 1;
    m_clicked = m_armed = m_pressedNow = m_mouseOver = 0;
    SetReporting(true);
    return true;
}

bool vekButton::LoadFromRegion(const char* path, const vekColour* table, int x, int y, int width, int height,
                               int viewport)
{
    vekRect rect;
    rect.left = x;
    rect.right = x + width - 1;
    rect.top = y;
    rect.bottom = y + height - 1;
    m_viewport = viewport;
    std::unique_ptr<vekImage> picture(ReadPicture(path));
    if (!picture && path) {
        const std::string fault = vekImageFileFault(path);
        vekContentFaultList().Record(vekContentFilePath(path), fault.empty() ? "it does not load" : fault);
    }
    // Pictures smaller than 6 by 6 are refused, which keeps the key pixel at (2, 2) inside.
    if (!picture || !table || picture->m_levelCount < 1 || picture->m_widths[0] < 6 || picture->m_heights[0] < 6)
        return false;

    // Keys are the pixels at (0, 0) and (2, 2), plus the first pixel, scanning column by column,
    // that differs from both; a two-colour picture has no third key.
    vekColour keys[3];
    picture->GetPixel(0, 0, &keys[0], 0);
    picture->GetPixel(2, 2, &keys[1], 0);
    bool hasThird = false;
    for (int cx = 0; cx < picture->m_widths[0] && !hasThird; cx++)
        for (int cy = 0; cy < picture->m_heights[0] && !hasThird; cy++) {
            vekColour c;
            picture->GetPixel(cx, cy, &c, 0);
            if (vekColourNotEqual(c, keys[0]) && vekColourNotEqual(c, keys[1])) {
                keys[2] = c;
                hasThird = true;
            }
        }

    for (int i = 0; i < kStateCount; i++) {
        vekSprite& sprite = m_states[i];
        sprite.SetRect(rect, viewport, false, false, true);
        vekImage* copy = picture->Clone();
        if (!copy)
            return false;
        // The table needs 12 entries: state i takes colours i, 4 + i and 8 + i, so hover takes 1,
        // 5 and 9.
        copy->ReplaceColour(keys[0], table[i]);
        copy->ReplaceColour(keys[1], table[4 + i]);
        if (hasThird)
            copy->ReplaceColour(keys[2], table[8 + i]);
        ivekTexture2* texture = vekNewTextureArray();
        texture->SetName(std::to_string(++g_regionTextureNumber).c_str());
        texture->SetSourceImage(copy, 0, VEK_TEX_AVERAGED_LEVELS);
        texture->Recreate(true);
        sprite.SetTexture(texture, false);
    }
    m_loaded = 1;
    m_clicked = m_armed = m_pressedNow = m_mouseOver = 0;
    return true;
}

void vekButton::StandIn(const vekRect& rect, int viewport, const vekTextureFailure& missing)
{
    // Sprites lose their pictures but keep rectangle and viewport, which the hit test and
    // DrawStandIn read from the normal state.
    for (vekSprite& s : m_states) {
        s.Destroy();
        s.m_rect = rect;
        s.m_viewport = viewport;
    }
    m_loaded = m_clicked = m_armed = m_pressedNow = m_mouseOver = 0;
    m_standIn = 1;
    m_missingPicture = missing;
    if (!missing.path.empty())
        vekContentFaultList().Record(missing.path, missing.reason, kStandInInstead);
}

void vekButton::Release()
{
    for (vekSprite& s : m_states)
        s.Destroy();
    m_tooltip.reset();
    m_loaded = m_clicked = m_armed = m_pressedNow = m_standIn = 0;
}

void vekButton::SetTooltip(const char* text)
{
    m_tooltip.reset();
    // A null text leaves no tooltip, so Update draws none.
    if (!text)
        return;
    m_tooltip = text;
    const vekFont* font = vekCurrentSceneFont();
    const int w = font ? font->GetTextWidth(text, kTooltipTextSize) : 0;
    const int bbWidth = g_vekEngine ? g_vekEngine->m_backBufferWidth : 0;
    const int bbHeight = g_vekEngine ? g_vekEngine->m_backBufferHeight : 0;
    const vekRect& b = m_states[kNormal].m_rect;
    vekRect t;
    // A button in the left half of the back buffer gets a tooltip aligned to its left edge, others
    // to their right edge, 4 pixels wider than the text. With an 800-pixel buffer, left 500 gives
    // 1000, so the tooltip ends at the button's right edge.
    if (2 * b.left < bbWidth) {
        t.left = b.left;
        t.right = b.left + w + 4;
    } else {
        t.left = b.right - w - 4;
        t.right = b.right;
    }
    // In the top half the tooltip sits 8 to 24 pixels below the button's bottom edge; otherwise
    // between 24 and 8 pixels above it.
    if (2 * b.top < bbHeight) {
        t.top = b.bottom + 8;
        t.bottom = b.bottom + 24;
    } else {
        t.top = b.bottom - 24;
        t.bottom = b.bottom - 8;
    }
    m_tooltipSprite.SetRect(t, m_viewport, false, false, true);
    m_tooltipSprite.SetAlpha(0.8f);
    if (m_tooltipSprite.m_mesh)
        m_tooltipSprite.m_mesh->m_sortKey = kTooltipPriority;
}

void vekButton::DrawStandIn() const
{
    const vekRect& r = m_states[kNormal].m_rect;
    int vx = 0, vy = 0, cx = 0, cy = 0;
    vekViewportOrigin(m_viewport, &vx, &vy);
    // The frames go in absolute coordinates, while the text position is relative to the current
    // viewport, so that origin is subtracted below.
    const int left = vx + r.left, top = vy + r.top, right = vx + r.right, bottom = vy + r.bottom;
    vekQueueFrame2D(left, top, right, bottom, vekStandInColour());
    // The inner frame gives the pressed look: while held, selected or forced by m_showPressed.
    if (m_pressedNow || m_selected || m_showPressed)
        vekQueueFrame2D(left + kStandInInset, top + kStandInInset, right - kStandInInset, bottom - kStandInInset,
                        vekStandInColour());
    vekCurrentViewportOrigin(&cx, &cy);
    const vekColour& c = vekStandInColour();
    vekOverlayText entry;
    entry.Init(left + 2 * kStandInInset - cx, top + 2 * kStandInInset - cy, m_label.c_str(), c.r, c.g, c.b, c.a,
               kStandInTextSize, kStandInTextSize, 0);
    vekQueueText(entry);
}

bool vekButton::Update(bool draw)
{
    if (!m_loaded && !m_standIn)
        return true;
    // Alpha is reset each call, and click and hover hold only for this call, so the owner must
    // read m_clicked before the next Update.
    for (vekSprite& s : m_states)
        s.SetAlpha(1.0f);
    m_clicked = m_mouseOver = 0;

    int mx = 0, my = 0, vx = 0, vy = 0;
    vekMousePosition(&mx, &my);
    vekViewportOrigin(m_viewport, &vx, &vy);
    const vekMouseState* mouse = g_vekEngine ? &g_vekEngine->m_input.m_mouse : nullptr;
    const bool held = mouse && mouse->leftHeld;
    const bool wentDown = mouse && mouse->leftPressed;
    const bool wentUp = mouse && mouse->leftReleased;

    // The normal state's rectangle is the hit area for every state, tested with the mouse made
    // relative to the button's viewport.
    if (m_states[kNormal].HitTest(mx - vx, my - vy)) {
        m_mouseOver = 1;
        if (held) {
            if (draw)
                m_states[kPressed].Draw(false);
            m_pressedNow = 1;
            // Only a press that starts over the button arms it; a press dragged in from outside
            // shows pressed but cannot click.
            if (wentDown)
                m_armed = 1;
        } else {
            m_pressedNow = 0;
            // The release must come over the button while armed; leaving clears the arm, so press,
            // drag out, come back and release gives no click.
            if (m_armed && wentUp) {
                if (draw)
                    m_states[kSelected].Draw(false);
                m_clicked = 1;
            } else if (draw) {
                m_states[m_selected ? kSelected : kHover].Draw(false);
            }
        }
    } else {
        m_pressedNow = m_armed = 0;
        if (draw)
            m_states[m_showPressed ? kPressed : m_selected ? kSelected : kNormal].Draw(false);
    }

    if (m_standIn && draw)
        DrawStandIn();

    if (m_mouseOver && m_tooltip) {
        m_tooltipSprite.Draw(false);
        const vekRect& t = m_tooltipSprite.m_rect;
        int tx = 0, ty = 0, cx = 0, cy = 0;
        vekViewportOrigin(m_tooltipSprite.m_viewport, &tx, &ty);
        const int left = tx + t.left, right = tx + t.right, top = ty + t.top, bottom = ty + t.bottom;
        // A black outline around the tooltip, then its text in black 2 pixels inside the top-left
        // corner.
        vekQueueLine2D(left, top, right, top, 0.0f, 0.0f, 0.0f, 1.0f);
        vekQueueLine2D(left, bottom, right, bottom, 0.0f, 0.0f, 0.0f, 1.0f);
        vekQueueLine2D(left, top, left, bottom, 0.0f, 0.0f, 0.0f, 1.0f);
        vekQueueLine2D(right, top, right, bottom, 0.0f, 0.0f, 0.0f, 1.0f);
        vekCurrentViewportOrigin(&cx, &cy);
        vekOverlayText entry;
        entry.Init(left + 2 - cx, top + 2 - cy, m_tooltip->c_str(), 0.0f, 0.0f, 0.0f, 1.0f, kTooltipTextSize,
                   kTooltipTextSize, 0);
        vekQueueText(entry);
    }
    return true;
}
