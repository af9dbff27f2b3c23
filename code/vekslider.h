// The kit's slider: a track picture and a thumb picture dragged with the left mouse button,
// optionally labelled, horizontal when wider than tall. Its value is an integer in a range.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "veksprite.h"

class vekSlider
{
public:
    enum Sprite : int { kThumb = 0, kTrack = 1, kLowEnd = 2, kHighEnd = 3, kSpriteCount = 4 };

    vekSlider();
    ~vekSlider();
    vekSlider(const vekSlider&) = delete;
    vekSlider& operator=(const vekSlider&) = delete;

    void Construct();
    void Release();
    // The rectangle left..right by top..bottom is inclusive. False when a picture does not load:
    // the slider is made all the same (shown), that sprite standing in.
    bool Create(int left, int right, int top, int bottom, int viewport, const char* trackPath, const char* thumbPath,
                const char* label, float thumbFraction, int minimum, int maximum, bool hasEnds);
    // As Create, with the track narrowed to the middle third of its thickness.
    bool CreateSlimTrack(int left, int right, int top, int bottom, int viewport, const char* trackPath,
                         const char* thumbPath, const char* label, float thumbFraction, int minimum, int maximum,
                         bool hasEnds);
    void SetLabel(const char* text);
    // Places the thumb at the fraction (clamped to 0..1) of the travel; returns the new value.
    int SetPosition(double fraction);
    // Where SetPosition puts the thumb's centre along the slider for the fraction (clamped to
    // 0..1): x for a horizontal slider, y for a vertical one, without the viewport's origin.
    int ThumbCentreAt(double fraction) const;
    bool Update();
    double GetFraction() const;
    // The mouse strictly inside the sprite's rectangle, in back-buffer pixels.
    bool HitThumb() const;
    bool HitTrack() const;
    int Value() const { return m_value; }

    vekSprite m_sprites[kSpriteCount];
    std::optional<std::string> m_label;
    int32_t m_labelX = 0; // from the thumb's top-left
    int32_t m_labelY = 0;
    int32_t m_labelSize = 0;
    int32_t m_labelHeight = 0;
    uint8_t m_horizontal = 0;
    uint8_t m_dragging = 0;
    uint8_t m_changed = 0; // the user changed the value in this frame
    uint8_t m_shown = 0;
    uint8_t m_laidOut = 0;
    uint8_t m_outline = 0;
    int32_t m_minimum = 0;
    int32_t m_maximum = 0;
    int32_t m_value = 0;
    uint8_t m_overTrack = 0;
    uint8_t m_overThumb = 0;
    uint8_t m_hasEnds = 0;

private:
    bool LayoutLabel();
    bool Hit(const vekSprite& sprite) const;
    // Thumb centre along the slider for the mouse, kept inside the track; the value follows.
    void Follow(int mouseAlong);
};
