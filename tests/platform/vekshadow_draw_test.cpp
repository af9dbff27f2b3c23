// Shadows on a real device: a placed model's drop shadow on the ground, a shadow volume built
// from a mesh's silhouette, and a deformation that moves a mesh's vertices.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine_device_fixture.h"
#include "iveklowlevel.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekcamera.h"
#include "vekentity.h"
#include "vekfile.h"
#include "vekindex.h"
#include "veklight.h"
#include "vekmesh.h"
#include "vekregistry.h"
#include "vekshadow.h"

namespace {

using namespace d3d9;

// The side of both the square device and the viewport that covers it, in pixels.
constexpr int kSize = 64;

struct ColourVertex
{
    float x, y, z;
    D3DCOLOR colour;
};
constexpr uint32_t kColourFormat = VEK_VF_POSITION | VEK_VF_COLOR;

ivekMesh* NewMesh(const std::vector<ColourVertex>& v, const std::vector<uint32_t>& indices)
{
    auto* a = new ivekVertexBuffer2;
    a->Create(kColourFormat, static_cast<int32_t>(v.size()), v.data(), kColourFormat, static_cast<int32_t>(v.size()));
    auto* b = new ivekIndexBuffer;
    b->SetIndices(static_cast<int32_t>(indices.size()), indices.data());
    ivekMesh* m = vekNewMesh();
    m->SetVertexBuffer(a);
    m->SetIndexBuffer(b);
    m->SetMaterial(new ivekMaterial, false);
    m->m_cullMode = 2;
    return m;
}

// A horizontal square of side 2 * half at height y.
ivekMesh* Ground(float half, float y, D3DCOLOR colour)
{
    // Corners (-h, -h), (-h, h), (h, -h), (h, h) in x and z; vertex 3 is the (h, h) corner that
    // the deformation test reads back.
    return NewMesh(
        {{-half, y, -half, colour}, {-half, y, half, colour}, {half, y, -half, colour}, {half, y, half, colour}},
        {0, 1, 2, 2, 1, 3});
}

// The eight corners and twelve triangles of a box, faces wound clockwise seen from outside.
void BoxGeometry(const vekVec3& lo, const vekVec3& hi, std::vector<vekVec3>* points, std::vector<uint32_t>* triangles)
{
    *points = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z},
               {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}};
    *triangles = {0, 2, 1, 1, 2, 3,  // z = lo, seen from -z
                  4, 5, 6, 5, 7, 6,  // z = hi
                  0, 4, 2, 2, 4, 6,  // x = lo
                  1, 3, 5, 3, 7, 5,  // x = hi
                  2, 6, 3, 3, 6, 7,  // y = hi
                  0, 1, 4, 1, 5, 4}; // y = lo
}

ivekMesh* Box(const vekVec3& lo, const vekVec3& hi, D3DCOLOR colour)
{
    std::vector<vekVec3> p;
    std::vector<uint32_t> t;
    BoxGeometry(lo, hi, &p, &t);
    std::vector<ColourVertex> v;
    for (const vekVec3& c : p)
        v.push_back({c.x, c.y, c.z, colour});
    return NewMesh(v, t);
}

// Compares blue, green and red one channel at a time, ignoring alpha; each may differ by the
// tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance = 3)
{
    for (int shift = 0; shift < 24; shift += 8) {
        const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(x - y) > tolerance)
            return false;
    }
    return true;
}

class ShadowDrawTest : public EngineDeviceFixture
{
protected:
    ShadowDrawTest() : EngineDeviceFixture(kSize, kSize) {}

    void SetUp() override
    {
        EngineDeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        // Viewport 0 covers the whole 64 by 64 back buffer.
        vekViewport whole;
        whole.width = whole.height = kSize;
        whole.active = 1;
        engine_->m_viewports.Set(0, whole, true);
        vekCameraParams p;
        p.eye = vekVec3(0, 10, -10);
        camera_.Activate(&p);
        // The device gets the camera's view and projection here, and the renderer is then reset
        // with the same camera.
        SetViewProjection(camera_.m_composedView, camera_.m_projection);
        engine_->m_renderer.Reset(&camera_);
        engine_->m_options.cpuSkinning = 0;
    }

    void TearDown() override
    {
        for (vekMesh* m : meshes_)
            m->Release(true);
        meshes_.clear();
        // Cleared because camera_ is destroyed with the fixture, so the engine keeps no pointer to
        // it.
        engine_->m_currentCamera = nullptr;
        ForgetDrawCaches();
        EngineDeviceFixture::TearDown();
    }

    vekMesh* Keep(vekMesh* m)
    {
        meshes_.push_back(m);
        return m;
    }

    // The pixel a world point lands on.
    void ScreenOf(const vekVec3& p, int* x, int* y) const
    {
        // Treats the point as a row vector times a row-major matrix, with translation in m[12] to
        // m[14], and divides by w; clip (0, 0) maps to pixel (32, 32), and y is flipped because
        // rows run downward. Results are truncated toward zero.
        const float* m = camera_.m_viewProjection.m;
        const float cx = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
        const float cy = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
        const float w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
        *x = static_cast<int>((cx / w + 1.0f) * 0.5f * kSize);
        *y = static_cast<int>((1.0f - cy / w) * 0.5f * kSize);
    }

    // Row by row, so pixel (x, y) is at index y * kSize + x.
    std::vector<uint32_t> Picture()
    {
        std::vector<uint32_t> p;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                p.push_back(Pixel(x, y));
        return p;
    }

    void Clear()
    {
        // Depth goes to 1 and stencil to 0 as well, because the shadow-volume test counts in the
        // stencil.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    }

    vekCamera camera_;
    std::vector<vekMesh*> meshes_;
};

TEST_F(ShadowDrawTest, ADropShadowDarkensTheGroundUnderItsModelAndNowhereElse)
{
    // A red cube floating 2 units above a white ground, lit by the engine's default light from
    // straight above.
    ASSERT_TRUE(engine_->m_lightManager.Reset());
    vekFrame* root = vekNewFrameArray(1);
    root->AddMesh(Box(vekVec3(-1, 2, -1), vekVec3(1, 2.5f, 1), 0xFFFF0000));
    vekFile* file = vekNewFileArray(1);
    file->SetRoot(root);
    vekBoundingBox& box = file->m_box;
    box.m_minX = box.m_minZ = -1.0f;
    box.m_maxX = box.m_maxZ = 1.0f;
    box.m_minY = 2.0f;
    box.m_maxY = 2.5f;
    box.m_centre = vekVec3(0, 2.25f, 0);
    box.m_valid = 1;
    vekEntity model;
    model.SetFile(file);
    vekMesh* ground = Keep(Ground(5.0f, 0.0f, 0xFFFFFFFF));

    // Each frame queues the ground and then lets the model's Update queue its meshes, and its
    // shadow once it has one. Update must leave both shadow-pass globals cleared again.
    auto frame = [&] {
        Clear();
        EXPECT_TRUE(ground->Enqueue(0));
        EXPECT_TRUE(model.Update());
        EXPECT_EQ(g_vekShadowPass, 0);
        EXPECT_EQ(g_vekCurrentShadow, nullptr);
        EXPECT_TRUE(engine_->m_renderer.RenderFrame());
        return Picture();
    };
    const std::vector<uint32_t> plain = frame();
    ASSERT_TRUE(model.CreateDropShadow(64, 0.0f, nullptr, nullptr));
    auto* shadow = dynamic_cast<vekDropShadow*>(model.m_dropShadow);
    ASSERT_NE(shadow, nullptr);
    // The size matches the 2-unit width of the hand-set bounding box.
    EXPECT_EQ(shadow->m_size, 2.0f);
    const std::vector<uint32_t> shaded = frame();

    // Only pixels of the ground square under the cube change, and only darker.
    int left, top, right, bottom, x, y;
    // Seen from the camera at (0, 10, -10), the far-left corner (-1, 0, 1) gives the top-left
    // pixel of the footprint, and the near-right corner (1, 0, -1) gives the bottom-right.
    ScreenOf(vekVec3(-1, 0, 1), &left, &top);
    ScreenOf(vekVec3(1, 0, -1), &right, &bottom);
    int darker = 0;
    for (int i = 0; i < kSize * kSize; ++i) {
        const int px = i % kSize, py = i / kSize;
        const uint32_t before = plain[static_cast<size_t>(i)], after = shaded[static_cast<size_t>(i)];
        if (before == after)
            continue;
        // The blue channel stands for darkness here: white ground has blue 0xFF, and any changed
        // pixel must have less.
        EXPECT_LT(after & 0xFF, before & 0xFF) << px << "," << py;
        // A margin of 2 pixels allows for the shadow texture's soft edge and for the truncation in
        // ScreenOf.
        const bool inside = px >= left - 2 && px <= right + 2 && py >= top - 2 && py <= bottom + 2;
        EXPECT_TRUE(inside) << px << "," << py << " changed outside the ground under the model";
        ++darker;
    }
    EXPECT_GT(darker, 60);
    ScreenOf(vekVec3(0, 0, 0), &x, &y);
    EXPECT_EQ(plain[static_cast<size_t>(y * kSize + x)], 0xFFFFFFu);
    EXPECT_LT(shaded[static_cast<size_t>(y * kSize + x)] & 0xFF, 0x40u);
    // The cube itself is drawn as before.
    ScreenOf(vekVec3(0, 2.5f, 0.5f), &x, &y);
    EXPECT_EQ(shaded[static_cast<size_t>(y * kSize + x)], 0xFF0000u);

    // The file is detached before the shadow is removed.
    model.SetFile(nullptr);
    model.RemoveDropShadow();
}

TEST_F(ShadowDrawTest, AShadowVolumeDarkensExactlyTheShadowedPixels)
{
    // A cube floating above the ground, light straight down: the ground square under it is in
    // its shadow, the cube's lit top is not.
    std::vector<vekVec3> points;
    std::vector<uint32_t> triangles;
    const vekVec3 lo(-0.5f, 2, -0.5f), hi(0.5f, 3, 0.5f);
    BoxGeometry(lo, hi, &points, &triangles);
    vekMesh* ground = Keep(Ground(5.0f, 0.0f, 0xFFFFFFFF));
    vekMesh* cube = Keep(Box(lo, hi, 0xFF0000FF));
    vekFrame* frame = vekNewFrameArray(1);
    auto* volume = new vekShadowVolume;
    ASSERT_TRUE(volume->SetSource(points, triangles));
    // A box has 12 edges plus 6 face diagonals from its triangulation, 18 in all.
    EXPECT_EQ(volume->m_edges.size(), 18u);
    for (const vekShadowVolume::Edge& e : volume->m_edges)
        EXPECT_GE(e.faces[1], 0); // a closed box: every edge has two faces
    frame->m_shadowVolume = volume;
    frame->m_flags |= VEK_FRAME_SHADOW_UPDATE;

    Clear();
    ASSERT_TRUE(ground->Enqueue(0));
    ASSERT_TRUE(cube->Enqueue(0));
    ASSERT_TRUE(frame->Update(nullptr));    // queues the volume for the default light
    EXPECT_EQ(volume->m_builtVertices, 16); // the four side edges of the silhouette
    ASSERT_TRUE(engine_->m_renderer.RenderFrame());

    int x, y;
    ScreenOf(vekVec3(0, 0, 0), &x, &y);
    // The ground under the cube is white halved, about 0x808080; the four probes that follow lie
    // outside the 1-unit footprint.
    EXPECT_TRUE(Near(Pixel(x, y), 0x808080u)) << std::hex << Pixel(x, y) << ": the ground under the cube";
    for (const vekVec3& p : {vekVec3(1.2f, 0, 0), vekVec3(-1.2f, 0, 0), vekVec3(0, 0, -1.5f), vekVec3(0, 0, 1.2f)}) {
        ScreenOf(p, &x, &y);
        EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << p.x << "," << p.z;
    }
    ScreenOf(vekVec3(0, 3, 0), &x, &y);
    EXPECT_EQ(Pixel(x, y), 0x0000FFu) << "the cube's lit top";
    // Exactly the shadowed square: every pixel is white, blue, or the darkened grey inside it.
    int left, top, right, bottom;
    ScreenOf(vekVec3(-0.5f, 0, 0.5f), &left, &top);
    ScreenOf(vekVec3(0.5f, 0, -0.5f), &right, &bottom);
    int grey = 0;
    for (int py = 0; py < kSize; ++py)
        for (int px = 0; px < kSize; ++px) {
            const uint32_t p = Pixel(px, py);
            // The grey test needs blue equal to red, which excludes the blue cube; it also
            // excludes the white ground and the black background.
            if ((p & 0xFF) == ((p >> 16) & 0xFF) && p != 0xFFFFFFu && p != 0) {
                ++grey;
                EXPECT_TRUE(px >= left - 1 && px <= right + 1 && py >= top - 1 && py <= bottom + 1) << px << "," << py;
            }
        }
    EXPECT_GT(grey, 20);
    frame->Release(true);
}

TEST_F(ShadowDrawTest, APlaneShadowLiesOnTheGroundUnderItsFrame)
{
    vekGroundPlane plane;
    plane.height = 0.5f;
    vekFrame* frame = vekNewFrameArray(1);
    vekMatrixTranslation(&frame->m_local, 1.5f, 4.0f, 0.0f);
    frame->m_planeShadow = new vekPlaneShadow(Ground(0.25f, 0.0f, 0xFF00FF00), &plane);
    frame->m_flags |= VEK_FRAME_SHADOW_UPDATE;
    Clear();
    ASSERT_TRUE(frame->Update(nullptr));
    auto* shadow = static_cast<vekPlaneShadow*>(frame->m_planeShadow);
    // The shadow follows the frame's x, and its y sits 0.01 above the plane's height of 0.5.
    EXPECT_FLOAT_EQ(shadow->m_world.m[12], 1.5f);
    EXPECT_FLOAT_EQ(shadow->m_world.m[13], 0.51f);
    ASSERT_TRUE(engine_->m_renderer.RenderFrame());
    int x, y;
    ScreenOf(vekVec3(1.5f, 0.51f, 0), &x, &y);
    // Only the shadow's green square is drawn, because no ground is queued; the origin, outside
    // the square, stays black.
    EXPECT_EQ(Pixel(x, y), 0x00FF00u);
    ScreenOf(vekVec3(0, 0.51f, 0), &x, &y);
    EXPECT_EQ(Pixel(x, y), 0u);
    frame->Release(true);
}

TEST_F(ShadowDrawTest, ADeformationMovesTheVerticesItsRecordsName)
{
    // Two vertices of a ground square are moved by the record's key for the time: the square
    // becomes a triangle pointing right.
    vekMesh* square = Keep(Ground(1.0f, 0.0f, 0xFFFFFFFF));
    vekFrameDeform deform;
    deform.m_duration = 2.0f;
    // The square is released both through Keep and through the deformation, so it gets an extra
    // reference.
    square->AddRef(1);
    deform.AddMesh(square);
    vekFrameDeform::SubRecord r;
    // These are vertices 2 and 3, the corners at x = 1. The pinch scales x by 3 and z by 0, so
    // both go to (3, 0, 0): the square becomes the triangle (-1, -1), (-1, 1), (3, 0) in x and z.
    r.points = {{1, 0, -1}, {1, 0, 1}};
    r.vertices = {2, 3};
    vekMatrix still, pinch;
    vekMatrixScaling(&pinch, 3.0f, 1.0f, 0.0f); // x to 3, z to 0
    r.matrices = {still, pinch};
    deform.m_records.push_back(r);

    struct Case
    {
        float time;
        bool deformed;
    } cases[] = {{-0.5f, false}, {0.0f, false}, {2.0f, true}, {2.5f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        if (c.time >= 0.0f && c.time <= 2.0f)
            ASSERT_TRUE(deform.UpdateAt(c.time));
        else
            EXPECT_TRUE(deform.UpdateAt(c.time));
        // Vertex 3 starts at (1, 0, 1) and is read back from the vertex buffer as floats.
        const float* p = reinterpret_cast<const float*>(square->m_vertexBuffer->ElementAt(3, VEK_VE_POSITION));
        EXPECT_EQ(p[0], c.deformed ? 3.0f : 1.0f);
        EXPECT_EQ(p[2], c.deformed ? 0.0f : 1.0f);
        if (c.deformed) {
            Clear();
            // The mesh is marked changed before it is queued, so that the frame draws the moved
            // vertices.
            square->m_dirty = 1;
            ASSERT_TRUE(square->Enqueue(0));
            ASSERT_TRUE(engine_->m_renderer.RenderFrame());
            int x, y;
            ScreenOf(vekVec3(2.5f, 0, 0), &x, &y);
            EXPECT_EQ(Pixel(x, y), 0xFFFFFFu) << "the moved tip";
            // The triangle's edge from (-1, 1) to (3, 0) passes z = 0.525 at x = 0.9, so the point
            // (0.9, 0.9) lies outside the triangle but inside the old square.
            ScreenOf(vekVec3(0.9f, 0, 0.9f), &x, &y);
            EXPECT_EQ(Pixel(x, y), 0u) << "the corner the pinch left";
            // Back to the rest key.
            ASSERT_TRUE(deform.UpdateAt(0.0f));
        }
    }
}

} // namespace
