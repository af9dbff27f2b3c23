// Parses a small text format into techniques made of passes, each pass holding a list of render
// states and a linked GLSL program. CreateFromFile caches the parsed techniques by device
// generation and canonical path, so effects built from one file share the programs. The cache
// holds only weak pointers, so the programs are freed when the last such effect goes. Calls run in
// this order: SetTechnique, then Begin, then BeginPass and EndPass for each pass, then End.
// Parameters set by name wait in values_; BeginPass sends all of them to the pass's program, and
// CommitChanges sends only the changed ones.
#define GL_GLEXT_PROTOTYPES 1
#include "d3d9/d3d9_effect.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace d3d9 {

// A linked program plus its active uniforms. It is shared through shared_ptr by every effect made
// from the same file, and the GL program is deleted when the last owner releases it.
struct Effect::Program
{
    struct Uniform
    {
        GLint location = -1;
        GLenum type = 0;
        GLint size = 0;
        int unit = -1; // texture unit of a sampler
    };
    GLuint id = 0;
    uint64_t generation = 0; // of the device whose context holds the program
    // Keyed by the uniform name with any trailing "[0]" removed, so an array uniform is found by
    // its base name.
    std::map<std::string, Uniform> uniforms;
    ~Program()
    {
        // A program dies with its context; the name may mean another object in the current one.
        if (id && Device::CurrentGeneration() == generation)
            glDeleteProgram(id);
    }
};

namespace {

struct NamedState
{
    const char* name;
    D3DRENDERSTATETYPE state;
};

// The states a "state" line may name, looked up by exact, case-sensitive match; a state missing
// from this table cannot be set from an effect file.
const NamedState kStates[] = {
    {"ZENABLE", D3DRS_ZENABLE},
    {"FILLMODE", D3DRS_FILLMODE},
    {"SHADEMODE", D3DRS_SHADEMODE},
    {"ZWRITEENABLE", D3DRS_ZWRITEENABLE},
    {"ALPHATESTENABLE", D3DRS_ALPHATESTENABLE},
    {"SRCBLEND", D3DRS_SRCBLEND},
    {"DESTBLEND", D3DRS_DESTBLEND},
    {"CULLMODE", D3DRS_CULLMODE},
    {"ZFUNC", D3DRS_ZFUNC},
    {"ALPHAREF", D3DRS_ALPHAREF},
    {"ALPHAFUNC", D3DRS_ALPHAFUNC},
    {"ALPHABLENDENABLE", D3DRS_ALPHABLENDENABLE},
    {"FOGENABLE", D3DRS_FOGENABLE},
    {"STENCILENABLE", D3DRS_STENCILENABLE},
    {"STENCILFAIL", D3DRS_STENCILFAIL},
    {"STENCILZFAIL", D3DRS_STENCILZFAIL},
    {"STENCILPASS", D3DRS_STENCILPASS},
    {"STENCILFUNC", D3DRS_STENCILFUNC},
    {"STENCILREF", D3DRS_STENCILREF},
    {"STENCILMASK", D3DRS_STENCILMASK},
    {"STENCILWRITEMASK", D3DRS_STENCILWRITEMASK},
    {"TEXTUREFACTOR", D3DRS_TEXTUREFACTOR},
    {"LIGHTING", D3DRS_LIGHTING},
    {"COLORWRITEENABLE", D3DRS_COLORWRITEENABLE},
    {"BLENDOP", D3DRS_BLENDOP},
    {"DEPTHBIAS", D3DRS_DEPTHBIAS},
    {"SLOPESCALEDEPTHBIAS", D3DRS_SLOPESCALEDEPTHBIAS},
};

const char* const kPrelude = "#version 120\n"
                             "vec4 vekClip(vec4 p) { return vec4(p.x, p.y, 2.0 * p.z - p.w, p.w); }\n"
                             "#line 1\n";

// Returns the shader name, or 0 on failure after deleting the shader and appending its log
// prefixed with where.
GLuint Compile(GLenum type, const std::string& body, const std::string& where, std::string* errors)
{
    GLuint s = glCreateShader(type);
    const std::string text =
        (type == GL_VERTEX_SHADER ? std::string(kPrelude) : std::string("#version 120\n#line 1\n")) + body;
    const char* src = text.c_str();
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        // Passing one byte less than the buffer keeps the last byte zero, so a truncated log is
        // still terminated.
        glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
        if (errors)
            *errors += where + ": " + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

std::shared_ptr<Effect::Program> Link(const std::string& vs, const std::string& fs, const std::string& where,
                                      uint64_t generation, std::string* errors)
{
    // Both stages are compiled before either result is checked, so one call reports the errors of
    // both shaders.
    GLuint v = Compile(GL_VERTEX_SHADER, vs, where + " (vertex)", errors);
    GLuint f = Compile(GL_FRAGMENT_SHADER, fs, where + " (fragment)", errors);
    if (!v || !f) {
        if (v)
            glDeleteShader(v);
        if (f)
            glDeleteShader(f);
        return nullptr;
    }
    auto p = std::make_shared<Effect::Program>();
    p->id = glCreateProgram();
    p->generation = generation;
    glAttachShader(p->id, v);
    glAttachShader(p->id, f);
    glLinkProgram(p->id);
    // The attached shaders stay alive inside the program until it is deleted; releasing them here
    // only drops this code's references.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p->id, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p->id, sizeof log - 1, nullptr, log);
        if (errors)
            *errors += where + " (link): " + log;
        // Dropping p here runs ~Program, which deletes the failed GL program.
        return nullptr;
    }
    GLint count = 0;
    glGetProgramiv(p->id, GL_ACTIVE_UNIFORMS, &count);
    int nextUnit = 0;
    GLint previous = 0;
    // glUniform1i acts on the program in use, so this one is bound for the loop and the caller's
    // program is put back afterwards.
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(p->id);
    for (GLint i = 0; i < count; i++) {
        char name[256] = {};
        Effect::Program::Uniform u;
        glGetActiveUniform(p->id, static_cast<GLuint>(i), sizeof name - 1, nullptr, &u.size, &u.type, name);
        std::string n(name);
        // GL reports an array such as "bones[0]"; the stored key becomes "bones", while the
        // location is still looked up with the reported name.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0)
            n.resize(n.size() - 3);
        u.location = glGetUniformLocation(p->id, name);
        // Samplers take units in the order of their active uniform index (the first two get units
        // 0 and 1). The units are fixed at link time, and Upload binds each texture to its
        // sampler's unit.
        if (u.type == GL_SAMPLER_2D || u.type == GL_SAMPLER_CUBE) {
            u.unit = nextUnit++;
            glUniform1i(u.location, u.unit);
        }
        p->uniforms[n] = u;
    }
    glUseProgram(static_cast<GLuint>(previous));
    return p;
}

std::string Trim(const std::string& s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    // A line of nothing but whitespace trims to empty, which the parser then skips.
    if (a == std::string::npos)
        return {};
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// Parses an effect source; null with errors on failure.
std::shared_ptr<std::vector<Effect::Technique>> Parse(const std::string& text, const std::string& path,
                                                      uint64_t generation, std::string* errors)
{
    auto techniques = std::make_shared<std::vector<Effect::Technique>>();
    std::istringstream in(text);
    std::string line;
    // At Top each line is read as a keyword. In Vertex or Fragment mode, raw lines are gathered
    // until "fragment" or "end".
    enum { Top, Vertex, Fragment } mode = Top;
    std::string vs, fs;
    int lineNo = 0;
    // Returns nullptr so that callers can write return fail(...). lineNo names the line that
    // failed.
    auto fail = [&](const std::string& why) {
        if (errors)
            *errors += path + ":" + std::to_string(lineNo) + ": " + why + "\n";
        return nullptr;
    };
    while (std::getline(in, line)) {
        lineNo++;
        const std::string t = Trim(line);
        if (mode != Top) {
            // "fragment" switches modes only from Vertex; while in Fragment mode it is kept as
            // shader text.
            if (t == "fragment" && mode == Vertex) {
                mode = Fragment;
                continue;
            }
            if (t == "end") {
                if (techniques->empty() || techniques->back().passes.empty())
                    return fail("shader outside a pass");
                // Each "end" links the text gathered so far into the last pass. A second vertex
                // block in the same pass replaces that pass's program.
                auto program = Link(vs, fs, path + " line " + std::to_string(lineNo), generation, errors);
                if (!program)
                    return nullptr;
                techniques->back().passes.back().program = program;
                vs.clear();
                fs.clear();
                mode = Top;
                continue;
            }
            (mode == Vertex ? vs : fs) += line + "\n";
            continue;
        }
        if (t.empty() || t[0] == '#')
            continue;
        std::istringstream words(t);
        std::string keyword;
        words >> keyword;
        if (keyword == "technique") {
            Effect::Technique tech;
            // Only the first word after "technique" becomes the name; later words are ignored.
            words >> tech.name;
            if (tech.name.empty())
                return fail("technique without a name");
            techniques->push_back(tech);
        } else if (keyword == "pass") {
            if (techniques->empty())
                return fail("pass outside a technique");
            techniques->back().passes.emplace_back();
        } else if (keyword == "state") {
            if (techniques->empty() || techniques->back().passes.empty())
                return fail("state outside a pass");
            std::string name;
            long long value = 0;
            // The value is read as long long and converted to DWORD with wraparound, so -1 becomes
            // 0xFFFFFFFF. A missing or non-numeric value sets fail() and is reported below as an
            // unknown state.
            words >> name >> value;
            D3DRENDERSTATETYPE state;
            if (!RenderStateByName(name, &state) || words.fail())
                return fail("unknown render state " + name);
            techniques->back().passes.back().states.emplace_back(state, static_cast<DWORD>(value));
        } else if (keyword == "vertex") {
            if (techniques->empty() || techniques->back().passes.empty())
                return fail("shader outside a pass");
            mode = Vertex;
        } else {
            return fail("unknown keyword " + keyword);
        }
    }
    if (mode != Top)
        return fail("shader without end");
    if (techniques->empty())
        return fail("no technique");
    // Every pass must have reached an "end"; a "pass" line with no shader block fails the whole
    // file.
    for (auto& tech : *techniques)
        for (auto& pass : tech.passes)
            if (!pass.program)
                return fail("pass of technique " + tech.name + " has no shaders");
    return techniques;
}

// Compiled files by device and path, so each source is compiled once per device.
struct CacheKey
{
    // A device generation rather than a pointer, so programs compiled in an older context are
    // never reused.
    uint64_t device;
    std::string path;
    bool operator<(const CacheKey& o) const { return device != o.device ? device < o.device : path < o.path; }
};
std::map<CacheKey, std::weak_ptr<std::vector<Effect::Technique>>>& Cache()
{
    // Allocated once and never destroyed, so it can still be used during static destruction.
    // Expired entries stay in the map; they lock to null and are compiled again.
    static auto* cache = new std::map<CacheKey, std::weak_ptr<std::vector<Effect::Technique>>>;
    return *cache;
}

} // namespace

bool RenderStateByName(const std::string& name, D3DRENDERSTATETYPE* state)
{
    for (const NamedState& s : kStates)
        if (name == s.name) {
            *state = s.state;
            return true;
        }
    return false;
}

// Returns D3DERR_NOTFOUND for a file that cannot be opened, and D3DERR_INVALIDCALL for bad
// arguments, an oversized source or parse and compile errors.
HRESULT Effect::CreateFromFile(Device* device, const char* path, Effect** out, std::string* errors)
{
    if (!device || !path || !out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Parsing compiles and links shaders, so the device's context must be current first.
    device->MakeCurrent();
    // A canonical path lets different spellings of one file share a cache entry. If realpath
    // fails, the path as given is the key and the open below reports the error.
    char* real = realpath(path, nullptr);
    const std::string key = real ? real : path;
    free(real);
    // operator[] inserts an empty entry when the key is new; lock() then yields null and the file
    // is compiled.
    std::shared_ptr<std::vector<Technique>> techniques = Cache()[CacheKey{device->Generation(), key}].lock();
    if (!techniques) {
        std::ifstream f(path, std::ios::binary);
        if (!f) {
            if (errors)
                *errors += std::string(path) + ": cannot be opened\n";
            return D3DERR_NOTFOUND;
        }
        // Read in chunks up to one past the limit, so that an endless file stops here and a
        // small one does not cost a buffer of the largest size.
        std::string text;
        char chunk[16384];
        // With a 1 MiB limit and 16 KiB chunks, 64 reads fill the limit exactly. One more read
        // then returns 0 for a file of exactly that size, or pushes the size over the limit so the
        // file is rejected.
        while (text.size() <= kMaxSourceBytes) {
            f.read(chunk, sizeof chunk);
            const std::streamsize got = f.gcount();
            if (got <= 0)
                break;
            text.append(chunk, static_cast<size_t>(got));
        }
        if (text.size() > kMaxSourceBytes) {
            if (errors)
                *errors += std::string(path) + ": larger than the largest effect source\n";
            return D3DERR_INVALIDCALL;
        }
        // Messages use the path as given, not the canonical key.
        techniques = Parse(text, path, device->Generation(), errors);
        if (!techniques)
            return D3DERR_INVALIDCALL;
        // Only a weak reference is stored, so the cache itself keeps no programs alive.
        Cache()[CacheKey{device->Generation(), key}] = techniques;
    }
    auto* e = new Effect;
    e->device_ = device;
    e->techniques_ = techniques;
    *out = e;
    return D3D_OK;
}

Effect::~Effect()
{
    // Closes an open pass so its saved render states are restored; End itself is not required.
    if (begun_ && pass_ >= 0)
        EndPass();
}

UINT Effect::TechniqueCount() const { return static_cast<UINT>(techniques_->size()); }

// Searches every pass of every technique, not only the current one. Array parameters match by base
// name only, so "bones[1]" is not found.
bool Effect::HasParameter(const char* name) const
{
    if (!name)
        return false;
    for (const Technique& t : *techniques_)
        for (const Pass& p : t.passes)
            if (p.program->uniforms.count(name))
                return true;
    return false;
}

HRESULT Effect::SetTechnique(const char* name)
{
    if (!name)
        return D3DERR_INVALIDCALL;
    // The first technique with that exact name wins. An unknown name keeps the current technique.
    for (size_t i = 0; i < techniques_->size(); i++)
        if ((*techniques_)[i].name == name) {
            technique_ = static_cast<int>(i);
            return D3D_OK;
        }
    return D3DERR_INVALIDCALL;
}

HRESULT Effect::Begin(UINT* passes, DWORD)
{
    if (begun_)
        return D3DERR_INVALIDCALL;
    // flags are ignored. pass_ is reset so BeginPass can be called next.
    begun_ = true;
    pass_ = -1;
    if (passes)
        *passes = static_cast<UINT>((*techniques_)[static_cast<size_t>(technique_)].passes.size());
    return D3D_OK;
}

HRESULT Effect::BeginPass(UINT pass)
{
    const Technique& tech = (*techniques_)[static_cast<size_t>(technique_)];
    // A pass is refused while another is open, so EndPass must come between passes.
    if (!begun_ || pass_ >= 0 || pass >= tech.passes.size())
        return D3DERR_INVALIDCALL;
    pass_ = static_cast<int>(pass);
    const Pass& p = tech.passes[pass];
    device_->MakeCurrent();
    saved_.clear();
    // Each old value is saved before it is overwritten. If a pass sets CULLMODE twice, saved_
    // holds the original and then the first value, and restoring in reverse leaves the original.
    for (const auto& [state, value] : p.states) {
        DWORD old = 0;
        device_->GetRenderState(state, &old);
        saved_.emplace_back(state, old);
        device_->SetRenderState(state, value);
    }
    glUseProgram(p.program->id);
    device_->SetProgramActive(true);
    // Sends every stored value, including ones set before Begin or meant for other programs that
    // this one also declares.
    Upload(false);
    return D3D_OK;
}

HRESULT Effect::CommitChanges()
{
    if (pass_ < 0)
        return D3DERR_INVALIDCALL;
    // Only values marked changed since the last upload are sent, to the program of the open pass.
    Upload(true);
    return D3D_OK;
}

HRESULT Effect::EndPass()
{
    if (pass_ < 0)
        return D3DERR_INVALIDCALL;
    device_->MakeCurrent();
    glUseProgram(0);
    device_->SetProgramActive(false);
    // Restoring in reverse order undoes repeated states correctly, as described at BeginPass.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
        device_->SetRenderState(it->first, it->second);
    saved_.clear();
    pass_ = -1;
    return D3D_OK;
}

HRESULT Effect::End()
{
    if (!begun_)
        return D3DERR_INVALIDCALL;
    if (pass_ >= 0)
        EndPass();
    // Ending closes an open pass first, so End alone is enough to leave every render state
    // restored.
    begun_ = false;
    return D3D_OK;
}

HRESULT Effect::SetMatrix(const char* name, const float m[16]) { return SetFloatArray(name, m, 16); }

HRESULT Effect::SetVector(const char* name, const float v[4]) { return SetFloatArray(name, v, 4); }

HRESULT Effect::SetFloat(const char* name, float value) { return SetFloatArray(name, &value, 1); }

HRESULT Effect::SetFloatArray(const char* name, const float* values, UINT count)
{
    if (!name || !values)
        return D3DERR_INVALIDCALL;
    // A whole parameter stores count floats as given; Upload later limits them to what the uniform
    // holds.
    if (HasParameter(name)) {
        Value& v = values_[name];
        v.floats.assign(values, values + count);
        v.changed = true;
        return D3D_OK;
    }
    // "name[i]": element i of an array parameter.
    const char* open = strchr(name, '[');
    if (!open || open == name)
        return D3DERR_INVALIDCALL;
    char* end = nullptr;
    const long element = strtol(open + 1, &end, 10);
    // Accepts only digits followed by exactly "]": "bones[3]" gives base "bones" and element 3,
    // while "bones[3]x" and "bones[]" are refused.
    if (end == open + 1 || element < 0 || strcmp(end, "]") != 0)
        return D3DERR_INVALIDCALL;
    const std::string base(name, open);
    size_t elementFloats = 0;
    long elements = 0;
    for (const Technique& t : *techniques_)
        for (const Pass& p : t.passes) {
            auto it = p.program->uniforms.find(base);
            if (it == p.program->uniforms.end())
                continue;
            // The float count per element comes from the type in the last program found. The
            // element count is the largest array size among all programs.
            switch (it->second.type) {
            case GL_FLOAT:
                elementFloats = 1;
                break;
            case GL_FLOAT_VEC2:
                elementFloats = 2;
                break;
            case GL_FLOAT_VEC3:
                elementFloats = 3;
                break;
            case GL_FLOAT_VEC4:
                elementFloats = 4;
                break;
            case GL_FLOAT_MAT4:
                elementFloats = 16;
                break;
            default:
                break;
            }
            elements = std::max<long>(elements, it->second.size);
        }
    if (elementFloats == 0 || element >= elements)
        return D3DERR_INVALIDCALL;
    Value& v = values_[base];
    // For mat4 bones[8] and element 3, at is 48. The vector grows to 64 floats, the new floats are
    // zero, and the floats of other elements are kept.
    const size_t at = static_cast<size_t>(element) * elementFloats;
    if (v.floats.size() < at + elementFloats)
        v.floats.resize(at + elementFloats, 0.0f);
    // Only up to one element's worth of floats is copied, so a longer input cannot spill into the
    // next element.
    std::copy(values, values + std::min<size_t>(count, elementFloats), v.floats.begin() + static_cast<ptrdiff_t>(at));
    v.changed = true;
    return D3D_OK;
}

HRESULT Effect::SetTextureObject(const char* name, unsigned target, unsigned texture)
{
    // The name must be a uniform of some program in this effect, matched by its base name.
    if (!name || !HasParameter(name))
        return D3DERR_INVALIDCALL;
    Value& v = values_[name];
    v.target = target;
    v.texture = texture;
    v.changed = true;
    return D3D_OK;
}

void Effect::Upload(bool onlyChanged)
{
    // Requires an open pass; pass_ must be non-negative here.
    const Program& prog = *(*techniques_)[static_cast<size_t>(technique_)].passes[static_cast<size_t>(pass_)].program;
    for (auto& [name, value] : values_) {
        if (onlyChanged && !value.changed)
            continue;
        auto it = prog.uniforms.find(name);
        // Values this program does not declare are skipped; other passes may use them.
        if (it == prog.uniforms.end())
            continue;
        const Program::Uniform& u = it->second;
        const GLsizei n = static_cast<GLsizei>(value.floats.size());
        switch (u.type) {
        case GL_FLOAT:
            // The element count is the number of whole elements stored, capped at the uniform's
            // size. For example, 7 floats for a vec3 send 2 elements.
            glUniform1fv(u.location, std::min<GLsizei>(n, u.size), value.floats.data());
            break;
        case GL_FLOAT_VEC2:
            glUniform2fv(u.location, std::min<GLsizei>(n / 2, u.size), value.floats.data());
            break;
        case GL_FLOAT_VEC3:
            glUniform3fv(u.location, std::min<GLsizei>(n / 3, u.size), value.floats.data());
            break;
        case GL_FLOAT_VEC4:
            glUniform4fv(u.location, std::min<GLsizei>(n / 4, u.size), value.floats.data());
            break;
        case GL_FLOAT_MAT4:
            // A matrix is sent only with at least 16 floats. It is not transposed, matching the
            // header's M * v convention.
            if (n >= 16)
                glUniformMatrix4fv(u.location, std::min<GLsizei>(n / 16, u.size), GL_FALSE, value.floats.data());
            break;
        case GL_SAMPLER_2D:
        case GL_SAMPLER_CUBE:
            // The texture unit fixed at link time is selected, and unit 0 is made active again
            // afterwards.
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u.unit));
            glBindTexture(u.type == GL_SAMPLER_CUBE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, value.texture);
            glActiveTexture(GL_TEXTURE0);
            // The unit number is passed to the device through ForgetUnitBinding after the bind.
            device_->ForgetUnitBinding(static_cast<DWORD>(u.unit));
            break;
        default:
            break;
        }
    }
    // Every value is cleared, including those this program skipped. BeginPass sends everything
    // again anyway, so this only narrows later CommitChanges calls.
    for (auto& entry : values_)
        entry.second.changed = false;
}

} // namespace d3d9
