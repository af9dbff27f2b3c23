// Transforms, lights and material. World, view and projection load into OpenGL's matrices;
// lit draws run a small vertex program that reproduces Direct3D 9's fixed-function vertex
// lighting (point, spot and directional lights with Direct3D's attenuation, range and cone,
// material colour sources), leaving the fragment stages to the fixed function.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "d3d9/d3d9.h"

namespace d3d9 {

namespace {

// Compiled behind "#version 120" and definitions: LIGHTS (a call per light that is on:
// Directional(i), Point(i) or Spot(i)), SOURCE_DIFFUSE, SOURCE_AMBIENT, SOURCE_SPECULAR and
// SOURCE_EMISSIVE (0 the material, 1 the diffuse, 2 the specular vertex colour), TEXCOORDS
// (texture coordinate sets handed on), SPECULAR, FOG, LOCAL_VIEWER and NORMALIZE. Every output
// costs each vertex its room and copying in the rasteriser, so the program writes only what
// the fixed-function stages after it read.
const char* const kLightingVertexShader = R"(
uniform vec4 lightDiffuse[8];
uniform vec4 lightSpecular[8];
uniform vec4 lightAmbient[8];
uniform vec3 lightPosition[8];     // view space
uniform vec3 lightDirection[8];    // view space, unit length (or zero)
uniform vec4 lightAttenuation[8];  // a0, a1, a2, range
uniform vec3 lightCone[8];         // cos(theta / 2), cos(phi / 2), falloff
uniform vec4 materialDiffuse;
uniform vec4 materialAmbient;
uniform vec4 materialSpecular;
uniform vec4 materialEmissive;
uniform float materialPower;
uniform vec4 globalAmbient;

vec3 p;  // the vertex in view space
vec3 n;  // its normal
vec3 v;  // towards the viewer
vec3 ambient;
vec3 diffuse;
vec3 specular;

vec4 Source(int source, vec4 material) {
    if (source == 1) return gl_Color;
    if (source == 2) return gl_SecondaryColor;
    return material;
}

// Light i reaches the vertex from direction l, scaled by factor.
void Lit(int i, vec3 l, float factor) {
    ambient += lightAmbient[i].rgb * factor;
    float nl = dot(n, l);
    if (nl > 0.0) {
        diffuse += lightDiffuse[i].rgb * nl * factor;
#if SPECULAR
        vec3 h = l + v;
        float nh = dot(h, h) > 0.0 ? max(dot(n, normalize(h)), 0.0) : 0.0;
        if (nh > 0.0) specular += lightSpecular[i].rgb * pow(nh, materialPower) * factor;
#endif
    }
}

void Directional(int i) {
    Lit(i, -lightDirection[i], 1.0);
}

// Point and spot lights: range, attenuation and, for a spot, its cone.
void Positional(int i, bool spot) {
    vec3 d = lightPosition[i] - p;
    float distance = length(d);
    if (distance > lightAttenuation[i].w) return;
    vec3 l = distance > 0.0 ? d / distance : vec3(0.0);
    float a = lightAttenuation[i].x + lightAttenuation[i].y * distance +
              lightAttenuation[i].z * distance * distance;
    float factor = a > 0.0 ? 1.0 / a : 1.0;
    if (spot) {
        float rho = dot(lightDirection[i], -l);
        float inner = lightCone[i].x, outer = lightCone[i].y;
        if (rho <= outer) return;
        if (rho <= inner) factor *= pow((rho - outer) / (inner - outer), lightCone[i].z);
    }
    Lit(i, l, factor);
}

void Point(int i) { Positional(i, false); }
void Spot(int i) { Positional(i, true); }

void main() {
    vec4 eye = gl_ModelViewMatrix * gl_Vertex;
    p = eye.xyz / eye.w;
    n = gl_NormalMatrix * gl_Normal;
#if NORMALIZE
    if (dot(n, n) > 0.0) n = normalize(n);
#endif
#if LOCAL_VIEWER
    v = dot(p, p) > 0.0 ? normalize(-p) : vec3(0.0, 0.0, -1.0);
#else
    v = vec3(0.0, 0.0, -1.0);
#endif

    vec4 md = Source(SOURCE_DIFFUSE, materialDiffuse);
    vec4 ma = Source(SOURCE_AMBIENT, materialAmbient);
    vec4 ms = Source(SOURCE_SPECULAR, materialSpecular);
    vec4 me = Source(SOURCE_EMISSIVE, materialEmissive);

    ambient = globalAmbient.rgb;
    diffuse = vec3(0.0);
    specular = vec3(0.0);
    LIGHTS
    vec4 colour = vec4(me.rgb + ma.rgb * ambient + md.rgb * diffuse, md.a);
    gl_FrontColor = clamp(colour, 0.0, 1.0);
#if SPECULAR
    gl_FrontSecondaryColor = vec4(clamp(ms.rgb * specular, 0.0, 1.0), 0.0);
#endif
    gl_Position = ftransform();
#if FOG
    gl_FogFragCoord = abs(p.z);
#endif
#if TEXCOORDS > 0
    gl_TexCoord[0] = gl_TextureMatrix[0] * gl_MultiTexCoord0;
#endif
#if TEXCOORDS > 1
    gl_TexCoord[1] = gl_TextureMatrix[1] * gl_MultiTexCoord1;
#endif
#if TEXCOORDS > 2
    gl_TexCoord[2] = gl_TextureMatrix[2] * gl_MultiTexCoord2;
#endif
#if TEXCOORDS > 3
    gl_TexCoord[3] = gl_TextureMatrix[3] * gl_MultiTexCoord3;
#endif
#if TEXCOORDS > 4
    gl_TexCoord[4] = gl_TextureMatrix[4] * gl_MultiTexCoord4;
#endif
#if TEXCOORDS > 5
    gl_TexCoord[5] = gl_TextureMatrix[5] * gl_MultiTexCoord5;
#endif
#if TEXCOORDS > 6
    gl_TexCoord[6] = gl_TextureMatrix[6] * gl_MultiTexCoord6;
#endif
#if TEXCOORDS > 7
    gl_TexCoord[7] = gl_TextureMatrix[7] * gl_MultiTexCoord7;
#endif
}
)";

// Computes out = a × b for row-major 4×4 matrices. The product goes into the local r first and is
// copied at the end, so out may be the same array as a or b.
void Multiply(float out[16], const float a[16], const float b[16])
{
    float r[16];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float s = 0.0f;
            for (int k = 0; k < 4; k++)
                s += a[i * 4 + k] * b[k * 4 + j];
            r[i * 4 + j] = s;
        }
    memcpy(out, r, sizeof r);
}

// Returns the 16 floats of the matrix in row order, starting at m[0][0], which is the layout
// Multiply and glLoadMatrixf take.
const float* Elements(const D3DMATRIX& m) { return &m.m[0][0]; }

// (v, w) x m for a row vector.
void TransformRow(const D3DMATRIX& m, const D3DVECTOR& v, float w, float out[3])
{
    // With w = 0 (a direction), the fourth row drops out, so only the upper 3×3 applies and
    // translation is ignored.
    for (int c = 0; c < 3; c++)
        out[c] = v.x * m.m[0][c] + v.y * m.m[1][c] + v.z * m.m[2][c] + w * m.m[3][c];
    // Only points (w ≠ 0) get the homogeneous divide. When h is 1 the division is skipped as a
    // no-op, and when h is 0 it is skipped to avoid dividing by zero. For example, h = 2 halves
    // each output coordinate.
    if (w != 0.0f) {
        const float h = v.x * m.m[0][3] + v.y * m.m[1][3] + v.z * m.m[2][3] + w * m.m[3][3];
        if (h != 0.0f && h != 1.0f)
            for (int c = 0; c < 3; c++)
                out[c] /= h;
    }
}

// Unpacks a D3DCOLOR, with alpha in bits 24–31, red in 16–23, green in 8–15 and blue in 0–7, into
// RGBA floats in 0..1. For example, 0xFF808080 gives (0.502, 0.502, 0.502, 1).
void Colour(D3DCOLOR c, float out[4])
{
    out[0] = ((c >> 16) & 0xFF) / 255.0f;
    out[1] = ((c >> 8) & 0xFF) / 255.0f;
    out[2] = (c & 0xFF) / 255.0f;
    out[3] = ((c >> 24) & 0xFF) / 255.0f;
}

// The program's uniforms, in the order of kUniformNames.
enum UniformIndex {
    // Each enumerator is both an index into kUniformNames and an index into
    // LightingProgram::locations, so the two lists must stay in the same order.
    kLightDiffuse,
    kLightSpecular,
    kLightAmbient,
    kLightPosition,
    kLightDirection,
    kLightAttenuation,
    kLightCone,
    kMaterialDiffuse,
    kMaterialAmbient,
    kMaterialSpecular,
    kMaterialEmissive,
    kMaterialPower,
    kGlobalAmbient,
    // Sizes both kUniformNames and LightingProgram::locations.
    kUniformCount
};
// Each name must match a uniform in kLightingVertexShader exactly. A mismatched or optimised-away
// name makes glGetUniformLocation return -1, and OpenGL silently ignores glUniform calls at
// location -1.
const char* const kUniformNames[kUniformCount] = {
    "lightDiffuse",     "lightSpecular", "lightAmbient",    "lightPosition",   "lightDirection",
    "lightAttenuation", "lightCone",     "materialDiffuse", "materialAmbient", "materialSpecular",
    "materialEmissive", "materialPower", "globalAmbient"};

// The values of the uniforms for one draw (lights that are off stay zero).
struct LightingValues
{
    // The rows of each array are contiguous, so each array goes to the program in one glUniform*fv
    // call with a count of kMaxLights.
    float diffuse[kMaxLights][4], specular[kMaxLights][4], ambient[kMaxLights][4];
    float position[kMaxLights][3], direction[kMaxLights][3], attenuation[kMaxLights][4], cone[kMaxLights][3];
    // Held as a D3DMATERIAL9 so that Update can compare the whole material in one memcmp. Its
    // colour members are sent as vec4s starting at their .r field.
    D3DMATERIAL9 material;
    // Filled from D3DRS_AMBIENT by Colour.
    float globalAmbient[4];
};

} // namespace

// One compiled lighting variant: the program name, its uniform locations, and a copy of the values
// last uploaded to it, so unchanged uniforms can be skipped.
struct LightingProgram
{
    // The OpenGL program name.
    GLuint id = 0;
    // Indexed by UniformIndex. An entry is -1 where the compiled variant has no such uniform.
    GLint locations[kUniformCount] = {};
    // What the OpenGL program currently holds. It is meaningful only once anySent is true.
    LightingValues sent{};
    // False until the first upload, so every uniform is sent at least once, even one whose value
    // happens to equal the zero-initialised copy in sent.
    bool anySent = false;
};

// Frees only the record. The OpenGL program named by its id is not deleted here.
void DestroyLightingProgram(LightingProgram* program) { delete program; }

namespace {

// Sends a uniform whose value differs from what the program holds.
template <class T, class Send>
void Update(LightingProgram& p, T& sent, const T& value, Send send)
{
    // Skips the upload only when a first upload has already happened and the new value matches the
    // stored one byte for byte.
    if (p.anySent && memcmp(&sent, &value, sizeof value) == 0)
        return;
    // The stored copy is updated before sending. The send lambdas in PrepareLighting read from the
    // new values, not from sent.
    memcpy(&sent, &value, sizeof value);
    send();
}

} // namespace

// Loads world × view into OpenGL's model-view matrix and clears the flag that SetTransform raises
// for world and view changes.
void Device::LoadModelView()
{
    modelViewStale_ = false;
    float modelView[16];
    // With row vectors, v · World · View applies the world matrix first and then the view, so
    // world goes on the left.
    Multiply(modelView, Elements(world_), Elements(view_));
    // A row-vector Direct3D matrix read column by column is OpenGL's matrix for column vectors.
    glMatrixMode(GL_MODELVIEW);
    // glLoadMatrixf reads the floats column by column, so the row-major matrix arrives transposed,
    // which is exactly its form for column vectors.
    glLoadMatrixf(modelView);
}

// Stores a world, view or projection matrix. Any other state, or a null matrix, fails. The
// projection reaches OpenGL at once; world and view are left for PrepareLighting.
HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (state) {
    case D3DTS_WORLD:
        world_ = *matrix;
        break;
    case D3DTS_VIEW:
        view_ = *matrix;
        break;
    case D3DTS_PROJECTION:
        projection_ = *matrix;
        break;
    default:
        return D3DERR_INVALIDCALL;
    }
    // Makes the device's context current before any OpenGL call.
    MakeCurrent();
    if (state == D3DTS_PROJECTION) {
        // Tells PrepareLighting that a projection has been loaded, so it stops loading the default
        // one.
        projectionLoaded_ = true;
        // Direct3D's clip depth runs 0..w, OpenGL's -w..w: z' = 2z - w.
        const float toGl[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
        float projection[16];
        // toGl goes on the right, so the depth remap runs after the application's projection.
        Multiply(projection, Elements(projection_), toGl);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(projection);
        // Leaves OpenGL's matrix mode on model-view, which LoadModelView also targets.
        glMatrixMode(GL_MODELVIEW);
    } else {
        // Loaded by the next draw: meshes often set the world twice before drawing.
        modelViewStale_ = true;
    }
    return D3D_OK;
}

// Returns the stored Direct3D matrices, not the converted forms loaded into OpenGL.
HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix)
{
    if (!matrix)
        return D3DERR_INVALIDCALL;
    switch (state) {
    case D3DTS_WORLD:
        *matrix = world_;
        return D3D_OK;
    case D3DTS_VIEW:
        *matrix = view_;
        return D3D_OK;
    case D3DTS_PROJECTION:
        *matrix = projection_;
        return D3D_OK;
    default:
        return D3DERR_INVALIDCALL;
    }
}

// Stores the light without switching it on. It rejects an index at or beyond kMaxLights, a type
// outside point to directional, and a negative range or attenuation. Theta, Phi and Falloff are
// not checked.
HRESULT Device::SetLight(DWORD index, const D3DLIGHT9* light)
{
    if (!light || index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    if (light->Type < D3DLIGHT_POINT || light->Type > D3DLIGHT_DIRECTIONAL)
        return D3DERR_INVALIDCALL;
    if (light->Range < 0.0f || light->Attenuation0 < 0.0f || light->Attenuation1 < 0.0f || light->Attenuation2 < 0.0f)
        return D3DERR_INVALIDCALL;
    lights_[index] = *light;
    // Records that the slot holds a light, which GetLight and GetLightEnable require.
    lightSet_[index] = true;
    return D3D_OK;
}

// Fails for a slot that neither SetLight nor LightEnable has filled.
HRESULT Device::GetLight(DWORD index, D3DLIGHT9* light)
{
    if (!light || index >= kMaxLights || !lightSet_[index])
        return D3DERR_INVALIDCALL;
    *light = lights_[index];
    return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, bool enable)
{
    if (index >= kMaxLights)
        return D3DERR_INVALIDCALL;
    // Enabling a light never set gives Direct3D's default light.
    if (!lightSet_[index]) {
        // The value-initialised light is all zeros.
        lights_[index] = D3DLIGHT9{};
        lightSet_[index] = true;
    }
    // Disabling also leaves the slot marked as set.
    lightOn_[index] = enable;
    return D3D_OK;
}

// Fails for a slot that has never been filled.
HRESULT Device::GetLightEnable(DWORD index, bool* enable)
{
    if (!enable || index >= kMaxLights || !lightSet_[index])
        return D3DERR_INVALIDCALL;
    *enable = lightOn_[index];
    return D3D_OK;
}

// Only stored. PrepareLighting copies material_ into the uniforms on each lit draw.
HRESULT Device::SetMaterial(const D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    material_ = *material;
    return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL9* material)
{
    if (!material)
        return D3DERR_INVALIDCALL;
    *material = material_;
    return D3D_OK;
}

// Packs the variant into 32 bits. Each light kind takes 2 bits and each colour source takes 2,
// then texCoords takes 4 bits and the flags take the last 4: specular 8, fog 4, local viewer 2,
// normalize 1. For example, specular on with normalize on gives a low nibble of 9.
uint32_t Device::LightingVariant::Key() const
{
    uint32_t key = 0;
    for (uint8_t kind : lights)
        key = key << 2 | (kind & 3u);
    for (uint8_t source : sources)
        key = key << 2 | (source & 3u);
    key = key << 4 | (texCoords & 15u);
    return key << 4 | (specular ? 8u : 0u) | (fog ? 4u : 0u) | (localViewer ? 2u : 0u) | (normalize ? 1u : 0u);
}

// Returns the cached program for the variant, compiling it on first use. After any compile or link
// failure, programs already built are still returned, but no new variant is attempted again.
LightingProgram* Device::LightingProgramFor(const LightingVariant& variant)
{
    const uint32_t key = variant.Key();
    if (auto made = lightingPrograms_.find(key); made != lightingPrograms_.end())
        return made->second;
    // The failure flag is sticky, so a broken program is not recompiled on every draw.
    if (lightingProgramFailed_)
        return nullptr;
    // LIGHTS must expand on this one line, because a #define ends at the newline that snprintf
    // adds next. For example, kinds {3, 0, 1, 0…} give "#define LIGHTS Directional(0); Point(2);".
    std::string header = "#version 120\n#define LIGHTS";
    for (DWORD i = 0; i < kMaxLights; i++) {
        // Kind 0 means the light is off. Any other kind that is neither directional nor spot
        // compiles as a point light.
        const char* kind = variant.lights[i] == D3DLIGHT_DIRECTIONAL ? "Directional"
                           : variant.lights[i] == D3DLIGHT_SPOT      ? "Spot"
                           : variant.lights[i] != 0                  ? "Point"
                                                                     : nullptr;
        if (kind)
            header += std::string(" ") + kind + "(" + std::to_string(i) + ");";
    }
    // The order of the values must match the order of the macros. The sources are diffuse,
    // ambient, specular and emissive, as PrepareLighting fills them.
    char defines[384];
    snprintf(defines, sizeof defines,
             "\n#define SOURCE_DIFFUSE %d\n#define SOURCE_AMBIENT %d\n#define SOURCE_SPECULAR %d\n"
             "#define SOURCE_EMISSIVE %d\n#define TEXCOORDS %d\n#define SPECULAR %d\n#define FOG %d\n"
             "#define LOCAL_VIEWER %d\n#define NORMALIZE %d\n",
             variant.sources[0], variant.sources[1], variant.sources[2], variant.sources[3], variant.texCoords,
             variant.specular ? 1 : 0, variant.fog ? 1 : 0, variant.localViewer ? 1 : 0, variant.normalize ? 1 : 0);
    header += defines;
    // glShaderSource joins the two strings in order, so "#version 120" is the program's first line
    // and the macros precede their uses.
    const char* sources[2] = {header.c_str(), kLightingVertexShader};
    GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    // A null length array means both strings are read up to their terminating zero.
    glShaderSource(shader, 2, sources, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        fprintf(stderr, "Lighting vertex program: %s\n", log);
        glDeleteShader(shader);
        // Marks the failure so that later variants return null without compiling.
        lightingProgramFailed_ = true;
        return nullptr;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, shader);
    glLinkProgram(program);
    // Deleting an attached shader only flags it; OpenGL frees it once the program no longer uses
    // it.
    glDeleteShader(shader);
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        fprintf(stderr, "Lighting vertex program: %s\n", log);
        glDeleteProgram(program);
        lightingProgramFailed_ = true;
        return nullptr;
    }
    auto* made = new LightingProgram;
    made->id = program;
    // Uniforms the variant never reads get -1. For example, with SPECULAR 0 the shader does not
    // use lightSpecular, materialSpecular or materialPower, and sends to them are ignored.
    for (int u = 0; u < kUniformCount; u++)
        made->locations[u] = glGetUniformLocation(program, kUniformNames[u]);
    lightingPrograms_[key] = made;
    return made;
}

// Runs before a draw. It first brings the matrices up to date, then picks the lighting variant for
// the current states, binds it or falls back to fixed function, and uploads any uniform that
// changed.
void Device::PrepareLighting(const FvfLayout& layout, bool pretransformed)
{
    // The projection starts as Direct3D's identity, with Direct3D's depth range.
    if (!projectionLoaded_) {
        // The stored default goes through SetTransform, which applies the depth remap and sets
        // projectionLoaded_.
        const D3DMATRIX projection = projection_;
        SetTransform(D3DTS_PROJECTION, &projection);
    }
    if (modelViewStale_)
        LoadModelView();
    // A running effect program does its own lighting.
    if (programActive_)
        return;
    // Render states are read in their Direct3D encoding.
    const DWORD* rs = renderStates_;
    LightingProgram* program = nullptr;
    LightingVariant variant;
    // Pretransformed vertices, or lighting switched off, leave program null, and the draw uses the
    // fixed function without a vertex program.
    if (!pretransformed && rs[D3DRS_LIGHTING] != 0) {
        // Only lights that are both set and on enter the variant. A type other than directional or
        // spot is coded as a point light.
        for (DWORD i = 0; i < kMaxLights; i++)
            if (lightSet_[i] && lightOn_[i])
                variant.lights[i] = lights_[i].Type == D3DLIGHT_DIRECTIONAL || lights_[i].Type == D3DLIGHT_SPOT
                                        ? static_cast<uint8_t>(lights_[i].Type)
                                        : static_cast<uint8_t>(D3DLIGHT_POINT);
        // A colour source the vertices do not carry falls back to the material.
        auto source = [&](DWORD s) -> uint8_t {
            // With D3DRS_COLORVERTEX off, every source is the material.
            if (!rs[D3DRS_COLORVERTEX])
                return 0;
            // A layout offset of 0 or more means the vertex format carries that colour.
            if (s == D3DMCS_COLOR1 && layout.diffuse >= 0)
                return 1;
            if (s == D3DMCS_COLOR2 && layout.specular >= 0)
                return 2;
            return 0;
        };
        // Indices 0 to 3 are diffuse, ambient, specular and emissive, matching the SOURCE_* macros
        // in LightingProgramFor.
        variant.sources[0] = source(rs[D3DRS_DIFFUSEMATERIALSOURCE]);
        variant.sources[1] = source(rs[D3DRS_AMBIENTMATERIALSOURCE]);
        variant.sources[2] = source(rs[D3DRS_SPECULARMATERIALSOURCE]);
        variant.sources[3] = source(rs[D3DRS_EMISSIVEMATERIALSOURCE]);
        // The program hands on texture sets 0 to n−1, each through its texture matrix, for the n
        // leading stages that are not disabled.
        variant.texCoords = static_cast<uint8_t>(ActiveStageCount());
        variant.specular = rs[D3DRS_SPECULARENABLE] != 0;
        variant.fog = rs[D3DRS_FOGENABLE] != 0;
        // The view vector is read only in the specular term, so the local-viewer setting is
        // dropped when specular is off. This avoids building a second identical program.
        variant.localViewer = variant.specular && rs[D3DRS_LOCALVIEWER] != 0;
        variant.normalize = rs[D3DRS_NORMALIZENORMALS] != 0;
        program = LightingProgramFor(variant);
    }
    // When a lit draw is not needed or cannot be built, the program is unbound and colour sum is
    // switched off once. programStale_ forces this even if lightingBound_ is already false.
    if (!program) {
        if (lightingBound_ || programStale_) {
            glUseProgram(0);
            glDisable(GL_COLOR_SUM);
            lightingBound_ = false;
            boundLightingProgram_ = 0;
            programStale_ = false;
        }
        return;
    }
    // Rebinds when nothing is bound, when another variant is bound, or when programStale_ says the
    // binding may have changed elsewhere.
    if (!lightingBound_ || programStale_ || boundLightingProgram_ != program->id) {
        glUseProgram(program->id);
        boundLightingProgram_ = program->id;
        programStale_ = false;
    }
    lightingBound_ = true;
    // Colour sum adds the secondary colour written by the SPECULAR path after the texture stages.
    // It is on only when that output exists.
    if (variant.specular)
        glEnable(GL_COLOR_SUM);
    else
        glDisable(GL_COLOR_SUM);

    // Zero-initialised so that lights that are off send zeros and the byte comparisons in Update
    // stay stable between draws.
    LightingValues v{};
    for (DWORD i = 0; i < kMaxLights; i++) {
        // Off lights keep their zeroed entries.
        if (!variant.lights[i])
            continue;
        const D3DLIGHT9& l = lights_[i];
        // Copies the D3DCOLORVALUE's r, g, b and a floats straight into the vec4.
        memcpy(v.diffuse[i], &l.Diffuse, sizeof v.diffuse[i]);
        memcpy(v.specular[i], &l.Specular, sizeof v.specular[i]);
        memcpy(v.ambient[i], &l.Ambient, sizeof v.ambient[i]);
        // Lights are given in world space: the view matrix takes them to where the program lights.
        TransformRow(view_, l.Position, 1.0f, v.position[i]);
        TransformRow(view_, l.Direction, 0.0f, v.direction[i]);
        const float length = std::sqrt(v.direction[i][0] * v.direction[i][0] + v.direction[i][1] * v.direction[i][1] +
                                       v.direction[i][2] * v.direction[i][2]);
        // Renormalised because the view matrix may scale. A zero direction stays zero, which the
        // shader's uniform comment allows.
        if (length > 0.0f)
            for (float& c : v.direction[i])
                c /= length;
        v.attenuation[i][0] = l.Attenuation0;
        v.attenuation[i][1] = l.Attenuation1;
        v.attenuation[i][2] = l.Attenuation2;
        v.attenuation[i][3] = l.Range;
        // The cone is stored as cosines of the half angles. For example, Theta = π/3 gives an
        // inner value of cos(π/6) ≈ 0.866, and Phi = π/2 gives an outer value of cos(π/4) ≈ 0.707.
        // The shader cuts off at or below the outer value and applies falloff between the two.
        v.cone[i][0] = std::cos(l.Theta * 0.5f);
        v.cone[i][1] = std::cos(l.Phi * 0.5f);
        v.cone[i][2] = l.Falloff;
    }
    // The whole material is copied so it can be compared as one block.
    v.material = material_;
    // Global ambient comes from the D3DRS_AMBIENT colour, converted to floats.
    Colour(rs[D3DRS_AMBIENT], v.globalAmbient);

    LightingProgram& p = *program;
    LightingValues& sent = p.sent;
    const GLint* at = p.locations;
    // Each per-light array is compared and, if changed, sent whole for all kMaxLights entries.
    Update(p, sent.diffuse, v.diffuse, [&] { glUniform4fv(at[kLightDiffuse], kMaxLights, &v.diffuse[0][0]); });
    Update(p, sent.specular, v.specular, [&] { glUniform4fv(at[kLightSpecular], kMaxLights, &v.specular[0][0]); });
    Update(p, sent.ambient, v.ambient, [&] { glUniform4fv(at[kLightAmbient], kMaxLights, &v.ambient[0][0]); });
    Update(p, sent.position, v.position, [&] { glUniform3fv(at[kLightPosition], kMaxLights, &v.position[0][0]); });
    Update(p, sent.direction, v.direction, [&] { glUniform3fv(at[kLightDirection], kMaxLights, &v.direction[0][0]); });
    Update(p, sent.attenuation, v.attenuation,
           [&] { glUniform4fv(at[kLightAttenuation], kMaxLights, &v.attenuation[0][0]); });
    Update(p, sent.cone, v.cone, [&] { glUniform3fv(at[kLightCone], kMaxLights, &v.cone[0][0]); });
    // The material is compared as one block, so any change to it resends all five of its uniforms.
    Update(p, sent.material, v.material, [&] {
        glUniform4fv(at[kMaterialDiffuse], 1, &v.material.Diffuse.r);
        glUniform4fv(at[kMaterialAmbient], 1, &v.material.Ambient.r);
        glUniform4fv(at[kMaterialSpecular], 1, &v.material.Specular.r);
        glUniform4fv(at[kMaterialEmissive], 1, &v.material.Emissive.r);
        glUniform1f(at[kMaterialPower], v.material.Power);
    });
    // Global ambient is compared and sent as one vec4.
    Update(p, sent.globalAmbient, v.globalAmbient, [&] { glUniform4fv(at[kGlobalAmbient], 1, v.globalAmbient); });
    // From here on, Update may skip unchanged values.
    p.anySent = true;
}

} // namespace d3d9
