// The floor for BM_SkinnedScene: the same grids (triangles, draw calls, checker textures,
// two-bone skinning on the processor, one directional light over an ambient) drawn by plain
// OpenGL 2.1 from buffer objects, with no engine and no Direct3D layer in between. The
// engine's frame rate divided by this one is how close the engine comes to what the machine
// can do.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "win32/win32.h"

namespace {

// The window, viewport and frustum share this size, so the frustum's aspect ratio is 1024 / 768,
// about 1.333.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
// Twelve segments give 13 x 13 = 169 vertices and 144 quads, which is 288 triangles and 864
// indices, so every index fits in 16 bits.
constexpr int kSegments = 12; // as scene_bench

// Position comes first and then the normal, 24 bytes per vertex; Draw's stride and its three-float
// normal offset rely on this order.
struct Vertex
{
    float x, y, z, nx, ny, nz;
};

// A 4 x 4 column-major OpenGL matrix.
struct Matrix
{
    // The default is the identity, so RotateTranslate only has to write the rotation and
    // translation entries.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Rotation about z by angle, then translation: where the upper bone takes a rest point.
Matrix RotateTranslate(float angle, float x, float y)
{
    // In column-major order, element (row, column) sits at m[column * 4 + row], so m[12] and m[13]
    // hold the translation. With angle 0 the result is the identity moved by (x, y).
    Matrix r;
    const float c = std::cos(angle), s = std::sin(angle);
    r.m[0] = c;
    r.m[1] = s;
    r.m[4] = -s;
    r.m[5] = c;
    r.m[12] = x;
    r.m[13] = y;
    return r;
}

class FloorWindow
{
public:
    // Registers the window class, creates a popup window and its SDL window, then creates a GL
    // context and makes it current. Returns false at the first step that fails, and the benchmark
    // then skips.
    bool Open()
    {
        win32::WNDCLASSA wc;
        wc.lpfnWndProc = [](win32::HWND w, win32::UINT m, win32::WPARAM wp, win32::LPARAM lp) {
            return win32::DefWindowProcA(w, m, wp, lp);
        };
        wc.lpszClassName = "floor_bench";
        if (!win32::RegisterClassA(wc))
            return false;
        window_ = win32::CreateWindowA("floor_bench", "floor", win32::WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                       nullptr);
        sdl_ = window_ ? win32::SdlWindowOf(window_) : nullptr;
        context_ = sdl_ ? SDL_GL_CreateContext(sdl_) : nullptr;
        if (!context_)
            return false;
        SDL_GL_MakeCurrent(sdl_, context_);
        // Swap interval 0 stops buffer swaps from waiting for the display refresh, so the measured
        // rate is not capped by it.
        SDL_GL_SetSwapInterval(0);
        return true;
    }

    ~FloorWindow()
    {
        // A context exists only if Open got as far as creating it.
        if (context_) {
            SDL_GL_MakeCurrent(sdl_, nullptr);
            SDL_GL_DeleteContext(context_);
        }
        // The benchmark also calls this before the window opens, so each run begins and ends with
        // the win32 layer reset.
        win32::ResetForTests();
    }

    void Swap() { SDL_GL_SwapWindow(sdl_); }

private:
    win32::HWND window_ = nullptr;
    SDL_Window* sdl_ = nullptr;
    SDL_GLContext context_ = nullptr;
};

// Builds an 8 x 8 checker: pixel i lies at row i / 8 and column i % 8, and odd parity picks a. For
// example, i = 0 gives b, i = 1 gives a and i = 8 gives a. On a little-endian machine, 0xAARRGGBB
// values are stored in memory as B, G, R, A, which matches GL_BGRA.
GLuint Checker(uint32_t a, uint32_t b)
{
    uint32_t pixels[64];
    for (int i = 0; i < 64; ++i)
        pixels[i] = ((i / 8 + i % 8) & 1) ? a : b;
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // This flag must be set before glTexImage2D so that the upload fills every level. Without
    // those levels, the mipmapped minifying filter would leave the texture incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return t;
}

// One grid: rest vertices, the upper bone's weight per vertex, texture coordinates and indices
// in static buffers, the skinned positions and normals in a stream buffer.
struct FloorGrid
{
    // Needs a current GL context. The stream buffer gets no storage here, so Skin must run before
    // the first Draw.
    FloorGrid()
    {
        std::vector<float> uv;
        std::vector<uint16_t> indices;
        for (int j = 0; j <= kSegments; ++j)
            for (int i = 0; i <= kSegments; ++i) {
                const float u = static_cast<float>(i) / kSegments, v = static_cast<float>(j) / kSegments;
                // The grid spans x from -0.5 to 0.5 and y from 0 to 1. Its normal faces -z,
                // towards the camera, which sits at negative z.
                rest.push_back({u - 0.5f, v, 0.0f, 0.0f, 0.0f, -1.0f});
                // The bottom row has weight 0 and follows only the lower bone; the top row has
                // weight 1 and follows only the upper bone.
                weight.push_back(v);
                // The second texture coordinate is flipped, so the top row samples t = 0.
                uv.insert(uv.end(), {u, 1.0f - v});
            }
        for (int j = 0; j < kSegments; ++j)
            for (int i = 0; i < kSegments; ++i) {
                // a is the quad's lower left corner, b its lower right, c its upper left and d its
                // upper right. For j = i = 0 they are 0, 1, 13 and 14, giving the triangles (13,
                // 14, 0) and (0, 14, 1).
                const auto a = static_cast<uint16_t>(j * (kSegments + 1) + i), b = static_cast<uint16_t>(a + 1),
                           c = static_cast<uint16_t>(a + kSegments + 1), d = static_cast<uint16_t>(c + 1);
                indices.insert(indices.end(), {c, d, a, a, d, b});
            }
        skinned.resize(rest.size());
        indexCount = static_cast<GLsizei>(indices.size());
        glGenBuffers(3, buffers);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[kCoords]);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(uv.size() * sizeof(float)), uv.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[kIndices]);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)),
                     indices.data(), GL_STATIC_DRAW);
    }

    // The GL context must still be current; the benchmark destroys its grids in an inner block
    // before the window goes away.
    ~FloorGrid() { glDeleteBuffers(3, buffers); }

    // The lower bone translates; the upper one rotates about the grid's foot and translates.
    void Skin(float x, float y, float bend)
    {
        // For vertex (0, 1, 0) with bend 0.6 and x = y = 0, the upper bone gives ux = -sin 0.6 =
        // -0.565 and uy = cos 0.6 = 0.825. With w = 1 that becomes the skinned position, while a
        // bottom vertex (w = 0) is only translated.
        const Matrix upper = RotateTranslate(bend, x, y);
        const float* m = upper.m;
        for (size_t k = 0; k < rest.size(); ++k) {
            const Vertex& r = rest[k];
            const float w = weight[k], l = 1.0f - w;
            const float ux = m[0] * r.x + m[4] * r.y + m[8] * r.z + m[12];
            const float uy = m[1] * r.x + m[5] * r.y + m[9] * r.z + m[13];
            const float uz = m[2] * r.x + m[6] * r.y + m[10] * r.z + m[14];
            // Normals take only the rotation part. A rotation about z leaves the rest normal (0,
            // 0, -1) as it is.
            const float unx = m[0] * r.nx + m[4] * r.ny + m[8] * r.nz;
            const float uny = m[1] * r.nx + m[5] * r.ny + m[9] * r.nz;
            const float unz = m[2] * r.nx + m[6] * r.ny + m[10] * r.nz;
            skinned[k] = {l * (r.x + x) + w * ux, l * (r.y + y) + w * uy, l * r.z + w * uz,
                          l * r.nx + w * unx,     l * r.ny + w * uny,     l * r.nz + w * unz};
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffers[kStream]);
        const auto bytes = static_cast<GLsizeiptr>(skinned.size() * sizeof(Vertex));
        // Allocating fresh storage lets the driver avoid waiting for earlier draws that still read
        // the previous contents.
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STREAM_DRAW); // orphan, then refill
        glBufferSubData(GL_ARRAY_BUFFER, 0, bytes, skinned.data());
    }

    // Each gl*Pointer call takes an offset into whichever buffer is bound at that moment, so each
    // bind must come right before its pointer call. The client states are enabled by the
    // benchmark.
    void Draw(GLuint texture) const
    {
        glBindTexture(GL_TEXTURE_2D, texture);
        glBindBuffer(GL_ARRAY_BUFFER, buffers[kStream]);
        glVertexPointer(3, GL_FLOAT, sizeof(Vertex), nullptr);
        glNormalPointer(GL_FLOAT, sizeof(Vertex), reinterpret_cast<const void*>(3 * sizeof(float)));
        glBindBuffer(GL_ARRAY_BUFFER, buffers[kCoords]);
        glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[kIndices]);
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
    }

    // These name the slots in buffers: skinned stream data, texture coordinates, and indices.
    enum { kStream, kCoords, kIndices };
    GLuint buffers[3] = {};
    std::vector<Vertex> rest;
    std::vector<float> weight;
    std::vector<Vertex> skinned;
    GLsizei indexCount = 0;
};

void BM_FloorScene(benchmark::State& state)
{
    win32::ResetForTests();
    FloorWindow window;
    if (!window.Open()) {
        state.SkipWithError("no display: run under an X server");
        return;
    }
    // columns = ceil(sqrt(count)): 16 gives 4, 64 gives 8 and 256 gives 16.
    const int count = static_cast<int>(state.range(0));
    const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
    const GLuint textures[2] = {Checker(0xFFE0A060, 0xFF603020), Checker(0xFF60A0E0, 0xFF203060)};
    {
        // The grids live in this block, so their buffers are deleted while the context is still
        // current and before the textures are deleted.
        std::vector<std::unique_ptr<FloorGrid>> grids;
        for (int k = 0; k < count; ++k)
            grids.push_back(std::make_unique<FloorGrid>());

        // Direct3D's left-handed camera at z = -distance looking at the origin, as OpenGL sees it.
        const float distance = 1.4f * static_cast<float>(columns);
        const float nearPlane = 0.5f, farPlane = 1000.0f, fov = 0.8f;
        // top = 0.5 * tan 0.4, about 0.211, and right = 0.211 * 1.333, about 0.282.
        const float top = nearPlane * std::tan(fov / 2.0f), right = top * static_cast<float>(kWidth) / kHeight;
        glViewport(0, 0, kWidth, kHeight);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-right, right, -top, top, nearPlane, farPlane);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glScalef(1.0f, 1.0f, -1.0f); // Direct3D's view space looks along +z, OpenGL's along -z
        // A point at the origin moves to z = distance and is then flipped to -distance, in front
        // of the GL eye.
        glTranslatef(0.0f, 0.0f, distance);
        // One directional light shining along (0.4, -0.5, 0.75), a dim ambient, white material.
        const float towardsLight[4] = {-0.4f, 0.5f, -0.75f, 0.0f}, white[4] = {1, 1, 1, 1},
                    ambient[4] = {0.19f, 0.19f, 0.19f, 1.0f}, black[4] = {0, 0, 0, 1};
        // A w of 0 makes the light directional. The light's vector is transformed by the current
        // modelview, so it lands in the same z-flipped eye space as the normals: (-0.4, 0.5,
        // 0.75), whose dot with the grid's eye-space normal (0, 0, 1) is 0.75.
        glLightfv(GL_LIGHT0, GL_POSITION, towardsLight);
        glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
        // With the light's own ambient set to black, only the global ambient of 0.19 adds light;
        // 0.19 is about 0x30 / 255, the level scene_bench sets.
        glLightfv(GL_LIGHT0, GL_AMBIENT, black);
        glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_TEXTURE_2D);
        // Modulate multiplies the texel by the lit vertex colour.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);

        float time = 0.0f;
        for (auto _ : state) {
            // Time advances a fixed step per frame rather than with the clock, so every run
            // animates through the same poses.
            time += 1.0f / 30.0f;
            glClearColor(0x10 / 255.0f, 0x20 / 255.0f, 0x30 / 255.0f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            for (int k = 0; k < count; ++k) {
                // With 4 columns, x runs over (-1.5 .. 1.5) * 1.2 and y over (-2 .. 1) * 1.2. The
                // rows are offset by half a row more, since each grid rises one unit from its
                // foot.
                const float x = (static_cast<float>(k % columns) - 0.5f * static_cast<float>(columns - 1)) * 1.2f;
                const float y = (static_cast<float>(k / columns) - 0.5f * static_cast<float>(columns)) * 1.2f;
                FloorGrid& grid = *grids[static_cast<size_t>(k)];
                // The bend swings up to 0.6 radians, and each grid's phase runs 0.3 ahead of the
                // one before.
                grid.Skin(x, y, 0.6f * std::sin(time + 0.3f * static_cast<float>(k)));
                // Odd grids get the first (warm) texture, as in scene_bench.
                grid.Draw(textures[k % 2 ? 0 : 1]);
            }
            window.Swap();
        }
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    glDeleteTextures(2, textures);
    // As a rate, the iteration count is divided by the elapsed time, which is wall time because of
    // UseRealTime.
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_FloorScene)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
