// Effects: a material may draw its meshes through an effect described by a text file (the
// effect source, its vertex format and the parameters set before each draw). The engine's
// effect list owns every effect and knows the one of the mesh being drawn.
#pragma once

#include <cstdint>

#include "veklist.h"
#include "vekmath.h"

class vekFrame;
class vekFrameMesh;
class vekTexture;

class vekEffect
{
public:
    // What an effect reads of the material of the mesh that selected it; the mesh code
    // installs it.
    struct MeshHooks
    {
        // The texture in a slot (0 diffuse, 1 bump, 2 environment) of the mesh's material, or null.
        vekTexture* (*texture)(const vekFrameMesh* mesh, int32_t slot) = nullptr;
    };
    static MeshHooks s_meshHooks;

    vekEffect() = default;
    virtual ~vekEffect() = default;
    vekEffect(const vekEffect&) = delete;
    vekEffect& operator=(const vekEffect&) = delete;

    virtual bool Load(const char* /*descriptionPath*/) { return true; }
    // Releases what the effect holds of the device.
    virtual void Release() {}
    // Sets every bound parameter; false stops the draw.
    virtual bool ApplyParameters() { return true; }
    virtual void SetMatrixElement(int32_t /*index*/, const vekMatrix* /*matrix*/) {}
    virtual void Begin() {}
    virtual void End() {}
    // Makes the device objects again on the engine's current device.
    virtual bool RestoreDevice() { return true; }

    // The mesh that selected the effect last (its material feeds the mesh texture bindings).
    vekFrameMesh* m_mesh = nullptr;

    vekListLink<vekEffect> m_link;
};

class vekEffectList
{
public:
    // Re-creates the device objects of the engine's effects after a new device.
    vekEffectList();
    ~vekEffectList();
    vekEffectList(const vekEffectList&) = delete;
    vekEffectList& operator=(const vekEffectList&) = delete;

    // A new effect loaded from the description file, appended to the list; null (nothing
    // kept) when it does not load. Effects are never shared.
    vekEffect* CreateEffect(const char* descriptionPath);
    // Every effect makes its device objects again.
    bool RestoreAll();
    int Count() const { return m_effects.Count(); }

    vekList<vekEffect> m_effects;
    // The effect of the mesh being drawn, or null.
    vekEffect* m_current = nullptr;
};
