// Scene lights: light descriptors as scene files store them, light objects that
// apply themselves to the device, and the engine's light manager.
#pragma once

#include <cfloat>
#include <cstdint>
#include <string>
#include <vector>

#include "vekbase.h"
#include "vekmath.h"

// Light types of a descriptor.
enum : int32_t {
    VEK_LIGHT_POINT = 0,
    VEK_LIGHT_SPOT = 1,
    VEK_LIGHT_DIRECTIONAL = 2,
};

// Every parameter of one light. The bulb texture is a texture object holding
// one reference of the descriptor's.
struct vekLightDesc
{
    vekLightDesc() = default;
    ~vekLightDesc();
    // Copies share the source's bulb texture (with a reference of their own).
    vekLightDesc(const vekLightDesc& other);
    vekLightDesc& operator=(const vekLightDesc& other);

    // Fetches the bulb texture by name (kept unless reload is set).
    void LoadBulbTexture(bool reload);
    void SetBulbTexture(vekRefObject* texture);

    int32_t type = VEK_LIGHT_POINT;
    vekColour diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    vekColour specular{1.0f, 1.0f, 1.0f, 0.0f};
    vekColour ambient{0.0f, 0.0f, 0.0f, 1.0f};
    vekVec3 position;
    vekVec3 direction;
    int32_t words[2] = {0, 0};
    float range = 1.8446743e19f; // the square root of FLT_MAX
    float falloff = 1.0f;
    float attenuation0 = 1.0f;
    float attenuation1 = 0.0f;
    float attenuation2 = 0.0f;
    float theta = 0.7853982f;
    float phi = 0.7853982f;
    uint8_t active = 1;
    uint8_t flags[2] = {0, 0};
    std::string name;
    std::string bulbTextureName;
    vekRefObject* bulbTexture = nullptr;

    // Loads a texture by name through the texture manager; installed by it.
    using TextureLoader = vekRefObject* (*)(const char* name);
    static TextureLoader s_loadTexture;
};

class vekLight
{
public:
    vekLight() = default;
    virtual ~vekLight();
    vekLight(const vekLight&) = delete;
    vekLight& operator=(const vekLight&) = delete;

    // Sets the device light at the light's index and enables it; false while inactive.
    virtual bool Apply() = 0;
    virtual bool Disable() = 0;
    virtual bool Update() = 0;
    // Stores the range and applies the light.
    bool SetRange(float range);

    vekLightDesc m_desc;
    int32_t m_index = -1;
    int32_t m_enabled = 0;
    vekRefObject* m_references[2] = {nullptr, nullptr};
};

// The Direct3D 9 light.
class ivekLight : public vekLight
{
public:
    ~ivekLight() override;
    bool Apply() override;
    bool Disable() override;
    bool Update() override { return true; }
};

class vekPointLight : public ivekLight
{
public:
    vekPointLight(float r, float g, float b, float a, const vekVec3& position);
};

class vekSpotLight : public ivekLight
{
public:
    vekSpotLight(float r, float g, float b, float a, const vekVec3& position, const vekVec3& direction, float theta,
                 float phi);
};

class vekDirectionalLight : public ivekLight
{
public:
    vekDirectionalLight(float r, float g, float b, float a, const vekVec3& direction);
};

// The engine's lights in index order, the scene's ambient colour and a default light.
class vekLightManager
{
public:
    vekLightManager();
    ~vekLightManager();
    vekLightManager(const vekLightManager&) = delete;
    vekLightManager& operator=(const vekLightManager&) = delete;

    vekLight* GetLight(int32_t index) const;
    int32_t LightCount() const { return static_cast<int32_t>(m_lights.size()); }
    // Takes the light over at the next index, applies it with an unlimited
    // range; returns the number of lights.
    int32_t AddLight(vekLight* light, bool apply);
    bool ApplyAll();
    bool SetAmbient(uint32_t colour, bool apply);
    uint32_t Ambient() const { return m_ambient; }
    void Clear();
    bool Reset();
    // Once a frame.
    bool Update();

    std::vector<vekLight*> m_lights; // owned
    uint32_t m_ambient = 0xE0E0E0E0;
    int32_t m_spare = 0;
    vekLightDesc m_default;
};
