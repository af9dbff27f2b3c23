#include "vekregistry.h"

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
    return list->RemoveValue(object);
}

namespace {

void ShowPanel(vekPanelRecord& panel, bool visible, int32_t width, int32_t height)
{
    panel.visible = visible ? 1 : 0;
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
}

void ToggleMemoryPanel()
{
    g_vekMemoryPanel.visible = g_vekMemoryPanel.visible ? 0 : 1;
    g_vekStatsRefreshCounter = 0;
}

void SetFpsPanelVisible(bool visible)
{
    ShowPanel(g_vekFpsPanel, visible, 140, 100);
}

void ToggleFpsPanel()
{
    g_vekFpsPanel.visible = g_vekFpsPanel.visible ? 0 : 1;
}

// The panels' records and the refresh pacing.
constinit vekPanelRecord g_vekMemoryPanel;
constinit vekPanelRecord g_vekFpsPanel;
constinit int32_t g_vekStatsRefreshCounter = 0;
