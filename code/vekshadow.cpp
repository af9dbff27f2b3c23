/*
 * Builds three kinds of shadow and a keyed vertex deformation. A drop shadow draws its entity's
 * model from the light into a square render-target texture: it flags the shadow pass while the
 * root frame updates, so that queued meshes go to the render-to-texture list. It then queues a
 * textured quad on the ground where a ray along the light meets it. A plane shadow queues its mesh
 * just above a ground plane, under a frame's x and z. A shadow volume keeps a triangle source with
 * its edge adjacency and on each update extrudes the silhouette edges along the light into a mesh
 * queued to the shadow-volume list. A frame deformation rewrites mesh vertices from keyed
 * matrices.
 */
#include "vekshadow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ivek.h"
#include "ivekmater.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekfile.h"
#include "vekindex.h"
#include "veklight.h"
#include "vekmesh.h"

namespace {

// Pixel of the silhouette texture: a dark grey the ground is multiplied with.
constexpr uint32_t kSilhouettePixel = 0x28282828;
// Side in pixels of the square silhouette texture.
constexpr int32_t kSilhouetteSide = 16;
// A texture flag that sends a translucent mesh to the modulate pass.
constexpr uint32_t kModulateTextureFlag = 0x400;
// The light's eye sits this far back along a directional light.
constexpr float kDirectionalDistance = 10000.0f;
// Length of the ray cast from the light's eye along its direction to find the ground.
constexpr float kGroundRayLength = 200000.0f;
// Far-plane margin past the near plane, used when that ray meets no ground or the far plane would
// not lie beyond the near one.
constexpr float kFarWithoutGround = 100.0f;
// Keeps the projection finite: the field of view below a half turn, the near plane ahead.
constexpr float kMaxViewRatio = 0.999f;
constexpr float kMinViewRatio = 1.0e-4f;
constexpr float kMinNear = 0.01f;
// An intersection must lie beyond this fraction of the segment, so a segment starting on the plane
// does not hit it at its own start.
constexpr float kSegmentStart = 0.001f;

vekVec3 Sub(const vekVec3& a, const vekVec3& b) { return vekVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
vekVec3 Add(const vekVec3& a, const vekVec3& b) { return vekVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
vekVec3 Scaled(const vekVec3& v, float s) { return vekVec3(v.x * s, v.y * s, v.z * s); }
float Dot(const vekVec3& a, const vekVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const vekVec3& v) { return std::sqrt(Dot(v, v)); }
bool Finite(const vekVec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The position part of a world matrix, elements 12 to 14, the same elements ComputeProjection
// writes the quad's position into.
vekVec3 Translation(const vekMatrix& m) { return vekVec3(m.m[12], m.m[13], m.m[14]); }

// The bounding box of the entity's file, null without an entity or a file; the sizes and points
// below fall back on it.
const vekBoundingBox* FileBox(const vekEntity* entity)
{
    return entity && entity->GetFile() ? &entity->GetFile()->m_box : nullptr;
}

// Laid out as kQuadFormat: position, colour and one pair of texture coordinates, 24 bytes, a size
// the static_assert holds the struct to.
struct QuadVertex
{
    float x, y, z;
    uint32_t colour;
    float u, v;
};
constexpr uint32_t kQuadFormat = VEK_VF_POSITION | VEK_VF_COLOR | VEK_VF_TEXTURE1;
static_assert(sizeof(QuadVertex) == 24);

// A mesh of the vertices and triangles with its own material.
ivekMesh* NewMesh(uint32_t format, int32_t count, const void* vertices, const uint32_t* indices, int32_t indexCount,
                  vekMaterial* material)
{
    auto* a = new ivekVertexBuffer2;
    a->Create(format, count, vertices, format, count);
    auto* b = new ivekIndexBuffer;
    b->SetIndices(indexCount, indices);
    ivekMesh* m = vekNewMesh();
    m->SetVertexBuffer(a);
    m->SetIndexBuffer(b);
    m->SetMaterial(material, true);
    return m;
}

} // namespace

bool vekSegmentPlaneIntersect(const vekVec3* s, const vekVec3* t, const vekVec3* q, const vekVec3* n, vekVec3* result)
{
    // u is the segment's unit direction and un its component along the plane normal; 0 means the
    // segment runs parallel to the plane and there is no hit.
    const vekVec3 span = Sub(*t, *s);
    vekVec3 u = span;
    vekVec3Normalize(&u);
    const float un = Dot(u, *n);
    if (un == 0.0f)
        return false;
    // o is the step from s along u to the plane, of length (q - s)·n / un, and k is that step as a
    // fraction of the segment, read from the first non-zero component of u. Example: s (0, 10, 0),
    // t (0, -10, 0), q at the origin and n (0, 1, 0) give u (0, -1, 0), un -1, o (0, -10, 0), k
    // 0.5 and a result at the origin.
    const vekVec3 o = Scaled(u, -(Dot(*s, *n) - Dot(*q, *n)) / un);
    float k = 0.0f;
    if (u.x != 0.0f)
        k = o.x / span.x;
    else if (u.y != 0.0f)
        k = o.y / span.y;
    else if (u.z != 0.0f)
        k = o.z / span.z;
    // Only hits strictly inside the segment count, past kSegmentStart and short of t; the negated
    // test also rejects a NaN k.
    if (!(k > kSegmentStart && k < 1.0f))
        return false;
    *result = Add(*s, o);
    return true;
}

// ---- Drop shadow ---------------------------------------------------------------------------------

vekDropShadow::~vekDropShadow() { Clear(); }

bool vekDropShadow::Init(vekEntity* entity, int32_t textureSize, float shadowSize, const vekVec3* centre,
                         const vekVec3* groundPoint)
{
    // Re-initialising first releases the previous quad, material and spare mesh.
    Clear();
    // The entity is set before the sizes and points, which fall back on its file's box.
    m_entity = entity;
    SetTextureSize(textureSize);
    SetSize(shadowSize);
    SetCentre(centre);
    SetGroundPoint(groundPoint);

    ivekTexture2* target = vekNewTextureArray();
    // The texture is square at the size SetTextureSize rounded and clamped; if it cannot be made a
    // render target, it is released and Init fails before any quad exists.
    if (!target->CreateDeviceTexture(m_textureSize, m_textureSize, VEK_TEX_RENDER_TARGET, 0, false, nullptr)) {
        target->Release(true);
        return false;
    }
    target->m_flags |= kModulateTextureFlag;
    m_texture = target;
    m_material = CreateGradientMaterial();
    return BuildQuad();
}

bool vekDropShadow::BuildQuad()
{
    auto* material = new ivekMaterial;
    material->SetDiffuseLevel(1.0f);
    material->SetAmbientLevel(1.0f);
    material->SetOpacity(0.5f);
    material->SetTexture(m_texture); // the material takes the texture's reference
    // The quad lies in the model's XZ plane, centred at the origin with side m_size: size 4 puts
    // the corners at ±2. Its vertex colour is white with zero alpha, and v runs from 1 at z -h to
    // 0 at z +h.
    const float h = m_size * 0.5f;
    const QuadVertex vertices[4] = {{-h, 0.0f, -h, 0x00FFFFFF, 0.0f, 1.0f},
                                    {-h, 0.0f, h, 0x00FFFFFF, 0.0f, 0.0f},
                                    {h, 0.0f, -h, 0x00FFFFFF, 1.0f, 1.0f},
                                    {h, 0.0f, h, 0x00FFFFFF, 1.0f, 0.0f}};
    // Two triangles, 0-1-2 and 2-1-3, share the diagonal from vertex 1 to vertex 2.
    const uint32_t indices[6] = {0, 1, 2, 2, 1, 3};
    m_quad = NewMesh(kQuadFormat, 4, vertices, indices, 6, material);
    m_quad->m_cullMode = 2;
    return true;
}

vekMaterial* vekDropShadow::CreateGradientMaterial()
{
    if (!g_vekEngine)
        return nullptr;
    vekTextureManager& textures = g_vekEngine->m_textureManager;
    // One silhouette texture is shared by name: a texture already registered gains a reference,
    // otherwise a 16 by 16, 32-bit image of the grey pixel is made, turned into a texture and
    // registered under that name.
    vekTexture* texture = textures.FindByName(kSilhouetteName);
    if (texture) {
        texture->AddRef(1);
    } else {
        auto* image = new vekImage;
        // When the image cannot be created, no material is made and null is returned.
        if (!image->Create(kSilhouetteSide, kSilhouetteSide, 32, 1.0f, false)) {
            delete image;
            return nullptr;
        }
        auto* pixels = reinterpret_cast<uint32_t*>(image->m_pixels);
        std::fill(pixels, pixels + kSilhouetteSide * kSilhouetteSide, kSilhouettePixel);
        ivekTexture2* made = vekNewTextureArray();
        made->SetSourceImage(image, 0, 0);
        made->Recreate(true);
        textures.Register(made, kSilhouetteName, 0, false);
        texture = made;
    }
    auto* material = new ivekMaterial;
    material->SetName(kSilhouetteName);
    material->SetAmbient(1.0f, 1.0f, 1.0f);
    material->SetDiffuse(1.0f, 1.0f, 1.0f);
    material->SetTexture(texture);
    return material;
}

void vekDropShadow::Clear()
{
    if (m_quad)
        m_quad->Release(true);
    m_quad = nullptr;
    if (m_material)
        m_material->Release(true);
    m_material = nullptr;
    if (m_spareMesh)
        m_spareMesh->Release(true);
    m_spareMesh = nullptr;
    // The texture is only forgotten, not released here: BuildQuad handed its reference to the
    // quad's material.
    m_texture = nullptr;
    m_entity = nullptr;
}

int32_t vekDropShadow::AddRef(int32_t n)
{
    // The quad's count follows the shadow's, so holding the shadow also holds the quad.
    vekRefObject::AddRef(n);
    if (m_quad)
        m_quad->AddRef(n);
    return m_refCount;
}

int32_t vekDropShadow::Release(bool destroy)
{
    // The shadow's own count drops without deleting, then the quad's; a quad whose count reaches 0
    // is forgotten, and the shadow deletes itself only at 0 and when destroy is asked.
    const int32_t count = vekRefObject::Release(false);
    if (m_quad && m_quad->Release(true) == 0)
        m_quad = nullptr;
    if (count == 0 && destroy)
        delete this;
    return count;
}

int32_t vekDropShadow::SetTextureSize(int32_t n)
{
    // Rounded up to a power of two, at most 2^30 so the shift cannot overflow: 300 becomes 512,
    // and anything up to 1 becomes 1.
    int32_t size = 1;
    while (size < n && size < (1 << 30))
        size <<= 1;
    int32_t maxWidth = 0, maxHeight = 0;
    if (g_vekEngine) {
        maxWidth = g_vekEngine->m_maxTextureWidth;
        maxHeight = g_vekEngine->m_maxTextureHeight;
    }
    // The engine's maximum texture sizes are used when known; otherwise the device caps fill in
    // whichever is missing.
    if (g_vekDevice && (maxWidth <= 0 || maxHeight <= 0)) {
        d3d9::D3DCAPS9 caps;
        if (d3d9::SUCCEEDED(g_vekDevice->GetDeviceCaps(&caps))) {
            maxWidth = maxWidth > 0 ? maxWidth : static_cast<int32_t>(caps.MaxTextureWidth);
            maxHeight = maxHeight > 0 ? maxHeight : static_cast<int32_t>(caps.MaxTextureHeight);
        }
    }
    // Then clamped: a request of 3000 becomes 4096, and with a 2048 limit it ends at 2048.
    if (maxWidth > 0)
        size = std::min(size, maxWidth);
    if (maxHeight > 0)
        size = std::min(size, maxHeight);
    m_textureSize = size;
    return size;
}

void vekDropShadow::SetSize(float size)
{
    // A size of 0 takes the largest extent of the file's box, 4 for a 2 by 4 by 1 box, and stays 0
    // without a box.
    if (size == 0.0f) {
        const vekBoundingBox* box = FileBox(m_entity);
        size = box ? std::max({box->m_maxX - box->m_minX, box->m_maxY - box->m_minY, box->m_maxZ - box->m_minZ}) : 0.0f;
    }
    m_size = size;
}

void vekDropShadow::SetCentre(const vekVec3* centre)
{
    const vekBoundingBox* box = FileBox(m_entity);
    // An explicit centre wins, then the box centre, then the default vector.
    m_centre = centre ? *centre : box ? box->m_centre : vekVec3();
}

void vekDropShadow::SetGroundPoint(const vekVec3* point)
{
    const vekBoundingBox* box = FileBox(m_entity);
    // Without a point, the box centre dropped to height 0 is used.
    m_groundPoint = point ? *point : box ? vekVec3(box->m_centre.x, 0.0f, box->m_centre.z) : vekVec3();
}

bool vekDropShadow::Render(const vekLightDesc* light, float lift)
{
    // Without a quad or an entity nothing is drawn, and Render succeeds.
    if (!m_quad || !m_entity)
        return true;
    vekLightDesc fallback;
    fallback.type = VEK_LIGHT_DIRECTIONAL;
    fallback.direction = vekVec3(0.0f, -1.0f, 0.0f);
    // With no light given, the engine's default light is used, or a light straight down when there
    // is no engine.
    if (!light)
        light = g_vekEngine ? &g_vekEngine->m_lightManager.m_default : &fallback;

    // While these are set, every mesh the root frame's update queues goes to the render-to-texture
    // list with this shadow as its target, seen through the view and projection ComputeProjection
    // sets just before.
    g_vekShadowPass = 1;
    g_vekCurrentShadow = this;
    ComputeProjection(*light);
    bool ok = true;
    if (vekFrame* root = m_entity->GetRootFrame()) {
        // SetFrozen(false, false) changes the frame's flags for this update only: they are saved
        // and restored around it.
        const uint32_t saved = root->m_flags;
        root->SetFrozen(false, false);
        ok = root->Update(&m_entity->World());
        root->m_flags = saved;
    }
    // Cleared on every way out: later queueing must reach the mesh's own class.
    g_vekShadowPass = 0;
    g_vekCurrentShadow = nullptr;
    if (!ok)
        return false;

    // m_quadWorld is rebuilt by each ComputeProjection, so the lift along Y is applied once per
    // Render.
    m_quadWorld.m[13] += lift;
    return m_quad->EnqueueWithMatrix(&m_quadWorld, 0, false);
}

void vekDropShadow::ComputeProjection(const vekLightDesc& light)
{
    vekVec3 p;
    // The position comes from the followed frame, else the root frame, else the entity's world
    // matrix; only its x and z are used.
    if (m_follow)
        p = Translation(m_follow->m_world);
    else if (vekFrame* root = m_entity ? m_entity->GetRootFrame() : nullptr)
        p = Translation(root->m_world);
    else if (m_entity)
        p = Translation(m_entity->World());

    const vekBoundingBox* box = FileBox(m_entity);
    float r = 0.0f;
    vekVec3 boxCentre;
    if (box) {
        // r is half the box's largest extent, the radius the light's view must take in; it is 0
        // without a box.
        r = 0.5f * std::max({box->m_maxX - box->m_minX, box->m_maxY - box->m_minY, box->m_maxZ - box->m_minZ});
        boxCentre = box->m_centre;
    }
    const float groundHeight = m_entity ? m_entity->m_placement.m_height : 0.0f;
    // The target c is the box centre moved to the entity's x and z and lifted by the placement's
    // ground height instead of the entity's own y.
    const vekVec3 c(boxCentre.x + p.x, boxCentre.y + groundHeight, boxCentre.z + p.z);

    // A light straight down is nudged off the vertical before the eye is placed, so that the
    // look-at below never has its up vector along its direction.
    auto nudge = [](vekVec3* d) {
        // Only an exactly vertical d is nudged: (0, -1, 0) becomes (0, -1, 0.01) normalised, about
        // (0, -0.99995, 0.0099995).
        if (d->y == -1.0f) {
            d->z += 0.01f;
            vekVec3Normalize(d);
        }
    };
    vekVec3 d, e;
    const bool placed = light.type == VEK_LIGHT_POINT || light.type == VEK_LIGHT_SPOT;
    // Point and spot lights put the eye at their own position and look from there at c.
    if (placed) {
        e = light.position;
        d = Sub(c, e);
        vekVec3Normalize(&d);
    }
    if (!placed || Length(d) == 0.0f) {
        // Directional, any kind without a place of its own, and a light at the centre itself:
        // along the light's direction, straight down without one.
        d = placed ? vekVec3() : light.direction;
        vekVec3Normalize(&d);
        if (!Finite(d) || Length(d) == 0.0f)
            d = vekVec3(0.0f, -1.0f, 0.0f);
        nudge(&d);
        // The eye goes kDirectionalDistance back along d for a directional light, and one unit
        // back for a placed light sitting at c, whose zero d fell to straight down.
        e = Sub(c, Scaled(d, placed ? 1.0f : kDirectionalDistance));
    }
    // Nudged again for a placed light whose own direction to c is straight down; an already nudged
    // d is left as it is.
    nudge(&d);

    const vekVec3 up(0.0f, 1.0f, 0.0f);
    vekMatrixLookAt(&m_lightView, &e, &c, &up);

    // The near plane starts r in front of c: with a directional light, a distance of 10000 and r
    // 5, near is 9995.
    const float distance = Length(Sub(c, e));
    float nearPlane = distance - r;
    const vekVec3 rayEnd = Add(e, Scaled(d, kGroundRayLength));
    const vekVec3 planePoint(0.0f, groundHeight, 0.0f);
    const vekVec3 normal = m_entity ? m_entity->m_placement.m_normal : up;
    vekVec3 h;
    float farPlane = 0.0f;
    // The far plane is twice the eye's distance to where its ray along d meets the ground plane at
    // height groundHeight with the entity's placement normal; without a hit it is near plus 100.
    if (vekSegmentPlaneIntersect(&e, &rayEnd, &planePoint, &normal, &h))
        farPlane = 2.0f * Length(Sub(h, e));
    else
        farPlane = nearPlane + kFarWithoutGround;

    // No NaN into the matrix: the view ratio within (0, 1), the near plane ahead of the eye and
    // the far plane beyond it.
    const float ratio = distance > 0.0f ? std::clamp(r / distance, kMinViewRatio, kMaxViewRatio) : kMaxViewRatio;
    // The near plane is held at least 0.01 and at least distance × 1e-4 ahead of the eye, which is
    // 1 for a distance of 10000.
    nearPlane = std::max(nearPlane, std::max(kMinNear, distance * kMinViewRatio));
    if (!(farPlane > nearPlane))
        farPlane = nearPlane + kFarWithoutGround;
    // The field of view 2·asin(r / distance) is the cone from the eye that just encloses a sphere
    // of radius r around c: r 5 at distance 10000 gives about 0.001 radians. The aspect is 1,
    // matching the square texture.
    vekMatrixPerspective(&m_lightProjection, nearPlane, farPlane, 2.0f * std::asin(ratio), 1.0f);

    // side is horizontal and perpendicular to the light's horizontal direction. Crossed with the
    // model's up axis, taken from elements 4 to 6 of its world matrix, it gives the quad's
    // forward, so the quad turns with both the light and the model.
    vekVec3 side(d.z, 0.0f, -d.x);
    const vekMatrix world = m_entity ? m_entity->World() : vekMatrix();
    const vekVec3 modelUp(world.m[4], world.m[5], world.m[6]);
    vekVec3 forward;
    vekVec3Cross(&forward, &side, &modelUp);
    vekVec3Normalize(&forward);
    m_quadWorld = vekMatrix();
    // The quad's basis is built from forward and the ground normal, and the quad is placed at the
    // ground hit h.
    vekMatrixFromBasis(&m_quadWorld, &forward, &normal);
    m_quadWorld.m[12] = h.x;
    m_quadWorld.m[13] = h.y;
    m_quadWorld.m[14] = h.z;
}

void vekInstallDropShadows()
{
    // From here on, entity shadows are created as drop shadows.
    vekEntityShadow::s_create = [] { return static_cast<vekEntityShadow*>(new vekDropShadow); };
}

// ---- Plane shadow --------------------------------------------------------------------------------

vekPlaneShadow::vekPlaneShadow(vekMesh* mesh, const vekGroundPlane* plane) : m_mesh(mesh), m_plane(plane) {}

bool vekPlaneShadow::Update(vekFrame* frame)
{
    // A null frame keeps the previously set one; with none ever set, Update fails.
    if (frame)
        m_frame = frame;
    if (!m_frame)
        return false;
    // Frames without the shadow-update flag, and a shadow without a mesh, succeed without
    // queueing.
    if (!(m_frame->m_flags & VEK_FRAME_SHADOW_UPDATE) || !m_mesh)
        return true;
    const float height = m_plane ? m_plane->height : 0.0f;
    // The mesh sits at the frame's x and z, 0.01 above the plane's height so it is not drawn level
    // with the ground, and is then multiplied by the plane's matrix.
    vekMatrixTranslation(&m_world, m_frame->m_world.m[12], height + 0.01f, m_frame->m_world.m[14]);
    if (m_plane)
        vekMatrixMultiply(&m_world, &m_world, &m_plane->matrix);
    // The frame's flags are passed on without the shadow-update flag itself.
    return m_mesh->EnqueueWithMatrix(&m_world, m_frame->m_flags & ~VEK_FRAME_SHADOW_UPDATE, false);
}

void vekPlaneShadow::Release()
{
    if (m_mesh)
        m_mesh->Release(true);
    m_mesh = nullptr;
}

// ---- Shadow volume -------------------------------------------------------------------------------

vekShadowVolume::~vekShadowVolume()
{
    if (m_mesh)
        m_mesh->Release(true);
    m_mesh = nullptr;
}

int32_t vekShadowVolume::AddRef(int32_t n)
{
    // A reference to the volume is also taken on its mesh's vertex and index buffers, not on the
    // mesh itself.
    vekRefObject::AddRef(n);
    if (m_mesh) {
        if (m_mesh->m_vertexBuffer)
            m_mesh->m_vertexBuffer->AddRef(n);
        if (m_mesh->m_indexBuffer)
            m_mesh->m_indexBuffer->AddRef(n);
    }
    return m_refCount;
}

bool vekShadowVolume::SetSource(const std::vector<vekVec3>& points, const std::vector<uint32_t>& triangles)
{
    // Cleared first, so rejected input leaves an empty source and Build then fails.
    m_points.clear();
    m_faces.clear();
    m_edges.clear();
    // At least one triangle is needed, and every index must fall within the points; indices past
    // the last full triple are ignored by the loop.
    if (points.empty() || triangles.size() < 3)
        return false;
    for (uint32_t i : triangles)
        if (i >= points.size())
            return false;
    m_points = points;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        Face f;
        for (int k = 0; k < 3; ++k)
            f.points[k] = static_cast<int32_t>(triangles[t + static_cast<size_t>(k)]);
        const vekVec3 a = Sub(points[triangles[t + 1]], points[triangles[t]]);
        const vekVec3 b = Sub(points[triangles[t + 2]], points[triangles[t]]);
        // Clockwise faces seen from outside: the normal points out of the left-handed frame.
        vekVec3Cross(&f.normal, &a, &b);
        vekVec3Normalize(&f.normal);
        const int32_t face = static_cast<int32_t>(m_faces.size());
        m_faces.push_back(f);
        for (int k = 0; k < 3; ++k) {
            // Each edge runs p0 to p1 in the face's winding. An open edge running p1 to p0 is the
            // neighbour's and takes this face as its second; otherwise a new edge opens with
            // second face -1. With triangles 0-1-2 and 2-1-3, edge 1-2 of the first is closed by
            // 2-1 of the second. The search is linear, so building grows with the square of the
            // edge count, and an edge met twice in the same direction stays two open edges.
            const int32_t p0 = f.points[k], p1 = f.points[(k + 1) % 3];
            // The neighbour runs the shared edge the other way.
            auto shared = std::find_if(m_edges.begin(), m_edges.end(), [&](const Edge& e) {
                return e.faces[1] < 0 && e.points[0] == p1 && e.points[1] == p0;
            });
            if (shared != m_edges.end())
                shared->faces[1] = face;
            else
                m_edges.push_back({{p0, p1}, {face, -1}});
        }
    }
    return true;
}

bool vekShadowVolume::Build(const vekVec3& lightDirection)
{
    // Build needs a source; SetSource leaves all three tables empty on failure.
    if (m_points.empty() || m_faces.empty() || m_edges.empty())
        return false;
    vekVec3 along = lightDirection;
    vekVec3Normalize(&along);
    const vekVec3 toLight = Scaled(along, -1.0f);
    // Points go to world space through the frame's matrix, or the identity without a frame.
    const vekMatrix world = m_frame ? m_frame->m_world : vekMatrix();
    std::vector<vekVec3> points(m_points.size());
    for (size_t i = 0; i < points.size(); ++i)
        vekVec3TransformCoord(&points[i], &m_points[i], &world);
    for (Face& f : m_faces) {
        vekVec3 n;
        vekProjectPoint(&world, &f.normal, &n);
        // A face is lit when its normal, taken through vekProjectPoint with the same matrix,
        // points toward the light.
        f.lit = Dot(n, toLight) > 0.0f ? 1 : 0;
    }

    std::vector<vekVec3> vertices;
    std::vector<uint32_t> indices;
    const vekVec3 push = Scaled(along, kExtrusion);
    for (const Edge& e : m_edges) {
        const bool firstLit = m_faces[static_cast<size_t>(e.faces[0])].lit != 0;
        // A silhouette edge has one lit and one unlit side; an edge with no second face counts as
        // unlit on that side, so the rim of an open lit surface is extruded too.
        const bool secondLit = e.faces[1] >= 0 && m_faces[static_cast<size_t>(e.faces[1])].lit != 0;
        if (firstLit == secondLit)
            continue;
        // The edge as its lit face runs it, so that every quad faces out of the volume.
        const vekVec3& a = points[static_cast<size_t>(firstLit ? e.points[0] : e.points[1])];
        const vekVec3& b = points[static_cast<size_t>(firstLit ? e.points[1] : e.points[0])];
        // Each silhouette edge adds four vertices, a and b and both pushed kExtrusion along the
        // light, and two triangles 0-2-1 and 1-2-3 over them: one edge gives 4 vertices and 6
        // indices.
        const uint32_t first = static_cast<uint32_t>(vertices.size());
        vertices.push_back(a);
        vertices.push_back(b);
        vertices.push_back(Add(a, push));
        vertices.push_back(Add(b, push));
        for (uint32_t i : {0u, 2u, 1u, 1u, 2u, 3u})
            indices.push_back(first + i);
    }
    m_builtVertices = static_cast<int32_t>(vertices.size());
    m_builtIndices = static_cast<int32_t>(indices.size());
    // With no silhouette the counts are 0 and the mesh keeps whatever it held; UpdateForLight then
    // queues nothing.
    if (vertices.empty())
        return true;
    // The mesh is made on first use with empty buffers and a default material, and refilled on
    // every later build.
    if (!m_mesh) {
        auto* a = new ivekVertexBuffer2;
        auto* b = new ivekIndexBuffer;
        m_mesh = vekNewMesh();
        m_mesh->SetVertexBuffer(a);
        m_mesh->SetIndexBuffer(b);
        m_mesh->SetMaterial(new ivekMaterial, true);
    }
    const int32_t n = m_builtVertices;
    // Positions only, already in world space.
    if (!m_mesh->m_vertexBuffer->Create(VEK_VF_POSITION, n, vertices.data(), VEK_VF_POSITION, n))
        return false;
    if (!m_mesh->m_indexBuffer->SetIndices(m_builtIndices, indices.data()))
        return false;
    // Dirty makes UpdateForLight classify the mesh again before queueing.
    m_mesh->m_dirty = 1;
    return true;
}

bool vekShadowVolume::UpdateForLight(const vekLightDesc* light)
{
    // Without a source there is nothing to cast, and the update succeeds.
    if (m_points.empty())
        return true;
    vekVec3 direction(0.0f, -1.0f, 0.0f);
    // Only the light's direction is used, whatever its type; without a light, the engine's default
    // light's direction is taken.
    if (light)
        direction = light->direction;
    else if (g_vekEngine)
        direction = g_vekEngine->m_lightManager.m_default.direction;
    // A light without a direction shines straight down.
    if (Length(direction) == 0.0f || !Finite(direction))
        direction = vekVec3(0.0f, -1.0f, 0.0f);
    if (!Build(direction))
        return false;
    if (!m_mesh || m_builtVertices == 0)
        return true;
    if (m_mesh->m_dirty && !m_mesh->Classify())
        return false;
    // Set after Classify, so the volume goes to the shadow-volume list whatever class Classify
    // left.
    m_mesh->m_renderClass = VEK_CLASS_SHADOW_VOLUME;
    // Identity, since the vertices were built in world space.
    return m_mesh->EnqueueWithMatrix(&g_vekIdentityMatrix, 0, false);
}

bool vekShadowVolume::Update(vekFrame* frame)
{
    if (frame)
        m_frame = frame;
    return UpdateForLight(nullptr);
}

// ---- Frame deformation -----------------------------------------------------------------------------

bool vekFrameDeform::UpdateAt(float time)
{
    // Times outside 0 to m_duration, and NaN, leave the meshes untouched and succeed.
    if (!(time >= 0.0f && time <= m_duration))
        return true;
    // First pass: each mesh with vertex data has its normals zeroed so the records can sum into
    // them; a mesh without data stays null here and is skipped in both later passes.
    std::vector<uint8_t*> locked(m_meshes.size(), nullptr);
    std::vector<int32_t> strides(m_meshes.size(), 0);
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        vekVertexArray* a = m_meshes[i] ? m_meshes[i]->m_vertexBuffer : nullptr;
        if (!a || !a->m_data)
            continue;
        locked[i] = a->m_data;
        strides[i] = a->m_stride;
        if (a->m_format & VEK_VF_NORMAL)
            for (int32_t v = 0; v < a->m_count; ++v)
                std::memset(a->NormalAt(v), 0, sizeof(vekVec3));
    }
    // Records that name no usable mesh or hold no matrices are skipped.
    for (const SubRecord& r : m_records) {
        const size_t m = static_cast<size_t>(r.mesh);
        if (r.mesh < 0 || m >= m_meshes.size() || !locked[m] || r.matrices.empty())
            continue;
        vekVertexArray* a = m_meshes[m]->m_vertexBuffer;
        // The key for the time, evenly spread over the duration.
        const size_t keys = r.matrices.size();
        // Keys are spread evenly and the nearest is taken: a duration of 2, five keys and time 0.8
        // give 1.6, so key 2; a zero duration uses key 0.
        const float at = m_duration > 0.0f ? time / m_duration * static_cast<float>(keys - 1) : 0.0f;
        const size_t key = std::min(keys - 1, static_cast<size_t>(at + 0.5f));
        vekMatrix matrix;
        std::memcpy(matrix.m, r.matrices[key].m, sizeof matrix.m);
        // Points and vertex indices are paired by position, only as far as both lists reach;
        // vertex indices outside the mesh are skipped.
        const size_t count = std::min(r.points.size(), r.vertices.size());
        for (size_t k = 0; k < count; ++k) {
            const int32_t v = r.vertices[k];
            if (v < 0 || v >= a->m_count)
                continue;
            vekVec3 p;
            vekVec3TransformCoord(&p, &r.points[k], &matrix);
            std::memcpy(a->ElementAt(v, VEK_VE_POSITION), &p, sizeof p);
            // A vertex moved by several records gets the sum of their transformed normals,
            // normalised in the last pass.
            if ((a->m_format & VEK_VF_NORMAL) && k < r.normals.size()) {
                vekVec3 n, sum;
                vekProjectPoint(&matrix, &r.normals[k], &n);
                std::memcpy(&sum, a->NormalAt(v), sizeof sum);
                sum = Add(sum, n);
                std::memcpy(a->NormalAt(v), &sum, sizeof sum);
            }
        }
    }
    for (size_t i = 0; i < m_meshes.size(); ++i) {
        vekVertexArray* a = locked[i] ? m_meshes[i]->m_vertexBuffer : nullptr;
        if (!a)
            continue;
        if (a->m_format & VEK_VF_NORMAL)
            for (int32_t v = 0; v < a->m_count; ++v) {
                vekVec3 n;
                std::memcpy(&n, a->NormalAt(v), sizeof n);
                vekVec3Normalize(&n);
                std::memcpy(a->NormalAt(v), &n, sizeof n);
            }
        // Every mesh that had data is uploaded, whether or not a record moved it.
        a->Upload();
    }
    return true;
}

// A null frame evaluates time 0.
bool vekFrameDeform::Update(vekFrame* frame) { return UpdateAt(frame ? frame->m_time : 0.0f); }

void vekFrameDeform::Clear()
{
    // Releases the meshes it held and drops the records; with m_duration 0, UpdateAt then admits
    // only time 0.
    for (vekMesh* m : m_meshes)
        if (m)
            m->Release(true);
    m_meshes.clear();
    m_records.clear();
    m_duration = 0.0f;
}
