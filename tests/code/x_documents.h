// The .x documents the reader tests, the drawing test and the fuzz seeds share. Geometry lies in
// clip space (x and y from -1 to 1, z 0.5), so that identity transforms draw it on screen.
#pragma once

#include <cmath>

#include "xwriter.h"

namespace xfixture {

inline xdoc::Matrix Translation(float x, float y, float z)
{
    xdoc::Matrix m;
    m.m[12] = x;
    m.m[13] = y;
    m.m[14] = z;
    return m;
}

// A quarter turn about z (row vectors: (x, y) becomes (-y, x)), then a translation.
inline xdoc::Matrix QuarterTurn(float x, float y)
{
    xdoc::Matrix m = Translation(x, y, 0.0f);
    m.m[0] = 0.0f;
    m.m[1] = 1.0f;
    m.m[4] = -1.0f;
    m.m[5] = 0.0f;
    return m;
}

// Root; Body (shifted left) with a textured quad and a red triangle of a referenced material,
// normals and texture coordinates; Arm (a quarter turn, no mesh) holding Hand, whose triangle
// has no material list.
inline xdoc::Document TreeScene(bool extras = true)
{
    xdoc::Document d;
    d.extras = extras;
    xdoc::Material striped;
    striped.name = "Striped";
    striped.power = 4.0f;
    striped.specular[0] = striped.specular[1] = striped.specular[2] = 0.25f;
    striped.texture = "stripes.bmp";
    xdoc::Material red;
    red.name = "Red";
    red.face[0] = 1.0f;
    red.face[1] = red.face[2] = 0.0f;
    red.emissive[0] = 1.0f;
    d.materials = {striped, red};

    xdoc::Frame root;
    root.name = "Root";
    d.frames.push_back(root);

    xdoc::Frame body;
    body.name = "Body";
    body.parent = 0;
    body.matrix = Translation(-0.5f, 0.0f, 0.0f);
    xdoc::Mesh mesh;
    mesh.name = "BodyMesh";
    mesh.positions = {{-0.4f, -0.4f, 0.5f}, {0.4f, -0.4f, 0.5f}, {0.4f, 0.4f, 0.5f}, {-0.4f, 0.4f, 0.5f},
                      {0.6f, -0.4f, 0.5f},  {0.9f, -0.4f, 0.5f}, {0.9f, 0.4f, 0.5f}};
    // Clockwise on screen: the faces that Direct3D's default culling keeps.
    mesh.faces = {{0, 3, 2, 1}, {4, 6, 5}};
    for (size_t i = 0; i < mesh.positions.size(); ++i)
        mesh.normals.push_back({0.0f, 0.0f, -1.0f});
    mesh.uvs = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
    mesh.materials = {{0, false}, {1, true}};
    mesh.faceMaterials = {0, 1};
    body.meshes.push_back(mesh);
    d.frames.push_back(body);

    xdoc::Frame arm;
    arm.name = "Arm";
    arm.parent = 0;
    arm.matrix = QuarterTurn(0.7f, 0.7f);
    d.frames.push_back(arm);

    xdoc::Frame hand;
    hand.name = "Hand";
    hand.parent = 2;
    xdoc::Mesh bare;
    bare.name = "HandMesh";
    bare.positions = {{-0.2f, -0.2f, 0.5f}, {0.2f, -0.2f, 0.5f}, {0.2f, 0.2f, 0.5f}};
    bare.faces = {{0, 2, 1}};
    bare.normals = {{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}};
    hand.meshes.push_back(bare);
    d.frames.push_back(hand);
    return d;
}

inline xdoc::Key MatrixKey(uint32_t time, float x)
{
    xdoc::Key k;
    k.time = time;
    const xdoc::Matrix m = Translation(x, 0.0f, 0.0f);
    k.values.assign(m.m, m.m + 16);
    return k;
}

// Root with a skinned triangle (weights on Bone), Hips and Bone below it, and an animation set:
// Bone moves right over matrix keys at 0, 30 and 60 (rotation keys beside them are passed over),
// and an animation of a frame that does not exist.
inline xdoc::Document AnimatedScene(bool extras = true)
{
    xdoc::Document d;
    d.extras = extras;
    xdoc::Frame root;
    root.name = "Root";
    xdoc::Mesh mesh;
    mesh.name = "SkinMesh";
    mesh.positions = {{-0.5f, -0.5f, 0.5f}, {0.5f, -0.5f, 0.5f}, {0.0f, 0.5f, 0.5f}};
    mesh.faces = {{0, 2, 1}};
    mesh.normals = {{0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}, {0.0f, 0.0f, -1.0f}};
    xdoc::SkinWeights w;
    w.bone = "Bone";
    w.vertices = {0, 1, 2};
    w.weights = {1.0f, 1.0f, 1.0f};
    mesh.skins.push_back(w);
    root.meshes.push_back(mesh);
    d.frames.push_back(root);
    xdoc::Frame hips;
    hips.name = "Hips";
    hips.parent = 0;
    d.frames.push_back(hips);
    xdoc::Frame bone;
    bone.name = "Bone";
    bone.parent = 1;
    d.frames.push_back(bone);

    xdoc::AnimationSet set;
    set.name = "Walk";
    xdoc::Animation moves;
    moves.target = "Bone";
    xdoc::AnimationKey matrices;
    matrices.type = 4;
    matrices.keys = {MatrixKey(0, 0.0f), MatrixKey(30, 0.1f), MatrixKey(60, 0.2f)};
    xdoc::AnimationKey rotations;
    rotations.type = 0;
    rotations.keys = {xdoc::Key{0, {1.0f, 0.0f, 0.0f, 0.0f}}, xdoc::Key{60, {1.0f, 0.0f, 0.0f, 0.0f}}};
    moves.keys = {rotations, matrices};
    xdoc::Animation lost;
    lost.target = "Nobody";
    lost.keys = {matrices};
    set.animations = {moves, lost};
    d.animationSets.push_back(set);
    return d;
}

} // namespace xfixture
