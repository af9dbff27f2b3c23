// Colour-region layout maps: a layout bitmap frames each screen area with a one-pixel
// rectangle in a colour; the map finds the rectangles, scales them to the back buffer and
// places viewports, sprites, buttons and sliders in them by colour and index.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vekmath.h"
#include "veksprite.h"

class vekButton;
class vekImage;
class vekSlider;
struct vekViewport;

class vekRegionMap
{
public:
    struct Entry
    {
        vekColour colour;
        std::vector<vekRect> rects; // all four edges inclusive, back-buffer pixels
    };

    vekRegionMap() = default;

    // Reads the layout bitmap (layout folder + name), with reference sizes of 0 meaning the
    // picture's own. A refused bitmap leaves the map empty.
    bool Load(const char* name, int referenceWidth, int referenceHeight);
    // The rectangle walk of Load over a picture already read.
    bool LoadPicture(const vekImage& image, int referenceWidth, int referenceHeight);
    void Clear() { m_entries.clear(); }
    // The first entry whose red, green and blue match in trunc(100 x component).
    Entry* FindColour(float r, float g, float b, float a);
    const vekRect* GetRect(const Entry* entry, int n) const;
    const vekRect* FindRect(const vekColour& colour, int n);
    bool GetViewportRecord(vekViewport* out, int cameraIndex, const vekColour& colour, int n, int dx, int dy);
    bool SetViewportToRect(int viewport, int cameraIndex, const vekColour& colour, int n, int dx, int dy);
    // x, y of the rectangle moved by (dx, dy); width and height both its height.
    bool GetRectOrigin(int* x, int* y, int* width, int* height, const vekColour& colour, int n, int dx, int dy);
    void PlaceSprite(vekSprite* sprite, const char* name, const vekColour& colour, int n, int margin, int dx, int dy);
    // With a colour table the button is one picture recoloured per state, else a folder of
    // state pictures.
    bool PlaceButton(vekButton* button, const char* name, const vekColour* table, const vekColour& colour, int n,
                     int margin, int dx, int dy);
    bool PlaceSlider(vekSlider* slider, const char* track, const char* thumb, const char* label, float thumbFraction,
                     int minimum, int maximum, const vekColour& colour, int n, int dx, int dy, bool hasEnds);
    bool PlaceSlimSlider(vekSlider* slider, const char* track, const char* thumb, const char* label,
                         float thumbFraction, int minimum, int maximum, const vekColour& colour, int n, int dx, int dy,
                         bool hasEnds);

    std::vector<Entry> m_entries; // in the order the colours were first met
    std::string m_buttonFolder;
    std::string m_spriteFolder;
    std::string m_layoutFolder;
};

// folder joined to name ("/" between them unless the folder is empty or ends with one).
std::string vekJoinFolder(const std::string& folder, const char* name);
