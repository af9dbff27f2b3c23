// Frame rate of a scene of many textured, lit, skinned meshes drawn through the renderer into a
// 1024 x 768 back buffer, and the engine's processor time per frame (queueing, skinning and
// draw submission, without the wait for the picture). Run under an X server:
//   xvfb-run -a -s "-screen 0 1280x1024x24" ./scenoria_bench
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "d3d9/d3d9.h"
#include "ivek.h"
#include "iveklowlevel.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "sanitizer_suppressions.h"
#include "vekcamera.h"
#include "vekframe.h"
#include "vekimage.h"
#include "vekindex.h"
#include "vekmesh.h"
#include "vekrend.h"
#include "vekskinning.h"
#include "win32/win32.h"

namespace {

using namespace d3d9;

// These match floor_bench, so the two benchmarks draw the same grids at the same size.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kSegments = 12; // a mesh is a grid of kSegments x kSegments quads

// CPU time of the calling thread, so time the thread spends blocked or waiting is not counted.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A window, its device and an engine over them.
class Stage
{
public:
    // Creates the window, the Direct3D object and a device with a depth-stencil buffer and
    // immediate presentation, then builds an engine over them. Returns false at the first failure.
    bool Open()
    {
        win32::WNDCLASSA wc;
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "scene_bench";
        if (!win32::RegisterClassA(wc))
            return false;
        window_ = win32::CreateWindowA("scene_bench", "bench", win32::WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                       nullptr);
        d3d_ = window_ ? Direct3DCreate9(D3D_SDK_VERSION) : nullptr;
        if (!d3d_)
            return false;
        D3DPRESENT_PARAMETERS pp;
        pp.BackBufferWidth = kWidth;
        pp.BackBufferHeight = kHeight;
        pp.BackBufferFormat = D3DFMT_X8R8G8B8;
        pp.hDeviceWindow = window_;
        pp.EnableAutoDepthStencil = true;
        pp.AutoDepthStencilFormat = D3DFMT_D24S8;
        // Immediate presentation keeps Present from waiting for the display refresh.
        pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        if (FAILED(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device_)))
            return false;
        engine_ = std::make_unique<ivekEngine>();
        // The engine's m_d3d gets a reference of its own; ~Stage releases only the one held in
        // d3d_.
        d3d_->AddRef();
        engine_->m_d3d = d3d_;
        // Engine code reaches the device through this global; the destructor clears it once the
        // engine is gone.
        g_vekDevice = device_;
        engine_->m_textureManager.Reset();
        vekRenderOptions& caps = engine_->m_caps;
        // The capability flags are set by hand here.
        caps.multiTexture = caps.mipMapping = 1;
        caps.magLinear = caps.magPoint = caps.minLinear = caps.minPoint = caps.mipLinear = caps.mipPoint = 1;
        caps.cpuSkinning = 1;
        engine_->m_options.cpuSkinning = 1;
        return true;
    }

    ~Stage()
    {
        // The engine goes first, while the device it may still use is alive. The device is then
        // released before the Direct3D object that made it.
        engine_.reset();
        g_vekDevice = nullptr;
        if (device_)
            device_->Release();
        if (d3d_)
            d3d_->Release();
    }

    std::unique_ptr<ivekEngine> engine_;
    Device* device_ = nullptr;

private:
    win32::HWND window_ = nullptr;
    Direct3D* d3d_ = nullptr;
};

// A checker texture registered with the engine.
vekTexture* Checker(const char* name, uint32_t a, uint32_t b)
{
    auto* image = new vekImage;
    image->Create(8, 8, 32, 1.0f, false);
    auto* pixels = reinterpret_cast<uint32_t*>(image->m_pixels);
    for (int i = 0; i < 64; ++i)
        pixels[i] = ((i / 8 + i % 8) & 1) ? a : b;
    ivekTexture2* t = vekNewTextureArray();
    t->SetSourceImage(image, 0, 0);
    t->Recreate(true);
    // Uses the engine through g_vekEngine, so an engine must already exist.
    g_vekEngine->m_textureManager.Register(t, name, 0, false);
    return t;
}

// A grid of side 1 standing on the origin, lit from its normals, bent between two bones: the
// weight of the upper bone grows with the height.
struct SkinnedGrid
{
    SkinnedGrid(const char* texture)
    {
        // The field order (position, normal, texture coordinate) follows the format flags below.
        struct Vertex
        {
            float x, y, z, nx, ny, nz, u, v;
        };
        const uint32_t format = VEK_VF_POSITION | VEK_VF_NORMAL | VEK_VF_TEXTURE1;
        std::vector<Vertex> vertices;
        std::vector<uint32_t> indices;
        for (int j = 0; j <= kSegments; ++j)
            for (int i = 0; i <= kSegments; ++i) {
                const float u = static_cast<float>(i) / kSegments, v = static_cast<float>(j) / kSegments;
                vertices.push_back({u - 0.5f, v, 0.0f, 0.0f, 0.0f, -1.0f, u, 1.0f - v});
            }
        for (int j = 0; j < kSegments; ++j)
            for (int i = 0; i < kSegments; ++i) {
                const uint32_t a = static_cast<uint32_t>(j * (kSegments + 1) + i), b = a + 1, c = a + kSegments + 1,
                               d = c + 1;
                indices.insert(indices.end(), {c, d, a, a, d, b});
            }
        auto* a = new ivekVertexBuffer2;
        a->Create(format, static_cast<int32_t>(vertices.size()), vertices.data(), format,
                  static_cast<int32_t>(vertices.size()));
        auto* b = new ivekIndexBuffer;
        b->SetIndices(static_cast<int32_t>(indices.size()), indices.data());
        auto* material = new ivekMaterial;
        material->LoadTextureSlot(VEK_SLOT_BASE, texture, 0, 0, true);
        mesh = vekNewMesh();
        mesh->SetVertexBuffer(a);
        mesh->SetIndexBuffer(b);
        mesh->SetMaterial(material, false);

        bones[0] = vekNewFrameArray(1);
        bones[1] = vekNewFrameArray(1);
        auto* set = new vekBoneSet;
        set->m_bones.Add(bones[0]);
        set->m_bones.Add(bones[1]);
        // Each vertex gets two (weight, bone) pairs, 1 - y for bone 0 and y for bone 1, the same
        // split as floor_bench's weight.
        set->m_influences = 2;
        for (int32_t k = 0; k < static_cast<int32_t>(vertices.size()); ++k) {
            const float up = vertices[static_cast<size_t>(k)].y;
            set->m_vertices.Add(k);
            set->m_weights.Add(1.0f - up);
            set->m_boneRefs.Add(0);
            set->m_weights.Add(up);
            set->m_boneRefs.Add(1);
        }
        mesh->SetSkin(new vekSkin(mesh, &set, 1), true);
        triangles = static_cast<int>(indices.size() / 3);
    }

    ~SkinnedGrid()
    {
        // Detaches the skin before the mesh is released.
        mesh->SetSkin(nullptr, false);
        mesh->Release(true);
        bones[0]->Release(true);
        bones[1]->Release(true);
    }

    // The lower bone places the grid; the upper one bends it.
    void Pose(float x, float y, float bend)
    {
        // The lower bone gets the translation in both its skin and its world matrix.
        vekMatrixTranslation(&bones[0]->m_skin, x, y, 0.0f);
        vekMatrixTranslation(&bones[0]->m_world, x, y, 0.0f);
        vekQuaternion q;
        const vekVec3 axis(0.0f, 0.0f, 1.0f);
        q.FromAxisAngle(&axis, bend);
        vekMatrix rotation, place;
        q.ToMatrix(&rotation);
        vekMatrixTranslation(&place, x, y, 0.0f);
        // The upper bone's skin matrix is the product of a z rotation by bend and the placement at
        // (x, y).
        vekMatrixMultiply(&bones[1]->m_skin, &rotation, &place);
    }

    ivekMesh* mesh = nullptr;
    vekFrame* bones[2] = {nullptr, nullptr};
    int triangles = 0;
};

void BM_SkinnedScene(benchmark::State& state)
{
    win32::ResetForTests();
    Stage stage;
    if (!stage.Open()) {
        state.SkipWithError("no display: run under an X server");
        return;
    }
    Device* device = stage.device_;
    vekRenderer& renderer = stage.engine_->m_renderer;
    // The textures are registered before the grids, since each grid's material loads "warm" or
    // "cool" by name.
    vekTexture* textures[2] = {Checker("warm", 0xFFE0A060, 0xFF603020), Checker("cool", 0xFF60A0E0, 0xFF203060)};

    const int count = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    std::vector<std::unique_ptr<SkinnedGrid>> grids;
    for (int k = 0; k < count; ++k)
        grids.push_back(std::make_unique<SkinnedGrid>(k % 2 ? "warm" : "cool"));

    // The camera sees every grid; one light from the upper left front.
    vekCamera camera;
    // With 64 grids there are 8 columns, so the eye stands at z = -11.2.
    const vekVec3 eye(0.0f, 0.0f, -1.4f * static_cast<float>(columns)), target(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    vekMatrixLookAt(&camera.m_view, &eye, &target, &up);
    camera.m_composedView = camera.m_view;
    camera.m_eye = eye;
    // Near 0.5, far 1000, field of view 0.8 and aspect 1024 / 768: the same frustum floor_bench
    // builds by hand.
    vekMatrixPerspective(&camera.m_projection, 0.5f, 1000.0f, 0.8f, static_cast<float>(kWidth) / kHeight);
    stage.engine_->m_currentCamera = &camera;
    renderer.Reset(&camera);
    SetViewProjection(camera.m_view, camera.m_projection);
    D3DLIGHT9 light;
    light.Direction = {0.4f, -0.5f, 0.75f};
    device->SetLight(0, &light);
    device->LightEnable(0, true);
    device->SetRenderState(D3DRS_AMBIENT, 0xFF303030);

    double engineSeconds = 0.0;
    float time = 0.0f;
    for (auto _ : state) {
        time += 1.0f / 30.0f;
        // The measured span starts before posing, so bone updates, queueing, skinning and draw
        // submission all count.
        const double start = ThreadSeconds();
        for (int k = 0; k < count; ++k) {
            const float x = (static_cast<float>(k % columns) - 0.5f * static_cast<float>(columns - 1)) * 1.2f;
            const float y = (static_cast<float>(k / columns) - 0.5f * static_cast<float>(columns)) * 1.2f;
            grids[static_cast<size_t>(k)]->Pose(x, y, 0.6f * std::sin(time + 0.3f * static_cast<float>(k)));
        }
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030, 1.0f, 0);
        device->BeginScene();
        renderer.BeginFrame();
        for (const auto& grid : grids)
            grid->mesh->Enqueue(0);
        if (!renderer.RenderFrame()) {
            state.SkipWithError("the frame failed to draw");
            break;
        }
        device->EndScene();
        // Present lies outside the measured span.
        engineSeconds += ThreadSeconds() - start;
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }

    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["engine_cpu_ms_per_frame"] =
        state.iterations() ? 1000.0 * engineSeconds / static_cast<double>(state.iterations()) : 0.0;
    // Each grid has 288 triangles, so 256 grids draw 73,728 per frame.
    state.counters["triangles_per_frame"] = static_cast<double>(count * (grids.empty() ? 0 : grids[0]->triangles));
    // The grids are destroyed while the stage is still open and before the textures are released.
    grids.clear();
    for (vekTexture* t : textures)
        t->Release(true);
}

BENCHMARK(BM_SkinnedScene)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

SCENORIA_LEAK_SUPPRESSIONS

int main(int argc, char** argv)
{
    win32::SetUpProcess();
    benchmark::Initialize(&argc, argv);
    // Any argument the benchmark library did not consume ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
