// Textures, surfaces and samplers of the device layer.
#include "d3d9/d3d9.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace d3d9 {

namespace {

// OpenGL entry points beyond 1.3, looked up once a context exists.
struct GlFunctions
{
    // Set at the start of the first Gl() call, so every later call returns the table as filled
    // then. The context current on that first call decides which entry points and extensions are
    // recorded.
    bool loaded = false;
    PFNGLGENFRAMEBUFFERSPROC genFramebuffers = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC deleteFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC bindFramebuffer = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DPROC framebufferTexture2D = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC checkFramebufferStatus = nullptr;
    PFNGLGENRENDERBUFFERSPROC genRenderbuffers = nullptr;
    PFNGLDELETERENDERBUFFERSPROC deleteRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC framebufferRenderbuffer = nullptr;
    PFNGLWINDOWPOS2IPROC windowPos2i = nullptr;
    PFNGLUSEPROGRAMPROC useProgram = nullptr;
    // Taken from the extension string on the first Gl() call; ApplySamplerStates sets
    // GL_TEXTURE_MAX_ANISOTROPY_EXT only when this is true.
    bool anisotropy = false;
    // Init refuses DXT formats with D3DERR_NOTAVAILABLE when this is false.
    bool s3tc = false;
    // Stays 1 until Gl() overwrites it with GL_MAX_TEXTURE_UNITS; WriteBackBuffer disables
    // texturing on this many units.
    GLint textureUnits = 1;
};

// One table for the whole process, shared by every device and texture in this file.
GlFunctions g_gl;

template <typename F>
F Lookup(const char* name, const char* extName)
{
    // Tries the core name first and falls back to the extension name. The result is null when
    // neither resolves, and callers test each pointer before use.
    void* p = SDL_GL_GetProcAddress(name);
    if (!p && extName)
        p = SDL_GL_GetProcAddress(extName);
    return reinterpret_cast<F>(p);
}

const GlFunctions& Gl()
{
    // Later calls return at once, so the lookups and extension queries run only once.
    if (g_gl.loaded)
        return g_gl;
    // Set before the lookups, so a lookup that fails stays null for good rather than being
    // retried.
    g_gl.loaded = true;
    g_gl.genFramebuffers = Lookup<PFNGLGENFRAMEBUFFERSPROC>("glGenFramebuffers", "glGenFramebuffersEXT");
    g_gl.deleteFramebuffers = Lookup<PFNGLDELETEFRAMEBUFFERSPROC>("glDeleteFramebuffers", "glDeleteFramebuffersEXT");
    g_gl.bindFramebuffer = Lookup<PFNGLBINDFRAMEBUFFERPROC>("glBindFramebuffer", "glBindFramebufferEXT");
    g_gl.framebufferTexture2D =
        Lookup<PFNGLFRAMEBUFFERTEXTURE2DPROC>("glFramebufferTexture2D", "glFramebufferTexture2DEXT");
    g_gl.checkFramebufferStatus =
        Lookup<PFNGLCHECKFRAMEBUFFERSTATUSPROC>("glCheckFramebufferStatus", "glCheckFramebufferStatusEXT");
    g_gl.genRenderbuffers = Lookup<PFNGLGENRENDERBUFFERSPROC>("glGenRenderbuffers", "glGenRenderbuffersEXT");
    g_gl.deleteRenderbuffers =
        Lookup<PFNGLDELETERENDERBUFFERSPROC>("glDeleteRenderbuffers", "glDeleteRenderbuffersEXT");
    g_gl.bindRenderbuffer = Lookup<PFNGLBINDRENDERBUFFERPROC>("glBindRenderbuffer", "glBindRenderbufferEXT");
    g_gl.renderbufferStorage =
        Lookup<PFNGLRENDERBUFFERSTORAGEPROC>("glRenderbufferStorage", "glRenderbufferStorageEXT");
    g_gl.framebufferRenderbuffer =
        Lookup<PFNGLFRAMEBUFFERRENDERBUFFERPROC>("glFramebufferRenderbuffer", "glFramebufferRenderbufferEXT");
    g_gl.windowPos2i = Lookup<PFNGLWINDOWPOS2IPROC>("glWindowPos2i", "glWindowPos2iARB");
    g_gl.useProgram = Lookup<PFNGLUSEPROGRAMPROC>("glUseProgram", nullptr);
    g_gl.anisotropy = SDL_GL_ExtensionSupported("GL_EXT_texture_filter_anisotropic") == SDL_TRUE;
    g_gl.s3tc = SDL_GL_ExtensionSupported("GL_EXT_texture_compression_s3tc") == SDL_TRUE;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &g_gl.textureUnits);
    return g_gl;
}

// How a Direct3D format is handed to OpenGL.
struct GlFormat
{
    GLenum internal = 0;
    // Compressed entries keep format and type at 0; UploadLevel sends them through
    // glCompressedTexImage2D, which takes neither.
    GLenum format = 0; // 0 for compressed formats
    GLenum type = 0;
};

// Returns false for any format not listed, and CreateTexture and CreateCubeTexture reject such
// formats. X8R8G8B8 reads the same four bytes as A8R8G8B8, but its RGB8 internal format drops the
// fourth byte.
bool GlFormatOf(D3DFORMAT f, GlFormat* out)
{
    switch (f) {
    case D3DFMT_A8R8G8B8:
        *out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case D3DFMT_X8R8G8B8:
        *out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case D3DFMT_R8G8B8:
        *out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_R5G6B5:
        *out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case D3DFMT_X1R5G5B5:
        *out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case D3DFMT_A1R5G5B5:
        *out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case D3DFMT_A4R4G4B4:
        *out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case D3DFMT_A8:
        *out = {GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_L8:
        *out = {GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_A8L8:
        *out = {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE};
        return true;
    case D3DFMT_DXT1:
        *out = {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        return true;
    // DXT2 shares DXT3's OpenGL format, and DXT4 shares DXT5's.
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
        *out = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        return true;
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
        *out = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        return true;
    default:
        return false;
    }
}

// CreateTexture accepts D3DUSAGE_RENDERTARGET only for these three formats.
bool IsRenderTargetFormat(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

GLenum BindingOf(GLenum target)
{
    // Any target other than the cube map is queried as 2D, which covers both targets this file
    // binds.
    return target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_BINDING_CUBE_MAP : GL_TEXTURE_BINDING_2D;
}

// Binds a texture on the active unit for the life of the object, then restores the binding.
class ScopedBind
{
public:
    // Saves the binding of the same target on the active unit before binding, so the destructor
    // can put it back on every return path.
    ScopedBind(GLenum target, GLuint name) : target_(target)
    {
        glGetIntegerv(BindingOf(target), &previous_);
        glBindTexture(target, name);
    }
    ~ScopedBind() { glBindTexture(target_, static_cast<GLuint>(previous_)); }
    ScopedBind(const ScopedBind&) = delete;
    ScopedBind& operator=(const ScopedBind&) = delete;

private:
    GLenum target_;
    GLint previous_ = 0;
};

// The shift count is capped at 31 so it never reaches the width of UINT. For example, size 100
// gives 12 at level 3, and at level 7 the shift gives 0, which is raised to 1.
UINT LevelSize(UINT size, UINT level) { return std::max(1u, size >> std::min(level, 31u)); }

// Counts halvings until both sides reach 1. For example, 300x200 steps through 150x100, 75x50,
// 37x25, 18x12, 9x6, 4x3, 2x1 and 1x1, which gives 9 levels.
UINT FullChain(UINT w, UINT h)
{
    UINT n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        n++;
    }
    return n;
}

GLint GlAddress(DWORD mode)
{
    switch (mode) {
    case D3DTADDRESS_MIRROR:
        return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
        return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER:
        return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE:
        // MIRRORONCE has no entry of its own here and clamps like CLAMP.
        return GL_CLAMP_TO_EDGE;
    default:
        // WRAP and every unrecognised mode land here.
        return GL_REPEAT;
    }
}

// ANISOTROPIC counts as linear. A mip filter other than POINT, LINEAR or ANISOTROPIC (such as
// NONE) picks a filter that never reads lower levels.
GLint GlMinFilter(DWORD min, DWORD mip)
{
    const bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    if (mip == D3DTEXF_POINT)
        return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTEXF_LINEAR || mip == D3DTEXF_ANISOTROPIC)
        return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR : GL_NEAREST;
}

} // namespace

// ---- Formats --------------------------------------------------------------------------------

bool IsCompressedFormat(D3DFORMAT f)
{
    // Exactly the five DXT formats; every block-layout branch below keys off this test.
    return f == D3DFMT_DXT1 || f == D3DFMT_DXT2 || f == D3DFMT_DXT3 || f == D3DFMT_DXT4 || f == D3DFMT_DXT5;
}

// For compressed formats the pitch covers one row of 4x4 blocks: 8 bytes per block for DXT1 and 16
// otherwise. For example, DXT1 at width 10 gives 3 blocks, which is 24 bytes. Even width 0 counts
// one block.
UINT FormatPitch(D3DFORMAT f, UINT width)
{
    if (IsCompressedFormat(f))
        return std::max(1u, (width + 3) / 4) * (f == D3DFMT_DXT1 ? 8u : 16u);
    // Rows are packed with no padding. For example, R8G8B8 at width 3 gives 9 bytes, which is why
    // uploads and reads set the alignment to 1.
    return static_cast<UINT>(FormatBitsPerPixel(f) / 8) * width;
}

// Counts block rows for DXT formats (height 10 gives 3). A format whose bits per pixel is 0 gives
// 0 rows, and so a level size of 0.
UINT FormatRows(D3DFORMAT f, UINT height)
{
    if (IsCompressedFormat(f))
        return std::max(1u, (height + 3) / 4);
    return FormatBitsPerPixel(f) > 0 ? height : 0;
}

// ---- The device's textures ------------------------------------------------------------------

DeviceTextures::~DeviceTextures()
{
    // The OpenGL objects went with the context; the textures live on without a device.
    while (first)
        first->Orphan();
}

// Pushes onto the head of the intrusive doubly linked list of this device's live textures.
void DeviceTextures::Add(BaseTexture* t)
{
    t->prevLive_ = nullptr;
    t->nextLive_ = first;
    if (first)
        first->prevLive_ = t;
    first = t;
}

// When prev is null and the texture is not the head, it is not in the list, and only its own links
// are cleared. A second Remove therefore changes nothing else.
void DeviceTextures::Remove(BaseTexture* t)
{
    if (t->prevLive_)
        t->prevLive_->nextLive_ = t->nextLive_;
    else if (first == t)
        first = t->nextLive_;
    if (t->nextLive_)
        t->nextLive_->prevLive_ = t->prevLive_;
    t->prevLive_ = t->nextLive_ = nullptr;
}

// ---- Textures -------------------------------------------------------------------------------

BaseTexture::BaseTexture(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, DWORD usage,
                         D3DFORMAT format, D3DPOOL pool)
    : device_(device), type_(type), width_(width), height_(height), levels_(levels), usage_(usage), format_(format),
      pool_(pool)
{}

// An orphaned texture has no device and its OpenGL names were already dropped, so there is nothing
// to delete.
BaseTexture::~BaseTexture()
{
    if (!device_)
        return;
    device_->MakeCurrent();
    // Stages hold plain pointers without a reference, so any stage still showing this texture is
    // cleared before it goes away.
    for (DWORD s = 0; s < kSamplerCount; s++)
        if (device_->StageTexture(s) == this)
            device_->SetTexture(s, nullptr);
    const GlFunctions& gl = Gl();
    if (framebuffer_ && gl.deleteFramebuffers)
        gl.deleteFramebuffers(1, &framebuffer_);
    if (depthBuffer_ && gl.deleteRenderbuffers)
        gl.deleteRenderbuffers(1, &depthBuffer_);
    if (glName_) {
        glDeleteTextures(1, &glName_);
        // Lets the device drop any record it keeps of this name before the name can be handed out
        // again.
        device_->ForgetTextureName(glName_);
    }
    device_->Textures().Remove(this);
}

// The device's list destructor loops while the list has a head. Removing here is what moves that
// loop forward.
void BaseTexture::Orphan()
{
    if (device_)
        device_->Textures().Remove(this);
    device_ = nullptr;
    // Zero names make the destructor, UploadLevel, ReadLevel and ApplySamplerStates skip all
    // OpenGL work, while bits_ keeps the pixels.
    glName_ = framebuffer_ = depthBuffer_ = 0;
    samplerKnown_ = false;
}

unsigned BaseTexture::GLTarget() const { return type_ == D3DRTYPE_CUBETEXTURE ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }

// The buffer holds faces back to back, faceBytes_ apart, with each face's levels packed from level
// 0. For example, an 8x8 A8R8G8B8 texture puts level 2 of face 0 at 256 + 64 = 320.
size_t BaseTexture::LevelOffset(UINT face, UINT level) const
{
    size_t offset = faceBytes_ * face;
    for (UINT l = 0; l < level; l++)
        offset += static_cast<size_t>(FormatPitch(format_, LevelSize(width_, l))) *
                  FormatRows(format_, LevelSize(height_, l));
    return offset;
}

HRESULT BaseTexture::Init()
{
    GlFormat gf;
    if (!GlFormatOf(format_, &gf))
        return D3DERR_INVALIDCALL;
    // For face 0, LevelOffset multiplies faceBytes_ by zero, so it can be used before faceBytes_
    // is set. Asking for level levels_ gives the size of a whole face.
    faceBytes_ = LevelOffset(0, levels_);
    const size_t total = faceBytes_ * FaceCount();
    // Value-initialised to zeros, so a level that is never locked uploads as all-zero pixels.
    // std::nothrow turns a failed allocation into the E_OUTOFMEMORY below.
    bits_.reset(new (std::nothrow) uint8_t[total]());
    if (!bits_)
        return E_OUTOFMEMORY;

    device_->MakeCurrent();
    const GlFunctions& gl = Gl();
    // Checked only after the buffer exists. The texture then fails with glName_ still 0, so its
    // destructor deletes no texture.
    if (IsCompressedFormat(format_) && !gl.s3tc)
        return D3DERR_NOTAVAILABLE;
    const GLenum target = GLTarget();
    glGenTextures(1, &glName_);
    // Forces the next ApplySamplerStates to send every sampler parameter to the new object.
    samplerKnown_ = false;
    // Stays bound until Init returns, including through the render-target setup.
    ScopedBind bind(target, glName_);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Limits the texture to the levels it has, so a short chain is still complete. For example,
    // levels 1 gives a max level of 0.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_) - 1);
    // Initial filters need no lower levels; ApplySamplerStates replaces them once the texture is
    // bound to a stage.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Uploads the zeroed buffer for every face and level, which gives OpenGL storage for each
    // level.
    for (UINT face = 0; face < FaceCount(); face++)
        for (UINT level = 0; level < levels_; level++)
            UploadLevel(face, level);

    // Only Texture reaches here with this usage, because cube render targets are refused at
    // creation. That is why level 0 is attached as GL_TEXTURE_2D.
    if (usage_ & D3DUSAGE_RENDERTARGET) {
        if (!gl.genFramebuffers || !gl.bindFramebuffer || !gl.framebufferTexture2D || !gl.genRenderbuffers ||
            !gl.bindRenderbuffer || !gl.renderbufferStorage || !gl.framebufferRenderbuffer ||
            !gl.checkFramebufferStatus)
            return D3DERR_NOTAVAILABLE;
        // The caller's framebuffer and renderbuffer bindings are saved here and restored before
        // any return below.
        GLint previousFbo = 0, previousRb = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRb);
        gl.genFramebuffers(1, &framebuffer_);
        gl.bindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glName_, 0);
        gl.genRenderbuffers(1, &depthBuffer_);
        gl.bindRenderbuffer(GL_RENDERBUFFER, depthBuffer_);
        gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width_),
                               static_cast<GLsizei>(height_));
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        // When the packed format leaves the framebuffer incomplete, stencil is detached and the
        // renderbuffer is re-specified as 24-bit depth alone.
        if (gl.checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            // Without packed depth-stencil: depth alone.
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
            gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, static_cast<GLsizei>(width_),
                                   static_cast<GLsizei>(height_));
            gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer_);
        }
        // Whichever storage is in place must give a complete framebuffer; otherwise creation
        // reports D3DERR_NOTAVAILABLE.
        const bool complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
        gl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRb));
        if (!complete)
            return D3DERR_NOTAVAILABLE;
    }
    // Any OpenGL error still pending at this point turns success into D3DERR_DRIVERINTERNALERROR.
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

void BaseTexture::UploadLevel(UINT face, UINT level)
{
    // Orphaned textures and textures without a name only keep their buffer.
    if (!device_ || !glName_)
        return;
    device_->MakeCurrent();
    GlFormat gf;
    GlFormatOf(format_, &gf);
    const GLenum target = GLTarget();
    // Cube faces count up from GL_TEXTURE_CUBE_MAP_POSITIVE_X, whose six targets follow the order
    // of D3DCUBEMAP_FACES.
    const GLenum imageTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    const UINT w = LevelSize(width_, level), h = LevelSize(height_, level);
    const uint8_t* data = bits_.get() + LevelOffset(face, level);
    // One counter for all textures, so no two uploads share a serial. A quad picture keyed on an
    // old serial stops matching once its texture is uploaded again.
    static uint64_t serials = 0;
    contentSerial_ = ++serials;
    ScopedBind bind(target, glName_);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    // The buffer's rows have no padding (see FormatPitch), so the caller's alignment is saved, set
    // to 1 and restored after the upload.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (IsCompressedFormat(format_)) {
        // Size of the whole level in blocks. For example, 10x10 DXT5 gives 3 x 16 bytes per row
        // times 3 rows, which is 144 bytes.
        const GLsizei bytes = static_cast<GLsizei>(FormatPitch(format_, w) * FormatRows(format_, h));
        glCompressedTexImage2D(imageTarget, static_cast<GLint>(level), gf.internal, static_cast<GLsizei>(w),
                               static_cast<GLsizei>(h), 0, bytes, data);
    } else {
        glTexImage2D(imageTarget, static_cast<GLint>(level), static_cast<GLint>(gf.internal), static_cast<GLsizei>(w),
                     static_cast<GLsizei>(h), 0, gf.format, gf.type, data);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void BaseTexture::ReadLevel(UINT face, UINT level)
{
    // Compressed levels are not read back, so their buffer keeps what was last written to it.
    if (!device_ || !glName_ || IsCompressedFormat(format_))
        return;
    device_->MakeCurrent();
    GlFormat gf;
    GlFormatOf(format_, &gf);
    const GLenum target = GLTarget();
    const GLenum imageTarget = target == GL_TEXTURE_CUBE_MAP ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    ScopedBind bind(target, glName_);
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    // Pack alignment 1 makes OpenGL write rows as tightly as the buffer lays them out.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(imageTarget, static_cast<GLint>(level), gf.format, gf.type, bits_.get() + LevelOffset(face, level));
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
}

// Fills only format, type, usage and the level's size; other fields of desc keep what the caller
// had in them.
HRESULT BaseTexture::LevelDesc(UINT level, D3DSURFACE_DESC* desc) const
{
    if (!desc || level >= levels_)
        return D3DERR_INVALIDCALL;
    desc->Format = format_;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = usage_;
    desc->Width = LevelSize(width_, level);
    desc->Height = LevelSize(height_, level);
    return D3D_OK;
}

// locked_ and readOnly_ hold one bit per level for each face, and a level that is already locked
// is refused. A 16384-wide chain has 15 levels, so the shift stays below 32.
HRESULT BaseTexture::LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    if (!locked || face >= FaceCount() || level >= levels_ || (locked_[face] & (1u << level)) || !device_)
        return D3DERR_INVALIDCALL;
    const UINT w = LevelSize(width_, level), h = LevelSize(height_, level);
    const UINT pitch = FormatPitch(format_, w);
    size_t offset = LevelOffset(face, level);
    // The rect must lie inside the level and be non-empty. pBits then points at its top-left
    // corner, and rows are still one full-level pitch apart.
    if (rect) {
        if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<win32::LONG>(w) ||
            rect->bottom > static_cast<win32::LONG>(h) || rect->right <= rect->left || rect->bottom <= rect->top)
            return D3DERR_INVALIDCALL;
        // DXT rects are addressed by whole blocks, with coordinates rounded down. For example, top
        // 6 and left 9 on DXT5 gives one pitch plus 2 x 16 bytes.
        if (IsCompressedFormat(format_))
            offset += static_cast<size_t>(rect->top / 4) * pitch +
                      static_cast<size_t>(rect->left / 4) * (format_ == D3DFMT_DXT1 ? 8 : 16);
        else
            offset += static_cast<size_t>(rect->top) * pitch +
                      static_cast<size_t>(rect->left) * static_cast<size_t>(FormatBitsPerPixel(format_) / 8);
    }
    // What was drawn into a render target lives in OpenGL.
    if ((usage_ & D3DUSAGE_RENDERTARGET) && !(flags & D3DLOCK_DISCARD))
        ReadLevel(face, level);
    // The bit is set only once the lock can no longer fail.
    locked_[face] |= 1u << level;
    // The read-only bit is written on every lock, so it always reflects the latest flags. Unlock
    // uses it to skip the upload.
    if (flags & D3DLOCK_READONLY)
        readOnly_[face] |= 1u << level;
    else
        readOnly_[face] &= ~(1u << level);
    locked->Pitch = static_cast<int>(pitch);
    locked->pBits = bits_.get() + offset;
    return D3D_OK;
}

HRESULT BaseTexture::UnlockLevel(UINT face, UINT level)
{
    if (face >= FaceCount() || level >= levels_ || !(locked_[face] & (1u << level)))
        return D3DERR_INVALIDCALL;
    locked_[face] &= ~(1u << level);
    // Writable locks upload the whole level, whatever rect was locked. For a render target, this
    // replaces what was drawn with the buffer's contents.
    if (!(readOnly_[face] & (1u << level)))
        UploadLevel(face, level);
    return D3D_OK;
}

HRESULT Texture::GetSurfaceLevel(UINT level, Surface** out)
{
    // Each call makes a new Surface for face 0; the caller receives it without an AddRef here.
    if (!out || level >= GetLevelCount())
        return D3DERR_INVALIDCALL;
    *out = new Surface(this, 0, level);
    return D3D_OK;
}

HRESULT CubeTexture::GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, Surface** out)
{
    // Faces beyond NEGATIVE_Z are refused, which keeps face below the face count used by
    // LockLevel.
    if (!out || face > D3DCUBEMAP_FACE_NEGATIVE_Z || level >= GetLevelCount())
        return D3DERR_INVALIDCALL;
    *out = new Surface(this, face, level);
    return D3D_OK;
}

// ---- Surfaces -------------------------------------------------------------------------------

Surface::Surface(BaseTexture* container, UINT face, UINT level)
    : device_(container->OwnerDevice()), container_(container), face_(face), level_(level)
{
    // Keeps the container alive for the surface's lifetime; the destructor releases it.
    container_->AddRef();
}

Surface::~Surface()
{
    // A surface destroyed while locked unlocks first, so the container's lock bit is cleared and
    // any writes are applied.
    if (locked_)
        UnlockRect();
    if (container_)
        container_->Release();
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc)
{
    if (!desc)
        return D3DERR_INVALIDCALL;
    if (container_)
        return container_->LevelDesc(level_, desc);
    // A surface without a container stands for the back buffer, described as X8R8G8B8 at the
    // device's back-buffer size.
    if (!device_)
        return D3DERR_INVALIDCALL;
    desc->Format = D3DFMT_X8R8G8B8;
    desc->Type = D3DRTYPE_SURFACE;
    desc->Usage = D3DUSAGE_RENDERTARGET;
    desc->Width = device_->BackBufferWidth();
    desc->Height = device_->BackBufferHeight();
    return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
{
    // Only one lock at a time; a second LockRect fails until UnlockRect.
    if (!locked || locked_)
        return D3DERR_INVALIDCALL;
    if (container_) {
        HRESULT hr = container_->LockLevel(face_, level_, locked, rect, flags);
        if (SUCCEEDED(hr))
            locked_ = true;
        return hr;
    }
    // Back-buffer path: the region is copied into a CPU buffer and written back by UnlockRect.
    int x = 0, y = 0, w = static_cast<int>(device_->BackBufferWidth()),
        h = static_cast<int>(device_->BackBufferHeight());
    if (rect) {
        // The rect must lie inside the back buffer and be non-empty.
        if (rect->left < 0 || rect->top < 0 || rect->right > w || rect->bottom > h || rect->right <= rect->left ||
            rect->bottom <= rect->top)
            return D3DERR_INVALIDCALL;
        x = rect->left;
        y = rect->top;
        w = rect->right - rect->left;
        h = rect->bottom - rect->top;
    }
    // The block stays from lock to lock: a capture every frame takes no fresh memory.
    backBufferCopy_.resize(static_cast<size_t>(w) * h);
    lockedBits_ = reinterpret_cast<uint8_t*>(backBufferCopy_.data());
    HRESULT hr = device_->ReadBackBuffer(x, y, w, h, backBufferCopy_.data());
    // On a failed read no lock is taken and pBits is left untouched.
    if (FAILED(hr)) {
        lockedBits_ = nullptr;
        return hr;
    }
    // Kept for UnlockRect, which writes back to exactly this rectangle unless the lock was
    // read-only.
    lockedRect_ = RECT{x, y, x + w, y + h};
    lockFlags_ = flags;
    locked_ = true;
    locked->Pitch = w * 4;
    locked->pBits = lockedBits_;
    return D3D_OK;
}

HRESULT Surface::UnlockRect()
{
    if (!locked_)
        return D3DERR_INVALIDCALL;
    // Cleared before the write-back, so the surface is unlocked even when the write fails.
    locked_ = false;
    if (container_)
        return container_->UnlockLevel(face_, level_);
    HRESULT hr = D3D_OK;
    if (!(lockFlags_ & D3DLOCK_READONLY))
        hr = device_->WriteBackBuffer(lockedRect_.left, lockedRect_.top, lockedRect_.right - lockedRect_.left,
                                      lockedRect_.bottom - lockedRect_.top,
                                      reinterpret_cast<const uint32_t*>(lockedBits_));
    lockedBits_ = nullptr;
    return hr;
}

// ---- Device: textures and samplers ----------------------------------------------------------

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              Texture** out, void*)
{
    // *out is nulled first, so every failure below leaves the caller with null.
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    GlFormat gf;
    if (width == 0 || height == 0 || width > 16384 || height > 16384 || !GlFormatOf(format, &gf))
        return D3DERR_INVALIDCALL;
    // Render targets must be in the default pool and use one of the three formats that
    // IsRenderTargetFormat accepts.
    if ((usage & D3DUSAGE_RENDERTARGET) && (pool != D3DPOOL_DEFAULT || !IsRenderTargetFormat(format)))
        return D3DERR_INVALIDCALL;
    const UINT chain = FullChain(width, height);
    // Zero or too many levels means the full chain. For example, 300x200 with levels 20 gets 9.
    if (levels == 0 || levels > chain)
        levels = chain;
    auto* t = new Texture(this, D3DRTYPE_TEXTURE, width, height, levels, usage, format, pool);
    // Listed before Init so that, if Init fails, the destructor reached through Release finds the
    // texture in the list and frees any OpenGL objects already made.
    textures_.Add(t);
    HRESULT hr = t->Init();
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    *out = t;
    return D3D_OK;
}

HRESULT Device::CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  CubeTexture** out, void*)
{
    if (!out)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    GlFormat gf;
    // Cube textures cannot be render targets here; edge 0 and edges above 16384 are refused.
    if (edge == 0 || edge > 16384 || (usage & D3DUSAGE_RENDERTARGET) || !GlFormatOf(format, &gf))
        return D3DERR_INVALIDCALL;
    const UINT chain = FullChain(edge, edge);
    if (levels == 0 || levels > chain)
        levels = chain;
    auto* t = new CubeTexture(this, D3DRTYPE_CUBETEXTURE, edge, edge, levels, usage, format, pool);
    textures_.Add(t);
    HRESULT hr = t->Init();
    if (FAILED(hr)) {
        t->Release();
        return hr;
    }
    *out = t;
    return D3D_OK;
}

// Works out the OpenGL parameters the stage's sampler states call for, then sends only those that
// differ from the copy cached on the texture.
void Device::ApplySamplerStates(DWORD stage)
{
    BaseTexture* t = stageTextures_[stage];
    // With no texture, or no OpenGL name, the states stay stored in samplers_ and are applied when
    // a texture is next set on this stage.
    if (!t || !t->glName_)
        return;
    // Sampler states live in the OpenGL texture object.
    const DWORD* v = samplers_[stage].values;
    const GLenum target = t->GLTarget();
    BaseTexture::GlSampler want{};
    want.wrap[0] = static_cast<int>(GlAddress(v[D3DSAMP_ADDRESSU]));
    want.wrap[1] = static_cast<int>(GlAddress(v[D3DSAMP_ADDRESSV]));
    // 2D textures keep 0 here, so a change in ADDRESSW never counts as a difference for them.
    want.wrap[2] = target == GL_TEXTURE_CUBE_MAP ? static_cast<int>(GlAddress(v[D3DSAMP_ADDRESSW])) : 0;
    // The border is stored as ARGB and GL wants RGBA floats. For example, 0x80FF0000 gives (1, 0,
    // 0, 0.502).
    const DWORD border = v[D3DSAMP_BORDERCOLOR];
    want.border[0] = ((border >> 16) & 0xFF) / 255.0f;
    want.border[1] = ((border >> 8) & 0xFF) / 255.0f;
    want.border[2] = (border & 0xFF) / 255.0f;
    want.border[3] = ((border >> 24) & 0xFF) / 255.0f;
    const DWORD mag = v[D3DSAMP_MAGFILTER], min = v[D3DSAMP_MINFILTER];
    want.magFilter = (mag == D3DTEXF_LINEAR || mag == D3DTEXF_ANISOTROPIC) ? GL_LINEAR : GL_NEAREST;
    want.minFilter = static_cast<int>(GlMinFilter(min, v[D3DSAMP_MIPFILTER]));
    // The DWORD holds the bits of a float, so it is copied as raw bytes rather than converted.
    std::memcpy(&want.lodBias, &v[D3DSAMP_MIPMAPLODBIAS], sizeof want.lodBias);
    // MAXMIPLEVEL names the most detailed level to use and maps onto the base level, clamped to
    // the last level. For example, 5 on a 3-level texture gives 2.
    want.baseLevel = static_cast<int>(std::min<DWORD>(v[D3DSAMP_MAXMIPLEVEL], t->levels_ - 1));
    // Direct3D uses the anisotropy only with an anisotropic filter.
    const bool aniso = mag == D3DTEXF_ANISOTROPIC || min == D3DTEXF_ANISOTROPIC;
    // A stored anisotropy of 0 is raised to 1.
    want.anisotropy = aniso ? static_cast<float>(std::max<DWORD>(1, v[D3DSAMP_MAXANISOTROPY])) : 1.0f;

    BaseTexture::GlSampler& had = t->sampler_;
    const bool known = t->samplerKnown_;
    // When nothing differs from the cached copy, no OpenGL call is made and the texture is not
    // even bound.
    if (known && std::memcmp(&had, &want, sizeof want) == 0)
        return;
    ScopedBind bind(target, t->glName_);
    for (int axis = 0; axis < 3; axis++) {
        static const GLenum kWrap[3] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R};
        // The R wrap is only sent for cube maps, matching wrap[2] being 0 for 2D.
        if ((axis < 2 || target == GL_TEXTURE_CUBE_MAP) && (!known || had.wrap[axis] != want.wrap[axis]))
            glTexParameteri(target, kWrap[axis], want.wrap[axis]);
    }
    if (!known || std::memcmp(had.border, want.border, sizeof want.border) != 0)
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, want.border);
    if (!known || had.magFilter != want.magFilter)
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, want.magFilter);
    if (!known || had.minFilter != want.minFilter)
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, want.minFilter);
    if (!known || std::memcmp(&had.lodBias, &want.lodBias, sizeof want.lodBias) != 0)
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, want.lodBias);
    if (!known || had.baseLevel != want.baseLevel)
        glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, want.baseLevel);
    // Without the anisotropic extension this parameter is never sent.
    if (Gl().anisotropy && (!known || had.anisotropy != want.anisotropy))
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, want.anisotropy);
    // The cache always ends up holding want, including values the extension check left unsent.
    had = want;
    t->samplerKnown_ = true;
}

HRESULT Device::SetTexture(DWORD stage, BaseTexture* texture)
{
    if (stage >= kSamplerCount)
        return D3DERR_INVALIDCALL;
    // Refuses textures of another device, and also orphaned ones, whose device_ is null.
    if (texture && texture->device_ != this)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    // A plain pointer without a reference; the texture's destructor clears any stage still
    // pointing at it.
    stageTextures_[stage] = texture;
    // The draw binds and enables the unit from these (with the stage states).
    if (stage < kTextureStageCount) {
        // A texture without an OpenGL name records target 0 and name 0, the same as no texture.
        stageTarget_[stage] = texture && texture->glName_ ? texture->GLTarget() : 0;
        stageTexture_[stage] = texture ? texture->glName_ : 0;
    }
    // Sampler states are stored on the texture object, so a newly set texture gets this stage's
    // states now.
    ApplySamplerStates(stage);
    return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, BaseTexture** out)
{
    if (!out || stage >= kSamplerCount)
        return D3DERR_INVALIDCALL;
    *out = stageTextures_[stage];
    // The caller gets its own reference, unlike the pointer SetTexture stores.
    if (*out)
        (*out)->AddRef();
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value)
{
    // Types outside ADDRESSU..MAXANISOTROPY are refused, which keeps the values index within the
    // range used here.
    if (sampler >= kSamplerCount || type < D3DSAMP_ADDRESSU || type > D3DSAMP_MAXANISOTROPY)
        return D3DERR_INVALIDCALL;
    // The value is stored even with no texture set, and takes effect when a texture is set on this
    // stage.
    samplers_[sampler].values[type] = value;
    MakeCurrent();
    ApplySamplerStates(sampler);
    return D3D_OK;
}

HRESULT Device::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value)
{
    if (!value || sampler >= kSamplerCount || type < D3DSAMP_ADDRESSU || type > D3DSAMP_MAXANISOTROPY)
        return D3DERR_INVALIDCALL;
    *value = samplers_[sampler].values[type];
    return D3D_OK;
}

HRESULT Device::WriteBackBuffer(int x, int y, int width, int height, const uint32_t* pixels)
{
    if (!pixels || width <= 0 || height <= 0)
        return D3DERR_INVALIDCALL;
    const int bbW = static_cast<int>(params_.BackBufferWidth), bbH = static_cast<int>(params_.BackBufferHeight);
    // x and y are top-down back-buffer coordinates, and the whole rectangle must fit inside the
    // back buffer.
    if (x < 0 || y < 0 || x + width > bbW || y + height > bbH)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    const GlFunctions& gl = Gl();
    // The raster position comes from glWindowPos2i; without it the write reports
    // D3DERR_NOTAVAILABLE.
    if (!gl.windowPos2i)
        return D3DERR_NOTAVAILABLE;
    frameHashable_ = false;
    // OpenGL rows run bottom-up.
    std::vector<uint32_t> rows(static_cast<size_t>(width) * height);
    // Source row r goes to row height-1-r of the copy. For example, with height 50, row 0 becomes
    // the last row.
    for (int r = 0; r < height; r++)
        std::memcpy(rows.data() + static_cast<size_t>(height - 1 - r) * width, pixels + static_cast<size_t>(r) * width,
                    static_cast<size_t>(width) * 4);
    // The pushed attributes bring back the enables, colour mask, zoom and pixel-store state
    // disabled or set below. The program is not among them, so it is saved and restored by hand.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // A lock writes the pixels as they are: no program, tests, blending, texturing or masks.
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program && gl.useProgram)
        gl.useProgram(0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_FOG);
    glDisable(GL_LIGHTING);
    // Every unit's 2D and cube texturing is disabled, since glDrawPixels fragments would otherwise
    // be textured.
    for (GLint u = 0; u < gl.textureUnits; u++) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(u));
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glActiveTexture(GL_TEXTURE0);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelZoom(1.0f, 1.0f);
    // The raster position is the region's bottom-left corner in window space. For example, a back
    // buffer 600 high with y 20 and height 50 gives 530.
    gl.windowPos2i(x, bbH - y - height);
    glDrawPixels(width, height, GL_BGRA, GL_UNSIGNED_BYTE, rows.data());
    if (program && gl.useProgram)
        gl.useProgram(static_cast<GLuint>(program));
    glPopClientAttrib();
    glPopAttrib();
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

// ---- Filtered quads kept as pictures ------------------------------------------------------

namespace {

// Stage operations f for which f(f(t, white), white) == f(t, white): drawing the kept picture
// through the same stage gives back the picture. (An alpha operation may also be off: the
// alpha is then the vertex's.)
bool KeepsPicture(DWORD op, DWORD arg1, DWORD arg2)
{
    if (op != D3DTOP_SELECTARG1 && op != D3DTOP_SELECTARG2 && op != D3DTOP_MODULATE)
        return false;
    // Arguments are compared exactly, so any modifier bits set along with an argument make the
    // stage fail this test.
    for (DWORD arg : {arg1, arg2})
        if (arg != D3DTA_DIFFUSE && arg != D3DTA_CURRENT && arg != D3DTA_TEXTURE)
            return false;
    return true;
}

// Quads whose screen bounding box covers less than 65536 square pixels are drawn the usual way and
// never become pictures.
constexpr float kMinQuadPixels = 256.0f * 256.0f;

} // namespace

// Returns true only for a 4-vertex strip of pretransformed, white, textured vertices drawn
// straight to the window with the fixed pipeline; anything else takes the normal path.
bool Device::CachedQuadKey(D3DPRIMITIVETYPE type, UINT vertexCount, const FvfLayout& l, const uint8_t* base,
                           UINT stride, QuadKey* key) const
{
    if (!quadCacheEnabled_ || type != D3DPT_TRIANGLESTRIP || vertexCount != 4 || !base || programActive_ ||
        target_.Get() || l.positionCount != 4 || l.diffuse < 0 || l.diffuseFloat4 || l.specular >= 0 ||
        l.texCount < 1 || l.texSize[0] != 2)
        return false;
    // The texture must be a plain 2D texture, not a render target, whose contents have been
    // uploaded at least once, which makes the serial nonzero.
    const BaseTexture* texture = stageTextures_[0];
    if (!texture || texture->type_ != D3DRTYPE_TEXTURE || (texture->usage_ & D3DUSAGE_RENDERTARGET) ||
        !texture->glName_ || texture->contentSerial_ == 0 || stageTarget_[0] != GL_TEXTURE_2D)
        return false;
    const DWORD* ts = stageStates_[0];
    if (stageStates_[1][D3DTSS_COLOROP] != D3DTOP_DISABLE || ts[D3DTSS_TEXCOORDINDEX] != 0 ||
        ts[D3DTSS_TEXTURETRANSFORMFLAGS] != 0 || ts[D3DTSS_RESULTARG] != D3DTA_CURRENT ||
        !KeepsPicture(ts[D3DTSS_COLOROP], ts[D3DTSS_COLORARG1], ts[D3DTSS_COLORARG2]) ||
        (ts[D3DTSS_ALPHAOP] != D3DTOP_DISABLE &&
         !KeepsPicture(ts[D3DTSS_ALPHAOP], ts[D3DTSS_ALPHAARG1], ts[D3DTSS_ALPHAARG2])))
        return false;
    // The key is zeroed, padding included, so whole-key memcmp comparisons depend only on the
    // fields written below.
    std::memset(static_cast<void*>(key), 0, sizeof *key);
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    for (UINT i = 0; i < 4; i++) {
        const uint8_t* v = base + static_cast<size_t>(i) * stride;
        float* k = key->vertices[i];
        // Each key vertex holds position and rhw (4 floats), texcoord (2 floats), then the diffuse
        // bits in slot 6.
        std::memcpy(k, v + l.position, 4 * sizeof(float));
        std::memcpy(k + 4, v + l.texOffset[0], 2 * sizeof(float));
        uint32_t diffuse = 0;
        std::memcpy(&diffuse, v + l.diffuse, sizeof diffuse);
        // White vertices leave the sampled colour as it is; equal rhw keeps texturing affine.
        if (diffuse != 0xFFFFFFFFu || !(k[3] > 0.0f) || k[3] != key->vertices[0][3])
            return false;
        std::memcpy(k + 6, &diffuse, sizeof diffuse);
        left = i ? std::min(left, k[0]) : k[0];
        right = i ? std::max(right, k[0]) : k[0];
        top = i ? std::min(top, k[1]) : k[1];
        bottom = i ? std::max(bottom, k[1]) : k[1];
    }
    // Bounding-box area. For example, 300x200 is 60000 and is refused; 256x256 just passes.
    if ((right - left) * (bottom - top) < kMinQuadPixels)
        return false;
    // Texture contents, sampler and stage states, viewport and target size all enter the key, so a
    // change in any of them gives a key no picture matches.
    key->textureSerial = texture->contentSerial_;
    std::memcpy(key->sampler, samplers_[0].values, sizeof key->sampler);
    std::memcpy(key->stage, ts, sizeof key->stage);
    key->viewport = viewport_;
    key->targetWidth = TargetWidth();
    key->targetHeight = TargetHeight();
    return true;
}

// Draws the quad once, through the current pipeline and the vertex arrays already set for this
// draw, into an offscreen texture of the target's size. Later draws copy from it.
bool Device::MakeQuadPicture(QuadPicture& picture, UINT vertexCount)
{
    const GlFunctions& gl = Gl();
    if (!gl.genFramebuffers || !gl.bindFramebuffer || !gl.framebufferTexture2D || !gl.genRenderbuffers ||
        !gl.bindRenderbuffer || !gl.renderbufferStorage || !gl.framebufferRenderbuffer || !gl.checkFramebufferStatus)
        return false;
    const GLsizei w = static_cast<GLsizei>(picture.key.targetWidth), h = static_cast<GLsizei>(picture.key.targetHeight);
    GLint previousFbo = 0, previousRb = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFbo);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &previousRb);
    // OpenGL names are made once per slot and reused. Storage is re-specified on every call, since
    // the target size in the key may differ.
    if (!picture.texture) {
        glGenTextures(1, &picture.texture);
        gl.genFramebuffers(1, &picture.framebuffer);
        gl.genRenderbuffers(1, &picture.depthBuffer);
    }
    // The picture has the target's size, so the quad lands on the same pixels with the same
    // sampling; its depth buffer keeps the rasteriser on the path the window takes.
    glBindTexture(GL_TEXTURE_2D, picture.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    gl.bindFramebuffer(GL_FRAMEBUFFER, picture.framebuffer);
    gl.framebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, picture.texture, 0);
    gl.bindRenderbuffer(GL_RENDERBUFFER, picture.depthBuffer);
    gl.renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
    gl.framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, picture.depthBuffer);
    // An incomplete framebuffer skips the draw but still restores the bindings, and the slot is
    // left invalid.
    const bool complete = gl.checkFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete) {
        // The stage's colour alone: no tests, blending or masks.
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        // Depth testing stays on with an always-passing test and no depth writes, so nothing is
        // rejected and the depth buffer keeps its contents.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_FALSE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D, stageTexture_[0]);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertexCount));
        glPopAttrib();
    }
    gl.bindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousFbo));
    gl.bindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(previousRb));
    // The picture texture replaced the binding on this target, so the stage's texture is bound
    // again.
    glBindTexture(GL_TEXTURE_2D, stageTexture_[0]);
    picture.valid = complete;
    return complete;
}

bool Device::DrawCachedQuad(const QuadKey& key, const float* clip, UINT vertexCount)
{
    // Serves as the clock for choosing the least recently used slot.
    quadDraws_++;
    QuadPicture* picture = nullptr;
    for (QuadPicture& p : quadPictures_)
        if (p.valid && std::memcmp(&p.key, &key, sizeof key) == 0)
            picture = &p;
    // A miss remembers the key as the candidate, and a picture is built only when the next miss
    // has the same key.
    if (!picture) {
        // A picture is made only for a quad drawn again just as before.
        const bool again = quadCandidateSet_ && std::memcmp(&quadCandidate_, &key, sizeof key) == 0;
        quadCandidate_ = key;
        quadCandidateSet_ = true;
        if (!again)
            return false;
        // Prefers the first invalid slot; when every slot is valid, it takes the one with the
        // oldest lastUse, the earlier slot winning ties.
        picture = &quadPictures_[0];
        for (QuadPicture& p : quadPictures_)
            if (!p.valid ? picture->valid : (picture->valid && p.lastUse < picture->lastUse))
                picture = &p;
        picture->key = key;
        // On failure the slot keeps the new key but is not valid, and the caller draws the quad
        // normally.
        if (!MakeQuadPicture(*picture, vertexCount))
            return false;
    }
    picture->lastUse = quadDraws_;
    // Each vertex samples the picture at its own window position, so every pixel reads the
    // texel it covers, at the texel's centre.
    const float tw = static_cast<float>(key.targetWidth), th = static_cast<float>(key.targetHeight);
    const float vx = static_cast<float>(viewport_.X), vw = static_cast<float>(viewport_.Width);
    const float vh = static_cast<float>(viewport_.Height);
    const float vy =
        static_cast<float>(TargetWindowY(static_cast<int>(viewport_.Y), static_cast<int>(viewport_.Height)));
    float coords[8];
    // Clip coordinates go through the perspective divide and the viewport into window pixels, then
    // are divided by the target size. For example, with an 800-wide target and a full viewport, x
    // = -1 maps to 0 and x = 1 maps to 1.
    for (int i = 0; i < 4; i++) {
        const float w = clip[i * 4 + 3];
        coords[i * 2 + 0] = (vx + (clip[i * 4 + 0] / w + 1.0f) * 0.5f * vw) / tw;
        coords[i * 2 + 1] = (vy + (clip[i * 4 + 1] / w + 1.0f) * 0.5f * vh) / th;
    }
    glClientActiveTexture(GL_TEXTURE0);
    // Points at a local array, which the glDrawArrays just below reads straight away.
    glTexCoordPointer(2, GL_FLOAT, 0, coords);
    glBindTexture(GL_TEXTURE_2D, picture->texture);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, static_cast<GLsizei>(vertexCount));
    // Puts the stage's own texture back, as the normal draw path expects it to be bound.
    glBindTexture(GL_TEXTURE_2D, stageTexture_[0]);
    quadCacheHits_++;
    return true;
}

void Device::ReleaseQuadPictures()
{
    const GlFunctions& gl = Gl();
    // Each slot is reset to a value-initialised QuadPicture after its OpenGL objects are deleted.
    for (QuadPicture& p : quadPictures_) {
        if (p.texture)
            glDeleteTextures(1, &p.texture);
        if (p.framebuffer && gl.deleteFramebuffers)
            gl.deleteFramebuffers(1, &p.framebuffer);
        if (p.depthBuffer && gl.deleteRenderbuffers)
            gl.deleteRenderbuffers(1, &p.depthBuffer);
        p = QuadPicture{};
    }
    // Forgets the candidate, so a new picture again needs two matching draws in a row.
    quadCandidateSet_ = false;
}

} // namespace d3d9
