/*
 * Describes scene lights, turns them into Direct3D 9 lights, and keeps the engine's lights in one
 * manager. A descriptor holds one reference to its bulb texture, and copying, assignment and the
 * destructor keep that reference balanced. A light gets its device index from AddLight as its
 * position in the manager's list, and Apply sets and enables the device light at that index. The
 * manager owns the lights, deletes them in Clear, and sets the enabled ones again through a hook
 * installed for device restores.
 */
#include "veklight.h"

#include "d3d9/d3d9.h"
#include "windows/pc/ivek.h"

vekLightDesc::TextureLoader vekLightDesc::s_loadTexture = nullptr;

// ---- Descriptors --------------------------------------------------------------------------

vekLightDesc::~vekLightDesc() { SetBulbTexture(nullptr); }

vekLightDesc::vekLightDesc(const vekLightDesc& other)
    : type(other.type), diffuse(other.diffuse), specular(other.specular), ambient(other.ambient),
      position(other.position), direction(other.direction), range(other.range), falloff(other.falloff),
      attenuation0(other.attenuation0), attenuation1(other.attenuation1), attenuation2(other.attenuation2),
      theta(other.theta), phi(other.phi), active(other.active), name(other.name),
      bulbTextureName(other.bulbTextureName), bulbTexture(other.bulbTexture)
{
    words[0] = other.words[0];
    words[1] = other.words[1];
    flags[0] = other.flags[0];
    flags[1] = other.flags[1];
    // The copy shares the source's texture, so it takes a reference of its own, which its
    // destructor releases.
    if (bulbTexture)
        bulbTexture->AddRef(1);
}

vekLightDesc& vekLightDesc::operator=(const vekLightDesc& other)
{
    if (this == &other)
        return *this;
    // The new reference is taken before the old one is released, so assigning a descriptor that
    // shares the same texture never drops the texture's count to zero in between.
    vekRefObject* texture = other.bulbTexture;
    if (texture)
        texture->AddRef(1);
    SetBulbTexture(nullptr);
    type = other.type;
    diffuse = other.diffuse;
    specular = other.specular;
    ambient = other.ambient;
    position = other.position;
    direction = other.direction;
    words[0] = other.words[0];
    words[1] = other.words[1];
    range = other.range;
    falloff = other.falloff;
    attenuation0 = other.attenuation0;
    attenuation1 = other.attenuation1;
    attenuation2 = other.attenuation2;
    theta = other.theta;
    phi = other.phi;
    active = other.active;
    flags[0] = other.flags[0];
    flags[1] = other.flags[1];
    name = other.name;
    bulbTextureName = other.bulbTextureName;
    bulbTexture = texture;
    return *this;
}

void vekLightDesc::SetBulbTexture(vekRefObject* texture)
{
    // The given reference is taken over, not added to: the caller hands its own reference to the
    // descriptor.
    if (bulbTexture)
        bulbTexture->Release(true);
    bulbTexture = texture;
}

void vekLightDesc::LoadBulbTexture(bool reload)
{
    if (bulbTexture && !reload)
        return;
    SetBulbTexture(nullptr);
    // Without a name or an installed loader the texture stays empty, and otherwise the loader's
    // result becomes the descriptor's reference.
    if (!bulbTextureName.empty() && s_loadTexture)
        bulbTexture = s_loadTexture(bulbTextureName.c_str());
}

// ---- Lights -------------------------------------------------------------------------------

vekLight::~vekLight()
{
    // Both slots are released and cleared, and empty slots are skipped.
    for (vekRefObject*& r : m_references) {
        if (r)
            r->Release(true);
        r = nullptr;
    }
}

bool vekLight::SetRange(float range)
{
    m_desc.range = range;
    // Apply returns false for an inactive light, so the range is still stored but SetRange reports
    // false.
    return Apply();
}

namespace {

d3d9::D3DCOLORVALUE ColourValue(const vekColour& c) { return d3d9::D3DCOLORVALUE{c.r, c.g, c.b, c.a}; }

d3d9::D3DVECTOR Vector(const vekVec3& v) { return d3d9::D3DVECTOR{v.x, v.y, v.z}; }

// No device is used without an engine, so lights destroyed after the engine touch no device.
d3d9::Device* LightDevice() { return g_vekEngine ? g_vekDevice : nullptr; }

void RestoreEngineLights()
{
    if (g_vekEngine)
        g_vekEngine->m_lightManager.ApplyAll();
}

} // namespace

ivekLight::~ivekLight()
{
    if (d3d9::Device* device = LightDevice()) {
        if (m_index >= 0)
            device->LightEnable(static_cast<d3d9::DWORD>(m_index), false);
    }
    m_enabled = 0;
}

bool ivekLight::Apply()
{
    const vekLightDesc& d = m_desc;
    // An inactive light is neither set on the device nor marked enabled.
    if (!d.active)
        return false;
    d3d9::D3DLIGHT9 light;
    switch (d.type) {
    case VEK_LIGHT_POINT:
        light.Type = d3d9::D3DLIGHT_POINT;
        break;
    case VEK_LIGHT_SPOT:
        light.Type = d3d9::D3DLIGHT_SPOT;
        break;
    // Any type other than point or spot is treated as directional.
    default:
        light.Type = d3d9::D3DLIGHT_DIRECTIONAL;
        break;
    }
    light.Diffuse = ColourValue(d.diffuse);
    light.Specular = ColourValue(d.specular);
    light.Ambient = ColourValue(d.ambient);
    light.Position = Vector(d.position);
    light.Direction = Vector(d.direction);
    light.Range = d.range;
    light.Falloff = d.falloff;
    light.Attenuation0 = d.attenuation0;
    light.Attenuation1 = d.attenuation1;
    light.Attenuation2 = d.attenuation2;
    light.Theta = d.theta;
    light.Phi = d.phi;
    // The device light is set only when a device exists and the light has an index from the
    // manager. m_enabled is set either way, so ApplyAll can set the light on the device later.
    if (d3d9::Device* device = g_vekDevice; device && m_index >= 0) {
        device->SetLight(static_cast<d3d9::DWORD>(m_index), &light);
        device->LightEnable(static_cast<d3d9::DWORD>(m_index), true);
    }
    m_enabled = 1;
    return true;
}

bool ivekLight::Disable()
{
    if (d3d9::Device* device = LightDevice(); device && m_index != -1)
        device->LightEnable(static_cast<d3d9::DWORD>(m_index), false);
    m_enabled = 0;
    return true;
}

vekPointLight::vekPointLight(float r, float g, float b, float a, const vekVec3& position)
{
    m_desc.type = VEK_LIGHT_POINT;
    m_desc.diffuse = vekColour(r, g, b, a);
    m_desc.position = position;
}

vekSpotLight::vekSpotLight(float r, float g, float b, float a, const vekVec3& position, const vekVec3& direction,
                           float theta, float phi)
{
    m_desc.type = VEK_LIGHT_SPOT;
    m_desc.diffuse = vekColour(r, g, b, a);
    m_desc.position = position;
    m_desc.direction = direction;
    m_desc.theta = theta;
    m_desc.phi = phi;
}

vekDirectionalLight::vekDirectionalLight(float r, float g, float b, float a, const vekVec3& direction)
{
    m_desc.type = VEK_LIGHT_DIRECTIONAL;
    m_desc.diffuse = vekColour(r, g, b, a);
    m_desc.direction = direction;
}

// ---- Manager ------------------------------------------------------------------------------

vekLightManager::vekLightManager()
{
    // After a new device the lights are set again.
    vekDeviceResources::s_restoreLights = &RestoreEngineLights;
}

vekLightManager::~vekLightManager() { Clear(); }

vekLight* vekLightManager::GetLight(int32_t index) const
{
    // Indexes outside the list give null.
    if (index < 0 || index >= LightCount())
        return nullptr;
    return m_lights[static_cast<size_t>(index)];
}

int32_t vekLightManager::AddLight(vekLight* light, bool apply)
{
    if (!light)
        return LightCount();
    // The index is the list position, which is also the device light slot Apply uses, and the
    // manager owns the light from here on.
    light->m_index = LightCount();
    m_lights.push_back(light);
    // SetRange calls Apply, so an active light is already set on the device after this line.
    light->SetRange(FLT_MAX);
    if (apply)
        light->Apply();
    return LightCount();
}

bool vekLightManager::ApplyAll()
{
    for (vekLight* light : m_lights) {
        // Only lights marked enabled are set again, so disabled lights stay off after a restore.
        if (light->m_enabled)
            light->Apply();
    }
    return true;
}

bool vekLightManager::SetAmbient(uint32_t colour, bool apply)
{
    m_ambient = colour;
    // The colour is stored even when it is not applied, so Ambient returns it either way.
    if (apply && g_vekEngine && g_vekDevice)
        g_vekDevice->SetRenderState(d3d9::D3DRS_AMBIENT, colour);
    return true;
}

void vekLightManager::Clear()
{
    for (vekLight* light : m_lights) {
        // Each device light is switched off before its light object is deleted.
        light->Disable();
        delete light;
    }
    m_lights.clear();
}

bool vekLightManager::Reset()
{
    m_default.type = VEK_LIGHT_DIRECTIONAL;
    m_default.position = vekVec3();
    // The default light is directional and points straight down.
    m_default.direction = vekVec3(0.0f, -1.0f, 0.0f);
    Clear();
    m_spare = 0;
    return true;
}

bool vekLightManager::Update()
{
    for (vekLight* light : m_lights)
        light->Update();
    return true;
}
