/*
 * Implements the Direct3D 9 interface the engine uses over OpenGL contexts made with SDL. The
 * Direct3D object lists SDL's video displays as adapters with their modes, answers format and
 * capability checks, and creates Devices. A Device owns one OpenGL context for its window and
 * applies present parameters to the window's size and full-screen state. It also keeps Direct3D's
 * render states, viewport and scene flag, and turns clears, presents and back-buffer reads into
 * OpenGL calls. Each device has a generation number; the file-wide current generation records
 * whose context was made current last. Methods call MakeCurrent before touching OpenGL.
 */
#include "d3d9/d3d9.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace d3d9 {

namespace {
// The device whose context was made current last (0: none).
uint64_t g_currentGeneration = 0;
} // namespace

// Bits per pixel of a format. Formats not listed, the DXT ones included, give 0.
int FormatBitsPerPixel(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_R8G8B8:
        return 24;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
    case D3DFMT_A2R10G10B10:
    case D3DFMT_A2B10G10R10:
    case D3DFMT_G16R16:
    case D3DFMT_X8L8V8U8:
    case D3DFMT_Q8W8V8U8:
    case D3DFMT_V16U16:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D32F_LOCKABLE:
    case D3DFMT_INDEX32:
        return 32;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_A8L8:
    case D3DFMT_V8U8:
    case D3DFMT_L6V5U5:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D16:
    case D3DFMT_A8P8:
    case D3DFMT_INDEX16:
        return 16;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
    case D3DFMT_P8:
    case D3DFMT_L8:
    case D3DFMT_A4L4:
        return 8;
    case D3DFMT_A16B16G16R16:
        return 64;
    default:
        return 0;
    }
}

bool IsDepthFormat(D3DFORMAT f)
{
    switch (f) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D32:
    case D3DFMT_D15S1:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D16:
    case D3DFMT_D32F_LOCKABLE:
        return true;
    default:
        return false;
    }
}

// Fixed capabilities for any adapter: hardware transform and rasterisation, 4096 texture size,
// four simultaneous textures, eight lights, shader versions 1.1 and one stream.
// Device::GetDeviceCaps replaces the texture size with OpenGL's limit, capped at 8192.
D3DCAPS9 StandInCaps(UINT adapter, D3DDEVTYPE type)
{
    D3DCAPS9 c;
    c.DeviceType = type;
    c.AdapterOrdinal = adapter;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_HWRASTERIZATION | D3DDEVCAPS_PUREDEVICE;
    c.RasterCaps =
        D3DPRASTERCAPS_FOGVERTEX | D3DPRASTERCAPS_FOGTABLE | D3DPRASTERCAPS_MIPMAPLODBIAS | D3DPRASTERCAPS_SCISSORTEST;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MINFANISOTROPIC |
                          D3DPTFILTERCAPS_MIPFPOINT | D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    c.CubeTextureFilterCaps = c.TextureFilterCaps;
    // No bump-map operations: the low byte carries none of the bump bits.
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 | D3DTEXOPCAPS_MODULATE |
                      D3DTEXOPCAPS_ADD;
    c.StencilCaps = D3DSTENCILCAPS_INCR | D3DSTENCILCAPS_DECR;
    c.MaxTextureWidth = 4096;
    c.MaxTextureHeight = 4096;
    c.MaxAnisotropy = 16;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 4;
    c.VertexProcessingCaps = D3DVTXPCAPS_DIRECTIONALLIGHTS | D3DVTXPCAPS_POSITIONALLIGHTS | D3DVTXPCAPS_LOCALVIEWER;
    c.MaxActiveLights = 8;
    // Skinning runs on the processor: no vertex blend matrices.
    c.MaxVertexBlendMatrices = 0;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 1;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.PixelShaderVersion = D3DPS_VERSION(1, 1);
    c.MaxPointSize = 64.0f;
    return c;
}

// ---- Device --------------------------------------------------------------------------------

HRESULT Device::Create(UINT adapter, D3DDEVTYPE type, win32::HWND window, DWORD behaviour,
                       D3DPRESENT_PARAMETERS* params, Device** out)
{
    // Null arguments, a window with no SDL window and a non-HAL type are each refused before
    // anything is allocated.
    if (!out || !params)
        return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The present parameters' device window takes precedence over the window argument.
    win32::HWND target = params->hDeviceWindow ? params->hDeviceWindow : window;
    SDL_Window* sdl = win32::SdlWindowOf(target);
    if (!sdl)
        return D3DERR_INVALIDCALL;
    if (type != D3DDEVTYPE_HAL)
        return D3DERR_NOTAVAILABLE;
    Device* d = new Device;
    d->window_ = target;
    d->adapter_ = adapter;
    d->type_ = type;
    d->behaviour_ = behaviour;
    // Present parameters are applied before the context is made, since they size the window and
    // may switch it to full screen. A failure frees the device.
    HRESULT hr = d->ApplyPresentParameters(params);
    if (FAILED(hr)) {
        delete d;
        return hr;
    }
    SDL_GLContext ctx = SDL_GL_CreateContext(sdl);
    if (!ctx) {
        fprintf(stderr, "OpenGL context creation failed: %s\n", SDL_GetError());
        delete d;
        return D3DERR_NOTAVAILABLE;
    }
    d->context_ = ctx;
    // Generations count up from 1 across all devices, so no two devices share a number and 0 can
    // mean none.
    static uint64_t generations = 0;
    d->generation_ = ++generations;
    SDL_GL_MakeCurrent(sdl, ctx);
    g_currentGeneration = d->generation_;
    // Immediate presentation turns vertical sync off; any other interval waits for it.
    SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    // The depth and stencil sizes the context actually got decide whether Clear accepts the depth
    // and stencil flags.
    SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &d->depthBits_);
    SDL_GL_GetAttribute(SDL_GL_STENCIL_SIZE, &d->stencilBits_);
    // Direct3D's default states, not OpenGL's.
    d->InitRenderStates();
    // The target size is taken before SetViewport, which refuses a viewport larger than the
    // target; the initial viewport covers the whole back buffer.
    d->FollowWindowSize();
    D3DVIEWPORT9 vp{0, 0, params->BackBufferWidth, params->BackBufferHeight, 0.0f, 1.0f};
    d->SetViewport(&vp);
    *out = d;
    return D3D_OK;
}

// Zero width or height is filled from the window's client size, an unknown format becomes X8R8G8B8
// and a zero buffer count becomes one. The caller's structure is updated in place and a copy is
// kept. Example: width 0 on a 1024 by 768 client gives 1024.
HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* params)
{
    if (params->BackBufferWidth == 0 || params->BackBufferHeight == 0) {
        win32::RECT rc;
        win32::GetClientRect(window_, &rc);
        if (params->BackBufferWidth == 0)
            params->BackBufferWidth = static_cast<UINT>(rc.right);
        if (params->BackBufferHeight == 0)
            params->BackBufferHeight = static_cast<UINT>(rc.bottom);
    }
    if (params->BackBufferFormat == D3DFMT_UNKNOWN)
        params->BackBufferFormat = D3DFMT_X8R8G8B8;
    if (params->BackBufferCount == 0)
        params->BackBufferCount = 1;
    // A window that cannot take the requested full-screen state fails the call before anything is
    // kept.
    if (!win32::SetWindowFullScreen(window_, !params->Windowed, static_cast<int>(params->BackBufferWidth),
                                    static_cast<int>(params->BackBufferHeight)))
        return D3DERR_NOTAVAILABLE;
    win32::SetWindowPictureSize(window_, static_cast<int>(params->BackBufferWidth),
                                static_cast<int>(params->BackBufferHeight));
    params_ = *params;
    return D3D_OK;
}

Device::~Device()
{
    // The buffer objects go with the context; the buffers live on in memory.
    for (DeviceBuffer* b : buffers_) {
        b->device_ = nullptr;
        b->glName_ = 0;
    }
    buffers_.clear();
    for (auto& [key, program] : lightingPrograms_)
        DestroyLightingProgram(program);
    lightingPrograms_.clear();
    // Quad pictures and the target and back-buffer surfaces are released with this device's
    // context current. The context is then detached and deleted, and no generation is left
    // recorded as current.
    if (context_) {
        MakeCurrent();
        ReleaseQuadPictures();
        target_.Reset(nullptr);
        backBuffer_.Reset(nullptr);
        SDL_GL_MakeCurrent(win32::SdlWindowOf(window_), nullptr);
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
        g_currentGeneration = 0;
    }
    // A full-screen device gives the display back when it goes.
    if (!params_.Windowed)
        win32::SetWindowFullScreen(window_, false, 0, 0);
    win32::SetWindowPictureSize(window_, 0, 0);
}

// A device without a context does nothing here.
void Device::MakeCurrent()
{
    if (!context_)
        return;
    SDL_GL_MakeCurrent(win32::SdlWindowOf(window_), static_cast<SDL_GLContext>(context_));
    g_currentGeneration = generation_;
}

uint64_t Device::CurrentGeneration() { return g_currentGeneration; }

// Refused between BeginScene and EndScene. The new parameters resize or switch the window. The
// swap interval and target size then follow them, and the back buffer becomes render target 0
// again.
HRESULT Device::Reset(D3DPRESENT_PARAMETERS* params)
{
    if (!params)
        return D3DERR_INVALIDCALL;
    if (inScene_)
        return D3DERR_INVALIDCALL;
    HRESULT hr = ApplyPresentParameters(params);
    if (FAILED(hr))
        return hr;
    MakeCurrent();
    SDL_GL_SetSwapInterval(params->PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    FollowWindowSize();
    Surface backBuffer(this);
    return SetRenderTarget(0, &backBuffer);
}

// The rectangles, the window override and the region are ignored; the whole picture is shown. A
// missing SDL window reports the device as lost. With still detection on, the frame is checked
// before the back buffer is shown, and the window size is read again after the swap.
HRESULT Device::Present(const RECT*, const RECT*, win32::HWND, const void*)
{
    if (inScene_)
        return D3DERR_INVALIDCALL;
    SDL_Window* w = win32::SdlWindowOf(window_);
    if (!w)
        return D3DERR_DEVICELOST;
    MakeCurrent();
    if (stillDetection_)
        CheckStill();
    ShowOffscreenBackBuffer();
    SDL_GL_SwapWindow(w);
    FollowWindowSize();
    return D3D_OK;
}

// Only tracks the scene flag. A second BeginScene fails, and Present and Reset refuse while the
// flag is set.
HRESULT Device::BeginScene()
{
    if (inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene()
{
    if (!inScene_)
        return D3DERR_INVALIDCALL;
    inScene_ = false;
    // Sends the queued OpenGL commands at the end of each scene.
    glFlush();
    return D3D_OK;
}

// A clear with no target, depth or stencil flag fails, as does one naming a buffer the context
// lacks. The write masks and the scissor state are saved, opened for the clear and restored
// afterwards, so states set earlier stay in effect.
HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil)
{
    if ((flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_ZBUFFER) && depthBits_ == 0)
        return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && stencilBits_ == 0)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    if (stillDetection_) {
        // With still detection on, each clear's arguments, viewport and rectangles are mixed into
        // the frame. Depth goes in as z times 2^24-1.
        const uint32_t args[] = {count, flags, colour, static_cast<uint32_t>(z * 16777215.0f), stencil};
        MixIntoFrame(args, sizeof args);
        MixIntoFrame(&viewport_, sizeof viewport_);
        if (rects && count)
            MixIntoFrame(rects, sizeof *rects * count);
    }
    GLboolean colourMask[4], depthMask, scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    GLint stencilMask, scissorBox[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencilMask);
    glGetIntegerv(GL_SCISSOR_BOX, scissorBox);
    // Direct3D clears ignore the write masks.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFF);
    // The colour is ARGB: bits 16-23 are red, 8-15 green, 0-7 blue and 24-31 alpha. Example:
    // 0xFF804000 clears to red 128/255, green 64/255, blue 0 and alpha 1.
    glClearColor(((colour >> 16) & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, (colour & 0xFF) / 255.0f,
                 ((colour >> 24) & 0xFF) / 255.0f);
    glClearDepth(std::clamp(z, 0.0f, 1.0f));
    glClearStencil(static_cast<GLint>(stencil));
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET)
        bits |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER)
        bits |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL)
        bits |= GL_STENCIL_BUFFER_BIT;
    glEnable(GL_SCISSOR_TEST);
    auto clearRect = [&](int x1, int y1, int x2, int y2) {
        // Clip to the viewport, as Direct3D does.
        x1 = std::max<int>(x1, static_cast<int>(viewport_.X));
        y1 = std::max<int>(y1, static_cast<int>(viewport_.Y));
        x2 = std::min<int>(x2, static_cast<int>(viewport_.X + viewport_.Width));
        y2 = std::min<int>(y2, static_cast<int>(viewport_.Y + viewport_.Height));
        if (x2 <= x1 || y2 <= y1)
            return;
        // TargetWindowY turns the top-down rectangle into the target's bottom-up row for the
        // scissor.
        glScissor(x1, TargetWindowY(y1, y2 - y1), x2 - x1, y2 - y1);
        glClear(bits);
    };
    // With no rectangles the whole viewport is cleared. Example: with viewport 0,0,640,480 and the
    // rect 600,400,700,500, only 600 to 640 by 400 to 480 is cleared.
    if (count == 0 || !rects) {
        clearRect(static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
                  static_cast<int>(viewport_.X + viewport_.Width), static_cast<int>(viewport_.Y + viewport_.Height));
    } else {
        for (DWORD i = 0; i < count; i++)
            clearRect(rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2);
    }
    glColorMask(colourMask[0], colourMask[1], colourMask[2], colourMask[3]);
    glDepthMask(depthMask);
    glStencilMask(static_cast<GLuint>(stencilMask));
    glScissor(scissorBox[0], scissorBox[1], scissorBox[2], scissorBox[3]);
    if (!scissorOn)
        glDisable(GL_SCISSOR_TEST);
    return D3D_OK;
}

// A zero-sized viewport, or one reaching past the current target, is refused and the old viewport
// stays. Example: on an 800 by 600 target, X 100 with Width 720 ends at 820 and fails.
HRESULT Device::SetViewport(const D3DVIEWPORT9* vp)
{
    if (!vp)
        return D3DERR_INVALIDCALL;
    if (vp->Width == 0 || vp->Height == 0 || vp->X + vp->Width > TargetWidth() || vp->Y + vp->Height > TargetHeight())
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    viewport_ = *vp;
    glViewport(static_cast<GLint>(vp->X), TargetWindowY(static_cast<int>(vp->Y), static_cast<int>(vp->Height)),
               static_cast<GLsizei>(vp->Width), static_cast<GLsizei>(vp->Height));
    glDepthRange(vp->MinZ, vp->MaxZ);
    return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT9* vp)
{
    if (!vp)
        return D3DERR_INVALIDCALL;
    *vp = viewport_;
    return D3D_OK;
}

// Only back buffer 0 exists; each call allocates a new Surface for this device.
HRESULT Device::GetBackBuffer(UINT, UINT index, D3DBACKBUFFER_TYPE, Surface** out)
{
    if (!out || index != 0)
        return D3DERR_INVALIDCALL;
    *out = new Surface(this);
    return D3D_OK;
}

HRESULT Device::EvictManagedResources() { return D3D_OK; }

// The value is stored before it is applied, so GetRenderState returns it even when applying it
// fails.
HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value)
{
    if (static_cast<uint32_t>(state) >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    renderStates_[state] = value;
    return ApplyRenderState(state, value);
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value)
{
    if (!value || static_cast<uint32_t>(state) >= kRenderStateCount)
        return D3DERR_INVALIDCALL;
    *value = renderStates_[state];
    return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS9* caps)
{
    if (!caps)
        return D3DERR_INVALIDCALL;
    *caps = StandInCaps(adapter_, type_);
    MakeCurrent();
    GLint maxTex = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
    if (maxTex > 0)
        caps->MaxTextureWidth = caps->MaxTextureHeight = static_cast<DWORD>(std::min(maxTex, 8192));
    return D3D_OK;
}

HRESULT Device::TestCooperativeLevel() { return D3D_OK; }

// Reads a rectangle lying inside the back buffer as top-down rows of 32-bit BGRA pixels. Example:
// with a back buffer height of 600, y 0 and height 100 read OpenGL rows 500 to 599. Any OpenGL
// error pending after the read reports a driver error.
HRESULT Device::ReadBackBuffer(int x, int y, int width, int height, uint32_t* out)
{
    if (!out || width <= 0 || height <= 0)
        return D3DERR_INVALIDCALL;
    const int bbW = static_cast<int>(params_.BackBufferWidth), bbH = static_cast<int>(params_.BackBufferHeight);
    if (x < 0 || y < 0 || x + width > bbW || y + height > bbH)
        return D3DERR_INVALIDCALL;
    MakeCurrent();
    BindDefaultFramebuffer(true);
    glReadBuffer(BackReadBuffer());
    // OpenGL rows run bottom-up; Direct3D's run top-down.
    ReadRows(x, bbH - y - height, width, height, GL_BGRA, 4, true, reinterpret_cast<uint8_t*>(out));
    BindDefaultFramebuffer(false);
    return glGetError() == GL_NO_ERROR ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

// ---- The Direct3D object over SDL's displays ------------------------------------------------

namespace {

// Every adapter reports this desktop format. Only this format gets modes and passes
// CheckDeviceType.
const D3DFORMAT kDesktopFormat = D3DFMT_X8R8G8B8;

struct StandardSize
{
    int w, h;
};
// Sizes offered besides the display's own modes, so that windows of the usual sizes enumerate;
// full screen takes only the display's own modes (the window stand-in refuses the others).
const StandardSize kStandardSizes[] = {
    {640, 480},  {800, 600},  {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},  {1280, 960},  {1280, 1024},
    {1440, 900}, {1600, 900}, {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600}};

// Adapters are SDL's video displays, by index.
class SdlDirect3D final : public Direct3D
{
public:
    UINT GetAdapterCount() override
    {
        int n = SDL_GetNumVideoDisplays();
        return n > 0 ? static_cast<UINT>(n) : 0;
    }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override
    {
        if (!id || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9{};
        const char* name = SDL_GetDisplayName(static_cast<int>(adapter));
        snprintf(id->Description, sizeof id->Description, "OpenGL on %s", name ? name : "display");
        snprintf(id->Driver, sizeof id->Driver, "%s", SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "");
        // Adapters are numbered from 1 in the name: adapter 0 gives DISPLAY1.
        snprintf(id->DeviceName, sizeof id->DeviceName, "DISPLAY%u", adapter + 1);
        return D3D_OK;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override
    {
        if (!mode || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        SDL_DisplayMode dm;
        if (SDL_GetDesktopDisplayMode(static_cast<int>(adapter), &dm) != 0)
            return D3DERR_NOTAVAILABLE;
        *mode = D3DDISPLAYMODE{static_cast<UINT>(dm.w), static_cast<UINT>(dm.h), static_cast<UINT>(dm.refresh_rate),
                               kDesktopFormat};
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override
    {
        return static_cast<UINT>(Modes(adapter, format).size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override
    {
        if (!mode)
            return D3DERR_INVALIDCALL;
        auto modes = Modes(adapter, format);
        if (index >= modes.size())
            return D3DERR_INVALIDCALL;
        *mode = modes[index];
        return D3D_OK;
    }

    // Only HAL on the desktop format with an X8R8G8B8 or A8R8G8B8 back buffer passes; the windowed
    // flag is not checked.
    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                            bool) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        if (displayFormat != kDesktopFormat)
            return D3DERR_NOTAVAILABLE;
        if (backBufferFormat != D3DFMT_X8R8G8B8 && backBufferFormat != D3DFMT_A8R8G8B8)
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    // Depth-stencil usage accepts D16, D24X8 and D24S8 on surfaces and textures. Render targets
    // accept A8R8G8B8, X8R8G8B8 and R5G6B5. Any other usage is checked against a fixed list of
    // texture formats, DXT included. The adapter format is not checked.
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE rtype,
                              D3DFORMAT check) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        if (usage & D3DUSAGE_DEPTHSTENCIL) {
            if (rtype != D3DRTYPE_SURFACE && rtype != D3DRTYPE_TEXTURE)
                return D3DERR_NOTAVAILABLE;
            return (check == D3DFMT_D16 || check == D3DFMT_D24X8 || check == D3DFMT_D24S8) ? D3D_OK
                                                                                           : D3DERR_NOTAVAILABLE;
        }
        if (usage & D3DUSAGE_RENDERTARGET) {
            return (check == D3DFMT_A8R8G8B8 || check == D3DFMT_X8R8G8B8 || check == D3DFMT_R5G6B5)
                       ? D3D_OK
                       : D3DERR_NOTAVAILABLE;
        }
        switch (check) {
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_R8G8B8:
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_A8:
        case D3DFMT_L8:
        case D3DFMT_A8L8:
        case D3DFMT_DXT1:
        case D3DFMT_DXT2:
        case D3DFMT_DXT3:
        case D3DFMT_DXT4:
        case D3DFMT_DXT5:
            return D3D_OK;
        default:
            return D3DERR_NOTAVAILABLE;
        }
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT, D3DFORMAT, D3DFORMAT depthStencil) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        return (depthStencil == D3DFMT_D16 || depthStencil == D3DFMT_D24X8 || depthStencil == D3DFMT_D24S8)
                   ? D3D_OK
                   : D3DERR_NOTAVAILABLE;
    }

    // Only no multisampling is offered; quality is set to 1 whatever the answer.
    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, bool, D3DMULTISAMPLE_TYPE ms,
                                       DWORD* quality) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (quality)
            *quality = 1;
        return ms == D3DMULTISAMPLE_NONE ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override
    {
        if (!caps || adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        if (type != D3DDEVTYPE_HAL)
            return D3DERR_NOTAVAILABLE;
        *caps = StandInCaps(adapter, type);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, win32::HWND window, DWORD behaviour,
                         D3DPRESENT_PARAMETERS* params, Device** out) override
    {
        if (adapter >= GetAdapterCount())
            return D3DERR_INVALIDCALL;
        return Device::Create(adapter, type, window, behaviour, params, out);
    }

private:
    // Lists SDL's modes of at least 24 bits per pixel, then the standard sizes that fit the
    // desktop at refresh rate 0. Entries with the same width, height and rate are skipped.
    // Example: on a 1920 by 1080 desktop whose one mode runs at 60, both 1920x1080 at 60 and
    // 1920x1080 at 0 appear, since their rates differ. The list is rebuilt on every call.
    std::vector<D3DDISPLAYMODE> Modes(UINT adapter, D3DFORMAT format)
    {
        std::vector<D3DDISPLAYMODE> out;
        if (adapter >= GetAdapterCount() || format != kDesktopFormat)
            return out;
        int display = static_cast<int>(adapter);
        SDL_DisplayMode desk;
        if (SDL_GetDesktopDisplayMode(display, &desk) != 0)
            return out;
        auto add = [&](int w, int h, int rate) {
            for (auto& m : out)
                if (m.Width == static_cast<UINT>(w) && m.Height == static_cast<UINT>(h) &&
                    m.RefreshRate == static_cast<UINT>(rate))
                    return;
            out.push_back(D3DDISPLAYMODE{static_cast<UINT>(w), static_cast<UINT>(h), static_cast<UINT>(rate), format});
        };
        int n = SDL_GetNumDisplayModes(display);
        for (int i = 0; i < n; i++) {
            SDL_DisplayMode dm;
            if (SDL_GetDisplayMode(display, i, &dm) == 0 && SDL_BITSPERPIXEL(dm.format) >= 24)
                add(dm.w, dm.h, dm.refresh_rate);
        }
        for (auto& s : kStandardSizes)
            if (s.w <= desk.w && s.h <= desk.h)
                add(s.w, s.h, 0);
        return out;
    }
};

// Null until SetDirect3DFactory installs one.
Direct3DFactory g_factory = nullptr;

} // namespace

void SetDirect3DFactory(Direct3DFactory factory) { g_factory = factory; }

// Only the header's SDK version is accepted. An installed factory makes the object and skips the
// video check. Otherwise video must start and at least one display must exist.
Direct3D* Direct3DCreate9(UINT sdkVersion)
{
    if (sdkVersion != D3D_SDK_VERSION)
        return nullptr;
    if (g_factory)
        return g_factory(sdkVersion);
    if (!win32::EnsureVideo())
        return nullptr;
    if (SDL_GetNumVideoDisplays() < 1)
        return nullptr;
    return new SdlDirect3D;
}

} // namespace d3d9
