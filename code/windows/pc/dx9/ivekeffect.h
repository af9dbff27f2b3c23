// The Direct3D 9 effect: an effect description file read into parameter bindings, the effect
// source it names compiled by the device layer, and the vertex declaration of its format.
//
// Description file: line 1 names the effect source (as given, else next to the description; a
// name inside the content folders: no absolute path, no "..");
// then one keyword a line with its arguments:
//   format <element names>          vertex format (names of the vertex element table)
//   world <name> <count>            world matrices, set as "<name>[i]"
//   view | viewdir | invview | proj | viewproj | modelview | modelviewproj | invview_pos <name>
//   constant float <name> <v>       constant float4 <name> <x> <y> <z> <w>
//   texture | texture_cube <name> <file>
//   texture_inmesh | texture_inmesh_cube <name> diffuse|bump|environment
//   spotlight_infinite <name> [<direction name> [<half-vector name>]]
//   lightdir <name>     ambient <name>     time <name>
// Unknown keywords skip their line; so does a texture file outside the content folders. Lines
// longer than kMaxLine characters are cut there; bytes past kMaxDescriptionBytes are ignored.
#pragma once

#include <cstdint>
#include <string>

#include "d3d9/d3d9.h"
#include "d3d9/d3d9_effect.h"
#include "vekbase.h"
#include "vekeffect.h"

class vekTexture;

// What a binding sets before each draw.
enum vekEffectBindingCode : int32_t {
    VEK_EB_VIEW = 1,
    VEK_EB_VIEWDIR = 2,
    VEK_EB_INVVIEW = 3,
    VEK_EB_PROJ = 4,
    VEK_EB_VIEWPROJ = 5,
    VEK_EB_MODELVIEW = 6,
    VEK_EB_MODELVIEWPROJ = 7,
    VEK_EB_INVVIEW_POS = 8,
    VEK_EB_FLOAT = 9,
    VEK_EB_FLOAT4 = 12,
    VEK_EB_TEXTURE = 15,
    VEK_EB_TEXTURE_CUBE = 16,
    VEK_EB_TEXTURE_INMESH = 17,
    VEK_EB_TEXTURE_INMESH_CUBE = 18,
    VEK_EB_SPOTLIGHT_INFINITE = 19,
    VEK_EB_LIGHTDIR = 20,
    VEK_EB_TIME = 21,
    VEK_EB_AMBIENT = 22,
};

// One keyword line of a description.
struct vekEffectBinding
{
    vekEffectBinding() = default;
    ~vekEffectBinding();
    vekEffectBinding(const vekEffectBinding&) = delete;
    vekEffectBinding& operator=(const vekEffectBinding&) = delete;

    std::string name;
    std::string secondName;
    std::string thirdName;
    int32_t code = 0;
    int32_t argument = 0; // texture slot of the mesh texture bindings
    float values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    vekTexture* texture = nullptr; // one reference
    std::string fileName;
};

class ivekEffect : public vekEffect
{
public:
    static constexpr size_t kMaxLine = 1023;
    // Bytes of a description that are read; the rest of a longer file is ignored.
    static constexpr size_t kMaxDescriptionBytes = 256 * 1024;

    ivekEffect() = default;
    ~ivekEffect() override;

    // Release, read the description, build the declaration, compile the source on the
    // engine's device; true when the source compiles.
    bool Load(const char* descriptionPath) override;
    // Releases the compiled effect and the declaration.
    void Release() override;
    bool ApplyParameters() override;
    // Element index of the world matrices; index 0 is also the current world matrix.
    void SetMatrixElement(int32_t index, const vekMatrix* matrix) override;
    // The "Default" technique, its first pass begun around the draw.
    void Begin() override;
    void End() override;
    bool RestoreDevice() override;

    // Reads the description; false when it cannot be opened.
    bool ParseDescription(const char* path);
    void BuildDeclaration();

    int32_t BindingCount() const { return m_bindings.Count(); }
    const vekEffectBinding* BindingAt(int32_t i) const
    {
        return i >= 0 && i < BindingCount() ? m_bindings[i] : nullptr;
    }

    d3d9::UINT m_passes = 0;
    vekMatrix m_world;
    bool m_hasWorld = false;
    std::string m_descriptionPath;
    std::string m_sourcePath;
    vekArray<vekEffectBinding*> m_bindings{5}; // owned
    uint32_t m_format = 0;
    std::string m_worldName;
    int32_t m_worldCount = 1;
    vekFrame* m_spotFrame = nullptr;
    bool m_spotFrameLooked = false;
    d3d9::Effect* m_effect = nullptr;
    d3d9::VertexDeclaration* m_declaration = nullptr;

private:
    void FreeDescription();
    bool CreateDeviceEffect();
    void ApplySpotlight(const vekEffectBinding& b, const struct vekLightDesc& light);
    bool m_inPass = false;
};
