/*
 * Loads an effect from a text description. Its first line names the effect source file, and each
 * later line begins with a keyword: format (vertex elements), world (the world matrix array and
 * its length), or a binding that ties an effect parameter to engine state. Load parses the
 * description, builds a vertex declaration from the format flags and creates the device effect.
 * RestoreDevice rebuilds only those device objects from the parsed data. Each frame,
 * ApplyParameters pushes every binding's current value into the effect, while Begin and End
 * bracket pass 0 of the "Default" technique; m_inPass records an open pass so that Release can
 * close it.
 */
#include "ivekeffect.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "ivek.h"
#include "ivektex2.h"
#include "ivekvertx2.h"
#include "vekentity.h"
#include "vekframe.h"
#include "veklight.h"
#include "vekpath.h"
#include "vekvertx.h"

using namespace d3d9;

namespace {

// Products of the model-view bindings.
vekMatrix g_effectModelView;
// Scratch results, overwritten by each MODELVIEW or MODELVIEWPROJ binding in ApplyParameters.
vekMatrix g_effectModelViewProj;

// One line of at most kMaxLine characters (the rest of a longer line is skipped), without its
// line end; false at the end of the file or once *budget bytes have been read.
bool ReadLine(FILE* f, std::string* line, size_t* budget)
{
    line->clear();
    // Every byte read costs one unit of *budget, newline included. For example, with budget 5 and
    // "abcdefg\n", the call returns "abcd" with the budget at 0, and the next call returns false.
    if (*budget == 0)
        return false;
    int c = std::fgetc(f);
    if (c == EOF)
        return false;
    // Characters past kMaxLine are still read and counted, but dropped; a last line without a
    // newline still returns true.
    for (; c != EOF && c != '\n'; c = std::fgetc(f)) {
        if (--*budget == 0)
            break;
        if (line->size() < ivekEffect::kMaxLine)
            line->push_back(static_cast<char>(c));
    }
    // Budget is at least 1 here, because the loop breaks on a non-newline byte before it can reach
    // 0.
    if (c == '\n')
        --*budget;
    // Strips the carriage return of a CRLF line end.
    if (!line->empty() && line->back() == '\r')
        line->pop_back();
    return true;
}

bool CanOpen(const std::string& path)
{
    if (path.empty())
        return false;
    // Tests only that the file opens for reading; it is closed at once.
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The folder part of a path, with its separator ("" without one).
std::string FolderOf(const std::string& path)
{
    // For example, "a/b.txt" gives "a/".
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The text after the first word of s, leading blanks skipped.
std::string RestAfterWord(const std::string& s)
{
    // For example, "  texture  map  tex/a.dds" gives "map  tex/a.dds", and a second call gives
    // "tex/a.dds"; blanks inside the rest are kept.
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string::npos)
        return {};
    i = s.find_first_of(" \t", i);
    if (i == std::string::npos)
        return {};
    i = s.find_first_not_of(" \t", i);
    return i == std::string::npos ? std::string() : s.substr(i);
}

struct SingleName
{
    const char* keyword;
    int32_t code;
};

// Keywords whose only argument is the parameter name.
const SingleName kSingleNames[] = {
    {"view", VEK_EB_VIEW},
    {"viewdir", VEK_EB_VIEWDIR},
    {"invview", VEK_EB_INVVIEW},
    {"proj", VEK_EB_PROJ},
    {"viewproj", VEK_EB_VIEWPROJ},
    {"modelview", VEK_EB_MODELVIEW},
    {"modelviewproj", VEK_EB_MODELVIEWPROJ},
    {"invview_pos", VEK_EB_INVVIEW_POS},
    {"ambient", VEK_EB_AMBIENT},
    {"lightdir", VEK_EB_LIGHTDIR},
    {"time", VEK_EB_TIME},
};

// The slot number is passed to s_meshHooks.texture as the binding's argument.
int32_t TextureSlot(const std::string& name)
{
    if (name == "bump")
        return 1;
    if (name == "environment")
        return 2;
    return 0; // "diffuse" and unknown names
}

// The binding of a keyword line other than "format" and "world"; false drops the line.
bool ReadBinding(const std::string& keyword, const std::string& line, std::istringstream& words, vekEffectBinding& b)
{
    for (const SingleName& s : kSingleNames) {
        if (keyword == s.keyword) {
            b.code = s.code;
            // A missing parameter name drops the line.
            return static_cast<bool>(words >> b.name);
        }
    }
    if (keyword == "constant") {
        std::string type;
        if (!(words >> type >> b.name))
            return false;
        // Reads up to as many floats as values holds and stops at the first missing number; values
        // not given are left untouched.
        for (float& v : b.values)
            if (!(words >> v))
                break;
        // Any type other than float or float4 gives code 0, which drops the line.
        b.code = type == "float" ? VEK_EB_FLOAT : type == "float4" ? VEK_EB_FLOAT4 : 0;
        return b.code != 0;
    }
    if (keyword == "texture" || keyword == "texture_cube" || keyword == "texture_inmesh" ||
        keyword == "texture_inmesh_cube") {
        // The name, then the rest of the line.
        const std::string argument = RestAfterWord(RestAfterWord(line));
        // For the mesh forms, the argument's first word is the slot name.
        if (!(words >> b.name) || argument.empty())
            return false;
        if (keyword == "texture" || keyword == "texture_cube") {
            // Texture files come from the content folders only.
            if (!vekIsContainedName(argument))
                return false;
            const bool cube = keyword == "texture_cube";
            b.code = cube ? VEK_EB_TEXTURE_CUBE : VEK_EB_TEXTURE;
            b.fileName = argument;
            if (g_vekEngine)
                b.texture = g_vekEngine->m_textureManager.Load(argument.c_str(), 0, cube ? uint32_t{VEK_TEX_CUBE} : 0u,
                                                               true, false);
        } else {
            b.code = keyword == "texture_inmesh" ? VEK_EB_TEXTURE_INMESH : VEK_EB_TEXTURE_INMESH_CUBE;
            std::string slot;
            std::istringstream(argument) >> slot;
            b.argument = TextureSlot(slot);
        }
        return true;
    }
    if (keyword == "spotlight_infinite") {
        b.code = VEK_EB_SPOTLIGHT_INFINITE;
        if (!(words >> b.name))
            return false;
        // The second and third names are optional; ApplySpotlight skips the ones left empty.
        words >> b.secondName >> b.thirdName;
        return true;
    }
    return false; // unknown keywords skip their line
}

void SetTexture(Effect* effect, const char* name, vekTexture* texture)
{
    // When there is no device texture, nothing is set, and the effect keeps its previous value for
    // that parameter.
    if (!texture || !texture->HasDeviceTexture())
        return;
    if (BaseTexture* t = static_cast<ivekTexture2*>(texture)->DeviceTexture())
        effect->SetTextureObject(name, t->GLTarget(), t->GLName());
}

} // namespace

vekEffectBinding::~vekEffectBinding()
{
    if (texture)
        texture->Release(true);
}

ivekEffect::~ivekEffect()
{
    // Device objects are released first, then the parsed description.
    ivekEffect::Release();
    FreeDescription();
}

void ivekEffect::FreeDescription()
{
    for (int32_t i = 0; i < m_bindings.Count(); ++i)
        delete m_bindings[i];
    // The bindings are deleted before the count is reset, so no binding pointer outlives this
    // call.
    m_bindings.m_count = 0;
    m_format = 0;
    m_worldName.clear();
    m_worldCount = 1;
    m_sourcePath.clear();
}

// ---- Loading --------------------------------------------------------------------------------

bool ivekEffect::Load(const char* descriptionPath)
{
    // Device objects go first. If the file cannot be opened, ParseDescription returns before
    // FreeDescription, so the old description stays.
    Release();
    if (!ParseDescription(descriptionPath))
        return false;
    // A failed declaration leaves m_declaration null and does not change the result, which depends
    // only on creating the effect.
    BuildDeclaration();
    return CreateDeviceEffect();
}

bool ivekEffect::CreateDeviceEffect()
{
    if (!g_vekDevice || m_sourcePath.empty())
        return false;
    Effect* effect = nullptr;
    if (FAILED(Effect::CreateFromFile(g_vekDevice, m_sourcePath.c_str(), &effect)) || !effect)
        return false;
    m_effect = effect;
    return true;
}

void ivekEffect::Release()
{
    // Closes an open pass before the effect is released.
    if (m_inPass && m_effect) {
        m_effect->EndPass();
        m_effect->End();
    }
    m_inPass = false;
    if (m_effect) {
        m_effect->Release();
        m_effect = nullptr;
    }
    if (m_declaration) {
        m_declaration->Release();
        m_declaration = nullptr;
    }
}

bool ivekEffect::RestoreDevice()
{
    // Reuses the parsed format and source path; the description file is not read again.
    Release();
    BuildDeclaration();
    return CreateDeviceEffect();
}

bool ivekEffect::ParseDescription(const char* path)
{
    if (!path)
        return false;
    FILE* f = std::fopen(path, "r");
    if (!f)
        return false;
    FreeDescription();
    m_descriptionPath = path;

    std::string line;
    std::string source;
    // The budget covers the whole file, the source line included.
    size_t budget = kMaxDescriptionBytes;
    if (ReadLine(f, &line, &budget))
        source = line;
    // The source is a name inside the content folders; any other name leaves no source.
    if (!vekIsContainedName(source))
        m_sourcePath.clear();
    else if (CanOpen(source))
        m_sourcePath = source;
    else if (const std::string beside = FolderOf(m_descriptionPath) + source; CanOpen(beside))
        m_sourcePath = beside;
    else
        m_sourcePath = source;

    while (ReadLine(f, &line, &budget)) {
        std::istringstream words(line);
        std::string keyword;
        // Blank lines are skipped.
        if (!(words >> keyword))
            continue;
        if (keyword == "format") {
            std::string element;
            while (words >> element)
                m_format |= vekVertexElementFlag(element.c_str());
            continue;
        }
        if (keyword == "world") {
            std::string name;
            if (!(words >> name))
                continue;
            int count = 1;
            // A missing or non-positive count becomes 1; a later world line replaces an earlier
            // one.
            if (!(words >> count) || count < 1)
                count = 1;
            m_worldName = name;
            m_worldCount = count;
            continue;
        }

        // The unique_ptr deletes a rejected binding. An accepted one passes to m_bindings, which
        // FreeDescription deletes.
        auto binding = std::make_unique<vekEffectBinding>();
        if (ReadBinding(keyword, line, words, *binding))
            m_bindings.Add(binding.release());
    }
    std::fclose(f);
    // Returns true even when there are no bindings or no source.
    return true;
}

void ivekEffect::BuildDeclaration()
{
    if (m_declaration) {
        m_declaration->Release();
        m_declaration = nullptr;
    }
    if (!g_vekDevice)
        return;
    // Table order, but with specular before colour float as the vertex layout has them; colours
    // and texture sets numbered so that no two elements share a usage and index.
    std::vector<const vekVertexDeclRow*> rows;
    for (const vekVertexDeclRow& r : g_vekVertexDeclRows) {
        // The table ends at its first row with flag 0.
        if (r.flag == 0)
            break;
        rows.push_back(&r);
    }
    // A single pass that swaps only when colour float is directly followed by specular.
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i]->flag == VEK_VF_COLORF && rows[i + 1]->flag == VEK_VF_SPECULAR)
            std::swap(rows[i], rows[i + 1]);

    // The extra slot holds the end marker, which always fits because the loop stops at
    // MAXD3DDECLLENGTH elements.
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH + 1];
    int n = 0;
    int offset = 0;
    uint8_t textureIndex = 0;
    for (const vekVertexDeclRow* r : rows) {
        if (!(m_format & r->flag))
            continue;
        for (int32_t k = 0; k < r->count && n < MAXD3DDECLLENGTH; ++k) {
            // Texture sets are numbered 0, 1, 2 in order, specular is 1, and colour float is 2
            // when plain colour is also present. For example, COLOR, SPECULAR and COLORF get
            // indexes 0, 1 and 2.
            uint8_t index = 0;
            if (r->usage == D3DDECLUSAGE_TEXCOORD)
                index = textureIndex++;
            else if (r->flag == VEK_VF_SPECULAR)
                index = 1;
            else if (r->flag == VEK_VF_COLORF && (m_format & VEK_VF_COLOR))
                index = 2;
            // All elements sit in stream 0, packed back to back; for example, two 12-byte rows
            // give offsets 0 and 12.
            elements[n++] = {0, static_cast<uint16_t>(offset), r->type, D3DDECLMETHOD_DEFAULT, r->usage, index};
            offset += r->size;
        }
    }
    elements[n] = D3DDECL_END();
    VertexDeclaration* declaration = nullptr;
    if (SUCCEEDED(g_vekDevice->CreateVertexDeclaration(elements, &declaration)))
        m_declaration = declaration;
}

// ---- Drawing --------------------------------------------------------------------------------

void ivekEffect::SetMatrixElement(int32_t index, const vekMatrix* matrix)
{
    // A null matrix stands for the identity.
    if (!matrix)
        matrix = &g_vekIdentityMatrix;
    if (index == 0) {
        // Element 0 is kept as m_world for the model-view bindings even when the effect has no
        // world array.
        m_world = *matrix;
        m_hasWorld = true;
    }
    if (!m_effect || index < 0 || index >= m_worldCount || m_worldName.empty())
        return;
    char name[ivekEffect::kMaxLine + 16];
    // For example, "world[2]"; the buffer fits a name of up to kMaxLine characters plus the
    // bracketed index.
    std::snprintf(name, sizeof name, "%s[%d]", m_worldName.c_str(), index);
    m_effect->SetMatrix(name, matrix->m);
}

void ivekEffect::ApplySpotlight(const vekEffectBinding& b, const vekLightDesc& light)
{
    // The light's diffuse colour with alpha 1.
    const float colour[4] = {light.diffuse.r, light.diffuse.g, light.diffuse.b, 1.0f};
    m_effect->SetVector(b.name.c_str(), colour);
    if (b.secondName.empty())
        return;
    vekVec3 direction = light.direction;
    if (light.type == VEK_LIGHT_POINT) {
        // A point light shines from its position towards the origin, or towards the bone's world
        // translation (elements 12 to 14) when one is found.
        direction = vekVec3(-light.position.x, -light.position.y, -light.position.z);
        vekFrame* meshFrame = m_mesh ? m_mesh->Frame() : nullptr;
        // The bone is looked up once, and m_spotFrameLooked also caches a failed lookup.
        if (meshFrame && !m_spotFrameLooked) {
            m_spotFrame = meshFrame->FindBone();
            m_spotFrameLooked = true;
        }
        // Without a bone above the mesh the light shines towards the origin.
        if (meshFrame && m_spotFrame) {
            const float* w = m_spotFrame->m_world.m;
            direction = vekVec3(w[12] - light.position.x, w[13] - light.position.y, w[14] - light.position.z);
        }
    }
    vekVec3Normalize(&direction);
    // Moves the direction into view space, then normalises again.
    vekVec3InverseRotate(&g_vekViewMatrix, &direction);
    vekVec3Normalize(&direction);
    const float d[4] = {direction.x, direction.y, direction.z, 1.0f};
    m_effect->SetVector(b.secondName.c_str(), d);
    if (b.thirdName.empty())
        return;
    // The reversed direction plus (0, 0, -1), normalised; for example, direction (0, 0, 1) gives
    // (0, 0, -1).
    vekVec3 half(0.0f - direction.x, 0.0f - direction.y, -1.0f - direction.z);
    vekVec3Normalize(&half);
    const float h[4] = {half.x, half.y, half.z, 1.0f};
    m_effect->SetVector(b.thirdName.c_str(), h);
}

bool ivekEffect::ApplyParameters()
{
    // Always returns true, including when there is no effect.
    if (!m_effect)
        return true;
    // Light bindings use the engine's lights in order, and LIGHTDIR and SPOTLIGHT_INFINITE share
    // the counter. For example, a lightdir binding then a spotlight binding use lights 0 and 1; a
    // missing light does not advance the counter.
    int32_t lightCounter = 0;
    for (int32_t i = 0; i < m_bindings.Count(); ++i) {
        const vekEffectBinding& b = *m_bindings[i];
        const char* name = b.name.c_str();
        switch (b.code) {
        case VEK_EB_VIEW:
            m_effect->SetMatrix(name, g_vekViewMatrix.m);
            break;
        case VEK_EB_VIEWDIR:
            // Three floats starting at element 8 of the view matrix.
            m_effect->SetFloatArray(name, &g_vekViewMatrix.m[8], 3);
            break;
        case VEK_EB_INVVIEW:
            m_effect->SetMatrix(name, g_vekInvViewMatrix.m);
            break;
        case VEK_EB_PROJ:
            m_effect->SetMatrix(name, g_vekProjMatrix.m);
            break;
        case VEK_EB_VIEWPROJ:
            m_effect->SetMatrix(name, g_vekViewProjMatrix.m);
            break;
        case VEK_EB_MODELVIEW:
            // The world matrix is used only once SetMatrixElement has set index 0; otherwise the
            // view matrix alone is sent.
            if (m_hasWorld)
                vekMatrixMultiply(&g_effectModelView, &m_world, &g_vekViewMatrix);
            else
                g_effectModelView = g_vekViewMatrix;
            m_effect->SetMatrix(name, g_effectModelView.m);
            break;
        case VEK_EB_MODELVIEWPROJ:
            if (m_hasWorld)
                vekMatrixMultiply(&g_effectModelViewProj, &m_world, &g_vekViewProjMatrix);
            else
                g_effectModelViewProj = g_vekViewProjMatrix;
            m_effect->SetMatrix(name, g_effectModelViewProj.m);
            break;
        case VEK_EB_INVVIEW_POS: {
            // The inverse view's translation, that is, the camera position.
            const float p[4] = {g_vekInvViewMatrix.m[12], g_vekInvViewMatrix.m[13], g_vekInvViewMatrix.m[14], 1.0f};
            m_effect->SetVector(name, p);
            break;
        }
        case VEK_EB_FLOAT:
            m_effect->SetFloat(name, b.values[0]);
            break;
        case VEK_EB_FLOAT4:
            m_effect->SetVector(name, b.values);
            break;
        case VEK_EB_TEXTURE:
        case VEK_EB_TEXTURE_CUBE:
            SetTexture(m_effect, name, b.texture);
            break;
        case VEK_EB_TEXTURE_INMESH:
        case VEK_EB_TEXTURE_INMESH_CUBE:
            // Needs both a mesh and the texture hook; otherwise the parameter is left as it was.
            if (m_mesh && s_meshHooks.texture)
                SetTexture(m_effect, name, s_meshHooks.texture(m_mesh, b.argument));
            break;
        case VEK_EB_SPOTLIGHT_INFINITE:
        case VEK_EB_LIGHTDIR: {
            vekLight* light = g_vekEngine ? g_vekEngine->m_lightManager.GetLight(lightCounter) : nullptr;
            if (!light)
                break;
            ++lightCounter;
            if (b.code == VEK_EB_LIGHTDIR) {
                const vekVec3& d = light->m_desc.direction;
                const float v[3] = {d.x, d.y, d.z};
                m_effect->SetFloatArray(name, v, 3);
            } else {
                ApplySpotlight(b, light->m_desc);
            }
            break;
        }
        case VEK_EB_TIME:
            // Time is always sent as 0.
            m_effect->SetFloat(name, 0.0f);
            break;
        case VEK_EB_AMBIENT: {
            vekColour c;
            // The light manager's ARGB ambient colour, or 0 with no engine.
            vekColourFromArgb(&c, g_vekEngine ? g_vekEngine->m_lightManager.Ambient() : 0);
            const float v[4] = {c.r, c.g, c.b, 1.0f};
            m_effect->SetVector(name, v);
            break;
        }
        default:
            break;
        }
    }
    return true;
}

void ivekEffect::Begin()
{
    // Does nothing when a pass is already open. Only pass 0 is used, whatever the pass count.
    if (!m_effect || m_inPass)
        return;
    m_effect->SetTechnique("Default");
    m_passes = 0;
    if (FAILED(m_effect->Begin(&m_passes, 0)))
        return;
    if (m_passes > 0 && SUCCEEDED(m_effect->BeginPass(0))) {
        m_inPass = true;
    } else {
        // Ends the effect again when there are no passes or pass 0 fails to start, so nothing is
        // left open.
        m_effect->End();
    }
}

void ivekEffect::End()
{
    // Does nothing unless Begin opened a pass.
    if (!m_effect || !m_inPass)
        return;
    m_effect->EndPass();
    m_effect->End();
    m_inPass = false;
}
