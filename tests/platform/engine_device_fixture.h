// An engine object over the real device of DeviceFixture: the engine's device is the
// fixture's, its capabilities those a two-stage device without bump formats reports, and its
// textures can be made from pixels and registered by name.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "code/fake_direct3d.h"
#include "code/image_files.h"
#include "device_fixture.h"
#include "ivek.h"
#include "ivektex2.h"
#include "vektexmng.h"

class EngineDeviceFixture : public DeviceFixture
{
protected:
    explicit EngineDeviceFixture(int width = 32, int height = 32) : DeviceFixture(width, height) {}

    void SetUp() override
    {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        engine_ = std::make_unique<ivekEngine>();
        g_vekReporter = &reporter_;
        d3d_->AddRef();
        engine_->m_d3d = d3d_;
        g_vekDevice = dev_;
        engine_->m_textureManager.Reset();
        vekRenderOptions& c = engine_->m_caps;
        c.multiTexture = 1;
        c.mipMapping = 1;
        c.magAnisotropic = c.magLinear = c.magPoint = 1;
        c.minAnisotropic = c.minLinear = c.minPoint = 1;
        c.mipLinear = c.mipPoint = 1;
        c.cpuSkinning = 1;
        engine_->m_options.cpuSkinning = 1;
        dev_->Clear(0, nullptr, d3d9::D3DCLEAR_TARGET | d3d9::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    }

    void TearDown() override
    {
        for (vekTexture* t : textures_)
            t->Release(true);
        textures_.clear();
        engine_.reset();
        g_vekDevice = nullptr;
        g_vekReporter = nullptr;
        DeviceFixture::TearDown();
    }

    // A w x h texture of A8R8G8B8 pixels (top row first) registered under the name; the fixture
    // keeps one reference until the test ends.
    vekTexture* MakeTexture(const char* name, int w, int h, const std::vector<uint32_t>& pixels, bool alpha = false)
    {
        auto* image = new vekImage;
        image->Create(w, h, 32, 1.0f, false);
        std::memcpy(image->m_pixels, pixels.data(), pixels.size() * 4);
        image->m_hasAlpha = alpha ? 1 : 0;
        ivekTexture2* t = vekNewTextureArray();
        t->SetSourceImage(image, 0, 0);
        EXPECT_TRUE(t->Recreate(true));
        engine_->m_textureManager.Register(t, name, 0, false);
        textures_.push_back(t);
        return t;
    }

    // The device texture a texture binds.
    static d3d9::BaseTexture* DeviceTextureOf(vekTexture* t)
    {
        return t ? static_cast<ivekTexture2*>(t)->DeviceTexture() : nullptr;
    }

    files::ScratchFolder dir_;
    fake::Reporter reporter_;
    std::unique_ptr<ivekEngine> engine_;
    std::vector<vekTexture*> textures_;
};
