/*
 * Tracks registered engine objects in one record list per kind, measures their memory and draws
 * two statistics panels from those figures. Objects enter through RegisterTrackedObject with a
 * byte size and leave through UnregisterTrackedObject, both routed by TrackedObjectList.
 * UpdateMemoryStatistics rewrites each record's RAM and video-memory figures by kind and sums them
 * into list totals, paced by g_vekStatsRefreshCounter, and DrawMemoryStatistics prints counts and
 * totals from those lists. Panel visibility lives in two vekPanelRecord globals that SyncOverlay
 * copies into overlay viewports 0 and 1, and DestroyAllTrackedObjects empties the lists at
 * shutdown.
 */
#include "vekregistry.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "ivek.h"
#include "iveklowlevel.h"
#include "ivektex2.h"
#include "vekfile.h"
#include "vekframe.h"
#include "vekmesh.h"

// Each of the five kind constants selects its own global list; both registration functions test
// the null that any other value yields.
vekResourceList* TrackedObjectList(int32_t kind)
{
    switch (kind) {
    case VEK_KIND_OTHER:
        return &g_otherRegistry;
    case VEK_KIND_FILE:
        return &g_fileRegistry;
    case VEK_KIND_FRAME:
        return &g_frameRegistry;
    case VEK_KIND_MESH:
        return &g_meshRegistry;
    case VEK_KIND_TEXTURE:
        return &g_textureRegistry;
    default:
        return nullptr;
    }
}

bool RegisterTrackedObject(void* object, int32_t kind, int32_t bytes)
{
    vekResourceList* list = TrackedObjectList(kind);
    if (!list)
        return false;
    // ram starts at the registered size and vram at zero; the next refresh recomputes both by
    // kind.
    vekResourceRecord* record = new vekResourceRecord;
    record->object = object;
    record->size = bytes;
    record->ram = bytes;
    record->vram = 0;
    list->Append(record);
    return true;
}

bool UnregisterTrackedObject(void* object, int32_t kind)
{
    vekResourceList* list = TrackedObjectList(kind);
    if (!list)
        return true;
    // RemoveValue matches the record by its object pointer, the member vekResourceList is keyed
    // on.
    return list->RemoveValue(object);
}

namespace {

// A panel is drawn by the engine's overlay viewport of its index: the record's place, colour and
// visibility are that viewport's rectangle, clear colour and active flag.
void SyncOverlay(int index, const vekPanelRecord& panel)
{
    if (!g_vekEngine)
        return;
    // The index is not checked here; callers pass only 0 for the memory panel and 1 for the FPS
    // panel, the same numbers the scene's drawOverlay hook dispatches on.
    vekViewport& o = g_vekEngine->m_viewports.m_overlays[index];
    o.x = panel.x;
    o.y = panel.y;
    o.width = panel.width;
    o.height = panel.height;
    o.clearColour = panel.colour;
    o.active = panel.visible;
}

void ShowPanel(vekPanelRecord& panel, bool visible, int32_t width, int32_t height)
{
    panel.visible = visible ? 1 : 0;
    // A panel that has never been sized gets its default place the first time it is shown, e.g.
    // the memory panel becomes 280 by 280 at (50, 50); later shows keep whatever rectangle it has,
    // and hiding changes only the flag.
    if (visible && (panel.width == 0 || panel.height == 0)) {
        panel.x = 50;
        panel.y = 50;
        panel.width = width;
        panel.height = height;
        panel.colour = 0x88888888u;
    }
}

} // namespace

void SetMemoryPanelVisible(bool visible)
{
    ShowPanel(g_vekMemoryPanel, visible, 280, 280);
    SyncOverlay(0, g_vekMemoryPanel);
}

void ToggleMemoryPanel()
{
    SetMemoryPanelVisible(!g_vekMemoryPanel.visible);
    // Zeroing the counter makes the next UpdateMemoryStatistics call refresh at once instead of
    // waiting out the pacing.
    g_vekStatsRefreshCounter = 0;
}

void SetFpsPanelVisible(bool visible)
{
    ShowPanel(g_vekFpsPanel, visible, 140, 100);
    SyncOverlay(1, g_vekFpsPanel);
}

void ToggleFpsPanel() { SetFpsPanelVisible(!g_vekFpsPanel.visible); }

// The panels' records and the refresh pacing.
constinit vekPanelRecord g_vekMemoryPanel;
// Both records start zero-sized, which is what makes the first ShowPanel place them.
constinit vekPanelRecord g_vekFpsPanel;
constinit int32_t g_vekStatsRefreshCounter = 0;

// ---- Destruction at shutdown and the statistics -----------------------------------------------

namespace {

// Destroys the first record's object of a list by the list's kind and removes the record (the
// object's own destruction usually has).
void DestroyFirst(vekResourceList& list)
{
    // The list must not be empty; DestroyAllTrackedObjects checks Head before each call.
    void* object = list.Head()->object;
    switch (list.m_kind) {
    case VEK_KIND_FILE:
        vekDeleteArray(static_cast<vekFile*>(object));
        break;
    case VEK_KIND_FRAME:
        vekDeleteArray(static_cast<vekFrame*>(object));
        break;
    // The mesh leaves its frame before being destroyed, so the frame keeps no pointer to it.
    case VEK_KIND_MESH: {
        auto* mesh = static_cast<ivekMesh*>(object);
        if (mesh->m_frame)
            mesh->m_frame->RemoveMesh(mesh, false);
        // Released to the end, so that its parts lose the references it holds on them.
        if (mesh->m_refCount <= 0)
            vekDeleteArray(mesh);
        else
            while (mesh->Release(true) > 0) {
            }
        break;
    }
    // Other kinds lose only their record here.
    default:
        break;
    }
    list.RemoveValue(object);
}

void Print(int x, int y, const char* text, float r, float g, float b, float a)
{
    if (g_vekPanelText.print)
        g_vekPanelText.print(x, y, text, r, g, b, a, 12, 12);
}

// The white frame just inside a panel, untextured: printing leaves the font texture bound.
void PanelFrame(const vekPanelRecord& p)
{
    if (g_vekEngine)
        g_vekEngine->m_renderer.ApplyDefaultMaterial();
    // Inset one pixel at the left and top and two at the right and bottom: a panel at x 50 with
    // width 280 gets left 51 and right 328.
    const int left = p.x + 1, top = p.y + 1, right = p.x + p.width - 2, bottom = p.y + p.height - 2;
    DrawLine2D(left, top, right, top, 1.0f, 1.0f, 1.0f, 1.0f);
    DrawLine2D(left, bottom, right, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    DrawLine2D(left, top, left, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
    DrawLine2D(right, top, right, bottom, 1.0f, 1.0f, 1.0f, 1.0f);
}

// Unlike ShowPanel this overwrites the rectangle and colour unconditionally, so each draw puts the
// panel back at (50, 50).
void PlacePanel(vekPanelRecord& p, int32_t width, int32_t height, uint32_t colour)
{
    p.x = 50;
    p.y = 50;
    p.width = width;
    p.height = height;
    p.colour = colour;
}

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647 and anything below INT32_MIN
// becomes INT32_MIN.
int32_t Clamped(int64_t bytes) { return static_cast<int32_t>(std::clamp<int64_t>(bytes, INT32_MIN, INT32_MAX)); }

} // namespace

void DestroyAllTrackedObjects()
{
    // Files go first, then frames, then meshes; each DestroyFirst call removes the head record, so
    // each inner loop ends when its list is empty.
    for (vekResourceList* list : {&g_fileRegistry, &g_frameRegistry, &g_meshRegistry})
        while (list->Head())
            DestroyFirst(*list);
    while (vekResourceRecord* record = g_textureRegistry.Head()) {
        auto* texture = static_cast<ivekTexture2*>(record->object);
        // The texture leaves the engine's texture manager before it is deleted; its record is then
        // removed by pointer value.
        if (g_vekEngine)
            g_vekEngine->m_textureManager.Remove(texture);
        vekDeleteArray(texture);
        g_textureRegistry.RemoveValue(static_cast<void*>(texture));
    }
    // Other-kind records are cleared here rather than through DestroyFirst, which has no case for
    // that kind.
    g_otherRegistry.Clear();
}

void UpdateMemoryStatistics()
{
    // With the counter reset to 30 after each refresh, calls in between only count down;
    // ToggleMemoryPanel zeroes it to force the next call through.
    if (g_vekStatsRefreshCounter > 0) {
        --g_vekStatsRefreshCounter;
        return;
    }
    for (vekResourceList* list :
         {&g_otherRegistry, &g_fileRegistry, &g_frameRegistry, &g_meshRegistry, &g_textureRegistry}) {
        int64_t ram = 0, vram = 0;
        for (vekResourceRecord* r = list->Head(); r; r = vekResourceList::Next(r)) {
            // Kinds without a measurement of their own (files and other objects) report their
            // registered size and no video memory.
            r->ram = r->size;
            r->vram = 0;
            switch (list->m_kind) {
            case VEK_KIND_FRAME:
                // A frame's RAM figure is its animation size, replacing what was registered.
                r->ram = static_cast<const vekFrame*>(r->object)->AnimationSize();
                break;
            case VEK_KIND_MESH: {
                const auto* mesh = static_cast<const ivekMesh*>(r->object);
                r->ram = mesh->SystemMemoryBytes();
                r->vram = mesh->VideoMemoryBytes();
                break;
            }
            case VEK_KIND_TEXTURE: {
                auto* texture = static_cast<ivekTexture2*>(r->object);
                // Texture figures are clamped into the record's 32-bit fields; mesh figures are
                // stored as returned.
                r->ram = Clamped(texture->SystemMemoryBytes());
                r->vram = Clamped(texture->VideoMemoryBytes());
                break;
            }
            default:
                break;
            }
            // Sums run in 64 bits so a list of many large objects is clamped rather than wrapped
            // when stored.
            ram += r->ram;
            vram += r->vram;
        }
        list->m_ramTotal = Clamped(ram);
        list->m_vramTotal = Clamped(vram);
    }
    g_vekStatsRefreshCounter = 30;
}

void LoadStatisticsFont()
{
    if (!g_vekStatisticsFontDue)
        return;
    // The flag is cleared before the loader runs, so a missing loader is never retried and the
    // font loads at most once.
    g_vekStatisticsFontDue = 0;
    if (g_vekPanelText.loadDefaultFont)
        g_vekPanelText.loadDefaultFont();
}

std::string FormatMemorySize(int x, int y, const char* label, int32_t bytes, float r, float g, float b, float a)
{
    char text[64];
    // Below 1 MiB the size is shown in Kb (bytes/1024), else in Mb (bytes/1048576): 2048 prints
    // 2.0 Kb and 1,572,864 prints 1.5 Mb; negative values take the Kb branch.
    if (bytes < 0x100000)
        std::snprintf(text, sizeof text, "%12s: %4.1f Kb", label ? label : "", bytes * 0.0009765625);
    else
        std::snprintf(text, sizeof text, "%12s: %4.1f Mb", label ? label : "", bytes * 0.00000095367431640625);
    Print(x, y, text, r, g, b, a);
    return text;
}

void DrawMemoryStatistics()
{
    LoadStatisticsFont();
    vekPanelRecord& p = g_vekMemoryPanel;
    PlacePanel(p, 280, 280, 0x88888888u);
    UpdateMemoryStatistics();
    char text[64];
    // Both helpers print black text and share the one text buffer; counts come from the list's
    // record count.
    auto count = [&](int x, int y, const char* format, const vekResourceList& list) {
        std::snprintf(text, sizeof text, format, list.Count());
        Print(x, y, text, 0.0f, 0.0f, 0.0f, 1.0f);
    };
    auto size = [&](int x, int y, const char* label, int64_t bytes) {
        FormatMemorySize(x, y, label, Clamped(bytes), 0.0f, 0.0f, 0.0f, 1.0f);
    };
    count(10, 20, "Files: %d", g_fileRegistry);
    count(10, 40, "Frames: %d", g_frameRegistry);
    size(50, 55, "RAM:", g_frameRegistry.m_ramTotal);
    count(10, 75, "Meshes: %d", g_meshRegistry);
    size(50, 90, "RAM:", g_meshRegistry.m_ramTotal);
    size(50, 105, "VRAM:", g_meshRegistry.m_vramTotal);
    count(10, 140, "Textures: %d", g_textureRegistry);
    size(50, 155, "RAM:", g_textureRegistry.m_ramTotal);
    size(50, 170, "VRAM:", g_textureRegistry.m_vramTotal);
    // Totals add frames, meshes and textures in 64 bits before clamping; files appear only as a
    // count and other objects not at all.
    size(10, 205,
         "RAM Total:", int64_t{g_textureRegistry.m_ramTotal} + g_meshRegistry.m_ramTotal + g_frameRegistry.m_ramTotal);
    size(10, 220, "VRAM Total:", int64_t{g_textureRegistry.m_vramTotal} + g_meshRegistry.m_vramTotal);
    PanelFrame(p);
}

void DrawFpsPanel()
{
    LoadStatisticsFont();
    vekPanelRecord& p = g_vekFpsPanel;
    PlacePanel(p, 140, 120, 0x22222222u);
    // Without an engine the panel reads "0 at 0.00"; otherwise it shows the renderer's primitive
    // count and the timer's mean rate.
    const int32_t primitives = g_vekEngine ? g_vekEngine->m_renderer.m_stats.primitives : 0;
    const double rate = g_vekEngine ? g_vekEngine->m_timer.m_meanRate : 0.0;
    char text[64];
    std::snprintf(text, sizeof text, "%d at %.2f", primitives, rate);
    Print(10, 10, text, 0.0f, 1.0f, 1.0f, 1.0f);
    PanelFrame(p);
}

constinit vekPanelText g_vekPanelText;
constinit uint8_t g_vekStatisticsFontDue = 1;
