// Effects: techniques of passes, each pass a set of render states and a GLSL program, with
// parameters set by name. This stands in for compiled effect files; the source format is
// our own:
//
//   # comment
//   technique Default
//   pass
//   state CULLMODE 1              (a render state by its name without D3DRS_, and a number)
//   vertex
//   ...GLSL 1.20 vertex shader...
//   fragment
//   ...GLSL 1.20 fragment shader...
//   end
//
// "pass" may repeat inside a technique and "technique" may repeat. Shaders read the vertex
// through the built-in attributes (gl_Vertex, gl_Normal, gl_Color, gl_MultiTexCoordN).
// Parameters are the programs' uniforms; "name[i]" names element i of an array uniform (float,
// vec2 to vec4 or mat4; the elements a program uses). A matrix parameter holds a Direct3D matrix as given
// (row vectors): a vertex shader writes M * v for the row-vector product v x M. Clip depth
// follows Direct3D (0 to w); shaders pass their position through vekClip(), which every
// vertex shader gets:  gl_Position = vekClip(worldViewProj * gl_Vertex);
// A sampler uniform takes the texture set with SetTexture under its name.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3d9 {

class Effect : public Unknown
{
public:
    // Largest effect source that is read; a larger file does not compile.
    static constexpr size_t kMaxSourceBytes = 1024 * 1024;

    // Reads and compiles an effect file; programs are compiled once per file and shared by every
    // effect made from it. Errors (unreadable file, syntax, compile or link log) go to *errors.
    static HRESULT CreateFromFile(Device* device, const char* path, Effect** out, std::string* errors = nullptr);
    ~Effect() override;

    HRESULT SetTechnique(const char* name);
    // Applies nothing yet; gives the current technique's pass count.
    HRESULT Begin(UINT* passes, DWORD flags);
    // Sets the pass's render states (restored at EndPass), its program and the parameters.
    HRESULT BeginPass(UINT pass);
    // Sends parameters changed since BeginPass.
    HRESULT CommitChanges();
    HRESULT EndPass();
    HRESULT End();

    HRESULT SetMatrix(const char* name, const float matrix[16]);
    HRESULT SetFloatArray(const char* name, const float* values, UINT count);
    HRESULT SetVector(const char* name, const float vector[4]);
    HRESULT SetFloat(const char* name, float value);
    // The texture of a sampler parameter, by its OpenGL target and name (0, 0 for none).
    HRESULT SetTextureObject(const char* name, unsigned glTarget, unsigned glTexture);

    bool HasParameter(const char* name) const;
    UINT TechniqueCount() const;

    struct Program;
    struct Pass
    {
        std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> states;
        std::shared_ptr<Program> program;
    };
    struct Technique
    {
        std::string name;
        std::vector<Pass> passes;
    };

private:
    Effect() = default;
    void Upload(bool onlyChanged);

    struct Value
    {
        std::vector<float> floats;
        unsigned target = 0, texture = 0;
        bool changed = true;
    };
    Device* device_ = nullptr;
    std::shared_ptr<std::vector<Technique>> techniques_;
    int technique_ = 0;
    int pass_ = -1;
    bool begun_ = false;
    std::map<std::string, Value> values_;
    std::vector<std::pair<D3DRENDERSTATETYPE, DWORD>> saved_;
};

// Looks a render state up by its name without the D3DRS_ prefix ("CULLMODE"); false if unknown.
bool RenderStateByName(const std::string& name, D3DRENDERSTATETYPE* state);

} // namespace d3d9
