// The .vek writers against files assembled by hand from the record layouts, and the rotation
// keys against the engine's own quaternion-to-matrix conversion.
#include "vekwriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "vekmath.h"

namespace {

using vekdoc::Document;

// ---------------------------------------------------------------------------
// Documents

vekdoc::Frame FrameA()
{
    // Only the name and position are set; rotation and scale keep their defaults, which the hand
    // files show as the rotation key (0, 0, 0, 1) and no scale keys.
    vekdoc::Frame a;
    a.name = "A";
    a.position = {1.0f, 2.0f, 3.0f};
    return a;
}

// One frame is written as a position key list, a rotation key list and a node (A_pos, A_rot, node
// A). The binary file declares objects_count 4 for this document and the ASCII file objects_count
// 7.
Document SingleFrame()
{
    Document d;
    d.frames.push_back(FrameA());
    return d;
}

// The group is given material 0 and a triangle count of 0, yet both hand files record one triangle
// of M, the mesh's only triangle. Ambient, specular, emissive and opacity are left at defaults;
// the files show them as 0.5 grey, zeros and 1.
Document MeshAndMaterial()
{
    Document d;
    vekdoc::Material m;
    m.name = "M";
    m.diffuse = {1.0f, 0.5f, 0.0f, 1.0f};
    m.power = 2.0f;
    // Only texture slot 0 is filled, so the other two slots are written as NULL in both formats.
    m.textures[0] = "t.bmp";
    d.materials.push_back(m);
    vekdoc::Frame b;
    b.name = "B";
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kColour;
    mesh.vertices.resize(3);
    // The colours are written as raw 32-bit words: little-endian bytes FF 00 00 FF in the binary
    // file, and 0xFF0000FF in the text.
    mesh.vertices[0].colour = 0xFF0000FF;
    mesh.vertices[1].position = {1.0f, 0.0f, 0.0f};
    mesh.vertices[1].colour = 0xFF00FF00;
    mesh.vertices[2].position = {0.0f, 1.0f, 0.0f};
    mesh.vertices[2].colour = 0x80FF0000;
    mesh.indices = {0, 1, 2};
    mesh.groups.push_back({0, 0});
    b.mesh = mesh;
    d.frames.push_back(b);
    return d;
}

// C, of kind 1, names its eye frame (A) and no target, and has a two-key lens track. D, of kind 0,
// is written with three vectors in place of frame names. C keeps the default near, far, lens and
// field of view, which the files show as 1, 100000, 0.5235988 and 0.5235988.
Document Cameras()
{
    Document d = SingleFrame();
    vekdoc::Camera c;
    c.name = "C";
    c.kind = 1;
    c.eyeFrame = 0;
    // Each track entry is a (time, value) pair. The binary file writes the key count 2 and then
    // the pairs flat; the empty field-of-view track is written as a count of 0.
    c.lensTrack = {{0.0f, 0.5f}, {10.0f, 1.0f}};
    d.cameras.push_back(c);
    vekdoc::Camera e;
    e.name = "D";
    e.farPlane = 100.0f;
    e.lens = 0.5f;
    e.fieldOfView = 0.5f;
    d.cameras.push_back(e);
    return d;
}

// L is the spot light ("spot" in the bytes) with a bulb texture. P keeps every default: diffuse
// (1, 1, 1), range 1.8446743e19, theta and phi 0.7853982, and NULL for the bulb texture.
Document Lights()
{
    Document d = SingleFrame();
    vekdoc::Light l;
    l.name = "L";
    l.type = 1;
    l.position = {0.0f, 10.0f, 0.0f};
    l.direction = {0.0f, -1.0f, 0.0f};
    // Diffuse component 0 keeps its default of 1, so L's diffuse is written as (1, 0.5, 0).
    l.diffuse[1] = 0.5f;
    l.diffuse[2] = 0.0f;
    l.range = 100.0f;
    l.theta = 0.5f;
    l.phi = 1.0f;
    l.extra[1] = true;
    l.bulbTexture = "bulb.tga";
    d.lights.push_back(l);
    vekdoc::Light p;
    p.name = "P";
    d.lights.push_back(p);
    return d;
}

// A track with no keys for a channel is written with a single time-0 key that holds the frame's
// rest value. Tracks are parted by a -2 "next track" marker, and each list ends with -1. So track
// 1 of A_pos carries the rest position (1, 2, 3), and track 0 of A_rot carries the rest rotation.
Document Animation()
{
    Document d;
    vekdoc::Frame a = FrameA();
    a.tracks.resize(2);
    a.tracks[0].position = {{0.0f, {0.0f, 0.0f, 0.0f}, {}}, {10.0f, {0.0f, 5.0f, 0.0f}, {}}};
    a.tracks[1].rotation = {{0.0f, {}, {}}, {10.0f, {0.0f, 0.0f, 1.0f, 0.0f}, {}}};
    d.frames.push_back(a);
    // A clip record is written as flags, start, end, rate, FLT_MAX and eight zeros. The loop clip
    // keeps the default start of 0 and rate of 30; the slow clip overrides the start and the rate.
    vekdoc::Clip loop;
    loop.flags = 2;
    loop.end = 10.0f;
    d.clips.push_back(loop);
    vekdoc::Clip slow;
    slow.start = 1.0f;
    slow.end = 10.0f;
    slow.rate = 15.0f;
    d.clips.push_back(slow);
    return d;
}

// Two material groups, a bone table, a morph, a skin that marks its bones, spline keys.
Document SkinnedMorph()
{
    Document d;
    vekdoc::Material m;
    m.name = "M";
    d.materials.push_back(m);
    // splineRotation switches R's rotation keys to the spline record (20 in binary,
    // XS0RotSplineKey in text), with five extra zero fields per key after the quaternion.
    vekdoc::Frame r;
    r.name = "R";
    r.splineRotation = true;
    d.frames.push_back(r);
    // S is written after its parent R, and its node names R in the parent slot. Spline position
    // keys carry four Tcb fields after the position; the first key's tension 0.5 leads them, as in
    // "0, 0, 0, 0, 0.5, 0, 0, 0, 0".
    vekdoc::Frame s;
    s.name = "S";
    s.parent = 0;
    s.splinePosition = true;
    s.tracks.resize(1);
    vekdoc::Tcb tension;
    tension.tension = 0.5f;
    s.tracks[0].position = {{0.0f, {}, tension}, {10.0f, {1.0f, 0.0f, 0.0f}, {}}};
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition;
    mesh.vertices.resize(6);
    // The loop builds two identical triangles from vertices 0-2 and 3-5, one per material group;
    // vertices 0 and 3 keep the default position (0, 0, 0).
    for (int group = 0; group < 2; ++group) {
        mesh.vertices[3 * group + 1].position = {1.0f, 0.0f, 0.0f};
        mesh.vertices[3 * group + 2].position = {0.0f, 1.0f, 0.0f};
    }
    mesh.indices = {0, 1, 2, 3, 4, 5};
    // There are two groups, each of material 0 with one triangle. They are written as "1 M" twice,
    // and the two triangle counts sum to the mesh's 2 triangles.
    mesh.groups = {{0, 1}, {0, 1}};
    // Each bone-table entry is written as its length followed by its indices. In text this gives
    // "2" entries, then "2, 0, 3" and "1, 1", after the " *" line inside the vertex block.
    mesh.boneTable = {{0, 3}, {1}};
    // Skin bones are frame indices, written by frame name ("R"). Each of the six vertices gets one
    // influence on skin bone 0 with weight 1, written as the line "1, 0, 1".
    vekdoc::Skin skin;
    skin.bones = {0};
    skin.vertices.assign(6, {{0, 1.0f}});
    // Marking bone frames selects the skin record written as 37 in binary and as skinning2 in
    // text.
    skin.markBoneFrames = true;
    mesh.skin = skin;
    s.mesh = mesh;
    // The one target's vertex positions become their own vertex object, S_morph0_Vertex. The morph
    // object names the target as S_morph0.
    vekdoc::Morph morph;
    morph.targets.push_back({{{0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f}}, {}});
    // Each morph key is written as time, weight count, then target/weight pairs, giving "0, 1, 0,
    // 0" and "10, 1, 0, 1".
    morph.keys = {{0.0f, {{0, 0.0f}}}, {10.0f, {{0, 1.0f}}}};
    s.morph = morph;
    d.frames.push_back(s);
    return d;
}

// ---------------------------------------------------------------------------
// Hand-assembled binary files. Numbers are little-endian; f32 spelled byte by byte.

#define F0 0x00, 0x00, 0x00, 0x00
#define F1 0x00, 0x00, 0x80, 0x3F
#define FM1 0x00, 0x00, 0x80, 0xBF   // -1
#define FM2 0x00, 0x00, 0x00, 0xC0   // -2
#define FHALF 0x00, 0x00, 0x00, 0x3F // 0.5
#define F2 0x00, 0x00, 0x00, 0x40
#define F3 0x00, 0x00, 0x40, 0x40
#define F5 0x00, 0x00, 0xA0, 0x40
#define F10 0x00, 0x00, 0x20, 0x41
#define F15 0x00, 0x00, 0x70, 0x41
#define F30 0x00, 0x00, 0xF0, 0x41
#define F100 0x00, 0x00, 0xC8, 0x42
#define F1E5 0x00, 0x50, 0xC3, 0x47   // 100000
#define FPI6 0x92, 0x0A, 0x06, 0x3F   // 0.5235988
#define FPI4 0xDB, 0x0F, 0x49, 0x3F   // 0.7853982
// This is the range that P, a light with default values, is written with; the ASCII file spells it
// as a full integer.
#define FRANGE 0xFF, 0xFF, 0x7F, 0x5F // 1.8446743e19
// FLT_MAX fills the fifth field of each clip record.
#define FMAX 0xFF, 0xFF, 0x7F, 0x7F   // FLT_MAX
// Names are written with a 0 terminator and padded to an even byte count. "NULL" plus its 0 is
// five bytes, hence the pad byte; "A" plus 0 needs none.
#define NUL 'N', 'U', 'L', 'L', 0, 0  // "NULL", its 0 byte and a pad byte

// A node record gives the frame's name and then a fixed run of object-name slots, each NULL when
// absent. The ASCII node lists the same slots in the same order.
#define NODE_A                                                                                                         \
    27, 0, 'A', 0,                                                        /* node "A" */                               \
        NUL, NUL, NUL, NUL,                                               /* no mesh, no skin */                       \
        'A', '_', 'p', 'o', 's', 0, 'A', '_', 'r', 'o', 't', 0, NUL, NUL, /* no scale, no morph */                     \
        NUL, NUL, NUL                                                     /* parent, child, sibling */

// Each key list is a name, then keys as time plus values, closed by a -1 time. Both lists come
// before the node that refers to them by name.
#define FRAME_A                                                                                                        \
    7, 0, 'A', '_', 'p', 'o', 's', 0,     /* position keys */                                                          \
        F0, F1, F2, F3,                   /* time 0: (1, 2, 3) */                                                      \
        FM1,                              /* end of the keys */                                                        \
        8, 0, 'A', '_', 'r', 'o', 't', 0, /* rotation keys */                                                          \
        F0, F0, F0, F0, F1,               /* time 0: (0, 0, 0, 1) */                                                   \
        FM1, NODE_A

// Every binary file opens with the header word and an objects_count record, and closes with record
// 16.
const std::vector<std::uint8_t> kSingleFrameBytes = {
    0,       0,              // header word
    25,      0,  4, 0, 0, 0, // objects_count 4
    FRAME_A, 16, 0,          // end
};

// Records follow the order material, vertex object, 32-bit index object, applied materials, key
// lists, node. Each vertex packs position floats followed by the colour word.
const std::vector<std::uint8_t> kMeshAndMaterialBytes = {
    0,     0,     25,    0,    8,    0,    0,    0,    2,    0,    'M',  0, // material "M"
    't',   '.',   'b',   'm',  'p',  0,    NUL,  NUL,                       // textures
    F1,    FHALF, F0,    F1,                                                // diffuse
    FHALF, FHALF, FHALF, F1,                                                // ambient
    F0,    F0,    F0,    F0,                                                // specular
    F0,    F0,    F0,    F0,                                                // emissive
    F2,    F1,                                                              // power, opacity
    24,    0,     'B',   '_',  'v',  'b',  0,    0,                         // vertex object "B_vb"
    0x21,  0,     0,     0,                                                 // position and colour
    3,     0,     0,     0,    F0,   F0,   F0,   0xFF, 0x00, 0x00, 0xFF, F1,  F0,  F0,  0x00, 0xFF, 0x00, 0xFF,
    F0,    F1,    F0,    0x00, 0x00, 0xFF, 0x80, 29,   0,    'B',  '_',  'i', 'b', 0,   0, // 32-bit index object "B_ib"
    3,     0,     0,     0,    0,    0,    0,    0,    1,    0,    0,    0,   2,   0,   0,    0,    32,   0,
    'B',   '_',   'm',   't',  'l',  0, // applied materials, 32-bit entries
    1,     0,                           // one entry
    1,     0,     0,     0,    'M',  0, // one triangle of "M"
    7,     0,     'B',   '_',  'p',  'o',  's',  0,    F0,   F0,   F0,   F0,  FM1, 8,   0,    'B',  '_',  'r',
    'o',   't',   0,     F0,   F0,   F0,   F0,   F1,   FM1,  27,   0,    'B', 0,   'B', '_',  'm',  't',  'l',
    0,     'B',   '_',   'v',  'b',  0,    0,    'B',  '_',  'i',  'b',  0,   0,   NUL, 'B',  '_',  'p',  'o',
    's',   0,     'B',   '_',  'r',  'o',  't',  0,    NUL,  NUL,  NUL,  NUL, NUL, 16,  0,
};

// Camera records follow the frame they refer to by name, so the eye-frame name "A" points back to
// a node already written.
const std::vector<std::uint8_t> kCamerasBytes = {
    0,   0,    25,   0,    6,  0,     0,   0,  FRAME_A, 36, 0,    'C',   0, // camera3 "C"
    1,   0,                                                                 // kind 1
    'A', 0,    NUL,                                                         // eye frame, no target frame
    F1,  F1E5, FPI6, FPI6,                                                  // near, far, lens, field of view
    2,   0,    0,    0,    F0, FHALF, F10, F1,                              // lens track
    0,   0,    0,    0,                                                     // field-of-view track
    36,  0,    'D',  0,    0,  0,                                           // kind 0
    F0,  F0,   F10,  F0,   F0, F0,    F0,  F0, F0,      F1, F100, FHALF, FHALF, 0, 0, 0, 0, 0, 0, 0, 0, 16, 0,
};

const std::vector<std::uint8_t> kLightsBytes = {
    0,     0,     25,  0,   6,      0,   0,   0,   FRAME_A, 39,   0,    'L', 0,   1, 0, // spot
    F0,    F10,   F0,                                                                   // position
    F0,    FM1,   F0,                                                                   // direction
    F1,    FHALF, F0,                                                                   // diffuse
    F100,  F1,                                                                          // range, falloff
    F1,    F0,    F0,                                                                   // attenuation
    FHALF, F1,                                                                          // theta, phi
    1,     0,     0,   0,   1,      0,                                                  // active, further bytes
    'b',   'u',   'l', 'b', '.',    't', 'g', 'a', 0,       0,    39,   0,   'P', 0, 0, 0, F0, F0,  F0, F0, F0,
    F0,    F1,    F1,  F1,  FRANGE, F1,  F1,  F0,  F0,      FPI4, FPI4, 1,   0,   0, 0, 0, 0,  NUL, 16, 0,
};

// The two rotation tracks are parted by the FM2 marker. Each clip record is flags, start, end,
// rate, FMAX and eight zero floats.
const std::vector<std::uint8_t> kAnimationBytes = {
    0,   0,   25,  0,    5,   0,   0,      0,    7,  0,  'A', '_', 'p', 'o', 's', 0,  F0, F0, F0, F0, // track 0
    F10, F0,  F5,  F0,   FM2, F0,  F0,     F0,                                                        // next track
    F0,  F1,  F2,  F3,                                                      // track 1: the rest position
    FM1, 8,   0,   'A',  '_', 'r', 'o',    't',  0,  F0, F0,  F0,  F0,  F1, // track 0: the rest rotation
    FM2, F0,  F0,  F0,   F1,  F0,  F0,     F0,   F0, F1,                    // track 1
    F10, F0,  F0,  F1,   F0,  FM1, NODE_A, 13,   0,  2,  0,                 // two clip records
    2,   0,   0,   0,    F0,  F10, F30,    FMAX, F0, F0, F0,  F0,  F0,  F0,  F0,  F0, 0,  0,  0,  0,
    F1,  F10, F15, FMAX, F0,  F0,  F0,     F0,   F0, F0, F0,  F0,  16,  0,
};

// The skinned morph file writes, in order: the material, R's spline keys and node, S's vertex
// object with the bone table, index and applied materials, spline position and rotation keys,
// morph target, morph, skin, and finally node S.
const std::vector<std::uint8_t> kSkinnedMorphBytes = {
    0,     0,     25,  0,   15,    0,   0,   0,   2,   0,   'M', 0,   NUL, NUL, NUL, FHALF, FHALF, FHALF, F1,  FHALF,
    FHALF, FHALF, F1,  F0,  F0,    F0,  F0,  F0,  F0,  F0,  F0,  F0,  F1,  7,   0,   'R',   '_',   'p',   'o', 's',
    0,     F0,    F0,  F0,  F0,    FM1, 20,  0,   'R', '_', 'r', 'o', 't', 0, // spline rotation keys
    F0,    F0,    F0,  F0,  F1,    F0,  F0,  F0,  F0,  F0,  FM1, 27,  0,   'R', 0,   NUL,   NUL,   NUL,   NUL, 'R',
    '_',   'p',   'o', 's', 0,     'R', '_', 'r', 'o', 't', 0,   NUL, NUL, NUL, NUL, NUL,   24,    0,     'S', '_',
    'v',   'b',   0,   0,   1,     0,   0,   0,   6,   0,   0,   0,   F0,  F0,  F0,  F1,    F0,    F0,    F0,  F1,
    F0,    F0,    F0,  F0,  F1,    F0,  F0,  F0,  F1,  F0,  28,  0,   2,   0,   0,   0, // bone table of two entries
    2,     0,     0,   0,   0,     0,   0,   0,   3,   0,   0,   0,   1,   0,   0,   0,     1,     0,     0,   0,
    29,    0,     'S', '_', 'i',   'b', 0,   0,   6,   0,   0,   0,   0,   0,   0,   0,     1,     0,     0,   0,
    2,     0,     0,   0,   3,     0,   0,   0,   4,   0,   0,   0,   5,   0,   0,   0,     32,    0,     'S', '_',
    'm',   't',   'l', 0,   2,     0,   1,   0,   0,   0,   'M', 0,   1,   0,   0,   0,     'M',   0,     21,  0,
    'S',   '_',   'p', 'o', 's',   0, // spline position keys
    F0,    F0,    F0,  F0,  FHALF, F0,  F0,  F0,  F0,  F10, F1,  F0,  F0,  F0,  F0,  F0,    F0,    F0,    FM1, 8,
    0,     'S',   '_', 'r', 'o',   't', 0,   F0,  F0,  F0,  F0,  F1,  FM1, 24,  0,   'S',   '_',   'm',   'o', 'r',
    'p',   'h',   '0', '_', 'V',   'e', 'r', 't', 'e', 'x', 0,   1,   0,   0,   0,   2,     0,     0,     0,   F0,
    F0,    F1,    F0,  F0,  F0,    33,  0,   'S', '_', 'm', 'o', 'r', 'p', 'h', 0,   1,     0,     'S',   '_', 'm',
    'o',   'r',   'p', 'h', '0',   0,   0,   2,   0,   0,   0,   F0,  1,   0,   0,   0,     F0,    F10,   1,   0,
    0,     0,     F1,  37,  0,     'S', '_', 's', 'k', 'i', 'n', 0,   0, // skin that marks its bones
    1,     0,     'R', 0,   6,     0,   0,   0,   1,   0,   0,   0,   F1,  1,   0,   0,     0,     F1,    1,   0,
    0,     0,     F1,  1,   0,     0,   0,   F1,  1,   0,   0,   0,   F1,  1,   0,   0,     0,     F1,    27,  0,
    'S',   0,     'S', '_', 'm',   't', 'l', 0,   'S', '_', 'v', 'b', 0,   0,   'S', '_',   'i',   'b',   0,   0,
    'S',   '_',   's', 'k', 'i',   'n', 0,   0,   'S', '_', 'p', 'o', 's', 0,   'S', '_',   'r',   'o',   't', 0,
    NUL,   'S',   '_', 'm', 'o',   'r', 'p', 'h', 0,   'R', 0,   NUL, NUL, 16,  0,
};

// ---------------------------------------------------------------------------
// Hand-written ASCII files

#define ASCII_NODE_A "node A\n{\nNULL\nNULL\nNULL\nNULL\nA_pos\nA_rot\nNULL\nNULL\nNULL\nNULL\nNULL\n};\n"
// This is the ASCII counterpart of FRAME_A: each key list closes with "-1" and "};", and the node
// with "};".
#define ASCII_FRAME_A "poskey A_pos\n0, 1, 2, 3\n-1\n};\nrotkey A_rot\n0, 0, 0, 0, 1\n-1\n};\n" ASCII_NODE_A

// A text file starts with "// vek" and the objects_count line, and ends with "//END".
const char kSingleFrameText[] = "// vek\nobjects_count 7\n" ASCII_FRAME_A "//END\n";

// The ASCII file writes three texture slots, four colour rows, "power, opacity" and materialgroup
// "1 M", which give the same content as kMeshAndMaterialBytes.
const char kMeshAndMaterialText[] = R"(// vek
objects_count 12
material M
{
t.bmp
NULL
NULL
1, 0.5, 0, 1
0.5, 0.5, 0.5, 1
0, 0, 0, 0
0, 0, 0, 0
2, 1
};
vertex_c B_vb
0, 0, 0, 0xFF0000FF
1, 0, 0, 0xFF00FF00
0, 1, 0, 0x80FF0000
};
index B_ib
0, 1, 2
};
materialgroup B_mtl
{
1 M
};
poskey B_pos
0, 0, 0, 0
-1
};
rotkey B_rot
0, 0, 0, 0, 1
-1
};
node B
{
B_mtl
B_vb
B_ib
NULL
B_pos
B_rot
NULL
NULL
NULL
NULL
NULL
};
//END
)";

// For kind 0, camera D writes three vector rows where camera C writes frame names "A" and "NULL".
const char kCamerasText[] = "// vek\nobjects_count 11\n" ASCII_FRAME_A R"(camera3 C
{
1
A
NULL
1, 100000, 0.5235988, 0.5235988
2
0, 0.5
10, 1
0
};
camera3 D
{
0
0, 0, 10
0, 0, 0
0, 0, 0
1, 100, 0.5, 0.5
0
0
};
//END
)";

// P's default range is printed as every digit of 1.8446743e19 with no exponent;
// AsciiNumbersHaveNoExponentAndReadBack checks this rule.
const char kLightsText[] = "// vek\nobjects_count 9\n" ASCII_FRAME_A R"(light L
{
1
0, 10, 0
0, -1, 0
1, 0.5, 0
100
1
1
0
0
0.5
1
1
0
1
bulb.tga
};
light P
{
0
0, 0, 0
0, 0, 0
1, 1, 1
18446742974197923840
1
1
0
0
0.7853982
0.7853982
1
0
0
NULL
};
//END
)";

// The "-2, ..." rows are the track separators of the binary file. The clip rows print FLT_MAX in
// full and end with two "//" lines before "};".
const char kAnimationText[] = R"(// vek
objects_count 8
poskey A_pos
0, 0, 0, 0
10, 0, 5, 0
-2, 0, 0, 0
0, 1, 2, 3
-1
};
rotkey A_rot
0, 0, 0, 0, 1
-2, 0, 0, 0, 1
0, 0, 0, 0, 1
10, 0, 0, 1, 0
-1
};
)" ASCII_NODE_A R"(anim
{
clip 0
{
2, 0, 10, 30, 340282346638528859811704183484516925440, 0, 0, 0, 0, 0, 0, 0, 0
}
clip 1
{
0, 1, 10, 15, 340282346638528859811704183484516925440, 0, 0, 0, 0, 0, 0, 0, 0
}
//
//
};
//END
)";

const char kSkinnedMorphText[] = R"(// vek
objects_count 24
material M
{
NULL
NULL
NULL
0.5, 0.5, 0.5, 1
0.5, 0.5, 0.5, 1
0, 0, 0, 0
0, 0, 0, 0
0, 1
};
poskey R_pos
0, 0, 0, 0
-1
};
XS0RotSplineKey R_rot
0, 0, 0, 0, 1, 0, 0, 0, 0, 0
-1
};
node R
{
NULL
NULL
NULL
NULL
R_pos
R_rot
NULL
NULL
NULL
NULL
NULL
};
vertex S_vb
0, 0, 0
1, 0, 0
0, 1, 0
0, 0, 0
1, 0, 0
0, 1, 0
 *
2
2, 0, 3
1, 1
};
index S_ib
0, 1, 2
3, 4, 5
};
materialgroup S_mtl
{
1 M
1 M
};
XS0PosSplineKey S_pos
0, 0, 0, 0, 0.5, 0, 0, 0, 0
10, 1, 0, 0, 0, 0, 0, 0, 0
-1
};
rotkey S_rot
0, 0, 0, 0, 1
-1
};
vertex S_morph0_Vertex
0, 0, 1
0, 0, 0
};
morphing S_morph
1
S_morph0
2
0, 1, 0, 0
10, 1, 0, 1
};
skinning2 S_skin
1
R
6
1, 0, 1
1, 0, 1
1, 0, 1
1, 0, 1
1, 0, 1
1, 0, 1
};
node S
{
S_mtl
S_vb
S_ib
S_skin
S_pos
S_rot
NULL
S_morph
R
NULL
NULL
};
//END
)";

// Each fixture pairs one document builder with the binary bytes and the ASCII text that both
// writers must reproduce exactly.
struct Fixture
{
    const char* name;
    Document (*document)();
    const std::vector<std::uint8_t>* binary;
    const char* ascii;
};

const Fixture kFixtures[] = {
    {"single frame", SingleFrame, &kSingleFrameBytes, kSingleFrameText},
    {"mesh and material", MeshAndMaterial, &kMeshAndMaterialBytes, kMeshAndMaterialText},
    {"cameras", Cameras, &kCamerasBytes, kCamerasText},
    {"lights", Lights, &kLightsBytes, kLightsText},
    {"animation", Animation, &kAnimationBytes, kAnimationText},
    {"skinned morph", SkinnedMorph, &kSkinnedMorphBytes, kSkinnedMorphText},
};

// This formats up to count bytes starting at from, as "FF " triples; buffer holds three characters
// plus the terminator. It stops at the end of the vector, so a start past the end gives an empty
// string.
std::string Hex(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t count)
{
    std::string s;
    char buffer[4];
    for (std::size_t i = from; i < bytes.size() && i < from + count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%02X ", bytes[i]);
        s += buffer;
    }
    return s;
}

// Each fixture writes fresh from its builder. The first differing byte is located so that a
// failure shows 16 bytes of both sides from that point.
TEST(VekWriter, BinaryMatchesHandAssembledFiles)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        std::vector<std::uint8_t> bytes;
        std::string error;
        ASSERT_TRUE(vekdoc::WriteBinary(f.document(), &bytes, &error)) << error;
        const std::vector<std::uint8_t>& expected = *f.binary;
        std::size_t at = 0;
        while (at < bytes.size() && at < expected.size() && bytes[at] == expected[at])
            ++at;
        EXPECT_EQ(bytes.size(), expected.size());
        // at reaches the longer size only when the contents match and the lengths are equal. For
        // example, if the written output is 2 bytes short but otherwise matching, at equals the
        // written size, the check fails, and the written dump is empty.
        EXPECT_EQ(at, std::max(bytes.size(), expected.size()))
            << "first difference at byte " << at << "\n  written:  " << Hex(bytes, at, 16)
            << "\n  expected: " << Hex(expected, at, 16);
    }
}

TEST(VekWriter, AsciiMatchesHandWrittenFiles)
{
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        std::string text;
        std::string error;
        ASSERT_TRUE(vekdoc::WriteAscii(f.document(), &text, &error)) << error;
        // The ASCII output is compared as one whole string, so spacing, newlines and number
        // spelling must all match the hand-written text.
        EXPECT_EQ(text, f.ascii);
    }
}

// ---------------------------------------------------------------------------
// Rotation keys

// Rotation by angle about a unit axis, in whichever handedness: the test only needs proper
// rotations.
vekMatrix AxisRotation(double x, double y, double z, double angle)
{
    // Normalising the axis lets the cases pass unnormalised axes such as (1, 1, 1) or (-3, 1, 2).
    const double n = std::sqrt(x * x + y * y + z * z);
    x /= n, y /= n, z /= n;
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    // This is the axis-angle rotation matrix. Only the upper 3x3 (stride 4) is filled; the fourth
    // row and column keep the default vekMatrix, which the "identity" case also takes as the
    // identity.
    const double r[3][3] = {{t * x * x + c, t * x * y + s * z, t * x * z - s * y},
                            {t * x * y - s * z, t * y * y + c, t * y * z + s * x},
                            {t * x * z + s * y, t * y * z - s * x, t * z * z + c}};
    vekMatrix m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[4 * i + j] = static_cast<float>(r[i][j]);
    return m;
}

const double kPi = 3.14159265358979323846;

struct RotationCase
{
    const char* name;
    vekMatrix rotation;
};

// The 180-degree cases give a quaternion with w = cos(90 degrees) = 0, and the 179-degree case
// gives a w near 0. These are added to the ordinary angles.
std::vector<RotationCase> RotationCases()
{
    return {
        {"identity", vekMatrix()},
        {"x 90", AxisRotation(1, 0, 0, kPi / 2)},
        {"y 180", AxisRotation(0, 1, 0, kPi)},
        {"z -120", AxisRotation(0, 0, 1, -2 * kPi / 3)},
        {"diagonal 180", AxisRotation(1, 1, 1, kPi)},
        {"x-y 180", AxisRotation(1, -1, 0, kPi)},
        {"oblique 179", AxisRotation(0.2, -0.7, 0.4, kPi * 179 / 180)},
        {"oblique 37", AxisRotation(-3, 1, 2, kPi * 37 / 180)},
    };
}

// All 16 elements are compared, so a stray value in the fourth column or the translation row also
// fails.
void ExpectMatrixNear(const vekMatrix& a, const vekMatrix& b, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(VekWriter, RotationFromMatrixGivesTheEngineRotation)
{
    for (const RotationCase& c : RotationCases()) {
        SCOPED_TRACE(c.name);
        // q and -q give the same matrix, so only the round trip through the engine's ToMatrix is
        // checked, not the quaternion's sign.
        const vekdoc::Quat q = vekdoc::RotationFromMatrix(c.rotation.m);
        EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-6f);
        vekMatrix back;
        vekQuaternion(q.x, q.y, q.z, q.w).ToMatrix(&back);
        ExpectMatrixNear(back, c.rotation, 2e-6f);
    }
}

// The little-endian floats that follow the first occurrence of a name in a file.
std::vector<float> FloatsAfter(const std::vector<std::uint8_t>& bytes, const std::string& name, int count)
{
    // The terminator is part of the key, so "A_pos" cannot match a longer name that merely starts
    // with it. The first match is the key record, which the files place before the node that names
    // it again.
    const std::string key = name + std::string(1, '\0');
    auto at = std::search(bytes.begin(), bytes.end(), key.begin(), key.end());
    // If the name is missing, offset lands past the end, the loop adds nothing, and callers' size
    // checks then fail.
    EXPECT_NE(at, bytes.end()) << name;
    std::size_t offset = static_cast<std::size_t>(at - bytes.begin()) + key.size();
    // This mirrors the even-length padding of names, for example "A_rot" with its 0 is six bytes,
    // so no pad.
    if (key.size() % 2 != 0)
        ++offset;
    std::vector<float> values;
    for (int i = 0; i < count && offset + 4 <= bytes.size(); ++i, offset += 4) {
        float f;
        // The top byte is widened to uint32 before shifting, because shifting a promoted int into
        // bit 31 would overflow. memcpy then reinterprets the 32 bits as a float.
        const std::uint32_t v = bytes[offset] | bytes[offset + 1] << 8 | bytes[offset + 2] << 16 |
                                static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
        std::memcpy(&f, &v, 4);
        values.push_back(f);
    }
    return values;
}

// A frame given its local matrix is written as keys from which the engine's frame update,
// scale x ToMatrix(rotation) with the position in row 3, rebuilds that matrix.
TEST(VekWriter, WrittenKeysRebuildTheLocalMatrix)
{
    // Negative components flip handedness. SetLocalMatrix must then give a scale with a negative
    // component beside a proper rotation, and any split that rebuilds the matrix passes.
    const float scales[][3] = {{1, 1, 1}, {2, 0.5f, 3}, {-1, 1, 1}, {1.5f, -2, 0.25f}};
    for (const RotationCase& c : RotationCases()) {
        for (const auto& s : scales) {
            SCOPED_TRACE(std::string(c.name) + " scale " + std::to_string(s[0]) + " " + std::to_string(s[1]) + " " +
                         std::to_string(s[2]));
            vekMatrix local = c.rotation;
            // Row r is scaled by s[r], which matches scale x rotation with the scale on the left.
            for (int r = 0; r < 3; ++r)
                for (int k = 0; k < 3; ++k)
                    local.m[4 * r + k] *= s[r];
            // The translation sits in row 3 (m[12..14]), where the rebuild below places the
            // position key.
            local.m[12] = 4.0f, local.m[13] = -5.0f, local.m[14] = 6.5f;

            Document doc;
            vekdoc::Frame frame;
            frame.name = "A";
            ASSERT_TRUE(frame.SetLocalMatrix(local.m));
            doc.frames.push_back(frame);
            std::vector<std::uint8_t> bytes;
            ASSERT_TRUE(vekdoc::WriteBinary(doc, &bytes));

            // Each list has one key: time 0 followed by the position (3 floats) or the quaternion
            // (4 floats).
            const std::vector<float> p = FloatsAfter(bytes, "A_pos", 4);
            const std::vector<float> q = FloatsAfter(bytes, "A_rot", 5);
            ASSERT_EQ(p.size(), 4u);
            ASSERT_EQ(q.size(), 5u);
            EXPECT_EQ(p[0], 0.0f);
            EXPECT_EQ(q[0], 0.0f);
            // Without scale keys the frame keeps the scale (1, 1, 1).
            const std::string scaleName("A_scl\0", 6);
            std::vector<float> k = {0.0f, 1.0f, 1.0f, 1.0f};
            if (std::search(bytes.begin(), bytes.end(), scaleName.begin(), scaleName.end()) != bytes.end())
                k = FloatsAfter(bytes, "A_scl", 4);
            ASSERT_EQ(k.size(), 4u);
            EXPECT_EQ(k[0], 0.0f);
            vekMatrix rotation, scale, rebuilt;
            vekQuaternion(q[1], q[2], q[3], q[4]).ToMatrix(&rotation);
            vekMatrixScaling(&scale, k[1], k[2], k[3]);
            // The product is scale x rotation; for example, scale (2, 0.5, 3) doubles row 0 of the
            // rotation, halves row 1 and triples row 2.
            vekMatrixMultiply(&rebuilt, &scale, &rotation);
            rebuilt.m[12] = p[1], rebuilt.m[13] = p[2], rebuilt.m[14] = p[3];
            ExpectMatrixNear(rebuilt, local, 1e-5f);
        }
    }
}

// A pure 1-radian turn about y has scale (1, 1, 1), so the text must contain no sclkey list.
TEST(VekWriter, UnitScaleWritesNoScaleKeys)
{
    Document doc;
    vekdoc::Frame frame;
    frame.name = "A";
    ASSERT_TRUE(frame.SetLocalMatrix(AxisRotation(0, 1, 0, 1.0).m));
    doc.frames.push_back(frame);
    std::string text;
    ASSERT_TRUE(vekdoc::WriteAscii(doc, &text));
    EXPECT_EQ(text.find("sclkey"), std::string::npos);
}

// shear makes row 1 (0.5, 1, 0), which is not perpendicular to row 0. flat zeroes row 1, so the
// matrix has determinant 0. projective puts 1 in the fourth column.
TEST(VekWriter, SetLocalMatrixRefusesWhatKeysCannotCarry)
{
    vekMatrix shear;
    shear.m[4] = 0.5f;
    vekMatrix flat;
    flat.m[5] = 0.0f;
    vekMatrix projective;
    projective.m[11] = 1.0f;
    for (const vekMatrix* m : {&shear, &flat, &projective}) {
        vekdoc::Frame frame;
        frame.position = {1.0f, 2.0f, 3.0f};
        EXPECT_FALSE(frame.SetLocalMatrix(m->m));
        // When a matrix is refused, position, rotation and scale must all keep their earlier
        // values, so no part of the split is stored.
        EXPECT_EQ(frame.position.x, 1.0f);
        EXPECT_EQ(frame.rotation.w, 1.0f);
        EXPECT_EQ(frame.scale.y, 1.0f);
    }
}

// ---------------------------------------------------------------------------
// Names and numbers

TEST(VekWriter, CleanNameKeepsWhatTheLoaderKeeps)
{
    // Per the cases, spaces, quotes and & are dropped at the start, and the trailing characters "]
    // = ,;"} " at the end. Tabs and newlines become _, and each byte of a non-ASCII character
    // becomes _. A name starting with NULL (case-sensitive) gets a leading _, and a name left
    // empty becomes "_".
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"Hips", "Hips"},
        {"  \"&Hips\";", "Hips"},
        {"arm [L] = ,;\"} ", "arm [L"},
        {"two words", "two words"},
        {"tab\there\n", "tab_here_"},
        {"NULL", "_NULL"},
        {"NULLary", "_NULLary"},
        {"Null", "Null"},
        {"", "_"},
        {"\";}", "_"},
        {"caf\xc3\xa9", "caf__"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vekdoc::CleanName(c.in), c.out) << c.in;
}

// The frame and material names clean to B and M, so derived names such as B_vb and the "1 M"
// reference must come out as in the fixture.
TEST(VekWriter, NamesAreWrittenCleaned)
{
    Document doc = MeshAndMaterial();
    doc.frames[0].name = "\"B\";";
    doc.materials[0].name = " M,";
    std::string text;
    ASSERT_TRUE(vekdoc::WriteAscii(doc, &text));
    EXPECT_EQ(text, kMeshAndMaterialText);
}

TEST(VekWriter, AsciiNumbersHaveNoExponentAndReadBack)
{
    // These values cover tiny, huge, the denormal minimum and negative zero. The writer must print
    // each in plain digits with enough places for strtof to return the same float.
    const float values[] = {
        1e-7f, 0.1f, -0.25f, 123456789.0f, FLT_MAX, -FLT_MAX, std::numeric_limits<float>::denorm_min(), 1e20f, -0.0f};
    for (float v : values) {
        Document doc = SingleFrame();
        doc.frames[0].position = {v, 0.0f, 0.0f};
        std::string text;
        ASSERT_TRUE(vekdoc::WriteAscii(doc, &text));
        const std::size_t at = text.find("poskey A_pos\n0, ");
        ASSERT_NE(at, std::string::npos);
        const std::size_t from = at + std::strlen("poskey A_pos\n0, ");
        // This is the first position component, from after "0, " up to the next comma.
        const std::string number = text.substr(from, text.find(',', from) - from);
        EXPECT_EQ(number.find_first_not_of("-0123456789."), std::string::npos) << number;
        EXPECT_EQ(std::strtof(number.c_str(), nullptr), v) << number;
    }
}

// The format bits choose both the ASCII keyword suffixes (_n, _c, _1, _3) with the matching fields
// and the low two bytes of the binary format word. For example, kTexture3 writes three uv pairs
// and kTexture1 writes one.
TEST(VekWriter, VertexOptionsFollowTheFormat)
{
    const struct
    {
        std::uint32_t format;
        std::uint8_t formatByte0, formatByte1;
        const char* ascii;
    } cases[] = {
        {vekdoc::kPosition, 0x01, 0x00, "vertex A_vb\n1, 2, 3\n};\n"},
        {vekdoc::kPosition | vekdoc::kNormal, 0x03, 0x00, "vertex_n A_vb\n1, 2, 3, 0, 1, 0\n};\n"},
        {vekdoc::kPosition | vekdoc::kNormal | vekdoc::kColour | vekdoc::kTexture1, 0x23, 0x01,
         "vertex_n_c_1 A_vb\n1, 2, 3, 0, 1, 0, 0x01020304, 0.5, 0.25\n};\n"},
        {vekdoc::kPosition | vekdoc::kTexture3, 0x01, 0x04, "vertex_3 A_vb\n1, 2, 3, 0.5, 0.25, 1, 2, 3, 4\n};\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ascii);
        Document doc = SingleFrame();
        vekdoc::Mesh mesh;
        mesh.format = c.format;
        vekdoc::Vertex v;
        v.position = {1.0f, 2.0f, 3.0f};
        v.normal = {0.0f, 1.0f, 0.0f};
        v.colour = 0x01020304;
        const float uv[3][2] = {{0.5f, 0.25f}, {1.0f, 2.0f}, {3.0f, 4.0f}};
        // This fills all three uv pairs, so each case shows how many of them its format writes.
        std::memcpy(v.uv, uv, sizeof uv);
        mesh.vertices = {v};
        // A degenerate triangle on the single vertex keeps the index range valid.
        mesh.indices = {0, 0, 0};
        doc.frames[0].mesh = mesh;
        std::string text;
        ASSERT_TRUE(vekdoc::WriteAscii(doc, &text));
        EXPECT_NE(text.find(c.ascii), std::string::npos) << text;
        std::vector<std::uint8_t> bytes;
        ASSERT_TRUE(vekdoc::WriteBinary(doc, &bytes));
        // The expected head is the vertex record 24, the name "A_vb" padded to six bytes, the
        // 32-bit format word, and a vertex count of 1.
        const std::vector<std::uint8_t> head = {24, 0, 'A', '_', 'v', 'b', 0, 0, c.formatByte0, c.formatByte1,
                                                0,  0, 1,   0,   0,   0};
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), head.begin(), head.end()), bytes.end());
    }
}

// Four strip indices make 4 - 2 = 2 triangles, so the one group is written as "2 M".
TEST(VekWriter, StripIsWrittenWithItsLeadingCount)
{
    Document doc = MeshAndMaterial();
    vekdoc::Mesh& mesh = *doc.frames[0].mesh;
    mesh.vertices.push_back(mesh.vertices[0]);
    mesh.indices = {0, 1, 2, 3};
    mesh.strip = true;
    std::string text;
    ASSERT_TRUE(vekdoc::WriteAscii(doc, &text));
    EXPECT_NE(text.find("WORDS B_ib\n4\n0, 1, 2, 3\n};\n"), std::string::npos) << text;
    EXPECT_NE(text.find("materialgroup B_mtl\n{\n2 M\n};\n"), std::string::npos) << text;
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(vekdoc::WriteBinary(doc, &bytes));
    // Strip records are written as 30. Their word count 5 covers the leading count 4 plus the four
    // indices.
    const std::vector<std::uint8_t> chunk = {30, 0, 'B', '_', 'i', 'b', 0, 0, 5, 0, 0, 0, 4, 0, 0, 0,
                                             0,  0, 0,   0,   1,   0,   0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end()), bytes.end());
}

// ---------------------------------------------------------------------------
// Documents the readers would load with another meaning

TEST(VekWriter, RefusesDocumentsTheReadersWouldMisread)
{
    // Each case spoils the valid SkinnedMorph in one way. Both writers must fail, name the reason,
    // and empty their output; bytes and text are preloaded so that a left-over value shows.
    const struct
    {
        const char* reason;
        void (*spoil)(Document&);
    } cases[] = {
        {"no frames", [](Document& d) { d.frames.clear(); }},
        {"the first frame is the root", [](Document& d) { d.frames[0].parent = 0; }},
        {"the parent must be an earlier frame",
         [](Document& d) {
             // The copy of S becomes frame 2 named T, and S then names it as parent, a frame that
             // comes later in the list.
             d.frames.push_back(d.frames[1]);
             d.frames[2].name = "T";
             d.frames[1].parent = 2;
         }},
        {"two frames named R", [](Document& d) { d.frames[1].name = " \"R\";"; }},
        {"index 6 out of range", [](Document& d) { d.frames[1].mesh->indices[5] = 6; }},
        {"group vertices do not follow", [](Document& d) { d.frames[1].mesh->indices = {0, 1, 2, 2, 3, 4}; }},
        {"triangle counts do not add up", [](Document& d) { d.frames[1].mesh->groups[1].triangles = 2; }},
        {"group material out of range", [](Document& d) { d.frames[1].mesh->groups[0].material = 1; }},
        {"vertex format", [](Document& d) { d.frames[1].mesh->format = 0x801; }},
        {"vertex format", [](Document& d) { d.frames[1].mesh->format = 0x301; }},
        {"vertex format", [](Document& d) { d.frames[1].mesh->format = 0x2001; }},
        {"is a marker", [](Document& d) { d.frames[1].tracks[0].position[1].time = -1.0f; }},
        {"is a marker", [](Document& d) { d.frames[1].tracks[0].position[0].time = -2.0f; }},
        {"key times do not rise", [](Document& d) { d.frames[1].tracks[0].position[1].time = 0.0f; }},
        {"not finite", [](Document& d) { d.frames[0].position.y = NAN; }},
        {"not finite", [](Document& d) { d.frames[1].mesh->vertices[2].position.x = INFINITY; }},
        {"skin vertex count", [](Document& d) { d.frames[1].mesh->skin->vertices.pop_back(); }},
        {"influence bone out of range", [](Document& d) { d.frames[1].mesh->skin->vertices[0][0].bone = 1; }},
        {"bone table index out of range", [](Document& d) { d.frames[1].mesh->boneTable[1] = {6}; }},
        {"morph needs a bone table", [](Document& d) { d.frames[1].mesh->boneTable.clear(); }},
        {"morph target out of range", [](Document& d) { d.frames[1].morph->keys[1].weights[0].target = 1; }},
        {"morph key times do not rise", [](Document& d) { d.frames[1].morph->keys[1].time = 0.0f; }},
        {"frame out of range",
         [](Document& d) {
             // Camera kinds other than 0 name frames by index; index 2 is past the two frames.
             d.cameras.emplace_back();
             d.cameras[0].kind = 1;
             d.cameras[0].eyeFrame = 2;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        Document doc = SkinnedMorph();
        c.spoil(doc);
        // The writers must clear these preloaded values even when they fail.
        std::vector<std::uint8_t> bytes = {1};
        std::string text = "x";
        std::string error;
        EXPECT_FALSE(vekdoc::WriteBinary(doc, &bytes, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(bytes.empty());
        error.clear();
        EXPECT_FALSE(vekdoc::WriteAscii(doc, &text, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_TRUE(text.empty());
    }
}

} // namespace
