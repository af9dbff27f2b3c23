// Load time of a DirectX .x file of about 50,000 triangles (a grid with normals, texture
// coordinates and one material) in the text and the binary encoding, beside the same grid as a
// binary .vek file, through the engine's loader (read and mesh build).
//   ./scenoria_bench --benchmark_filter=XLoad
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "ivek.h"
#include "vekfile.h"
#include "vekload.h"
#include "vekwriter.h"
#include "xwriter.h"

namespace {

// Each side has kGrid + 1 = 161 vertices, so the grid holds 161 x 161 = 25,921 vertices and two
// triangles per quad.
constexpr int kGrid = 160; // 160 x 160 quads: 51,200 triangles

// Row-major index into a grid whose rows hold kGrid + 1 vertices, e.g. At(2, 1) = 1 * 161 + 2 =
// 163; XGrid and VekGrid both depend on this numbering.
uint32_t At(int x, int y) { return static_cast<uint32_t>(y * (kGrid + 1) + x); }

// Builds the text or binary .x source: one material, one root frame holding one mesh, with a
// normal and a texture coordinate per position.
xdoc::Document XGrid()
{
    xdoc::Document d;
    xdoc::Material ground;
    ground.name = "ground";
    ground.face[1] = 0.5f;
    d.materials.push_back(ground);
    xdoc::Frame root;
    root.name = "root";
    xdoc::Mesh mesh;
    mesh.name = "grid";
    for (int y = 0; y <= kGrid; y++)
        for (int x = 0; x <= kGrid; x++) {
            mesh.positions.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f});
            mesh.normals.push_back({0.0f, 0.0f, -1.0f});
            // Texture coordinates run from 0 to 1 across the grid, e.g. x = 80 gives 0.5.
            mesh.uvs.push_back({static_cast<float>(x) / kGrid, static_cast<float>(y) / kGrid});
        }
    for (int y = 0; y < kGrid; y++)
        for (int x = 0; x < kGrid; x++) {
            // Each quad is split along the diagonal from (x+1, y) to (x, y+1); VekGrid emits the
            // same two triangles in the same order.
            mesh.faces.push_back({At(x, y), At(x + 1, y), At(x, y + 1)});
            mesh.faces.push_back({At(x + 1, y), At(x + 1, y + 1), At(x, y + 1)});
        }
    mesh.materials.push_back({0, false});
    // Every one of the 51,200 faces is mapped to material 0, the only entry in the mesh's material
    // list.
    mesh.faceMaterials.assign(mesh.faces.size(), 0);
    root.meshes.push_back(mesh);
    d.frames.push_back(root);
    return d;
}

// Builds the same grid for the .vek writer: one vertex record per grid point with the format flags
// naming its parts, and six indices per quad in place of face records.
vekdoc::Document VekGrid()
{
    vekdoc::Document d;
    vekdoc::Material ground;
    ground.name = "ground";
    d.materials.push_back(ground);
    vekdoc::Frame root;
    root.name = "root";
    vekdoc::Mesh mesh;
    mesh.format = vekdoc::kPosition | vekdoc::kNormal | vekdoc::kTexture1;
    for (int y = 0; y <= kGrid; y++)
        for (int x = 0; x <= kGrid; x++) {
            vekdoc::Vertex v;
            v.position = {static_cast<float>(x), static_cast<float>(y), 0.0f};
            v.normal = {0.0f, 0.0f, -1.0f};
            v.uv[0][0] = static_cast<float>(x) / kGrid;
            v.uv[0][1] = static_cast<float>(y) / kGrid;
            mesh.vertices.push_back(v);
        }
    for (int y = 0; y < kGrid; y++)
        for (int x = 0; x < kGrid; x++)
            mesh.indices.insert(mesh.indices.end(),
                                {At(x, y), At(x + 1, y), At(x, y + 1), At(x + 1, y), At(x + 1, y + 1), At(x, y + 1)});
    mesh.groups.push_back(vekdoc::Group{0, 0});
    root.mesh = mesh;
    d.frames.push_back(root);
    return d;
}

enum class Kind { XText, XBinary, VekBinary };

void Load(benchmark::State& state, Kind kind)
{
    // Each kind writes its own file once, before the timed loop, so only loading and mesh building
    // are measured.
    std::string path = "/tmp/scenoria_bench_grid";
    std::string error;
    bool saved = false;
    switch (kind) {
    case Kind::XText:
        path += "_text.x";
        saved = xdoc::SaveText(XGrid(), path, &error);
        break;
    case Kind::XBinary:
        path += "_binary.x";
        saved = xdoc::SaveBinary(XGrid(), path, &error);
        break;
    case Kind::VekBinary:
        path += "_binary.vek";
        saved = vekdoc::SaveBinary(VekGrid(), path, &error);
        break;
    }
    // A failed save reports the writer's error text and leaves nothing to remove.
    if (!saved) {
        state.SkipWithError(error.c_str());
        return;
    }
    ivekEngine engine;
    for (auto _ : state) {
        // Every iteration loads the file from scratch and destroys the result, so no loaded scene
        // carries over to the next one.
        vekFile* file = engine.m_loader.LoadFile(path.c_str(), vekLoader::kKeepClasses);
        if (!file) {
            state.SkipWithError("the scene did not load");
            // After the first failed load the loop stops instead of timing further failures.
            break;
        }
        file->Release(true);
    }
    // 2 * 160 * 160 = 51,200, reported beside the time so the encodings can be compared per
    // triangle.
    state.counters["triangles"] = 2.0 * kGrid * kGrid;
    // The file size is measured by seeking to the end; if the file cannot be opened the bytes
    // counter is simply left out.
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        state.counters["bytes"] = static_cast<double>(std::ftell(f));
        std::fclose(f);
    }
    std::remove(path.c_str());
}

void XLoadText(benchmark::State& state) { Load(state, Kind::XText); }
void XLoadBinary(benchmark::State& state) { Load(state, Kind::XBinary); }
void XLoadVekBinary(benchmark::State& state) { Load(state, Kind::VekBinary); }

} // namespace

BENCHMARK(XLoadText)->Unit(benchmark::kMillisecond);
BENCHMARK(XLoadBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(XLoadVekBinary)->Unit(benchmark::kMillisecond);
