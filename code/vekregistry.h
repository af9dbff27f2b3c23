#pragma once

// Registry of the engine's allocated scene objects, one list per object kind,
// and the records of the two statistics panels.

#include "vekbase.h"

#include <cstdint>
#include <string>

struct vekResourceRecord
{
    vekListLink<vekResourceRecord> m_link;
    void* object = nullptr;
    int32_t size = 0; // as registered
    int32_t ram = 0;  // RAM bytes at the last refresh
    int32_t vram = 0; // video-memory bytes at the last refresh
};

class vekResourceList : public vekNodeList<vekResourceRecord, &vekResourceRecord::object>
{
public:
    constexpr explicit vekResourceList(int32_t kind) : m_kind(kind) {}
    ~vekResourceList() override { Clear(); }

    int32_t m_kind;
    int32_t m_ramTotal = 0;
    int32_t m_vramTotal = 0;
};

extern vekResourceList g_fileRegistry, g_frameRegistry, g_meshRegistry, g_textureRegistry, g_otherRegistry;

// The registry list of a kind; null outside 0 to 4.
vekResourceList* TrackedObjectList(int32_t kind);

// Files {object, bytes, bytes, 0} under the kind; false for an unknown kind.
bool RegisterTrackedObject(void* object, int32_t kind, int32_t bytes);
// Removes the object's first record; whether one was found (true for an
// unknown kind).
bool UnregisterTrackedObject(void* object, int32_t kind);

// Placement and colour of a statistics panel.
struct vekPanelRecord
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t spare = 0;
    uint32_t colour = 0; // A8R8G8B8
    uint8_t visible = 0;
};

extern vekPanelRecord g_vekMemoryPanel;
extern vekPanelRecord g_vekFpsPanel;
// Calls left before the memory statistics are refreshed again.
extern int32_t g_vekStatsRefreshCounter;

void SetMemoryPanelVisible(bool visible);
void ToggleMemoryPanel();
void SetFpsPanelVisible(bool visible);
void ToggleFpsPanel();

// Destroys every registered file, frame and mesh (a mesh first leaves its frame), then every
// texture, and forgets the records of other objects. Called once when the engine shuts down.
void DestroyAllTrackedObjects();
// Refreshes the totals of every list on the first call and every 31st after it.
void UpdateMemoryStatistics();

// What the panels need of the engine's text printer; the font code installs it. Unset entries
// load and print nothing.
struct vekPanelText
{
    void (*loadDefaultFont)() = nullptr;
    void (*print)(int x, int y, const char* text, float r, float g, float b, float a, int width, int height) = nullptr;
};
extern vekPanelText g_vekPanelText;
// Set until the panels' font has been loaded.
extern uint8_t g_vekStatisticsFontDue;

// Loads the printer's default font once.
void LoadStatisticsFont();
// "<label>: <size> Kb" below 1 MiB, else in Mb, printed at (x, y) at character size 12 by 12;
// returns the text.
std::string FormatMemorySize(int x, int y, const char* label, int32_t bytes, float r, float g, float b, float a);
// The overlay callbacks of the two panels.
void DrawMemoryStatistics();
void DrawFpsPanel();
