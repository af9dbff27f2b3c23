/*
 * Implements a Direct3D 9 material: four colours and a power, four texture slots, a rendering
 * technique chosen from which slots are in use, and the texture-stage and sampler setup that each
 * technique applies per pass. Reference counts are mirrored downward. Each reference to a material
 * is also held on every texture it holds, and vekMaterialRef holds its material the same way, so
 * AddRef and Release on the outer object reach the objects beneath it. Textures load through the
 * engine's texture manager. Base names ending in ".ifl" become animated texture lists, which reach
 * their material through the hook functions set in vekInstallTextureListHooks. vekMaterialList
 * owns an array of references marked as array elements, so they are freed together rather than
 * deleted one by one.
 */
#include "vekmater.h"

#include <cstring>
#include <string>

#include "ivek.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "vektex.h"
#include "vektexmng.h"

using namespace d3d9;

namespace {

// Passed as the source tag to ReportLiveReferences by the destructors below.
const char* const kSource = "vekmater";

// Direct3D 9 takes float states such as LOD bias and the bump matrix as DWORD bit patterns. memcpy
// copies the bits without aliasing problems, so 1.0f becomes 0x3F800000.
DWORD FloatBits(float f)
{
    DWORD v;
    std::memcpy(&v, &f, sizeof v);
    return v;
}

// Folds only ASCII capitals, and a length mismatch fails at once. For example, "Wood.DDS" equals
// "wood.dds".
bool NamesEqualNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

bool ColoursEqual(const vekColour& a, const vekColour& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Checks for a ".ifl" suffix in any letter case. "fire.IFL" passes, while "ifl" fails the length
// test. name must not be null because it goes straight to strlen.
bool EndsWithIfl(const char* name)
{
    const size_t n = std::strlen(name);
    if (n < 4)
        return false;
    const char* e = name + n - 4;
    return e[0] == '.' && (e[1] == 'i' || e[1] == 'I') && (e[2] == 'f' || e[2] == 'F') && (e[3] == 'l' || e[3] == 'L');
}

// The field order r, g, b, a matches D3DCOLORVALUE.
D3DCOLORVALUE DeviceColour(const vekColour& c) { return {c.r, c.g, c.b, c.a}; }

// Filter table entries by index.
constexpr DWORD kMagFilters[6] = {D3DTEXF_NONE,        D3DTEXF_POINT,       D3DTEXF_LINEAR,
                                  D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC};
// Tables are indexed by the values FilterIndices returns: mag 0..5, min 0..3, mip 0..2. Mag
// indices 3, 4 and 5 all select anisotropic filtering.
constexpr DWORD kMinFilters[4] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC};
constexpr DWORD kMipFilters[3] = {D3DTEXF_NONE, D3DTEXF_POINT, D3DTEXF_LINEAR};

} // namespace

// How animated texture lists reach the material whose base texture they feed.
void vekInstallTextureListHooks()
{
    // AddRef(1) also adds one reference to each texture the material holds.
    vekTextureList::s_materialHooks.grab = [](vekMaterial* m) { m->AddRef(1); };
    // Release(true) deletes the material when its count reaches zero.
    vekTextureList::s_materialHooks.release = [](vekMaterial* m) { m->Release(true); };
    // Routed through SetTexture, which drops one reference when the texture is already the base
    // texture.
    vekTextureList::s_materialHooks.setBaseTexture = [](vekMaterial* m, vekTexture* t) { m->SetTexture(t); };
}

// Matching is case-sensitive. Null and unknown names give -1, and no name maps to the fourth slot.
int32_t vekTextureSlotOfName(const char* name)
{
    if (!name)
        return -1;
    if (std::strcmp(name, "diffuse") == 0)
        return VEK_SLOT_BASE;
    if (std::strcmp(name, "bump") == 0)
        return VEK_SLOT_BUMP;
    if (std::strcmp(name, "environment") == 0)
        return VEK_SLOT_ENVIRONMENT;
    return -1;
}

// ---- Material: life and references ------------------------------------------------------------

vekMaterial::vekMaterial() { SetDefaultColours(); }

vekMaterial::~vekMaterial() = default;

// Adds n to every held texture before the material's own count, so each texture carries one
// reference per material reference.
int32_t vekMaterial::AddRef(int32_t n)
{
    for (vekTexture* t : m_textures)
        if (t)
            t->AddRef(n);
    return vekRefObject::AddRef(n);
}

// Each texture is released once. A texture whose count reaches zero is nulled so it is not touched
// again. The material then decrements its own count and deletes itself at zero only if destroy is
// set.
int32_t vekMaterial::Release(bool destroy)
{
    for (vekTexture*& t : m_textures)
        if (t && t->Release(true) == 0)
            t = nullptr;
    const int32_t count = --m_refCount;
    if (count == 0 && destroy)
        delete this;
    return count;
}

// ---- Colours ----------------------------------------------------------------------------------

void vekMaterial::SetDefaultColours()
{
    // Defaults are opaque mid-grey diffuse and ambient, with specular and emissive zero, alpha
    // included.
    m_diffuse = vekColour(0.5f, 0.5f, 0.5f, 1.0f);
    m_ambient = vekColour(0.5f, 0.5f, 0.5f, 1.0f);
    m_specular = vekColour(0.0f, 0.0f, 0.0f, 0.0f);
    m_emissive = vekColour(0.0f, 0.0f, 0.0f, 0.0f);
}

// These setters leave the alpha channel unchanged.
void vekMaterial::SetDiffuse(float r, float g, float b)
{
    m_diffuse.r = r;
    m_diffuse.g = g;
    m_diffuse.b = b;
}

void vekMaterial::SetDiffuseLevel(float v) { SetDiffuse(v, v, v); }

void vekMaterial::SetAmbient(float r, float g, float b)
{
    m_ambient.r = r;
    m_ambient.g = g;
    m_ambient.b = b;
}

void vekMaterial::SetAmbientLevel(float v) { SetAmbient(v, v, v); }

void vekMaterial::SetSpecular(float r, float g, float b)
{
    m_specular.r = r;
    m_specular.g = g;
    m_specular.b = b;
}

void vekMaterial::SetEmissive(float r, float g, float b)
{
    m_emissive.r = r;
    m_emissive.g = g;
    m_emissive.b = b;
}

// ---- Texture slots ----------------------------------------------------------------------------

void vekMaterial::SetSlotName(int32_t slot, const char* name)
{
    // slot is not range-checked. A null name is stored as empty. A non-empty name alone makes
    // SlotUsed true, so the technique is recomputed.
    m_textureNames[slot] = name ? name : "";
    ChooseTechnique();
}

void vekMaterial::EmptySlot(int32_t slot)
{
    // The pointer is cleared first. The texture is then released once per reference this material
    // holds, stopping early if it is destroyed. With m_refCount 3, that means up to three
    // releases.
    vekTexture* t = m_textures[slot];
    m_textures[slot] = nullptr;
    for (int32_t i = 0; t && i < m_refCount; ++i)
        if (t->Release(true) == 0)
            break;
}

// The caller's reference counts as one, and m_refCount - 1 more are added. With m_refCount 3 this
// is AddRef(2); at 0 or 1 nothing is added. The old occupant is not released, so callers EmptySlot
// first.
void vekMaterial::FillSlot(int32_t slot, vekTexture* texture)
{
    m_textures[slot] = texture;
    if (texture && m_refCount > 1)
        texture->AddRef(m_refCount - 1);
}

// If the texture is already the base texture, the slot already holds its share, so the incoming
// extra reference is dropped. Otherwise the slot is replaced, and a null texture just empties it.
void vekMaterial::SetTexture(vekTexture* texture)
{
    if (texture && texture == m_textures[VEK_SLOT_BASE]) {
        texture->Release(true);
    } else {
        EmptySlot(VEK_SLOT_BASE);
        FillSlot(VEK_SLOT_BASE, texture);
    }
    ChooseTechnique();
}

// The slot is emptied even if the new load fails. A null or empty name clears the slot and returns
// true. Without an engine a named load fails. The technique is recomputed in every in-range case.
bool vekMaterial::LoadTextureSlot(int32_t slot, const char* name, uint32_t loadParam, uint32_t flags, bool createNow)
{
    if (slot < 0 || slot >= VEK_SLOT_COUNT)
        return false;
    EmptySlot(slot);
    bool loaded = true;
    if (name && *name) {
        vekTexture* t =
            g_vekEngine ? g_vekEngine->m_textureManager.Load(name, loadParam, flags, createNow, true) : nullptr;
        if (t)
            FillSlot(slot, t);
        else
            loaded = false;
    }
    ChooseTechnique();
    return loaded;
}

// For an ".ifl" name with an engine, the list file is loaded and tied to this material, then
// handed to the manager. The base slot is only cleared, and m_textureNames is not updated on that
// path. If the list fails to load, it is deleted and the name loads as an ordinary texture.
bool vekMaterial::LoadBaseTexture(const char* name, bool createNow, uint32_t flags)
{
    const std::string given = name ? name : "";
    if (g_vekEngine && EndsWithIfl(given.c_str())) {
        auto* list = new vekTextureList;
        if (list->LoadListFile(given.c_str())) {
            list->SetMaterial(this);
            g_vekEngine->m_textureManager.AddAnimatedList(list);
            return LoadTextureSlot(VEK_SLOT_BASE, nullptr, m_slotParams[VEK_SLOT_BASE], flags, createNow);
        }
        delete list;
    }
    // The name is stored before loading, so SlotUsed still counts the slot if the load fails.
    m_textureNames[VEK_SLOT_BASE] = given;
    return LoadTextureSlot(VEK_SLOT_BASE, given.c_str(), m_slotParams[VEK_SLOT_BASE], flags, createNow);
}

// The bump flag is always added, whatever flags the caller passes.
bool vekMaterial::LoadTexture1(const char* name, bool createNow, uint32_t flags)
{
    const std::string given = name ? name : "";
    m_textureNames[VEK_SLOT_BUMP] = given;
    return LoadTextureSlot(VEK_SLOT_BUMP, given.c_str(), m_slotParams[VEK_SLOT_BUMP], flags | VEK_TEX_BUMP, createNow);
}

bool vekMaterial::LoadTexture2(const char* name, bool createNow, uint32_t flags)
{
    const std::string given = name ? name : "";
    m_textureNames[VEK_SLOT_ENVIRONMENT] = given;
    return LoadTextureSlot(VEK_SLOT_ENVIRONMENT, given.c_str(), m_slotParams[VEK_SLOT_ENVIRONMENT], flags, createNow);
}

bool vekMaterial::LoadTexture3(const char* name, bool createNow, uint32_t flags)
{
    const std::string given = name ? name : "";
    m_textureNames[VEK_SLOT_FOURTH] = given;
    return LoadTextureSlot(VEK_SLOT_FOURTH, given.c_str(), m_slotParams[VEK_SLOT_FOURTH], flags, createNow);
}

bool vekMaterial::LoadTextures()
{
    // Works from a snapshot of the names. The && chain stops at the first failing slot and leaves
    // later slots untouched. Empty names succeed and just clear their slot.
    const std::string names[VEK_SLOT_COUNT] = {m_textureNames[0], m_textureNames[1], m_textureNames[2],
                                               m_textureNames[3]};
    return LoadBaseTexture(names[0].c_str(), true, VEK_TEX_NO_REUSE) &&
           LoadTexture1(names[1].c_str(), true, VEK_TEX_NO_REUSE | VEK_TEX_BUMP) &&
           LoadTexture2(names[2].c_str(), true, VEK_TEX_NO_REUSE) &&
           LoadTexture3(names[3].c_str(), true, VEK_TEX_NO_REUSE);
}

// Unloads each texture's data but keeps the pointers and reference counts. Always returns true.
bool vekMaterial::ReleaseTextures()
{
    for (vekTexture* t : m_textures)
        if (t)
            t->Unload();
    return true;
}

bool vekMaterial::BaseTextureHasAlpha() const
{
    vekTexture* base = m_textures[VEK_SLOT_BASE];
    return base && base->HasAlpha();
}

// A slot counts as used if it holds a texture or just has a name, for example a name whose load
// failed. Out-of-range slots are unused.
bool vekMaterial::SlotUsed(int32_t slot) const
{
    return slot >= 0 && slot < VEK_SLOT_COUNT && (m_textures[slot] || !m_textureNames[slot].empty());
}

// Slot parameters go back to 0 first. Without an engine, m_technique is left unchanged. The
// environment parameter (1 or 2) is read by the Load* wrappers before their own ChooseTechnique
// call, so a load uses the value from the previous choice.
void vekMaterial::ChooseTechnique()
{
    for (uint32_t& p : m_slotParams)
        p = 0;
    if (!g_vekEngine)
        return;
    const bool base = SlotUsed(VEK_SLOT_BASE);
    const bool bump = SlotUsed(VEK_SLOT_BUMP);
    const bool environment = SlotUsed(VEK_SLOT_ENVIRONMENT);
    const bool fourth = SlotUsed(VEK_SLOT_FOURTH);
    const bool environmentTexture = m_textures[VEK_SLOT_ENVIRONMENT] != nullptr;
    uint32_t& environmentParam = m_slotParams[VEK_SLOT_ENVIRONMENT];

    // Example: base and environment named, no bump, no fourth slot, multitexture available. This
    // gives VEK_TECH_BASE_ENVIRONMENT with environment parameter 1. Bump needs the slot, the
    // device capability and the user option. The fourth-slot branch tests for a loaded environment
    // texture, not just a name.
    if (g_vekEngine->m_caps.multiTexture) {
        if (!base) {
            m_technique = environment ? VEK_TECH_ENVIRONMENT : VEK_TECH_UNTEXTURED;
        } else if (bump && g_vekEngine->m_caps.bumpMapping && g_vekEngine->m_options.bumpMapping) {
            m_technique = environment ? VEK_TECH_BUMP_ENVIRONMENT : VEK_TECH_BUMP;
            if (environment)
                environmentParam = 1;
        } else if (fourth) {
            m_technique = environmentTexture ? VEK_TECH_BASE_FOURTH_ENVIRONMENT : VEK_TECH_BASE_FOURTH;
            if (environmentTexture)
                environmentParam = 2;
        } else if (environment) {
            m_technique = VEK_TECH_BASE_ENVIRONMENT;
            environmentParam = 1;
        } else {
            m_technique = VEK_TECH_BASE;
        }
        return;
    }
    // Without multitexture, the bump slot never selects a technique. The fourth-slot passes apply
    // only when no bump texture is loaded.
    if (!base)
        m_technique = environment ? VEK_TECH_ENVIRONMENT : VEK_TECH_UNTEXTURED;
    else if (!m_textures[VEK_SLOT_BUMP] && fourth)
        m_technique = environmentTexture ? VEK_TECH_BASE_FOURTH_ENVIRONMENT_PASSES : VEK_TECH_BASE_FOURTH_PASSES;
    else if (environment)
        m_technique = VEK_TECH_BASE_ENVIRONMENT_PASSES;
    else
        m_technique = VEK_TECH_BASE;
}

// ---- Device and comparison --------------------------------------------------------------------

bool vekMaterial::ApplyToDevice()
{
    // Copies the colours and power into a D3DMATERIAL9; m_opacity is not used here. Fails without
    // a device and returns true only on D3D_OK.
    if (!g_vekDevice)
        return false;
    D3DMATERIAL9 m;
    m.Diffuse = DeviceColour(m_diffuse);
    m.Ambient = DeviceColour(m_ambient);
    m.Specular = DeviceColour(m_specular);
    m.Emissive = DeviceColour(m_emissive);
    m.Power = m_power;
    return g_vekDevice->SetMaterial(&m) == D3D_OK;
}

// The stages are reset even if setting the material failed.
bool vekMaterial::ApplyUntextured()
{
    const bool applied = ApplyToDevice();
    ResetTextureStages();
    return applied;
}

// Floats are compared exactly and slot names case-insensitively. Texture pointers and slot
// parameters are not compared.
bool vekMaterial::Equals(const vekMaterial* other) const
{
    if (!other)
        return false;
    if (!ColoursEqual(m_diffuse, other->m_diffuse) || !ColoursEqual(m_ambient, other->m_ambient) ||
        !ColoursEqual(m_specular, other->m_specular) || !ColoursEqual(m_emissive, other->m_emissive))
        return false;
    if (m_power != other->m_power || m_opacity != other->m_opacity || m_technique != other->m_technique)
        return false;
    for (int32_t s = 0; s < VEK_SLOT_COUNT; ++s)
        if (!NamesEqualNoCase(m_textureNames[s], other->m_textureNames[s]))
            return false;
    return true;
}

// Null or self targets are ignored. Without textures, the technique is copied as it stands. With
// textures, the names are copied and the technique recomputed, then each slot the source has
// loaded is reloaded into the target by the texture's own m_name with flags 0. Target slots the
// source has empty keep their textures.
void vekMaterial::CopyTo(vekMaterial* target, bool withTextures)
{
    if (!target || target == this)
        return;
    target->m_diffuse = m_diffuse;
    target->m_ambient = m_ambient;
    target->m_specular = m_specular;
    target->m_emissive = m_emissive;
    target->m_power = m_power;
    target->m_opacity = m_opacity;
    target->m_technique = m_technique;
    if (!withTextures)
        return;
    for (int32_t s = 0; s < VEK_SLOT_COUNT; ++s)
        target->m_textureNames[s] = m_textureNames[s];
    target->ChooseTechnique();
    for (int32_t s = 0; s < VEK_SLOT_COUNT; ++s) {
        if (!m_textures[s])
            continue;
        const std::string own = m_textures[s]->m_name;
        switch (s) {
        case VEK_SLOT_BASE:
            target->LoadBaseTexture(own.c_str(), true, 0);
            break;
        case VEK_SLOT_BUMP:
            target->LoadTexture1(own.c_str(), true, VEK_TEX_BUMP);
            break;
        case VEK_SLOT_ENVIRONMENT:
            target->LoadTexture2(own.c_str(), true, 0);
            break;
        default:
            target->LoadTexture3(own.c_str(), true, 0);
            break;
        }
    }
}

// ---- Texture stages ---------------------------------------------------------------------------

void vekMaterial::FilterIndices(int32_t* mag, int32_t* min, int32_t* mip) const
{
    *mag = *min = *mip = 0;
    // All three indices start at 0, meaning no filtering. Each takes the highest level enabled
    // both in the options (m_filterOptions if set, else the engine's) and in the caps. Example:
    // options allow anisotropic and linear magnification but caps only linear, so mag is 2 and the
    // filter is D3DTEXF_LINEAR. Mip filtering also needs mipMapping in both.
    if (!g_vekEngine)
        return;
    const vekRenderOptions& o = m_filterOptions ? *m_filterOptions : g_vekEngine->m_options;
    const vekRenderOptions& c = g_vekEngine->m_caps;
    if (o.magLevel5 && c.magLevel5)
        *mag = 5;
    else if (o.magLevel4 && c.magLevel4)
        *mag = 4;
    else if (o.magAnisotropic && c.magAnisotropic)
        *mag = 3;
    else if (o.magLinear && c.magLinear)
        *mag = 2;
    else if (o.magPoint && c.magPoint)
        *mag = 1;
    if (o.minAnisotropic && c.minAnisotropic)
        *min = 3;
    else if (o.minLinear && c.minLinear)
        *min = 2;
    else if (o.minPoint && c.minPoint)
        *min = 1;
    if (o.mipMapping && c.mipMapping) {
        if (o.mipLinear && c.mipLinear)
            *mip = 2;
        else if (o.mipPoint && c.mipPoint)
            *mip = 1;
    }
}

// Does nothing without a device or with a negative stage. MODULATE becomes MODULATE2X when the
// manager reports non-normal modulation. Every stage takes its alpha setting from whether the base
// texture has alpha. Addressing wraps unless the options ask for clamping. LOD bias is set only
// when mip filtering is on, and defaults to 0 without options.
void vekMaterial::ApplyStage(int32_t stage, uint32_t colourOp, int32_t texCoordSet)
{
    Device* d = g_vekDevice;
    if (!d || stage < 0)
        return;
    const DWORD s = static_cast<DWORD>(stage);
    if (colourOp == D3DTOP_MODULATE && g_vekEngine && !g_vekEngine->m_textureManager.IsNormalModulate())
        colourOp = D3DTOP_MODULATE2X;
    d->SetTextureStageState(s, D3DTSS_COLOROP, colourOp);
    d->SetTextureStageState(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d->SetTextureStageState(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
    d->SetTextureStageState(s, D3DTSS_TEXCOORDINDEX, static_cast<DWORD>(texCoordSet));
    if (BaseTextureHasAlpha()) {
        d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
        d->SetTextureStageState(s, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    } else {
        d->SetTextureStageState(s, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }

    const vekRenderOptions* options =
        m_filterOptions ? m_filterOptions : (g_vekEngine ? &g_vekEngine->m_options : nullptr);
    const bool clamp = options && options->clampAddressing;
    const DWORD address = clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
    d->SetSamplerState(s, D3DSAMP_ADDRESSU, address);
    d->SetSamplerState(s, D3DSAMP_ADDRESSV, address);
    int32_t mag = 0, min = 0, mip = 0;
    FilterIndices(&mag, &min, &mip);
    d->SetSamplerState(s, D3DSAMP_MAGFILTER, kMagFilters[mag]);
    d->SetSamplerState(s, D3DSAMP_MINFILTER, kMinFilters[min]);
    d->SetSamplerState(s, D3DSAMP_MIPFILTER, kMipFilters[mip]);
    if (mip != 0)
        d->SetSamplerState(s, D3DSAMP_MIPMAPLODBIAS, FloatBits(options ? options->lodBias : 0.0f));
}

// Only the colour op is disabled; any bound texture stays bound.
void vekMaterial::DisableStage(int32_t stage)
{
    if (g_vekDevice && stage >= 0)
        g_vekDevice->SetTextureStageState(static_cast<DWORD>(stage), D3DTSS_COLOROP, D3DTOP_DISABLE);
}

void vekMaterial::ResetTextureStages()
{
    for (int32_t s = 0; s < 4; ++s)
        DisableStage(s);
}

// The texture is multiplied with the incoming lit colour, and stages 1 to 3 are turned off.
void vekMaterial::SetupStages0()
{
    ApplyStage(0, D3DTOP_MODULATE, 0);
    DisableStage(1);
    DisableStage(2);
    DisableStage(3);
}

// Technique 1 uses the same single-stage layout.
void vekMaterial::SetupStages1() { SetupStages0(); }

// Stage 0 passes the first texture through. Stage 1 adds the second texture, sampled with
// coordinate set 1.
void vekMaterial::SetupStages2()
{
    ApplyStage(0, D3DTOP_SELECTARG1, 0);
    ApplyStage(1, D3DTOP_ADD, 1);
    DisableStage(2);
    DisableStage(3);
}

// Like SetupStages2, but stage 1 multiplies instead of adding.
void vekMaterial::SetupStages3()
{
    ApplyStage(0, D3DTOP_SELECTARG1, 0);
    ApplyStage(1, D3DTOP_MODULATE, 1);
    DisableStage(2);
    DisableStage(3);
}

// The fixed-function cascade runs stage 1 before stage 2. The result is base plus the stage-1
// texture (coordinates 2), multiplied by the stage-2 texture (coordinates 1). ApplyTechnique4
// binds environment to stage 1 and fourth to stage 2 to match.
void vekMaterial::SetupStages4()
{
    ApplyStage(0, D3DTOP_SELECTARG1, 0);
    ApplyStage(2, D3DTOP_MODULATE, 1);
    ApplyStage(1, D3DTOP_ADD, 2);
    DisableStage(3);
}

// The bump stage perturbs coordinates with a 2x2 matrix of 0.5 on the diagonal, luminance scale 1
// and offset 0. The environment stage is left disabled.
void vekMaterial::SetupStages5()
{
    ApplyStage(0, D3DTOP_SELECTARG1, 0);
    ApplyStage(kBumpStage, D3DTOP_BUMPENVMAP, 0);
    if (Device* d = g_vekDevice) {
        const DWORD s = kBumpStage;
        d->SetTextureStageState(s, D3DTSS_BUMPENVMAT00, FloatBits(0.5f));
        d->SetTextureStageState(s, D3DTSS_BUMPENVMAT01, FloatBits(0.0f));
        d->SetTextureStageState(s, D3DTSS_BUMPENVMAT10, FloatBits(0.0f));
        d->SetTextureStageState(s, D3DTSS_BUMPENVMAT11, FloatBits(0.5f));
        d->SetTextureStageState(s, D3DTSS_BUMPENVLSCALE, FloatBits(1.0f));
        d->SetTextureStageState(s, D3DTSS_BUMPENVLOFFSET, FloatBits(0.0f));
    }
    DisableStage(kEnvironmentStage);
    DisableStage(3);
}

// Adds the environment texture with coordinate set 1 on top of the bump layout.
void vekMaterial::SetupStages6()
{
    SetupStages5();
    ApplyStage(kEnvironmentStage, D3DTOP_ADD, 1);
    DisableStage(3);
}

// An empty slot makes no SetTexture call, so whatever texture the stage had stays bound.
void vekMaterial::BindSlot(int32_t stage, int32_t slot)
{
    vekTexture* t = m_textures[slot];
    if (t && g_vekDevice)
        g_vekDevice->SetTexture(static_cast<DWORD>(stage), static_cast<ivekTexture2*>(t)->DeviceTexture());
}

// Single-pass technique: only pass 0 or vekAllPasses is accepted. A null base is bound explicitly,
// which clears stage 0. A successful ApplyToDevice guarantees g_vekDevice is non-null.
bool vekMaterial::ApplyTechnique0(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    if (pass != vekAllPasses && pass != 0)
        return false;
    vekTexture* base = m_textures[VEK_SLOT_BASE];
    g_vekDevice->SetTexture(0, base ? static_cast<ivekTexture2*>(base)->DeviceTexture() : nullptr);
    SetupStages0();
    return true;
}

// The first pass of the multi-pass techniques: the base texture alone.
bool vekMaterial::ApplyBasePass()
{
    // Clears all four stages, then draws the base texture alone with no lighting modulation.
    ResetTextureStages();
    BindSlot(0, VEK_SLOT_BASE);
    ApplyStage(0, D3DTOP_SELECTARG1, 0);
    DisableStage(1);
    DisableStage(2);
    return true;
}

// Environment-only: the environment texture is drawn through the modulate layout on stage 0.
bool vekMaterial::ApplyTechnique1(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    if (pass != vekAllPasses && pass != 0)
        return false;
    SetupStages1();
    BindSlot(0, VEK_SLOT_ENVIRONMENT);
    return true;
}

// vekAllPasses uses one two-stage pass. Pass 0 draws the base alone. Pass 1 rebinds the
// environment texture to stage 0 and only reconfigures that stage, leaving stages 1 to 3 as the
// last call set them.
bool vekMaterial::ApplyTechnique2(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    switch (pass) {
    case vekAllPasses:
        SetupStages2();
        BindSlot(0, VEK_SLOT_BASE);
        BindSlot(1, VEK_SLOT_ENVIRONMENT);
        return true;
    case 0:
        break;
    case 1:
        BindSlot(0, VEK_SLOT_ENVIRONMENT);
        ApplyStage(0, D3DTOP_ADD, 1);
        return true;
    default:
        return false;
    }
    return ApplyBasePass();
}

// Same pass structure as ApplyTechnique2, using the fourth slot in place of the environment slot.
bool vekMaterial::ApplyTechnique3(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    switch (pass) {
    case vekAllPasses:
        SetupStages3();
        BindSlot(0, VEK_SLOT_BASE);
        BindSlot(1, VEK_SLOT_FOURTH);
        return true;
    case 0:
        break;
    case 1:
        BindSlot(0, VEK_SLOT_FOURTH);
        ApplyStage(0, D3DTOP_ADD, 1);
        return true;
    default:
        return false;
    }
    return ApplyBasePass();
}

// Three passes: 0 draws the base, 1 adds the fourth slot with coordinate set 1, and 2 adds the
// environment with coordinate set 2. vekAllPasses packs all three into one pass.
bool vekMaterial::ApplyTechnique4(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    switch (pass) {
    case vekAllPasses:
        SetupStages4();
        BindSlot(0, VEK_SLOT_BASE);
        BindSlot(2, VEK_SLOT_FOURTH);
        BindSlot(1, VEK_SLOT_ENVIRONMENT);
        return true;
    case 0:
        break;
    case 1:
        BindSlot(0, VEK_SLOT_FOURTH);
        ApplyStage(0, D3DTOP_ADD, 1);
        return true;
    case 2:
        BindSlot(0, VEK_SLOT_ENVIRONMENT);
        ApplyStage(0, D3DTOP_ADD, 2);
        return true;
    default:
        return false;
    }
    return ApplyBasePass();
}

// Bump mapping is single-pass only. The bump texture is bound to kBumpStage.
bool vekMaterial::ApplyTechnique5(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    if (pass != vekAllPasses && pass != 0)
        return false;
    SetupStages5();
    BindSlot(0, VEK_SLOT_BASE);
    BindSlot(kBumpStage, VEK_SLOT_BUMP);
    return true;
}

// Bump plus environment in one pass, with each slot bound to the stage SetupStages6 configured.
bool vekMaterial::ApplyTechnique6(int32_t pass)
{
    if (!ApplyToDevice())
        return false;
    if (pass != vekAllPasses && pass != 0)
        return false;
    SetupStages6();
    BindSlot(0, VEK_SLOT_BASE);
    BindSlot(kBumpStage, VEK_SLOT_BUMP);
    BindSlot(kEnvironmentStage, VEK_SLOT_ENVIRONMENT);
    return true;
}

// ---- Material references ----------------------------------------------------------------------

vekMaterialRef::~vekMaterialRef() { ReportLiveReferences(kSource, 659); }

// Forms the chain reference, then material, then textures, so one AddRef here reaches every
// texture.
int32_t vekMaterialRef::AddRef(int32_t n)
{
    if (m_material)
        m_material->AddRef(n);
    return vekRefObject::AddRef(n);
}

// The material is released once and forgotten at zero. An array element is never deleted on its
// own, because its list frees the whole array.
int32_t vekMaterialRef::Release(bool destroy)
{
    if (m_material && m_material->Release(true) == 0)
        m_material = nullptr;
    const int32_t count = --m_refCount;
    if (count == 0 && destroy && !m_arrayElement)
        delete this;
    return count;
}

// Copies the index and hands the material, passed through Grab, to SetMaterial, which sets up the
// target's share of references.
void vekMaterialRef::CopyTo(vekMaterialRef* target) const
{
    if (!target || target == this)
        return;
    target->m_index = m_index;
    target->SetMaterial(m_material ? m_material->Grab() : nullptr);
}

// The old material is released once per reference this object holds, stopping if it is destroyed.
// The new one gets m_refCount - 1 extra, with the caller's counting as one. With m_refCount 2, the
// old one gets up to two releases and the new one AddRef(1).
void vekMaterialRef::SetMaterial(vekMaterial* material)
{
    if (vekMaterial* old = m_material) {
        m_material = nullptr;
        for (int32_t i = 0; i < m_refCount; ++i)
            if (old->Release(true) == 0)
                break;
    }
    m_material = material;
    if (material && m_refCount > 1)
        material->AddRef(m_refCount - 1);
}

vekMaterialList::~vekMaterialList()
{
    // Reports live references before the array is freed.
    ReportLiveReferences(kSource, 720);
    FreeElements();
}

void vekMaterialList::FreeElements()
{
    // delete[] runs each element's destructor. A count of zero makes later AddRef or Release loops
    // do nothing.
    delete[] m_refs;
    m_refs = nullptr;
    m_count = 0;
}

int32_t vekMaterialList::AddRef(int32_t n)
{
    for (int32_t i = 0; i < m_count; ++i)
        m_refs[i].AddRef(n);
    return vekRefObject::AddRef(n);
}

// Elements are released with destroy false because they belong to the array. At zero the array is
// freed, and the list itself is deleted only if destroy is set.
int32_t vekMaterialList::Release(bool destroy)
{
    for (int32_t i = 0; i < m_count; ++i)
        m_refs[i].Release(false);
    const int32_t count = --m_refCount;
    if (count == 0) {
        FreeElements();
        if (destroy)
            delete this;
    }
    return count;
}

bool vekMaterialList::Allocate(int32_t n)
{
    // Allocation happens only once and needs n of at least 1. Each element is flagged as an array
    // member and numbered. With a list count of 3, each element also gets AddRef(2).
    if (m_refs || n < 1)
        return false;
    m_refs = new vekMaterialRef[static_cast<size_t>(n)];
    m_count = n;
    for (int32_t i = 0; i < n; ++i) {
        m_refs[i].m_arrayElement = 1;
        m_refs[i].m_index = i;
        if (m_refCount > 1)
            m_refs[i].AddRef(m_refCount - 1);
    }
    return true;
}

// Fails if the array already exists. The single element holds a new material with grey diffuse and
// ambient and white specular. Its technique is chosen with every slot empty.
bool vekMaterialList::CreateDefault()
{
    if (!Allocate(1))
        return false;
    auto* m = new ivekMaterial;
    m->SetDiffuse(0.5f, 0.5f, 0.5f);
    m->SetAmbient(0.5f, 0.5f, 0.5f);
    m->SetSpecular(1.0f, 1.0f, 1.0f);
    m->ChooseTechnique();
    m_refs[0].SetMaterial(m);
    return true;
}
