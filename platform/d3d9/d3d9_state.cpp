// Render states and texture stages over OpenGL's fixed function.
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "d3d9/d3d9.h"

namespace d3d9 {

namespace {

// Render states hold float values as their bit patterns in a DWORD. memcpy reinterprets the bits
// without breaking aliasing rules.
float AsFloat(DWORD v)
{
    float f;
    memcpy(&f, &v, sizeof f);
    return f;
}

// The inverse of AsFloat. For example, 1.0f becomes 0x3F800000.
DWORD FloatBits(float f)
{
    DWORD v;
    memcpy(&v, &f, sizeof v);
    return v;
}

// D3DCMP_ALWAYS and any unknown value map to GL_ALWAYS.
GLenum GlCompare(DWORD f)
{
    switch (f) {
    case D3DCMP_NEVER:
        return GL_NEVER;
    case D3DCMP_LESS:
        return GL_LESS;
    case D3DCMP_EQUAL:
        return GL_EQUAL;
    case D3DCMP_LESSEQUAL:
        return GL_LEQUAL;
    case D3DCMP_GREATER:
        return GL_GREATER;
    case D3DCMP_NOTEQUAL:
        return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// The source flag picks the side being set. An unknown factor falls back to ONE for the source and
// ZERO for the destination, which is the non-blending default.
GLenum GlBlend(DWORD b, bool source)
{
    switch (b) {
    case D3DBLEND_ZERO:
        return GL_ZERO;
    case D3DBLEND_ONE:
        return GL_ONE;
    case D3DBLEND_SRCCOLOR:
        return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR:
        return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA:
        return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA:
        return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA:
        return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA:
        return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR:
        return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR:
        return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT:
        return GL_SRC_ALPHA_SATURATE;
    // The "both" modes set the source and the destination factor together.
    case D3DBLEND_BOTHSRCALPHA:
        // Source alpha on the source side and its complement on the destination side.
        // BOTHINVSRCALPHA swaps the two.
        return source ? GL_SRC_ALPHA : GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_BOTHINVSRCALPHA:
        return source ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    default:
        return source ? GL_ONE : GL_ZERO;
    }
}

// Direct3D's saturating INCRSAT and DECRSAT are OpenGL's clamping INCR and DECR. Its wrapping INCR
// and DECR are the _WRAP forms. Unknown values keep the stencil.
GLenum GlStencilOp(DWORD op)
{
    switch (op) {
    case D3DSTENCILOP_ZERO:
        return GL_ZERO;
    case D3DSTENCILOP_REPLACE:
        return GL_REPLACE;
    case D3DSTENCILOP_INCRSAT:
        return GL_INCR;
    case D3DSTENCILOP_DECRSAT:
        return GL_DECR;
    case D3DSTENCILOP_INVERT:
        return GL_INVERT;
    case D3DSTENCILOP_INCR:
        return GL_INCR_WRAP;
    case D3DSTENCILOP_DECR:
        return GL_DECR_WRAP;
    default:
        return GL_KEEP;
    }
}

// Looks up an OpenGL entry point at run time. The callers treat a null result as unavailable.
template <typename Fn>
Fn Proc(const char* name)
{
    return reinterpret_cast<Fn>(SDL_GL_GetProcAddress(name));
}

// Converts ARGB to RGBA floats and sets the given parameter of the active unit's texture
// environment.
void SetColour4(GLenum unitParam, DWORD argb)
{
    const GLfloat c[4] = {((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                          ((argb >> 24) & 0xFF) / 255.0f};
    glTexEnvfv(GL_TEXTURE_ENV, unitParam, c);
}

// One combiner argument: its source and operand for a colour or an alpha channel.
struct Arg
{
    // One of GL_PRIMARY_COLOR, GL_PREVIOUS, GL_TEXTURE or GL_CONSTANT.
    GLenum source;
    // Selects the colour or alpha of the source, optionally complemented.
    GLenum operand;
};

// Maps a D3DTA argument to a combiner source and operand. The selector bits pick the source, and
// the modifier bits pick the operand.
Arg GlArg(DWORD arg, bool alpha, bool firstStage)
{
    Arg a{GL_PREVIOUS, alpha ? static_cast<GLenum>(GL_SRC_ALPHA) : static_cast<GLenum>(GL_SRC_COLOR)};
    switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE:
        a.source = GL_PRIMARY_COLOR;
        break;
    case D3DTA_CURRENT:
        // On the first stage, the current value is the vertex colour.
        a.source = firstStage ? GL_PRIMARY_COLOR : GL_PREVIOUS;
        break;
    case D3DTA_TEXTURE:
        a.source = GL_TEXTURE;
        break;
    case D3DTA_TFACTOR:
    case D3DTA_CONSTANT:
        // The texture factor and the per-stage constant both read the unit's environment colour,
        // which ApplyTextureStages loads from D3DRS_TEXTUREFACTOR.
        a.source = GL_CONSTANT;
        break;
    // The specular colour is added after the stages in OpenGL; as an argument it reads as
    // the diffuse colour.
    case D3DTA_SPECULAR:
        a.source = GL_PRIMARY_COLOR;
        break;
    default:
        a.source = GL_PREVIOUS;
        break;
    }
    // An alpha channel always reads the alpha operand. D3DTA_ALPHAREPLICATE makes a colour
    // argument read alpha too, and D3DTA_COMPLEMENT turns either into one minus that value.
    const bool replicate = alpha || (arg & D3DTA_ALPHAREPLICATE);
    const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
    if (replicate)
        a.operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    else
        a.operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
    return a;
}

// Programs one channel (colour or alpha) of the current texture unit's combiner. On a stage
// without a texture a selected texture argument passes the current value on (untextured
// geometry keeps its vertex alpha under the default stage states); in other operations the
// missing texture reads as opaque white.
void Combine(DWORD op, DWORD arg1, DWORD arg2, bool alpha, bool firstStage, bool hasTexture)
{
    // Only the selecting operations get this rewrite. For example, the default stage 0 alpha op of
    // SELECTARG1 on TEXTURE without a texture becomes SELECTARG1 on CURRENT, which keeps the
    // vertex alpha.
    if (!hasTexture && (op == D3DTOP_SELECTARG1 || op == D3DTOP_SELECTARG2)) {
        auto pass = [](DWORD a) {
            // Keeps the modifier bits, such as complement and alpha-replicate, while swapping the
            // selector.
            return (a & D3DTA_SELECTMASK) == D3DTA_TEXTURE ? (a & ~D3DTA_SELECTMASK) | D3DTA_CURRENT : a;
        };
        arg1 = pass(arg1);
        arg2 = pass(arg2);
    }
    // Every OpenGL parameter name is chosen per channel, so one body programs both the RGB and the
    // alpha combiner.
    const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
    const GLenum src[3] = {static_cast<GLenum>(alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB),
                           static_cast<GLenum>(alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB),
                           static_cast<GLenum>(alpha ? GL_SOURCE2_ALPHA : GL_SOURCE2_RGB)};
    const GLenum opnd[3] = {static_cast<GLenum>(alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB),
                            static_cast<GLenum>(alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB),
                            static_cast<GLenum>(alpha ? GL_OPERAND2_ALPHA : GL_OPERAND2_RGB)};
    const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
    auto set = [&](int i, Arg a) {
        glTexEnvi(GL_TEXTURE_ENV, src[i], static_cast<GLint>(a.source));
        glTexEnvi(GL_TEXTURE_ENV, opnd[i], static_cast<GLint>(a.operand));
    };
    const Arg a1 = GlArg(arg1, alpha, firstStage), a2 = GlArg(arg2, alpha, firstStage);
    // The mode and scale are set on every call, because the unit keeps its environment from the
    // previous call.
    GLenum mode = GL_MODULATE;
    float factor = 1.0f;
    // GL_INTERPOLATE computes arg0 × arg2 + arg1 × (1 − arg2). With arg2 as the chosen alpha, this
    // is Direct3D's arg1 × alpha + arg2 × (1 − alpha).
    auto blendBy = [&](GLenum source) {
        mode = GL_INTERPOLATE;
        set(0, a1);
        set(1, a2);
        set(2, Arg{source, GL_SRC_ALPHA});
    };
    switch (op) {
    case D3DTOP_SELECTARG1:
        mode = GL_REPLACE;
        set(0, a1);
        break;
    case D3DTOP_SELECTARG2:
        mode = GL_REPLACE;
        set(0, a2);
        break;
    // The scale sets the combiner's multiplier. MODULATE2X falls through with 2, MODULATE4X sets
    // 4, and both then program a plain modulate. For example, 0.5 × 0.6 × 2 gives 0.6.
    case D3DTOP_MODULATE2X:
        factor = 2.0f;
        [[fallthrough]];
    case D3DTOP_MODULATE4X:
        if (op == D3DTOP_MODULATE4X)
            factor = 4.0f;
        [[fallthrough]];
    case D3DTOP_MODULATE:
        mode = GL_MODULATE;
        set(0, a1);
        set(1, a2);
        break;
    case D3DTOP_ADD:
        mode = GL_ADD;
        set(0, a1);
        set(1, a2);
        break;
    // ADD_SIGNED computes arg1 + arg2 − 0.5, and the 2X form doubles that result.
    case D3DTOP_ADDSIGNED2X:
        factor = 2.0f;
        [[fallthrough]];
    case D3DTOP_ADDSIGNED:
        mode = GL_ADD_SIGNED;
        set(0, a1);
        set(1, a2);
        break;
    case D3DTOP_SUBTRACT:
        mode = GL_SUBTRACT;
        set(0, a1);
        set(1, a2);
        break;
    case D3DTOP_BLENDDIFFUSEALPHA:
        blendBy(GL_PRIMARY_COLOR);
        break;
    case D3DTOP_BLENDTEXTUREALPHA:
        blendBy(GL_TEXTURE);
        break;
    case D3DTOP_BLENDFACTORALPHA:
        blendBy(GL_CONSTANT);
        break;
    case D3DTOP_BLENDCURRENTALPHA:
        // On the first stage, the current alpha is the vertex alpha.
        blendBy(firstStage ? GL_PRIMARY_COLOR : GL_PREVIOUS);
        break;
    case D3DTOP_DOTPRODUCT3:
        // GL_DOT3_RGB exists only for the RGB combiner, so the alpha channel modulates instead.
        mode = alpha ? GL_MODULATE : GL_DOT3_RGB;
        set(0, a1);
        set(1, a2);
        break;
    default:
        // Operations without a combiner counterpart (bump mapping, smooth add, ...) modulate.
        mode = GL_MODULATE;
        set(0, a1);
        set(1, a2);
        break;
    }
    // The scale is written even when it is 1, which clears a 2 or 4 left by an earlier operation.
    glTexEnvi(GL_TEXTURE_ENV, combine, static_cast<GLint>(mode));
    glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

} // namespace

// Resets every render state and texture-stage state to Direct3D's defaults, sets the fixed OpenGL
// conventions the rest of the device relies on, then pushes each stored state into OpenGL.
void Device::InitRenderStates()
{
    DWORD* rs = renderStates_;
    // States without an explicit default below start at zero.
    memset(renderStates_, 0, sizeof renderStates_);
    // Depth testing starts on only when the device has an automatic depth-stencil buffer.
    rs[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    rs[D3DRS_FILLMODE] = D3DFILL_SOLID;
    rs[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    rs[D3DRS_ZWRITEENABLE] = 1;
    rs[D3DRS_LASTPIXEL] = 1;
    rs[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    rs[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    rs[D3DRS_CULLMODE] = D3DCULL_CCW;
    rs[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    rs[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_FOGSTART] = FloatBits(0.0f);
    rs[D3DRS_FOGEND] = FloatBits(1.0f);
    rs[D3DRS_FOGDENSITY] = FloatBits(1.0f);
    rs[D3DRS_STENCILFAIL] = rs[D3DRS_STENCILZFAIL] = rs[D3DRS_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_STENCILMASK] = rs[D3DRS_STENCILWRITEMASK] = 0xFFFFFFFF;
    rs[D3DRS_CCW_STENCILFAIL] = rs[D3DRS_CCW_STENCILZFAIL] = rs[D3DRS_CCW_STENCILPASS] = D3DSTENCILOP_KEEP;
    rs[D3DRS_CCW_STENCILFUNC] = D3DCMP_ALWAYS;
    rs[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFF;
    rs[D3DRS_CLIPPING] = 1;
    rs[D3DRS_LIGHTING] = 1;
    rs[D3DRS_COLORVERTEX] = 1;
    rs[D3DRS_LOCALVIEWER] = 1;
    rs[D3DRS_DIFFUSEMATERIALSOURCE] = 1;  // colour 1
    rs[D3DRS_SPECULARMATERIALSOURCE] = 2; // colour 2
    rs[D3DRS_POINTSIZE] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MIN] = FloatBits(1.0f);
    rs[D3DRS_POINTSIZE_MAX] = FloatBits(64.0f);
    rs[D3DRS_MULTISAMPLEANTIALIAS] = 1;
    rs[D3DRS_MULTISAMPLEMASK] = 0xFFFFFFFF;
    rs[D3DRS_COLORWRITEENABLE] = 0xF;
    rs[D3DRS_BLENDOP] = D3DBLENDOP_ADD;

    // Stage 0 modulates the texture by the current colour and selects the texture alpha. Every
    // later stage starts disabled. Each stage reads the texture set of its own number.
    for (DWORD s = 0; s < kTextureStageCount; s++) {
        DWORD* ts = stageStates_[s];
        memset(ts, 0, sizeof stageStates_[s]);
        ts[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
        ts[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_COLORARG2] = D3DTA_CURRENT;
        ts[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
        ts[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
        ts[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
        ts[D3DTSS_TEXCOORDINDEX] = s;
        ts[D3DTSS_COLORARG0] = ts[D3DTSS_ALPHAARG0] = ts[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    }

    // Fixed OpenGL settings under the Direct3D model.
    glFrontFace(GL_CW); // Direct3D's front faces run clockwise on screen
    // Matches the D3DRS_DITHERENABLE default of zero, which ApplyRenderState then reapplies.
    glDisable(GL_DITHER);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Keeps any fixed-function specular colour apart, so it is added after texturing.
    glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    // Called only if the entry point exists. With it, flat-shaded primitives take their colour
    // from the vertex named in the inline note, as in Direct3D.
    if (auto provoking = Proc<void (*)(GLenum)>("glProvokingVertex"))
        provoking(0x8E4D /* first vertex */);
    // Every state has already been stored, so paired states such as ALPHAREF and ALPHAFUNC read
    // consistent partners.
    for (DWORD i = 0; i < kRenderStateCount; i++)
        ApplyRenderState(static_cast<D3DRENDERSTATETYPE>(i), renderStates_[i]);
}

// Applies one state to OpenGL. Paired cases read their partners, and sometimes the state itself,
// from renderStates_, so the caller must store v there before calling.
HRESULT Device::ApplyRenderState(D3DRENDERSTATETYPE state, DWORD v)
{
    const DWORD* rs = renderStates_;
    switch (state) {
    case D3DRS_ZENABLE:
        // Values above D3DZB_USEW are rejected.
        if (v > D3DZB_USEW)
            return D3DERR_INVALIDCALL;
        // OpenGL has no W-buffer: a W request gets the ordinary depth test.
        if (v == D3DZB_FALSE)
            glDisable(GL_DEPTH_TEST);
        else
            glEnable(GL_DEPTH_TEST);
        break;
    case D3DRS_FILLMODE:
        // Point and wireframe fill map to OpenGL's point and line modes. Every other value fills.
        glPolygonMode(GL_FRONT_AND_BACK, v == D3DFILL_POINT ? GL_POINT : v == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
        break;
    case D3DRS_SHADEMODE:
        glShadeModel(v == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
        break;
    case D3DRS_ZWRITEENABLE:
        glDepthMask(v ? GL_TRUE : GL_FALSE);
        break;
    case D3DRS_ALPHATESTENABLE:
        if (v)
            glEnable(GL_ALPHA_TEST);
        else
            glDisable(GL_ALPHA_TEST);
        break;
    case D3DRS_ALPHAREF:
    case D3DRS_ALPHAFUNC:
        // Only the low 8 bits of the reference count. For example, 128 becomes 0.502.
        glAlphaFunc(GlCompare(rs[D3DRS_ALPHAFUNC]), static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
        break;
    case D3DRS_SRCBLEND:
    case D3DRS_DESTBLEND:
    case D3DRS_BLENDOP:
    case D3DRS_ALPHABLENDENABLE:
        // Any of these four states re-derives the whole blend setup.
        ApplyBlend();
        break;
    case D3DRS_CULLMODE:
        ApplyCull();
        break;
    case D3DRS_ZFUNC:
        glDepthFunc(GlCompare(v));
        break;
    case D3DRS_DITHERENABLE:
        if (v)
            glEnable(GL_DITHER);
        else
            glDisable(GL_DITHER);
        break;
    case D3DRS_FOGENABLE:
        if (v)
            glEnable(GL_FOG);
        else
            glDisable(GL_FOG);
        break;
    case D3DRS_FOGCOLOR: {
        const GLfloat c[4] = {((v >> 16) & 0xFF) / 255.0f, ((v >> 8) & 0xFF) / 255.0f, (v & 0xFF) / 255.0f,
                              ((v >> 24) & 0xFF) / 255.0f};
        glFogfv(GL_FOG_COLOR, c);
        break;
    }
    case D3DRS_FOGTABLEMODE:
    case D3DRS_FOGVERTEXMODE: {
        // A table fog mode other than D3DFOG_NONE takes precedence over the vertex mode. NONE in
        // both falls back to linear, and D3DRS_FOGENABLE still decides whether fog applies.
        const DWORD mode = rs[D3DRS_FOGTABLEMODE] != D3DFOG_NONE ? rs[D3DRS_FOGTABLEMODE] : rs[D3DRS_FOGVERTEXMODE];
        glFogi(GL_FOG_MODE, mode == D3DFOG_EXP ? GL_EXP : mode == D3DFOG_EXP2 ? GL_EXP2 : GL_LINEAR);
        break;
    }
    case D3DRS_FOGSTART:
        // Fog start, end and density are floats carried in the DWORD.
        glFogf(GL_FOG_START, AsFloat(v));
        break;
    case D3DRS_FOGEND:
        glFogf(GL_FOG_END, AsFloat(v));
        break;
    case D3DRS_FOGDENSITY:
        glFogf(GL_FOG_DENSITY, AsFloat(v));
        break;
    case D3DRS_STENCILENABLE:
    case D3DRS_STENCILFAIL:
    case D3DRS_STENCILZFAIL:
    case D3DRS_STENCILPASS:
    case D3DRS_STENCILFUNC:
    case D3DRS_STENCILREF:
    case D3DRS_STENCILMASK:
    case D3DRS_STENCILWRITEMASK:
    case D3DRS_TWOSIDEDSTENCILMODE:
    case D3DRS_CCW_STENCILFAIL:
    case D3DRS_CCW_STENCILZFAIL:
    case D3DRS_CCW_STENCILPASS:
    case D3DRS_CCW_STENCILFUNC:
        // Any stencil state re-derives the whole stencil setup.
        ApplyStencil();
        break;
    case D3DRS_COLORWRITEENABLE:
        glColorMask((v & D3DCOLORWRITEENABLE_RED) != 0, (v & D3DCOLORWRITEENABLE_GREEN) != 0,
                    (v & D3DCOLORWRITEENABLE_BLUE) != 0, (v & D3DCOLORWRITEENABLE_ALPHA) != 0);
        break;
    case D3DRS_SCISSORTESTENABLE:
        if (v)
            glEnable(GL_SCISSOR_TEST);
        else
            glDisable(GL_SCISSOR_TEST);
        break;
    case D3DRS_DEPTHBIAS:
    case D3DRS_SLOPESCALEDEPTHBIAS: {
        const float bias = AsFloat(rs[D3DRS_DEPTHBIAS]), slope = AsFloat(rs[D3DRS_SLOPESCALEDEPTHBIAS]);
        // Polygon offset is switched on only when a bias is set. For example, a bias of 0.0001
        // becomes about 1678 steps.
        if (bias != 0.0f || slope != 0.0f) {
            glEnable(GL_POLYGON_OFFSET_FILL);
            // Direct3D's bias is in depth units of [0, 1]; OpenGL's in steps of the 24-bit buffer.
            glPolygonOffset(slope, bias * 16777215.0f);
        } else {
            glDisable(GL_POLYGON_OFFSET_FILL);
        }
        break;
    }
    case D3DRS_POINTSIZE:
        // A size of zero or less draws one-pixel points.
        glPointSize(AsFloat(v) > 0.0f ? AsFloat(v) : 1.0f);
        break;
    default:
        // Stored only: read where it takes effect (lighting, texture factor, ...).
        break;
    }
    // Even states that are only stored return success.
    return D3D_OK;
}

// Sets OpenGL blending from the four blend states, or switches it off when alpha blending is
// disabled.
void Device::ApplyBlend()
{
    const DWORD* rs = renderStates_;
    if (!rs[D3DRS_ALPHABLENDENABLE]) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    const DWORD src = rs[D3DRS_SRCBLEND], dst = rs[D3DRS_DESTBLEND];
    // A "both" source mode also supplies the destination factor, so D3DRS_DESTBLEND is ignored for
    // it.
    if (src == D3DBLEND_BOTHSRCALPHA || src == D3DBLEND_BOTHINVSRCALPHA)
        glBlendFunc(GlBlend(src, true), GlBlend(src, false));
    else
        glBlendFunc(GlBlend(src, true), GlBlend(dst, false));
    // Looked up once. Without the entry point, the blend equation is left unchanged.
    static auto blendEquation = Proc<void (*)(GLenum)>("glBlendEquation");
    if (blendEquation) {
        GLenum eq = GL_FUNC_ADD;
        switch (rs[D3DRS_BLENDOP]) {
        case D3DBLENDOP_SUBTRACT:
            eq = GL_FUNC_SUBTRACT;
            break;
        case D3DBLENDOP_REVSUBTRACT:
            eq = GL_FUNC_REVERSE_SUBTRACT;
            break;
        case D3DBLENDOP_MIN:
            eq = GL_MIN;
            break;
        case D3DBLENDOP_MAX:
            eq = GL_MAX;
            break;
        default:
            break;
        }
        blendEquation(eq);
    }
}

// The front face is set to clockwise, so culling Direct3D's clockwise faces means culling OpenGL's
// front faces. CCW and any unknown value cull the back faces.
void Device::ApplyCull()
{
    switch (renderStates_[D3DRS_CULLMODE]) {
    case D3DCULL_NONE:
        glDisable(GL_CULL_FACE);
        break;
    case D3DCULL_CW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT); // front faces are the clockwise ones
        break;
    default:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
    }
}

// Sets OpenGL stencil testing from the stored stencil states, or switches it off when stencil is
// disabled.
void Device::ApplyStencil()
{
    const DWORD* rs = renderStates_;
    if (!rs[D3DRS_STENCILENABLE]) {
        glDisable(GL_STENCIL_TEST);
        return;
    }
    glEnable(GL_STENCIL_TEST);
    // Only the low 8 bits of the reference are used, while the read and write masks are passed
    // whole.
    const GLint ref = static_cast<GLint>(rs[D3DRS_STENCILREF] & 0xFF);
    const GLuint mask = rs[D3DRS_STENCILMASK];
    glStencilMask(rs[D3DRS_STENCILWRITEMASK]);
    static auto funcSeparate = Proc<void (*)(GLenum, GLenum, GLint, GLuint)>("glStencilFuncSeparate");
    static auto opSeparate = Proc<void (*)(GLenum, GLenum, GLenum, GLenum)>("glStencilOpSeparate");
    // Without the separate-face entry points, two-sided mode falls back to one setting for both
    // faces, and the CCW states go unused.
    if (rs[D3DRS_TWOSIDEDSTENCILMODE] && funcSeparate && opSeparate) {
        // Clockwise faces are OpenGL's front faces here.
        funcSeparate(GL_FRONT, GlCompare(rs[D3DRS_STENCILFUNC]), ref, mask);
        opSeparate(GL_FRONT, GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                   GlStencilOp(rs[D3DRS_STENCILPASS]));
        funcSeparate(GL_BACK, GlCompare(rs[D3DRS_CCW_STENCILFUNC]), ref, mask);
        opSeparate(GL_BACK, GlStencilOp(rs[D3DRS_CCW_STENCILFAIL]), GlStencilOp(rs[D3DRS_CCW_STENCILZFAIL]),
                   GlStencilOp(rs[D3DRS_CCW_STENCILPASS]));
    } else {
        glStencilFunc(GlCompare(rs[D3DRS_STENCILFUNC]), ref, mask);
        glStencilOp(GlStencilOp(rs[D3DRS_STENCILFAIL]), GlStencilOp(rs[D3DRS_STENCILZFAIL]),
                    GlStencilOp(rs[D3DRS_STENCILPASS]));
    }
}

// Only stored. ApplyTextureStages turns the stages into combiner settings before a draw.
HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value)
{
    if (stage >= kTextureStageCount || static_cast<uint32_t>(type) >= kTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    stageStates_[stage][type] = value;
    return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value)
{
    if (!value || stage >= kTextureStageCount || static_cast<uint32_t>(type) >= kTextureStageStateCount)
        return D3DERR_INVALIDCALL;
    *value = stageStates_[stage][type];
    return D3D_OK;
}

DWORD Device::TexCoordSetOfStage(DWORD stage) const
{
    // The upper bits of the index are masked off. An out-of-range stage reads the set of its own
    // number.
    return stage < kTextureStageCount ? (stageStates_[stage][D3DTSS_TEXCOORDINDEX] & 0xFFFF) : stage;
}

namespace {

// Fixed-function texture units, up to the stages Direct3D has.
GLint TextureUnits()
{
    // Queried once, so the first call needs a current context.
    static const GLint units = [] {
        GLint n = 0;
        glGetIntegerv(GL_MAX_TEXTURE_UNITS, &n);
        return n > static_cast<GLint>(kTextureStageCount) ? static_cast<GLint>(kTextureStageCount) : n;
    }();
    return units;
}

} // namespace

// Counts the leading stages that are not disabled, up to the unit count. For example, stage ops
// MODULATE, DISABLE, MODULATE give 1.
int Device::ActiveStageCount() const
{
    const GLint units = TextureUnits();
    int count = 0;
    while (count < units && stageStates_[count][D3DTSS_COLOROP] != D3DTOP_DISABLE)
        count++;
    return count;
}

// Marks the unit's 2D and cube bindings as unknown, so ApplyTextureStages rebinds on the next
// draw.
void Device::ForgetUnitBinding(DWORD unit)
{
    if (unit < kTextureStageCount)
        unitShadow_[unit].bound2D = unitShadow_[unit].boundCube = kUnitUnknown;
}

// Clears the shadow of every unit that records this texture name as bound, on either target.
void Device::ForgetTextureName(unsigned name)
{
    for (UnitShadow& unit : unitShadow_) {
        if (unit.bound2D == name)
            unit.bound2D = kUnitUnknown;
        if (unit.boundCube == name)
            unit.boundCube = kUnitUnknown;
    }
}

// Brings each fixed-function unit into line with its stage. It binds the stage's texture, or a
// white texture when the stage has none, enables one target, and programs the combiner. Shadow
// state in unitShadow_ skips OpenGL calls whose result is already in place.
void Device::ApplyTextureStages()
{
    const GLint units = TextureUnits();
    // The loop assumes unit 0 is active on entry, and select(0) at the end restores that.
    GLint selected = 0; // the active unit, left at 0 between draws
    auto select = [&](GLint u) {
        if (selected != u)
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        selected = u;
    };
    // Unit u samples target alone (0: none).
    auto enable = [&](GLint u, UnitShadow& shadow, GLenum target) {
        // Switches the unit to sampling exactly one target, or none, disabling whatever target was
        // enabled before.
        if (shadow.enabled == target)
            return;
        select(u);
        if (shadow.enabled != 0)
            glDisable(shadow.enabled);
        if (target != 0)
            glEnable(target);
        shadow.enabled = target;
    };
    // Once one stage is disabled, every later unit is switched off too, as in Direct3D.
    bool open = true; // no earlier stage was disabled
    for (GLint u = 0; u < units; u++) {
        const DWORD* ts = stageStates_[u];
        UnitShadow& shadow = unitShadow_[u];
        const bool active = open && ts[D3DTSS_COLOROP] != D3DTOP_DISABLE;
        if (!active) {
            open = false;
            enable(u, shadow, 0);
            continue;
        }
        // A target of 0 means the stage has no texture.
        const GLenum target = stageTarget_[u];
        // A stage without a texture samples opaque white, so its other arguments still count.
        const GLenum sampled = target == 0 ? GL_TEXTURE_2D : target;
        // The white texture is created once, on the first stage that needs it. glBindTexture has
        // then bound it on unit u, so the shadow records it.
        if (target == 0 && whiteTexture_ == 0) {
            // Read as BGRA bytes, all ones give an opaque white texel.
            const uint32_t white = 0xFFFFFFFF;
            select(u);
            glGenTextures(1, &whiteTexture_);
            glBindTexture(GL_TEXTURE_2D, whiteTexture_);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
            shadow.bound2D = whiteTexture_;
        }
        const unsigned texture = target == 0 ? whiteTexture_ : stageTexture_[u];
        // OpenGL keeps a separate binding per target on each unit, so the 2D and cube bindings are
        // shadowed separately.
        unsigned& bound = sampled == GL_TEXTURE_CUBE_MAP ? shadow.boundCube : shadow.bound2D;
        if (bound != texture) {
            select(u);
            glBindTexture(sampled, texture);
            bound = texture;
        }
        enable(u, shadow, sampled);
        // A disabled alpha operation passes the alpha on.
        const bool alphaOff = ts[D3DTSS_ALPHAOP] == D3DTOP_DISABLE;
        // Collects everything Combine and the environment colour depend on: the six ops and
        // arguments, whether a texture is present, and the texture factor. An identical set skips
        // the reprogramming.
        const DWORD combine[8] = {ts[D3DTSS_COLOROP],
                                  ts[D3DTSS_COLORARG1],
                                  ts[D3DTSS_COLORARG2],
                                  alphaOff ? static_cast<DWORD>(D3DTOP_SELECTARG1) : ts[D3DTSS_ALPHAOP],
                                  alphaOff ? static_cast<DWORD>(D3DTA_CURRENT) : ts[D3DTSS_ALPHAARG1],
                                  ts[D3DTSS_ALPHAARG2],
                                  target != 0,
                                  renderStates_[D3DRS_TEXTUREFACTOR]};
        if (shadow.combineKnown && memcmp(shadow.combine, combine, sizeof combine) == 0)
            continue;
        select(u);
        // GL_COMBINE makes the unit honour the per-channel settings that Combine writes.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        SetColour4(GL_TEXTURE_ENV_COLOR, combine[7]);
        const bool first = u == 0;
        // The colour and alpha channels are programmed separately, with the same first-stage and
        // texture flags.
        Combine(combine[0], combine[1], combine[2], false, first, target != 0);
        Combine(combine[3], combine[4], combine[5], true, first, target != 0);
        memcpy(shadow.combine, combine, sizeof combine);
        shadow.combineKnown = true;
    }
    select(0);
}

// ---- Render targets ---------------------------------------------------------------------------

namespace {

// OpenGL's window origin can be moved to the upper left (GL_ARB_clip_control), which turns the
// picture upside down inside the viewport for every kind of draw alike.
PFNGLCLIPCONTROLPROC ClipControl()
{
    // Looked up once. It is null when the extension is absent, and callers then handle the row
    // order themselves.
    static const PFNGLCLIPCONTROLPROC fn =
        SDL_GL_ExtensionSupported("GL_ARB_clip_control") ? Proc<PFNGLCLIPCONTROLPROC>("glClipControl") : nullptr;
    return fn;
}

PFNGLBINDFRAMEBUFFERPROC BindFramebuffer()
{
    // The core entry point is preferred, with the EXT name as a fallback.
    static const PFNGLBINDFRAMEBUFFERPROC fn = [] {
        auto f = Proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer");
        return f ? f : Proc<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebufferEXT");
    }();
    return fn;
}

PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer()
{
    // The core entry point is preferred, with the EXT name as a fallback.
    static const PFNGLBLITFRAMEBUFFERPROC fn = [] {
        auto f = Proc<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebuffer");
        return f ? f : Proc<PFNGLBLITFRAMEBUFFERPROC>("glBlitFramebufferEXT");
    }();
    return fn;
}

// The render-target texture of a surface, or null.
BaseTexture* TargetTexture(Surface* surface)
{
    // Only level 0 of a 2D texture that has a framebuffer qualifies.
    BaseTexture* t = surface ? surface->Container() : nullptr;
    return t && t->GetType() == D3DRTYPE_TEXTURE && surface->Level() == 0 && t->Framebuffer() != 0 ? t : nullptr;
}

} // namespace

// Only target 0 is supported. A surface without a container selects the back buffer. A contained
// surface must be a render-target texture of this device. The viewport is then reset to cover the
// whole new target.
HRESULT Device::SetRenderTarget(DWORD index, Surface* surface)
{
    if (index != 0 || !surface)
        return D3DERR_INVALIDCALL;
    BaseTexture* texture = TargetTexture(surface);
    if (surface->Container() ? !texture || texture->OwnerDevice() != this : false)
        return D3DERR_INVALIDCALL;
    // A texture target needs framebuffer objects.
    if (texture && !BindFramebuffer())
        return D3DERR_NOTAVAILABLE;
    MakeCurrent();
    // Called before target_ changes, so it works on the outgoing texture while its framebuffer is
    // still bound.
    if (target_.Get() != (texture ? surface : nullptr))
        FlipTargetRows();
    if (texture) {
        D3DSURFACE_DESC desc;
        surface->GetDesc(&desc);
        targetWidth_ = desc.Width;
        targetHeight_ = desc.Height;
        // Holds the surface as the current target and remembers its size.
        target_.Reset(surface);
    } else {
        target_.Reset(nullptr);
    }
    ApplyTarget();
    const D3DVIEWPORT9 whole{0, 0, TargetWidth(), TargetHeight(), 0.0f, 1.0f};
    return SetViewport(&whole);
}

// Returns the texture target with an added reference. When the back buffer is the target, a new
// Surface for the device is returned instead.
HRESULT Device::GetRenderTarget(DWORD index, Surface** out)
{
    if (!out || index != 0)
        return D3DERR_INVALIDCALL;
    if (Surface* s = target_.Get()) {
        s->AddRef();
        *out = s;
    } else {
        *out = new Surface(this);
    }
    return D3D_OK;
}

int Device::TargetWindowY(int y, int height) const
{
    // A flipped texture target keeps Direct3D's rows: row y is OpenGL's y.
    if (target_.Get() && ClipControl())
        return y;
    // Converts a Direct3D rectangle, measured from the top, into OpenGL's bottom-based row. For
    // example, with a height of 600, y = 10 and height = 100, the result is 490.
    return static_cast<int>(TargetHeight()) - y - height;
}

// True only when a texture target is drawn with the upper-left origin, so its rows are stored top
// first.
bool Device::TargetRowsTopFirst() const { return target_.Get() && ClipControl(); }

HRESULT Device::ReadTargetBgr(int x, int y, int width, int height, RowOrder order, uint8_t* out)
{
    // The rectangle must lie wholly inside the current target.
    if (!out || width <= 0 || height <= 0 || x < 0 || y < 0 || x + width > static_cast<int>(TargetWidth()) ||
        y + height > static_cast<int>(TargetHeight()))
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // When the back buffer is the target, the read goes through the back read buffer.
    if (!target_.Get())
        glReadBuffer(BackReadBuffer());
    const bool topFirst = order == RowOrder::kTopFirst;
    // Rows are reversed when the requested order differs from the order the target holds them in.
    ReadRows(x, TargetWindowY(y, height), width, height, GL_BGR, 3, topFirst != TargetRowsTopFirst(), out);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT Device::ReadSurfaceBgr(Surface* surface, RowOrder order, uint8_t* out)
{
    // The surface must be a render-target texture of this device other than the current target.
    BaseTexture* texture = surface ? TargetTexture(surface) : nullptr;
    if (!out || !texture || surface == target_.Get() || texture->OwnerDevice() != this || !BindFramebuffer())
        return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    surface->GetDesc(&desc);
    MakeCurrent();
    // A texture that is not the current target holds its top row first.
    BindFramebuffer()(GL_READ_FRAMEBUFFER, texture->Framebuffer());
    ReadRows(0, 0, static_cast<int>(desc.Width), static_cast<int>(desc.Height), GL_BGR, 3,
             order == RowOrder::kBottomFirst, out);
    const BaseTexture* current = TargetTexture(target_.Get());
    // Restores the read framebuffer to the current target, or to the back buffer when there is no
    // texture target.
    BindFramebuffer()(GL_READ_FRAMEBUFFER, current ? current->Framebuffer() : BackFramebuffer());
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

// Reads a block of pixels into out. When reversed is set, out receives the rows in the opposite
// order to OpenGL's.
void Device::ReadRows(int glX, int glY, int width, int height, unsigned format, int pixelBytes, bool reversed,
                      uint8_t* out)
{
    // Mesa turns the rows over while it packs them.
    static const bool packInvert = SDL_GL_ExtensionSupported("GL_MESA_pack_invert") == SDL_TRUE;
    const size_t row = static_cast<size_t>(width) * static_cast<size_t>(pixelBytes);
    // Packs the rows tightly, since a 3-byte pixel row need not be a multiple of 4. The default
    // alignment of 4 is restored at the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The read goes directly into out when no reversal is needed, or when Mesa can invert the rows
    // during packing.
    if (!reversed || packInvert) {
        if (reversed)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_TRUE);
        glReadPixels(glX, glY, width, height, format, GL_UNSIGNED_BYTE, out);
        if (reversed)
            glPixelStorei(GL_PACK_INVERT_MESA, GL_FALSE);
    } else {
        // Otherwise the pixels go through the readRows_ scratch buffer and are copied back to
        // front. For example, with a height of 3, out row 0 takes scratch row 2.
        readRows_.resize(row * static_cast<size_t>(height));
        glReadPixels(glX, glY, width, height, format, GL_UNSIGNED_BYTE, readRows_.data());
        for (int r = 0; r < height; r++)
            memcpy(out + row * static_cast<size_t>(r), readRows_.data() + row * static_cast<size_t>(height - 1 - r),
                   row);
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Switches drawing to the back framebuffer when on is true, and back to the texture target when it
// is false. It does nothing without a texture target.
void Device::BindDefaultFramebuffer(bool on)
{
    if (!target_.Get() || !BindFramebuffer())
        return;
    BindFramebuffer()(GL_FRAMEBUFFER, on ? BackFramebuffer() : TargetTexture(target_.Get())->Framebuffer());
}

// 0 is the window's default framebuffer, which is used when there is no offscreen back buffer.
unsigned Device::BackFramebuffer() const { return backBuffer_.Get() ? backBuffer_.Get()->Framebuffer() : 0; }

// An offscreen back buffer is read from its colour attachment 0.
unsigned Device::BackReadBuffer() const { return backBuffer_.Get() ? GL_COLOR_ATTACHMENT0 : GL_BACK; }

// Draws into an offscreen back buffer of the requested size whenever the window's drawable size
// differs from it and framebuffers with blitting exist. Otherwise the window is drawn to directly.
void Device::FollowWindowSize()
{
    int drawableW = 0, drawableH = 0;
    SDL_GL_GetDrawableSize(win32::SdlWindowOf(window_), &drawableW, &drawableH);
    const UINT width = params_.BackBufferWidth, height = params_.BackBufferHeight;
    const bool offscreen = drawableW > 0 && drawableH > 0 &&
                           (static_cast<UINT>(drawableW) != width || static_cast<UINT>(drawableH) != height) &&
                           BindFramebuffer() && BlitFramebuffer();
    D3DSURFACE_DESC held{};
    if (backBuffer_.Get())
        backBuffer_.Get()->GetLevelDesc(0, &held);
    // Nothing is rebuilt when the mode is unchanged and any offscreen buffer already has the
    // requested size.
    if (offscreen == BackBufferOffscreen() && (!offscreen || (held.Width == width && held.Height == height)))
        return;
    backBuffer_.Reset(nullptr);
    Texture* texture = nullptr;
    // If creation fails, backBuffer_ stays empty and drawing falls back to the window.
    if (offscreen && SUCCEEDED(CreateTexture(width, height, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                             &texture, nullptr))) {
        backBuffer_.Reset(texture);
        texture->Release();
    }
    // A texture target keeps its own binding; only back-buffer drawing is rebound.
    if (!target_.Get())
        ApplyTarget();
}

// Blits the offscreen back buffer to the window, scaled to fit and with the rest of the window
// cleared to black. The scissor, colour mask, clear colour and framebuffer binding are saved first
// and restored afterwards.
void Device::ShowOffscreenBackBuffer()
{
    const Texture* back = backBuffer_.Get();
    if (!back)
        return;
    int drawableW = 0, drawableH = 0;
    SDL_GL_GetDrawableSize(win32::SdlWindowOf(window_), &drawableW, &drawableH);
    const int width = static_cast<int>(params_.BackBufferWidth), height = static_cast<int>(params_.BackBufferHeight);
    const win32::RECT fit = win32::FitRect(width, height, drawableW, drawableH);
    GLboolean colourMask[4];
    GLfloat clearColour[4];
    GLint drawn = 0;
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &drawn);
    // The scissor and colour mask are lifted so the clear covers the whole window.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    BindFramebuffer()(GL_DRAW_FRAMEBUFFER, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    // The fitted rectangle is measured from the window's top, so its top and bottom become rows
    // drawableH − top and drawableH − bottom. For example, with a drawable height of 1080, a top
    // of 100 and a bottom of 900 give rows 180 to 980.
    BindFramebuffer()(GL_READ_FRAMEBUFFER, back->Framebuffer());
    // Both run bottom row first; the window's rows are counted from its bottom.
    BlitFramebuffer()(0, 0, width, height, fit.left, drawableH - fit.bottom, fit.right, drawableH - fit.top,
                      GL_COLOR_BUFFER_BIT, GL_LINEAR);
    // Restores the framebuffer that was bound on entry.
    BindFramebuffer()(GL_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    if (scissorOn)
        glEnable(GL_SCISSOR_TEST);
}

// Binds the framebuffer of the current target and sets the window origin to match it: upper left
// for a texture, lower left for the back buffer.
void Device::ApplyTarget()
{
    BaseTexture* texture = TargetTexture(target_.Get());
    if (BindFramebuffer())
        BindFramebuffer()(GL_FRAMEBUFFER, texture ? texture->Framebuffer() : BackFramebuffer());
    // The upper-left origin turns the picture over and reckons the faces' winding in the turned
    // picture, so clockwise faces stay the front faces.
    if (ClipControl())
        ClipControl()(texture ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
    // Reset to clockwise on every call, so the front face is clockwise with either origin.
    glFrontFace(GL_CW);
}

// Reverses the rows of the outgoing texture target in place when it was drawn bottom row first.
// The read comes from the framebuffer still bound, so it must run before the target changes. The
// 2D binding of the active unit is restored afterwards.
void Device::FlipTargetRows()
{
    BaseTexture* texture = TargetTexture(target_.Get());
    if (!texture || ClipControl())
        return;
    // Without a movable origin the target was drawn bottom row first: its rows are reversed in
    // place through memory.
    const GLsizei w = static_cast<GLsizei>(targetWidth_), h = static_cast<GLsizei>(targetHeight_);
    std::vector<uint32_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    // Swaps row r with row h − 1 − r for the top half. For example, with h = 5, rows 0↔4 and 1↔3
    // swap and row 2 stays.
    for (GLsizei r = 0; r < h / 2; r++)
        std::swap_ranges(pixels.begin() + r * w, pixels.begin() + (r + 1) * w, pixels.begin() + (h - 1 - r) * w);
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture->GLName());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

} // namespace d3d9
