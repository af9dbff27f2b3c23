/*
 * A slider widget made of a track sprite, a thumb sprite and, optionally, low and high end
 * sprites. Create lays out their rectangles from the given bounds and loads the images; SetLabel
 * and LayoutLabel fit a label into the thumb. Update is meant to run each frame: it reads the
 * mouse, drags the thumb through Follow, steps it through SetPosition when an end is pressed,
 * draws the sprites and queues the label text. Follow and SetPosition both write m_value, and
 * GetFraction reads it back.
 */
#include "vekslider.h"

#include <algorithm>

#include "ivek.h"
#include "vekfont.h"
#include "vekmesh.h"
#include "vekoverlaytext.h"

namespace {

// Sort keys for the track and thumb meshes; the thumb's key is one higher than the track's.
constexpr int32_t kTrackPriority = 11;
constexpr int32_t kThumbPriority = 12;
// Labels are measured at this size and then scaled to fit the thumb.
constexpr int32_t kLabelMeasureSize = 16;
constexpr double kEndStep = 0.01;

// Rectangles are inclusive: left 10 and right 19 give a width of 10.
int Width(const vekRect& r) { return r.right - r.left + 1; }
int Height(const vekRect& r) { return r.bottom - r.top + 1; }
int CentreX(const vekRect& r) { return r.left + (r.right - r.left) / 2; }
int CentreY(const vekRect& r) { return r.top + (r.bottom - r.top) / 2; }
// 1.0 and above give 1.0; below 0 (and NaN) 0.0.
double ClampFraction(double fraction)
{
    if (fraction >= 1.0)
        return 1.0;
    if (!(fraction >= 0.0))
        return 0.0;
    return fraction;
}

} // namespace

vekSlider::vekSlider() { Construct(); }

void vekSlider::Construct()
{
    for (vekSprite& s : m_sprites)
        s.Init();
    m_label.reset();
    m_horizontal = m_dragging = m_changed = m_shown = m_laidOut = m_outline = 0;
    m_overTrack = m_overThumb = m_hasEnds = 0;
}

vekSlider::~vekSlider()
{
    m_label.reset();
    // The textures, and the quads with them.
    for (vekSprite& s : m_sprites)
        s.Destroy();
}

void vekSlider::Release()
{
    for (vekSprite& s : m_sprites)
        s.Destroy();
    m_label.reset();
    m_shown = m_laidOut = 0;
}

bool vekSlider::Create(int left, int right, int top, int bottom, int viewport, const char* trackPath,
                       const char* thumbPath, const char* label, float thumbFraction, int minimum, int maximum,
                       bool hasEnds)
{
    // Releasing first means a repeated Create does not keep the previous sprites.
    Release();
    const int w = right - left + 1, h = bottom - top + 1;
    // A square rectangle counts as vertical.
    m_horizontal = w > h ? 1 : 0;
    m_hasEnds = hasEnds ? 1 : 0;
    vekRect track{left, right, top, bottom};
    // Each end is a square as thick as the slider, taken off the track. Horizontal 0..99 by 0..19
    // (h 20) gives low 0..19, high 80..99 and track 20..79.
    if (hasEnds) {
        vekRect low = track, high = track;
        if (m_horizontal) {
            low.right = left + h - 1;
            high.left = right - h + 1;
            track.left += h;
            track.right -= h;
        } else {
            low.bottom = top + w - 1;
            high.top = bottom - w + 1;
            track.top += w;
            track.bottom -= w;
        }
        m_sprites[kLowEnd].LoadImage(nullptr, low, viewport, false, false, false);
        m_sprites[kHighEnd].LoadImage(nullptr, high, viewport, false, false, false);
    }

    // A sprite whose picture does not load stands in: the slider is made and answers all the same.
    vekSprite& trackSprite = m_sprites[kTrack];
    const bool trackLoaded = trackSprite.LoadImage(trackPath, track, viewport, false, false, false);
    if (!trackLoaded && !trackSprite.m_standIn)
        return false;
    trackSprite.m_mesh->m_sortKey = kTrackPriority;

    const int thickness = m_horizontal ? Height(track) : Width(track);
    // The thumb's length along the track is the track thickness times thumbFraction, truncated:
    // thickness 20 and fraction 2.5 give 50.
    const int along = static_cast<int>(static_cast<float>(thickness) * thumbFraction);
    const int thumbWidth = m_horizontal ? along : thickness;
    const int thumbHeight = m_horizontal ? thickness : along;
    vekRect thumb;
    // The thumb is inset one pixel from the track's top-left corner, and its inclusive size is one
    // less than the computed length.
    thumb.left = track.left + 1;
    thumb.right = thumb.left + thumbWidth - 2;
    thumb.top = track.top + 1;
    thumb.bottom = thumb.top + thumbHeight - 2;
    vekSprite& thumbSprite = m_sprites[kThumb];
    const bool thumbLoaded = thumbSprite.LoadImage(thumbPath, thumb, viewport, false, false, false);
    if (!thumbLoaded && !thumbSprite.m_standIn)
        return false;
    thumbSprite.m_mesh->m_sortKey = kThumbPriority;

    SetLabel(label);
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = 0;
    m_dragging = m_changed = m_overTrack = m_overThumb = 0;
    m_shown = 1;
    return trackLoaded && thumbLoaded;
}

bool vekSlider::CreateSlimTrack(int left, int right, int top, int bottom, int viewport, const char* trackPath,
                                const char* thumbPath, const char* label, float thumbFraction, int minimum, int maximum,
                                bool hasEnds)
{
    const bool loaded = Create(left, right, top, bottom, viewport, trackPath, thumbPath, label, thumbFraction, minimum,
                               maximum, hasEnds);
    // m_shown is set only when Create reached its end.
    if (!m_shown)
        return false;
    vekSprite& track = m_sprites[kTrack];
    vekRect r = track.m_rect;
    if (m_horizontal) {
        // A third of the thickness is cut from each side. A height of 30 gives cut 10, so the
        // track keeps its middle rows. The thumb rectangle is left as it was.
        const int cut = Height(r) / 3;
        r.top += cut;
        r.bottom -= cut;
    } else {
        const int cut = Width(r) / 3;
        r.left += cut;
        r.right -= cut;
    }
    track.MoveRect(r, false);
    return loaded;
}

void vekSlider::SetLabel(const char* text)
{
    m_label.reset();
    // Clearing the flag makes Update retry the layout when no font was available here.
    m_laidOut = 0;
    if (!text)
        return;
    m_label = text;
    LayoutLabel();
}

bool vekSlider::LayoutLabel()
{
    const vekFont* font = vekCurrentSceneFont();
    if (!font || !m_label)
        return false;
    const vekRect& thumb = m_sprites[kThumb].m_rect;
    const int tw = Width(thumb), th = Height(thumb);
    const int w = font->GetTextWidth(m_label->c_str(), kLabelMeasureSize);
    if (w == 0)
        return false;
    // The size is scaled so the text spans the thumb width less 4 pixels. A thumb width of 54 and
    // text 100 wide at size 16 give 50/100*16 = 8; the height is then min(th-4, 12).
    m_labelSize = static_cast<int>(static_cast<float>(tw - 4) / static_cast<float>(w) * kLabelMeasureSize);
    m_labelHeight = std::min(th - 4, static_cast<int>(1.5f * static_cast<float>(m_labelSize)));
    m_labelX = 2;
    // The label has a 2-pixel left margin and is centred vertically in the thumb.
    m_labelY = (th - m_labelHeight) / 2;
    m_laidOut = 1;
    return true;
}

double vekSlider::GetFraction() const
{
    // An empty range gives 0, which avoids a division by zero.
    if (m_maximum == m_minimum)
        return 0.0;
    return static_cast<double>(m_value) / static_cast<double>(m_maximum - m_minimum);
}

int vekSlider::ThumbCentreAt(double fraction) const
{
    fraction = ClampFraction(fraction);
    const vekRect& track = m_sprites[kTrack].m_rect;
    const vekRect& t = m_sprites[kThumb].m_rect;
    // The centre is the track start plus half the thumb plus the travel times the fraction. Track
    // left 20, width 60, thumb 50 and fraction 0.5 give 20+25+5 = 50.
    if (m_horizontal)
        return static_cast<int>((Width(track) - Width(t)) * fraction + Width(t) * 0.5 + track.left);
    return static_cast<int>((Height(track) - Height(t)) * fraction + Height(t) * 0.5 + track.top);
}

int vekSlider::SetPosition(double fraction)
{
    fraction = ClampFraction(fraction);
    vekSprite& thumb = m_sprites[kThumb];
    const vekRect& t = thumb.m_rect;
    int cx = CentreX(t), cy = CentreY(t);
    if (m_horizontal)
        cx = ThumbCentreAt(fraction);
    else
        cy = ThumbCentreAt(fraction);
    int vx = 0, vy = 0;
    // MoveToScreen takes screen coordinates, so the thumb's viewport origin is added.
    vekViewportOrigin(thumb.m_viewport, &vx, &vy);
    thumb.MoveToScreen(cx + vx, cy + vy, true);
    // Truncates toward zero.
    m_value = static_cast<int>((m_maximum - m_minimum) * fraction);
    return m_value;
}

bool vekSlider::Hit(const vekSprite& sprite) const
{
    int mx = 0, my = 0, vx = 0, vy = 0;
    vekMousePosition(&mx, &my);
    vekViewportOrigin(sprite.m_viewport, &vx, &vy);
    const vekRect& r = sprite.m_rect;
    const int left = r.left + vx, top = r.top + vy;
    // The comparisons are strict, so a mouse on the edge does not count as a hit.
    return left < mx && mx < left + (r.right - r.left) && top < my && my < top + (r.bottom - r.top);
}

bool vekSlider::HitThumb() const { return Hit(m_sprites[kThumb]); }

bool vekSlider::HitTrack() const { return Hit(m_sprites[kTrack]); }

void vekSlider::Follow(int mouseAlong)
{
    vekSprite& thumb = m_sprites[kThumb];
    const vekRect& track = m_sprites[kTrack].m_rect;
    const vekRect& t = thumb.m_rect;
    const int thumbLength = m_horizontal ? Width(t) : Height(t);
    const int trackLength = m_horizontal ? Width(track) : Height(track);
    const int trackStart = m_horizontal ? track.left : track.top;
    const int trackEnd = m_horizontal ? track.right : track.bottom;
    const int half = thumbLength / 2;
    int centre = mouseAlong;
    // The end clamp comes first. When the thumb is longer than the track, the start clamp wins.
    if (centre + half > trackEnd)
        centre = trackEnd - half;
    if (centre - half < trackStart)
        centre = trackStart + half;
    if (m_horizontal)
        thumb.MoveTo(centre, CentreY(t), true);
    else
        thumb.MoveTo(CentreX(t), centre, true);

    const int lowest = trackStart + half;
    const int travel = trackLength - thumbLength;
    // A thumb that fills its track leaves nothing to travel: the minimum.
    if (travel <= 0) {
        m_value = m_minimum;
        return;
    }
    // Travel 10 with lowest 45 and centre 50 gives f = 0.5, so the value is the minimum plus half
    // the range, truncated.
    const int along = std::clamp(centre, lowest, lowest + travel);
    const double f = static_cast<double>(along - lowest) / static_cast<double>(travel);
    m_value = m_minimum + static_cast<int>((m_maximum - m_minimum) * f);
}

bool vekSlider::Update()
{
    vekSprite& thumb = m_sprites[kThumb];
    vekSprite& track = m_sprites[kTrack];
    if (!thumb.m_mesh || !track.m_mesh)
        return true;
    m_overThumb = HitThumb() ? 1 : 0;
    m_overTrack = HitTrack() ? 1 : 0;

    int mx = 0, my = 0;
    vekMousePosition(&mx, &my);
    const vekViewport* viewport = nullptr;
    // The viewport index is checked before the engine's viewport table is read.
    if (g_vekEngine && track.m_viewport >= 0 && track.m_viewport < vekViewportSet::kViewportCount)
        viewport = &g_vekEngine->m_viewports.m_viewports[track.m_viewport];
    const vekMouseState* mouse = g_vekEngine ? &g_vekEngine->m_input.m_mouse : nullptr;
    // Drag state changes only while the mouse is inside the track's viewport; outside it,
    // m_dragging keeps its value.
    if (viewport && mouse && viewport->x <= mx && mx < viewport->x + viewport->width && viewport->y <= my &&
        my < viewport->y + viewport->height) {
        // A press starts a drag only over the track or the thumb. Holding the button continues the
        // drag, and releasing it ends the drag.
        if (mouse->leftPressed && (m_overTrack || m_overThumb))
            m_dragging = 1;
        if (mouse->leftHeld && m_dragging)
            Follow(m_horizontal ? mx - viewport->x : my - viewport->y);
        else
            m_dragging = 0;
    }
    // m_changed is set on every frame of a drag, whether or not the value moved.
    m_changed = m_dragging;

    if (m_hasEnds) {
        vekSprite& low = m_sprites[kLowEnd];
        vekSprite& high = m_sprites[kHighEnd];
        low.Draw(false);
        high.Draw(false);
        // The flag is cleared here so one press steps by kEndStep only once.
        if (high.m_pressedOver) {
            high.m_pressedOver = 0;
            SetPosition(GetFraction() + kEndStep);
            m_changed = 1;
        }
        if (low.m_pressedOver) {
            low.m_pressedOver = 0;
            SetPosition(GetFraction() - kEndStep);
            m_changed = 1;
        }
    }

    // The thumb is drawn after the track.
    track.Draw(false);
    thumb.Draw(false);

    // LayoutLabel is tried again here when it failed earlier.
    if (m_label && (m_laidOut || LayoutLabel())) {
        int vx = 0, vy = 0, cx = 0, cy = 0;
        vekViewportOrigin(thumb.m_viewport, &vx, &vy);
        vekCurrentViewportOrigin(&cx, &cy);
        vekOverlayText entry;
        // The label is placed by the thumb's position in its own viewport, moved into the
        // coordinates of the current viewport.
        entry.Init(thumb.m_rect.left + vx - cx + m_labelX, thumb.m_rect.top + vy - cy + m_labelY, m_label->c_str(),
                   1.0f, 1.0f, 1.0f, 1.0f, m_labelSize, m_labelHeight, 0);
        vekQueueText(entry);
    }
    return true;
}
