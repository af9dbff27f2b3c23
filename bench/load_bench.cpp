// Load time of a scene file of about 50,000 triangles with a skinned mesh and animation keys,
// binary and ASCII, through the engine's loader (parse and scene build).
//   ./scenoria_bench --benchmark_filter=Load
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "content_pack.h"
#include "ivek.h"
#include "vekfile.h"
#include "vekload.h"
#include "vekwriter.h"

namespace {

// The grid has 161 x 161 = 25,921 vertices and 153,600 indices, more than 16-bit indices can
// address.
constexpr int kGrid = 160; // 160 x 160 quads: 51,200 triangles

// Builds the scene in the order root frame, base bone, top bone, body frame, so their indices are
// 0, 1, 2 and 3. Each bone carries 61 rotation and position keys, the body holds the skinned grid,
// and one clip spans the keys.
vekdoc::Document BigScene()
{
    vekdoc::Document d;
    vekdoc::Material m;
    m.name = "ground";
    d.materials.push_back(m);

    vekdoc::Frame root;
    root.name = "root";
    d.frames.push_back(root);
    for (int b = 0; b < 2; b++) {
        vekdoc::Frame bone;
        bone.name = b == 0 ? "Bone_base" : "Bone_top";
        // The base bone hangs from the root (frame 0) and the top bone from the base (frame 1).
        bone.parent = b == 0 ? 0 : 1;
        bone.position = {0.0f, b == 0 ? 0.0f : 100.0f, 0.0f};
        vekdoc::Track t;
        for (int k = 0; k <= 60; k++) {
            vekdoc::QuatKey q;
            q.time = static_cast<float>(k);
            const float a = 0.2f * std::sin(k * 0.1f);
            // This is a rotation by a about z as (x, y, z, w); a stays within ±0.2 radians. The
            // position key repeats the bone's rest position.
            q.value = {0.0f, 0.0f, std::sin(a / 2), std::cos(a / 2)};
            t.rotation.push_back(q);
            vekdoc::VecKey p;
            p.time = static_cast<float>(k);
            p.value = bone.position;
            t.position.push_back(p);
        }
        bone.tracks.push_back(t);
        d.frames.push_back(bone);
    }

    vekdoc::Frame body;
    body.name = "body_mesh";
    body.parent = 0;
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kNormal | vekdoc::kTexture1;
    vekdoc::Skin skin;
    skin.bones = {1, 2};
    for (int y = 0; y <= kGrid; y++)
        for (int x = 0; x <= kGrid; x++) {
            vekdoc::Vertex v;
            v.position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
            v.normal = {0.0f, 0.0f, -1.0f};
            v.uv[0][0] = static_cast<float>(x) / kGrid;
            v.uv[0][1] = static_cast<float>(y) / kGrid;
            mesh.vertices.push_back(v);
            const float w = static_cast<float>(y) / kGrid;
            // The two weights always sum to one: the bottom row goes wholly to the first influence
            // and the top row wholly to the second.
            skin.vertices.push_back({vekdoc::Influence{0, 1.0f - w}, vekdoc::Influence{1, w}});
        }
    for (int y = 0; y < kGrid; y++)
        for (int x = 0; x < kGrid; x++) {
            const uint32_t i = static_cast<uint32_t>(y * (kGrid + 1) + x);
            // For x = y = 0 the two triangles are (0, 1, 161) and (1, 162, 161).
            mesh.indices.insert(mesh.indices.end(), {i, i + 1, i + kGrid + 1, i + 1, i + kGrid + 2, i + kGrid + 1});
        }
    mesh.groups.push_back(vekdoc::Group{0, 0});
    mesh.skin = skin;
    body.mesh = mesh;
    d.frames.push_back(body);

    vekdoc::Clip clip;
    clip.flags = 2;
    clip.start = 1;
    // The clip runs from key 1 to key 60; the keys themselves run from 0 to 60.
    clip.end = 60;
    d.clips.push_back(clip);
    return d;
}

// The document is built and saved once, outside the timed loop, so each iteration times only
// loading and releasing the file. The file is removed at the end, whether or not every load
// succeeded.
void Load(benchmark::State& state, bool ascii)
{
    const vekdoc::Document doc = BigScene();
    const std::string path = std::string("/tmp/scenoria_bench_scene") + (ascii ? "_a.vek" : "_b.vek");
    std::string error;
    if (!(ascii ? vekdoc::SaveAscii(doc, path, &error) : vekdoc::SaveBinary(doc, path, &error))) {
        state.SkipWithError(error.c_str());
        return;
    }
    ivekEngine engine;
    engine.m_options.cpuSkinning = 1;
    for (auto _ : state) {
        vekFile* file = engine.m_loader.LoadFile(path.c_str(), vekLoader::kKeepClasses);
        if (!file) {
            state.SkipWithError("the scene did not load");
            break;
        }
        file->Release(true);
    }
    // 2 * 160 * 160 = 51,200 triangles.
    state.counters["triangles"] = 2.0 * kGrid * kGrid;
    std::remove(path.c_str());
}

// The busiest stage of the content pack and the band members standing on it, loaded into an
// empty loader each time (scene files and textures).
void LoadStageWithBand(benchmark::State& state)
{
    ivekEngine engine;
    engine.m_options.cpuSkinning = 1;
    int32_t files = 0;
    for (auto _ : state) {
        vekFile* stage = benchcontent::LoadStage(engine);
        if (!stage) {
            state.SkipWithError("no stage: build the content pack first");
            break;
        }
        // Counts the stage itself, then each band member loaded onto it.
        files = 1;
        for (const std::string& member : benchcontent::ActorFolders()) {
            // Only members whose attach frame, "_i_attach_" followed by the folder name, exists on
            // this stage are loaded.
            if (!stage->FindFrame(("_i_attach_" + member).c_str()))
                continue;
            if (vekFile* actor = benchcontent::LoadActor(engine, member)) {
                actor->Release(true);
                ++files;
            }
        }
        stage->Release(true);
        // Unloads everything so the next iteration starts from an empty loader.
        engine.m_loader.UnloadAll();
    }
    // Reports the count from the last iteration.
    state.counters["files"] = files;
}

void LoadBinary(benchmark::State& state) { Load(state, false); }
void LoadAscii(benchmark::State& state) { Load(state, true); }

} // namespace

BENCHMARK(LoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadAscii)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadStageWithBand)->Unit(benchmark::kMillisecond);
