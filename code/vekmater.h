// Materials: the lighting colours of a surface, up to four textures and the technique that
// draws them, chosen from what the material holds and what the device can do; the fixed-
// function texture-stage set-up of each technique; the numbered references to materials that
// a loaded file gathers in its material list.
#pragma once

#include <cstdint>
#include <string>

#include "d3d9/d3d9.h"
#include "vekbase.h"
#include "vekmath.h"

class vekTexture;
struct vekRenderOptions;

// Texture slots.
enum : int32_t {
    VEK_SLOT_BASE = 0,
    VEK_SLOT_BUMP = 1,
    VEK_SLOT_ENVIRONMENT = 2,
    VEK_SLOT_FOURTH = 3,
    VEK_SLOT_COUNT = 4,
};

// Techniques 0 to 10; 7, 8 and 9 are the multi-pass forms of 2, 3 and 4.
enum : int32_t {
    VEK_TECH_BASE = 0,
    VEK_TECH_ENVIRONMENT = 1,
    VEK_TECH_BASE_ENVIRONMENT = 2,
    VEK_TECH_BASE_FOURTH = 3,
    VEK_TECH_BASE_FOURTH_ENVIRONMENT = 4,
    VEK_TECH_BUMP = 5,
    VEK_TECH_BUMP_ENVIRONMENT = 6,
    VEK_TECH_BASE_ENVIRONMENT_PASSES = 7,
    VEK_TECH_BASE_FOURTH_PASSES = 8,
    VEK_TECH_BASE_FOURTH_ENVIRONMENT_PASSES = 9,
    VEK_TECH_UNTEXTURED = 10,
};

// The pass argument of a technique drawn in one go.
inline constexpr int32_t vekAllPasses = -1;

// Slot number of a texture slot name as effect files write it ("diffuse", "bump",
// "environment"); -1 for any other name.
int32_t vekTextureSlotOfName(const char* name);

// Installs how animated texture lists reach their materials (engine start).
void vekInstallTextureListHooks();

class vekMaterial : public vekRefObject
{
public:
    // Stages of the bump techniques: the bump map perturbs the environment stage after it.
    static constexpr int32_t kBumpStage = 1;
    static constexpr int32_t kEnvironmentStage = 2;

    vekMaterial();
    ~vekMaterial() override;
    vekMaterial(const vekMaterial&) = delete;
    vekMaterial& operator=(const vekMaterial&) = delete;

    // ---- References: the material holds as many references on each texture as it has ----

    int32_t AddRef(int32_t n) override;
    // One reference of every texture (a slot whose texture goes is cleared), then one of the
    // material; at 0 with destroy set the material is deleted.
    int32_t Release(bool destroy) override;
    virtual vekMaterial* Grab() = 0;
    virtual vekMaterial* Clone(bool withTextures) = 0;

    // ---- Colours ---------------------------------------------------------------------------

    void SetDefaultColours();
    void SetDiffuse(float r, float g, float b);
    void SetDiffuseLevel(float v);
    void SetAmbient(float r, float g, float b);
    void SetAmbientLevel(float v);
    void SetSpecular(float r, float g, float b);
    void SetEmissive(float r, float g, float b);
    void SetPower(float p) { m_power = p; }
    void SetOpacity(float o) { m_opacity = o; }
    float GetOpacity() const { return m_opacity; }

    // ---- Texture slots ---------------------------------------------------------------------

    // Slot names (null stores an empty name); each chooses the technique again.
    void SetTextureName(const char* name) { SetSlotName(VEK_SLOT_BASE, name); }
    void SetTextureName1(const char* name) { SetSlotName(VEK_SLOT_BUMP, name); }
    void SetTextureName2(const char* name) { SetSlotName(VEK_SLOT_ENVIRONMENT, name); }
    void SetTextureName3(const char* name) { SetSlotName(VEK_SLOT_FOURTH, name); }
    // Puts the texture into slot 0, taking over the one reference the caller hands over.
    void SetTexture(vekTexture* texture);
    // Empties the slot; with a non-empty name loads it through the texture manager. False only
    // when a name was given and nothing loaded.
    bool LoadTextureSlot(int32_t slot, const char* name, uint32_t loadParam, uint32_t flags, bool createNow);
    // A ".ifl" name that opens becomes an animated list feeding slot 0.
    bool LoadBaseTexture(const char* name, bool createNow, uint32_t flags);
    bool LoadTexture1(const char* name, bool createNow, uint32_t flags); // adds the bump flag
    bool LoadTexture2(const char* name, bool createNow, uint32_t flags);
    bool LoadTexture3(const char* name, bool createNow, uint32_t flags);
    // All four slots from their names; stops at the first that fails.
    bool LoadTextures();
    // Unloads the device texture and image of every slot texture.
    bool ReleaseTextures();
    bool BaseTextureHasAlpha() const;
    // Whether a slot holds a texture or has a name.
    bool SlotUsed(int32_t slot) const;
    // Sets the technique and the slot parameters from the slots and the engine's device.
    void ChooseTechnique();

    // ---- Device --------------------------------------------------------------------------

    // The colours and power as the device's material; false when refused or without a device.
    bool ApplyToDevice();
    bool ApplyUntextured();
    bool Equals(const vekMaterial* other) const;
    void CopyTo(vekMaterial* target, bool withTextures);
    void SetName(const char* name) { m_name = name ? name : ""; }
    // Null without a name.
    const char* GetName() const { return m_name.empty() ? nullptr : m_name.c_str(); }

    // ---- Texture stages --------------------------------------------------------------------

    void ApplyStage(int32_t stage, uint32_t colourOp, int32_t texCoordSet);
    void DisableStage(int32_t stage);
    void ResetTextureStages();
    void SetupStages0();
    void SetupStages1();
    void SetupStages2();
    void SetupStages3();
    void SetupStages4();
    void SetupStages5();
    void SetupStages6();
    // Each applies the material, binds the slot textures and sets the stages; false when the
    // material is refused or the pass is not one of the technique's.
    bool ApplyTechnique0(int32_t pass);
    bool ApplyBasePass();
    bool ApplyTechnique1(int32_t pass);
    bool ApplyTechnique2(int32_t pass);
    bool ApplyTechnique3(int32_t pass);
    bool ApplyTechnique4(int32_t pass);
    bool ApplyTechnique5(int32_t pass);
    bool ApplyTechnique6(int32_t pass);
    // Filter table indices (magnification, minification, mip) for the material's options.
    void FilterIndices(int32_t* mag, int32_t* min, int32_t* mip) const;

    // ---- Data ------------------------------------------------------------------------------

    vekColour m_diffuse;
    vekColour m_ambient;
    vekColour m_specular;
    vekColour m_emissive;
    float m_power = 0.0f;
    float m_opacity = 1.0f;
    std::string m_textureNames[VEK_SLOT_COUNT];
    uint32_t m_slotParams[VEK_SLOT_COUNT] = {};
    vekTexture* m_textures[VEK_SLOT_COUNT] = {};
    int32_t m_technique = VEK_TECH_UNTEXTURED;
    std::string m_name;
    // Filter preferences read in place of the engine's render options when set (not owned).
    const vekRenderOptions* m_filterOptions = nullptr;

private:
    void SetSlotName(int32_t slot, const char* name);
    // Releases the slot's texture as many times as the material's count and empties the slot.
    void EmptySlot(int32_t slot);
    // Puts a texture (one reference handed over) into a slot and raises it to the count.
    void FillSlot(int32_t slot, vekTexture* texture);
    // Binds the slot's device texture to a stage; an empty slot is not bound.
    void BindSlot(int32_t stage, int32_t slot);
};

// A material by its number in a file.
class vekMaterialRef : public vekRefObject
{
public:
    vekMaterialRef() = default;
    ~vekMaterialRef() override;
    vekMaterialRef(const vekMaterialRef&) = delete;
    vekMaterialRef& operator=(const vekMaterialRef&) = delete;

    int32_t AddRef(int32_t n) override;
    // One reference of the material (forgotten when it goes), then one of the reference.
    int32_t Release(bool destroy) override;
    // The target gets the index and a grabbed reference of the material.
    void CopyTo(vekMaterialRef* target) const;
    // Takes over the one reference handed over, raised to this reference's count.
    void SetMaterial(vekMaterial* material);

    int32_t m_index = 0;
    vekMaterial* m_material = nullptr;
};

// The materials of a loaded file.
class vekMaterialList : public vekRefObject
{
public:
    vekMaterialList() = default;
    ~vekMaterialList() override;
    vekMaterialList(const vekMaterialList&) = delete;
    vekMaterialList& operator=(const vekMaterialList&) = delete;

    int32_t AddRef(int32_t n) override;
    // Every element once, without destroying them; at 0 the elements go, and with destroy the
    // list.
    int32_t Release(bool destroy) override;
    // n empty elements (numbered 0 to n - 1) raised to the list's count, for a list without
    // elements. False when it has some or n is below 1.
    bool Allocate(int32_t n);
    // One element holding a new grey material, for a list without elements.
    bool CreateDefault();
    vekMaterialRef* At(int32_t i) const { return i >= 0 && i < m_count ? &m_refs[i] : nullptr; }

    int32_t m_count = 0;
    vekMaterialRef* m_refs = nullptr;

private:
    void FreeElements();
};
