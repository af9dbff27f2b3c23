// A Direct3D 9-shaped device layer over OpenGL 2.1 (compatibility profile), created on SDL
// windows. Results, formats and capability bits carry Direct3D 9's published values so that
// the engine's error reporter names them and file formats map onto them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "win32/win32.h"

namespace d3d9 {

using HRESULT = int32_t;
using UINT = uint32_t;
using DWORD = uint32_t;
using D3DCOLOR = uint32_t;
using RECT = win32::RECT;

constexpr HRESULT MakeResult(uint32_t v) { return static_cast<HRESULT>(v); }
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT E_FAIL = MakeResult(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = MakeResult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeResult(0x80070057u);
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeResult(0x88760818u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLOROPERATION = MakeResult(0x88760819u);
constexpr HRESULT D3DERR_UNSUPPORTEDCOLORARG = MakeResult(0x8876081Au);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAOPERATION = MakeResult(0x8876081Bu);
constexpr HRESULT D3DERR_UNSUPPORTEDALPHAARG = MakeResult(0x8876081Cu);
constexpr HRESULT D3DERR_TOOMANYOPERATIONS = MakeResult(0x8876081Du);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREFILTER = MakeResult(0x8876081Eu);
constexpr HRESULT D3DERR_UNSUPPORTEDFACTORVALUE = MakeResult(0x8876081Fu);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeResult(0x88760822u);
constexpr HRESULT D3DERR_UNSUPPORTEDTEXTUREFILTER = MakeResult(0x88760823u);
constexpr HRESULT D3DERR_CONFLICTINGTEXTUREPALETTE = MakeResult(0x88760826u);
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeResult(0x88760827u);
constexpr HRESULT D3DERR_NOTFOUND = MakeResult(0x88760866u);
constexpr HRESULT D3DERR_MOREDATA = MakeResult(0x88760867u);
constexpr HRESULT D3DERR_DEVICELOST = MakeResult(0x88760868u);
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeResult(0x88760869u);
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeResult(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeResult(0x8876086Bu);
constexpr HRESULT D3DERR_INVALIDCALL = MakeResult(0x8876086Cu);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeResult(0x8876017Cu);
inline bool FAILED(HRESULT hr) { return hr < 0; }
inline bool SUCCEEDED(HRESULT hr) { return hr >= 0; }

constexpr uint32_t MakeFourCC(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_R3G3B2 = 27,
    D3DFMT_A8 = 28,
    D3DFMT_A8R3G3B2 = 29,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_A2B10G10R10 = 31,
    D3DFMT_A8B8G8R8 = 32,
    D3DFMT_X8B8G8R8 = 33,
    D3DFMT_G16R16 = 34,
    D3DFMT_A2R10G10B10 = 35,
    D3DFMT_A16B16G16R16 = 36,
    D3DFMT_A8P8 = 40,
    D3DFMT_P8 = 41,
    D3DFMT_L8 = 50,
    D3DFMT_A8L8 = 51,
    D3DFMT_A4L4 = 52,
    D3DFMT_V8U8 = 60,
    D3DFMT_L6V5U5 = 61,
    D3DFMT_X8L8V8U8 = 62,
    D3DFMT_Q8W8V8U8 = 63,
    D3DFMT_V16U16 = 64,
    D3DFMT_D16_LOCKABLE = 70,
    D3DFMT_D32 = 71,
    D3DFMT_D15S1 = 73,
    D3DFMT_D24S8 = 75,
    D3DFMT_D24X8 = 77,
    D3DFMT_D24X4S4 = 79,
    D3DFMT_D16 = 80,
    D3DFMT_D32F_LOCKABLE = 82,
    D3DFMT_INDEX16 = 101,
    D3DFMT_INDEX32 = 102,
    D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2, D3DDEVTYPE_SW = 3 };

enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0, D3DMULTISAMPLE_NONMASKABLE = 1 };

enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3 };

enum D3DRESOURCETYPE : uint32_t {
    D3DRTYPE_SURFACE = 1,
    D3DRTYPE_VOLUME = 2,
    D3DRTYPE_TEXTURE = 3,
    D3DRTYPE_VOLUMETEXTURE = 4,
    D3DRTYPE_CUBETEXTURE = 5,
    D3DRTYPE_VERTEXBUFFER = 6,
    D3DRTYPE_INDEXBUFFER = 7,
};

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_FILLMODE = 8,
    D3DRS_SHADEMODE = 9,
    D3DRS_ZWRITEENABLE = 14,
    D3DRS_ALPHATESTENABLE = 15,
    D3DRS_LASTPIXEL = 16,
    D3DRS_SRCBLEND = 19,
    D3DRS_DESTBLEND = 20,
    D3DRS_CULLMODE = 22,
    D3DRS_ZFUNC = 23,
    D3DRS_ALPHAREF = 24,
    D3DRS_ALPHAFUNC = 25,
    D3DRS_DITHERENABLE = 26,
    D3DRS_ALPHABLENDENABLE = 27,
    D3DRS_FOGENABLE = 28,
    D3DRS_SPECULARENABLE = 29,
    D3DRS_FOGCOLOR = 34,
    D3DRS_FOGTABLEMODE = 35,
    D3DRS_FOGSTART = 36,
    D3DRS_FOGEND = 37,
    D3DRS_FOGDENSITY = 38,
    D3DRS_RANGEFOGENABLE = 48,
    D3DRS_STENCILENABLE = 52,
    D3DRS_STENCILFAIL = 53,
    D3DRS_STENCILZFAIL = 54,
    D3DRS_STENCILPASS = 55,
    D3DRS_STENCILFUNC = 56,
    D3DRS_STENCILREF = 57,
    D3DRS_STENCILMASK = 58,
    D3DRS_STENCILWRITEMASK = 59,
    D3DRS_TEXTUREFACTOR = 60,
    D3DRS_WRAP0 = 128,
    D3DRS_CLIPPING = 136,
    D3DRS_LIGHTING = 137,
    D3DRS_AMBIENT = 139,
    D3DRS_FOGVERTEXMODE = 140,
    D3DRS_COLORVERTEX = 141,
    D3DRS_LOCALVIEWER = 142,
    D3DRS_NORMALIZENORMALS = 143,
    D3DRS_DIFFUSEMATERIALSOURCE = 145,
    D3DRS_SPECULARMATERIALSOURCE = 146,
    D3DRS_AMBIENTMATERIALSOURCE = 147,
    D3DRS_EMISSIVEMATERIALSOURCE = 148,
    D3DRS_VERTEXBLEND = 151,
    D3DRS_CLIPPLANEENABLE = 152,
    D3DRS_POINTSIZE = 154,
    D3DRS_POINTSIZE_MIN = 155,
    D3DRS_POINTSPRITEENABLE = 156,
    D3DRS_POINTSCALEENABLE = 157,
    D3DRS_MULTISAMPLEANTIALIAS = 161,
    D3DRS_MULTISAMPLEMASK = 162,
    D3DRS_POINTSIZE_MAX = 166,
    D3DRS_INDEXEDVERTEXBLENDENABLE = 167,
    D3DRS_COLORWRITEENABLE = 168,
    D3DRS_TWEENFACTOR = 170,
    D3DRS_BLENDOP = 171,
    D3DRS_SCISSORTESTENABLE = 174,
    D3DRS_SLOPESCALEDEPTHBIAS = 175,
    D3DRS_TWOSIDEDSTENCILMODE = 185,
    D3DRS_CCW_STENCILFAIL = 186,
    D3DRS_CCW_STENCILZFAIL = 187,
    D3DRS_CCW_STENCILPASS = 188,
    D3DRS_CCW_STENCILFUNC = 189,
    D3DRS_DEPTHBIAS = 195,
};
constexpr uint32_t kRenderStateCount = 256;
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1, D3DZB_USEW = 2 };

enum D3DBACKBUFFER_TYPE : uint32_t { D3DBACKBUFFER_TYPE_MONO = 0 };
enum D3DSTATEBLOCKTYPE : uint32_t { D3DSBT_ALL = 1, D3DSBT_PIXELSTATE = 2, D3DSBT_VERTEXSTATE = 3 };

// Usage bits.
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;

// Clear flags.
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Behaviour flags for device creation.
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Present parameters.
constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_ONE = 1;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;

// Capability bits used by the engine.
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x00010000;
constexpr DWORD D3DDEVCAPS_HWRASTERIZATION = 0x00080000;
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x00100000;
constexpr DWORD D3DVTXPCAPS_TEXGEN = 0x1;
constexpr DWORD D3DVTXPCAPS_MATERIALSOURCE7 = 0x2;
constexpr DWORD D3DVTXPCAPS_DIRECTIONALLIGHTS = 0x8;
constexpr DWORD D3DVTXPCAPS_POSITIONALLIGHTS = 0x10;
constexpr DWORD D3DVTXPCAPS_LOCALVIEWER = 0x20;
constexpr DWORD D3DPRASTERCAPS_FOGVERTEX = 0x80;
constexpr DWORD D3DPRASTERCAPS_FOGTABLE = 0x100;
constexpr DWORD D3DPRASTERCAPS_MIPMAPLODBIAS = 0x2000;
constexpr DWORD D3DPRASTERCAPS_WBUFFER = 0x40000;
constexpr DWORD D3DPRASTERCAPS_WFOG = 0x100000;
constexpr DWORD D3DPRASTERCAPS_SCISSORTEST = 0x1000000;
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr DWORD D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFANISOTROPIC = 0x4000000;
constexpr DWORD D3DTEXOPCAPS_DISABLE = 0x1;
constexpr DWORD D3DTEXOPCAPS_SELECTARG1 = 0x2;
constexpr DWORD D3DTEXOPCAPS_SELECTARG2 = 0x4;
constexpr DWORD D3DTEXOPCAPS_MODULATE = 0x8;
constexpr DWORD D3DTEXOPCAPS_MODULATE2X = 0x10;
constexpr DWORD D3DTEXOPCAPS_ADD = 0x40;
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAP = 0x200000;
constexpr DWORD D3DTEXOPCAPS_BUMPENVMAPLUMINANCE = 0x400000;
constexpr DWORD D3DSTENCILCAPS_INCR = 0x40;
constexpr DWORD D3DSTENCILCAPS_DECR = 0x80;
constexpr DWORD D3DSTENCILCAPS_TWOSIDED = 0x100;

constexpr DWORD D3DVS_VERSION(int major, int minor)
{
    return 0xFFFE0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor);
}
constexpr DWORD D3DPS_VERSION(int major, int minor)
{
    return 0xFFFF0000u | (static_cast<DWORD>(major) << 8) | static_cast<DWORD>(minor);
}

struct D3DDISPLAYMODE
{
    UINT Width = 0;
    UINT Height = 0;
    UINT RefreshRate = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DADAPTER_IDENTIFIER9
{
    char Driver[512] = {};
    char Description[512] = {};
    char DeviceName[32] = {};
    uint32_t DriverVersionLow = 0;
    uint32_t DriverVersionHigh = 0;
    DWORD VendorId = 0;
    DWORD DeviceId = 0;
    DWORD SubSysId = 0;
    DWORD Revision = 0;
    uint8_t DeviceIdentifier[16] = {};
    DWORD WHQLLevel = 0;
};

struct D3DCAPS9
{
    D3DDEVTYPE DeviceType = D3DDEVTYPE_HAL;
    UINT AdapterOrdinal = 0;
    DWORD Caps = 0;
    DWORD Caps2 = 0;
    DWORD Caps3 = 0;
    DWORD PresentationIntervals = 0;
    DWORD CursorCaps = 0;
    DWORD DevCaps = 0;
    DWORD PrimitiveMiscCaps = 0;
    DWORD RasterCaps = 0;
    DWORD ZCmpCaps = 0;
    DWORD SrcBlendCaps = 0;
    DWORD DestBlendCaps = 0;
    DWORD AlphaCmpCaps = 0;
    DWORD ShadeCaps = 0;
    DWORD TextureCaps = 0;
    DWORD TextureFilterCaps = 0;
    DWORD CubeTextureFilterCaps = 0;
    DWORD VolumeTextureFilterCaps = 0;
    DWORD TextureAddressCaps = 0;
    DWORD VolumeTextureAddressCaps = 0;
    DWORD LineCaps = 0;
    DWORD MaxTextureWidth = 0;
    DWORD MaxTextureHeight = 0;
    DWORD MaxVolumeExtent = 0;
    DWORD MaxTextureRepeat = 0;
    DWORD MaxTextureAspectRatio = 0;
    DWORD MaxAnisotropy = 0;
    float MaxVertexW = 0;
    DWORD StencilCaps = 0;
    DWORD FVFCaps = 0;
    DWORD TextureOpCaps = 0;
    DWORD MaxTextureBlendStages = 0;
    DWORD MaxSimultaneousTextures = 0;
    DWORD VertexProcessingCaps = 0;
    DWORD MaxActiveLights = 0;
    DWORD MaxUserClipPlanes = 0;
    DWORD MaxVertexBlendMatrices = 0;
    DWORD MaxVertexBlendMatrixIndex = 0;
    float MaxPointSize = 0;
    DWORD MaxPrimitiveCount = 0;
    DWORD MaxVertexIndex = 0;
    DWORD MaxStreams = 0;
    DWORD MaxStreamStride = 0;
    DWORD VertexShaderVersion = 0;
    DWORD MaxVertexShaderConst = 0;
    DWORD PixelShaderVersion = 0;
};

struct D3DPRESENT_PARAMETERS
{
    UINT BackBufferWidth = 0;
    UINT BackBufferHeight = 0;
    D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
    UINT BackBufferCount = 0;
    D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
    DWORD MultiSampleQuality = 0;
    D3DSWAPEFFECT SwapEffect = D3DSWAPEFFECT_DISCARD;
    win32::HWND hDeviceWindow = nullptr;
    bool Windowed = true;
    bool EnableAutoDepthStencil = false;
    D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
    DWORD Flags = 0;
    UINT FullScreen_RefreshRateInHz = 0;
    UINT PresentationInterval = 0;
};

struct D3DVIEWPORT9
{
    DWORD X = 0;
    DWORD Y = 0;
    DWORD Width = 0;
    DWORD Height = 0;
    float MinZ = 0.0f;
    float MaxZ = 1.0f;
};

struct D3DRECT
{
    int32_t x1, y1, x2, y2;
};

struct D3DSURFACE_DESC
{
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE Type = D3DRTYPE_SURFACE;
    DWORD Usage = 0;
    UINT Width = 0;
    UINT Height = 0;
};

struct D3DLOCKED_RECT
{
    int Pitch = 0;
    void* pBits = nullptr;
};

constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

// Bits per pixel of a format (0 for compressed and unknown ones).
int FormatBitsPerPixel(D3DFORMAT format);
bool IsDepthFormat(D3DFORMAT format);

// Reference counting shared by the layer's objects.
class Unknown
{
public:
    virtual ~Unknown() = default;
    UINT AddRef() { return ++refs_; }
    UINT Release()
    {
        UINT r = --refs_;
        if (r == 0)
            delete this;
        return r;
    }

private:
    UINT refs_ = 1;
};

class Device;
struct LightingProgram; // d3d9_lighting.cpp
void DestroyLightingProgram(LightingProgram* program);

// ---- Types of the transforms, lights and material ---------------------------------------

// A Direct3D matrix: row vectors, translation in the fourth row.
struct D3DMATRIX
{
    float m[4][4];
};

struct D3DCOLORVALUE
{
    float r, g, b, a;
};

struct D3DVECTOR
{
    float x, y, z;
};

enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLDMATRIX(int index) { return static_cast<D3DTRANSFORMSTATETYPE>(256 + index); }

enum D3DLIGHTTYPE : uint32_t { D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3 };

// Defaults are those of a light enabled without being set: white, directional along +z.
struct D3DLIGHT9
{
    D3DLIGHTTYPE Type = D3DLIGHT_DIRECTIONAL;
    D3DCOLORVALUE Diffuse{1.0f, 1.0f, 1.0f, 0.0f};
    D3DCOLORVALUE Specular{0.0f, 0.0f, 0.0f, 0.0f};
    D3DCOLORVALUE Ambient{0.0f, 0.0f, 0.0f, 0.0f};
    D3DVECTOR Position{0.0f, 0.0f, 0.0f};
    D3DVECTOR Direction{0.0f, 0.0f, 1.0f};
    float Range = 0.0f;
    float Falloff = 0.0f;
    float Attenuation0 = 0.0f;
    float Attenuation1 = 0.0f;
    float Attenuation2 = 0.0f;
    float Theta = 0.0f;
    float Phi = 0.0f;
};

struct D3DMATERIAL9
{
    D3DCOLORVALUE Diffuse{0.0f, 0.0f, 0.0f, 0.0f};
    D3DCOLORVALUE Ambient{0.0f, 0.0f, 0.0f, 0.0f};
    D3DCOLORVALUE Specular{0.0f, 0.0f, 0.0f, 0.0f};
    D3DCOLORVALUE Emissive{0.0f, 0.0f, 0.0f, 0.0f};
    float Power = 0.0f;
};

// Where lit colours come from while COLORVERTEX is on.
enum D3DMATERIALCOLORSOURCE : uint32_t { D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2 };

// Lights the device keeps.
constexpr DWORD kMaxLights = 8;

// ---- Types of the textures, surfaces and samplers ---------------------------------------

class BaseTexture;
class Texture;
class CubeTexture;

enum D3DCUBEMAP_FACES : uint32_t {
    D3DCUBEMAP_FACE_POSITIVE_X = 0,
    D3DCUBEMAP_FACE_NEGATIVE_X = 1,
    D3DCUBEMAP_FACE_POSITIVE_Y = 2,
    D3DCUBEMAP_FACE_NEGATIVE_Y = 3,
    D3DCUBEMAP_FACE_POSITIVE_Z = 4,
    D3DCUBEMAP_FACE_NEGATIVE_Z = 5,
};

enum D3DSAMPLERSTATETYPE : uint32_t {
    D3DSAMP_ADDRESSU = 1,
    D3DSAMP_ADDRESSV = 2,
    D3DSAMP_ADDRESSW = 3,
    D3DSAMP_BORDERCOLOR = 4,
    D3DSAMP_MAGFILTER = 5,
    D3DSAMP_MINFILTER = 6,
    D3DSAMP_MIPFILTER = 7,
    D3DSAMP_MIPMAPLODBIAS = 8, // a float's bits
    D3DSAMP_MAXMIPLEVEL = 9,
    D3DSAMP_MAXANISOTROPY = 10,
};

enum D3DTEXTUREADDRESS : uint32_t {
    D3DTADDRESS_WRAP = 1,
    D3DTADDRESS_MIRROR = 2,
    D3DTADDRESS_CLAMP = 3,
    D3DTADDRESS_BORDER = 4,
    D3DTADDRESS_MIRRORONCE = 5,
};

enum D3DTEXTUREFILTERTYPE : uint32_t {
    D3DTEXF_NONE = 0,
    D3DTEXF_POINT = 1,
    D3DTEXF_LINEAR = 2,
    D3DTEXF_ANISOTROPIC = 3,
};

// Texture capability bits (D3DCAPS9::TextureCaps).
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;
constexpr DWORD D3DPTEXTURECAPS_CUBEMAP = 0x800;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;

constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;

// Samplers (texture stages) the layer keeps state for.
constexpr UINT kSamplerCount = 8;
constexpr UINT kSamplerStateCount = 11; // indexed by D3DSAMPLERSTATETYPE

// One sampler's states by D3DSAMPLERSTATETYPE, from Direct3D 9's defaults: wrap, point
// filtering without mips, no bias, anisotropy 1.
struct SamplerStates
{
    DWORD values[kSamplerStateCount] = {
        0, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, 0, D3DTEXF_POINT, D3DTEXF_POINT, D3DTEXF_NONE, 0, 0,
        1};
};

// Direct3D's layout of a level: bytes of one row (of 4 x 4 blocks for DXT formats, at least one
// block) and the number of such rows. 0 for formats textures cannot have.
UINT FormatPitch(D3DFORMAT format, UINT width);
UINT FormatRows(D3DFORMAT format, UINT height);
bool IsCompressedFormat(D3DFORMAT format);

// The textures a device made. When the device goes they lose their OpenGL objects (which die
// with its context) and every later call on them fails.
class DeviceTextures
{
public:
    DeviceTextures() = default;
    DeviceTextures(const DeviceTextures&) = delete;
    DeviceTextures& operator=(const DeviceTextures&) = delete;
    ~DeviceTextures();
    void Add(BaseTexture* texture);
    void Remove(BaseTexture* texture);
    BaseTexture* first = nullptr;
};

// ---- Types of the vertex formats and drawing --------------------------------------------

enum D3DPRIMITIVETYPE : uint32_t {
    D3DPT_POINTLIST = 1,
    D3DPT_LINELIST = 2,
    D3DPT_LINESTRIP = 3,
    D3DPT_TRIANGLELIST = 4,
    D3DPT_TRIANGLESTRIP = 5,
    D3DPT_TRIANGLEFAN = 6,
};

// Flexible vertex format bits.
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_XYZB1 = 0x006;
constexpr DWORD D3DFVF_XYZB2 = 0x008;
constexpr DWORD D3DFVF_XYZB3 = 0x00A;
constexpr DWORD D3DFVF_XYZB4 = 0x00C;
constexpr DWORD D3DFVF_XYZB5 = 0x00E;
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;
constexpr DWORD D3DFVF_TEX3 = 0x300;
constexpr DWORD D3DFVF_TEX4 = 0x400;
constexpr DWORD D3DFVF_TEX5 = 0x500;
constexpr DWORD D3DFVF_TEX6 = 0x600;
constexpr DWORD D3DFVF_TEX7 = 0x700;
constexpr DWORD D3DFVF_TEX8 = 0x800;
constexpr DWORD D3DFVF_LASTBETA_UBYTE4 = 0x1000;
constexpr DWORD D3DFVF_LASTBETA_D3DCOLOR = 0x8000;
// Size of texture coordinate set i: 2 floats unless these bits say otherwise.
constexpr DWORD D3DFVF_TEXTUREFORMAT1 = 3;
constexpr DWORD D3DFVF_TEXTUREFORMAT2 = 0;
constexpr DWORD D3DFVF_TEXTUREFORMAT3 = 1;
constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;
constexpr DWORD D3DFVF_TEXCOORDSIZE1(int i) { return D3DFVF_TEXTUREFORMAT1 << (i * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE2(int) { return D3DFVF_TEXTUREFORMAT2; }
constexpr DWORD D3DFVF_TEXCOORDSIZE3(int i) { return D3DFVF_TEXTUREFORMAT3 << (i * 2 + 16); }
constexpr DWORD D3DFVF_TEXCOORDSIZE4(int i) { return D3DFVF_TEXTUREFORMAT4 << (i * 2 + 16); }

// Where each element of a vertex of a flexible format lies; -1 for an absent element.
struct FvfLayout
{
    int stride = 0;
    int position = 0;
    int positionCount = 0; // 3 (XYZ...) or 4 (XYZRHW)
    int blendWeights = 0;  // floats after the position
    int normal = -1;
    int pointSize = -1;
    int diffuse = -1;
    int specular = -1;
    int texCount = 0;
    int texOffset[8] = {};
    int texSize[8] = {}; // floats; 0 for a set the vertex lacks
    bool valid = false;
    bool diffuseFloat4 = false; // colours as four floats (declarations) instead of D3DCOLOR
    bool specularFloat4 = false;
};
FvfLayout DecodeFvf(DWORD fvf);
// Vertices used by primCount primitives of a type (0 for an unknown type).
UINT VertexCountOf(D3DPRIMITIVETYPE type, UINT primCount);

enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3 };
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr D3DFORMAT D3DFMT_VERTEXDATA = static_cast<D3DFORMAT>(100);

struct D3DVERTEXBUFFER_DESC
{
    D3DFORMAT Format = D3DFMT_VERTEXDATA;
    D3DRESOURCETYPE Type = D3DRTYPE_VERTEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
    DWORD FVF = 0;
};

struct D3DINDEXBUFFER_DESC
{
    D3DFORMAT Format = D3DFMT_INDEX16;
    D3DRESOURCETYPE Type = D3DRTYPE_INDEXBUFFER;
    DWORD Usage = 0;
    D3DPOOL Pool = D3DPOOL_DEFAULT;
    UINT Size = 0;
};

enum D3DDECLTYPE : uint8_t {
    D3DDECLTYPE_FLOAT1 = 0,
    D3DDECLTYPE_FLOAT2 = 1,
    D3DDECLTYPE_FLOAT3 = 2,
    D3DDECLTYPE_FLOAT4 = 3,
    D3DDECLTYPE_D3DCOLOR = 4,
    D3DDECLTYPE_UBYTE4 = 5,
    D3DDECLTYPE_SHORT2 = 6,
    D3DDECLTYPE_SHORT4 = 7,
    D3DDECLTYPE_UBYTE4N = 8,
    D3DDECLTYPE_SHORT2N = 9,
    D3DDECLTYPE_SHORT4N = 10,
    D3DDECLTYPE_USHORT2N = 11,
    D3DDECLTYPE_USHORT4N = 12,
    D3DDECLTYPE_UDEC3 = 13,
    D3DDECLTYPE_DEC3N = 14,
    D3DDECLTYPE_FLOAT16_2 = 15,
    D3DDECLTYPE_FLOAT16_4 = 16,
    D3DDECLTYPE_UNUSED = 17,
};
enum D3DDECLMETHOD : uint8_t { D3DDECLMETHOD_DEFAULT = 0 };
enum D3DDECLUSAGE : uint8_t {
    D3DDECLUSAGE_POSITION = 0,
    D3DDECLUSAGE_BLENDWEIGHT = 1,
    D3DDECLUSAGE_BLENDINDICES = 2,
    D3DDECLUSAGE_NORMAL = 3,
    D3DDECLUSAGE_PSIZE = 4,
    D3DDECLUSAGE_TEXCOORD = 5,
    D3DDECLUSAGE_TANGENT = 6,
    D3DDECLUSAGE_BINORMAL = 7,
    D3DDECLUSAGE_TESSFACTOR = 8,
    D3DDECLUSAGE_POSITIONT = 9,
    D3DDECLUSAGE_COLOR = 10,
    D3DDECLUSAGE_FOG = 11,
    D3DDECLUSAGE_DEPTH = 12,
    D3DDECLUSAGE_SAMPLE = 13,
};
struct D3DVERTEXELEMENT9
{
    uint16_t Stream;
    uint16_t Offset;
    uint8_t Type;
    uint8_t Method;
    uint8_t Usage;
    uint8_t UsageIndex;
};
// The element that ends a declaration.
constexpr D3DVERTEXELEMENT9 D3DDECL_END() { return {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0}; }
constexpr int MAXD3DDECLLENGTH = 64;
// Bytes of one element of a declaration type (0 for UNUSED and unknown types).
int DeclTypeSize(uint8_t type);
// Where the elements of a declaration lie, in the terms of a flexible format; invalid without a
// position or with an element the fixed-function draws cannot place.
FvfLayout DecodeDeclaration(const D3DVERTEXELEMENT9* elements);

// Reference counting of the buffer and declaration objects.

// One reference on an object of the layer, dropped when replaced and at destruction.
template <class T>
class HeldRef
{
public:
    HeldRef() = default;
    HeldRef(const HeldRef&) = delete;
    HeldRef& operator=(const HeldRef&) = delete;
    ~HeldRef() { Reset(nullptr); }
    void Reset(T* object)
    {
        if (object)
            object->AddRef();
        if (object_)
            object_->Release();
        object_ = object;
    }
    T* Get() const { return object_; }

private:
    T* object_ = nullptr;
};

// What vertex and index buffers share: their bytes in memory, which Lock hands out, and a copy
// in an OpenGL buffer object of the device that made them, which draws read. What is written
// under a lock is uploaded before the first draw after Unlock that reads the buffer: a static
// buffer once, a dynamic one (D3DUSAGE_DYNAMIC) by orphaning its storage and filling it again.
// A locked buffer is not drawn. Once the device is gone, or on another device, draws read the
// memory.
class DeviceBuffer : public Unknown
{
public:
    const uint8_t* Bytes() const { return bytes_.get(); }
    bool Locked() const { return locks_ > 0; }
    // Times the bytes went into the buffer object (tests).
    uint64_t Uploads() const { return uploads_; }

protected:
    DeviceBuffer() = default;
    ~DeviceBuffer() override;
    // A size of 0 locks from the offset to the end. Locks nest; each needs its Unlock.
    HRESULT LockBytes(UINT total, UINT offset, UINT size, void** data, DWORD flags);
    HRESULT UnlockBytes();

private:
    friend class Device;
    std::unique_ptr<uint8_t[]> bytes_;
    UINT locks_ = 0;
    UINT size_ = 0;
    bool dynamic_ = false;
    Device* device_ = nullptr;
    unsigned glName_ = 0;
    bool allocated_ = false;
    UINT dirtyBegin_ = 0; // bytes written since the last upload
    UINT dirtyEnd_ = 0;
    uint64_t uploads_ = 0;
};

// Vertices with Direct3D's byte layout.
class VertexBuffer : public DeviceBuffer
{
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags)
    {
        return LockBytes(desc_.Size, offset, size, data, flags);
    }
    HRESULT Unlock() { return UnlockBytes(); }
    HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc);
    UINT Size() const { return desc_.Size; }

private:
    friend class Device;
    VertexBuffer() = default;
    ~VertexBuffer() override = default;
    D3DVERTEXBUFFER_DESC desc_;
};

// 16- or 32-bit indices. The lowest and highest index of a run of indices is found once after
// each Unlock, so that draws check their indices without reading them.
class IndexBuffer : public DeviceBuffer
{
public:
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc);

    UINT Size() const { return desc_.Size; }
    UINT IndexSize() const { return desc_.Format == D3DFMT_INDEX32 ? 4u : 2u; }
    UINT IndexCount() const { return desc_.Size / IndexSize(); }
    // Index i (below IndexCount()).
    UINT IndexAt(UINT i) const;
    // The lowest and highest of count indices from start (within IndexCount(), count > 0).
    void Bounds(UINT start, UINT count, UINT* lowest, UINT* highest);

private:
    friend class Device;
    IndexBuffer() = default;
    ~IndexBuffer() override = default;
    struct RunBounds
    {
        UINT start, count, lowest, highest;
    };
    static constexpr int kRunBounds = 8;
    D3DINDEXBUFFER_DESC desc_;
    RunBounds runs_[kRunBounds] = {};
    int runCount_ = 0;
    int nextRun_ = 0;
};

// The elements of a vertex declaration and where they lie.
class VertexDeclaration : public Unknown
{
public:
    // Copies the elements, the end element included; count receives their number.
    HRESULT GetDeclaration(D3DVERTEXELEMENT9* elements, UINT* count);
    const FvfLayout& Layout() const { return layout_; }

private:
    friend class Device;
    VertexDeclaration() = default;
    ~VertexDeclaration() override = default;
    D3DVERTEXELEMENT9 elements_[MAXD3DDECLLENGTH + 1] = {};
    UINT count_ = 0;
    FvfLayout layout_;
};

// ---- Types of the render states, texture stages and render targets ----------------------

enum D3DFILLMODE : uint32_t { D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3 };
enum D3DSHADEMODE : uint32_t { D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2, D3DSHADE_PHONG = 3 };
enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DCMPFUNC : uint32_t {
    D3DCMP_NEVER = 1,
    D3DCMP_LESS = 2,
    D3DCMP_EQUAL = 3,
    D3DCMP_LESSEQUAL = 4,
    D3DCMP_GREATER = 5,
    D3DCMP_NOTEQUAL = 6,
    D3DCMP_GREATEREQUAL = 7,
    D3DCMP_ALWAYS = 8,
};
enum D3DBLEND : uint32_t {
    D3DBLEND_ZERO = 1,
    D3DBLEND_ONE = 2,
    D3DBLEND_SRCCOLOR = 3,
    D3DBLEND_INVSRCCOLOR = 4,
    D3DBLEND_SRCALPHA = 5,
    D3DBLEND_INVSRCALPHA = 6,
    D3DBLEND_DESTALPHA = 7,
    D3DBLEND_INVDESTALPHA = 8,
    D3DBLEND_DESTCOLOR = 9,
    D3DBLEND_INVDESTCOLOR = 10,
    D3DBLEND_SRCALPHASAT = 11,
    D3DBLEND_BOTHSRCALPHA = 12,
    D3DBLEND_BOTHINVSRCALPHA = 13,
};
enum D3DBLENDOP : uint32_t {
    D3DBLENDOP_ADD = 1,
    D3DBLENDOP_SUBTRACT = 2,
    D3DBLENDOP_REVSUBTRACT = 3,
    D3DBLENDOP_MIN = 4,
    D3DBLENDOP_MAX = 5,
};
enum D3DSTENCILOP : uint32_t {
    D3DSTENCILOP_KEEP = 1,
    D3DSTENCILOP_ZERO = 2,
    D3DSTENCILOP_REPLACE = 3,
    D3DSTENCILOP_INCRSAT = 4,
    D3DSTENCILOP_DECRSAT = 5,
    D3DSTENCILOP_INVERT = 6,
    D3DSTENCILOP_INCR = 7,
    D3DSTENCILOP_DECR = 8,
};
enum D3DFOGMODE : uint32_t { D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3 };
constexpr DWORD D3DCOLORWRITEENABLE_RED = 1, D3DCOLORWRITEENABLE_GREEN = 2, D3DCOLORWRITEENABLE_BLUE = 4,
                D3DCOLORWRITEENABLE_ALPHA = 8;

enum D3DTEXTURESTAGESTATETYPE : uint32_t {
    D3DTSS_COLOROP = 1,
    D3DTSS_COLORARG1 = 2,
    D3DTSS_COLORARG2 = 3,
    D3DTSS_ALPHAOP = 4,
    D3DTSS_ALPHAARG1 = 5,
    D3DTSS_ALPHAARG2 = 6,
    D3DTSS_BUMPENVMAT00 = 7,
    D3DTSS_BUMPENVMAT01 = 8,
    D3DTSS_BUMPENVMAT10 = 9,
    D3DTSS_BUMPENVMAT11 = 10,
    D3DTSS_TEXCOORDINDEX = 11,
    D3DTSS_BUMPENVLSCALE = 22,
    D3DTSS_BUMPENVLOFFSET = 23,
    D3DTSS_TEXTURETRANSFORMFLAGS = 24,
    D3DTSS_COLORARG0 = 26,
    D3DTSS_ALPHAARG0 = 27,
    D3DTSS_RESULTARG = 28,
    D3DTSS_CONSTANT = 32,
};
constexpr uint32_t kTextureStageStateCount = 33;
constexpr uint32_t kTextureStageCount = 8;

enum D3DTEXTUREOP : uint32_t {
    D3DTOP_DISABLE = 1,
    D3DTOP_SELECTARG1 = 2,
    D3DTOP_SELECTARG2 = 3,
    D3DTOP_MODULATE = 4,
    D3DTOP_MODULATE2X = 5,
    D3DTOP_MODULATE4X = 6,
    D3DTOP_ADD = 7,
    D3DTOP_ADDSIGNED = 8,
    D3DTOP_ADDSIGNED2X = 9,
    D3DTOP_SUBTRACT = 10,
    D3DTOP_ADDSMOOTH = 11,
    D3DTOP_BLENDDIFFUSEALPHA = 12,
    D3DTOP_BLENDTEXTUREALPHA = 13,
    D3DTOP_BLENDFACTORALPHA = 14,
    D3DTOP_BLENDTEXTUREALPHAPM = 15,
    D3DTOP_BLENDCURRENTALPHA = 16,
    D3DTOP_PREMODULATE = 17,
    D3DTOP_MODULATEALPHA_ADDCOLOR = 18,
    D3DTOP_MODULATECOLOR_ADDALPHA = 19,
    D3DTOP_MODULATEINVALPHA_ADDCOLOR = 20,
    D3DTOP_MODULATEINVCOLOR_ADDALPHA = 21,
    D3DTOP_BUMPENVMAP = 22,
    D3DTOP_BUMPENVMAPLUMINANCE = 23,
    D3DTOP_DOTPRODUCT3 = 24,
    D3DTOP_MULTIPLYADD = 25,
    D3DTOP_LERP = 26,
};
// Texture stage arguments.
constexpr DWORD D3DTA_SELECTMASK = 0x0F;
constexpr DWORD D3DTA_DIFFUSE = 0x00;
constexpr DWORD D3DTA_CURRENT = 0x01;
constexpr DWORD D3DTA_TEXTURE = 0x02;
constexpr DWORD D3DTA_TFACTOR = 0x03;
constexpr DWORD D3DTA_SPECULAR = 0x04;
constexpr DWORD D3DTA_TEMP = 0x05;
constexpr DWORD D3DTA_CONSTANT = 0x06;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;
// Texture coordinate index flags (upper half of D3DTSS_TEXCOORDINDEX).
constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000;
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
constexpr DWORD D3DTSS_TCI_SPHEREMAP = 0x40000;
enum D3DTEXTURETRANSFORMFLAGS : uint32_t {
    D3DTTFF_DISABLE = 0,
    D3DTTFF_COUNT1 = 1,
    D3DTTFF_COUNT2 = 2,
    D3DTTFF_COUNT3 = 3,
    D3DTTFF_COUNT4 = 4,
    D3DTTFF_PROJECTED = 256,
};

// -------------------------------------------------------------------------------------------

// A surface: the device's back buffer, or one level (of one cube face) of a texture.
class Surface : public Unknown
{
public:
    explicit Surface(Device* device) : device_(device) {}
    // A level of a texture; the surface holds a reference on the texture.
    Surface(BaseTexture* container, UINT face, UINT level);
    ~Surface() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc);
    // The back buffer: the rectangle's pixels are read into a block with Direct3D's layout (top
    // row first, 4 bytes a pixel for X8R8G8B8: B, G, R, X in memory); unlocking a lock that was
    // not read-only writes the block back. A texture level: the level's own pixels.
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockRect();
    // The texture of a texture-level surface (null for the back buffer), its face and level.
    BaseTexture* Container() const { return container_; }
    UINT Face() const { return face_; }
    UINT Level() const { return level_; }

private:
    Device* device_ = nullptr;
    BaseTexture* container_ = nullptr;
    UINT face_ = 0;
    UINT level_ = 0;
    uint8_t* lockedBits_ = nullptr;
    std::vector<uint32_t> backBufferCopy_; // a back buffer's locked pixels
    RECT lockedRect_{};
    DWORD lockFlags_ = 0;
    bool locked_ = false;
};

// A texture: its levels in Direct3D's byte layout and pitch, kept in memory and uploaded to
// OpenGL when a level is unlocked. Rows run top row first as in Direct3D: row 0 is OpenGL's
// t = 0, so texture coordinate v = 0 samples it (and drawing into a render target must put the
// picture's top row at OpenGL's y = 0). A render target's level 0 is read back from OpenGL when
// it is locked.
class BaseTexture : public Unknown
{
public:
    ~BaseTexture() override;
    D3DRESOURCETYPE GetType() const { return type_; }
    UINT GetLevelCount() const { return levels_; }
    D3DFORMAT Format() const { return format_; }
    DWORD Usage() const { return usage_; }
    D3DPOOL Pool() const { return pool_; }
    // The device that made the texture; null once that device is gone.
    Device* OwnerDevice() const { return device_; }
    // OpenGL texture name and target (GL_TEXTURE_2D or GL_TEXTURE_CUBE_MAP); name 0 without a device.
    unsigned GLName() const { return glName_; }
    unsigned GLTarget() const;
    // The framebuffer object over level 0 of a render target, with its own depth-stencil
    // buffer; 0 for other textures.
    unsigned Framebuffer() const { return framebuffer_; }

protected:
    BaseTexture(Device* device, D3DRESOURCETYPE type, UINT width, UINT height, UINT levels, DWORD usage,
                D3DFORMAT format, D3DPOOL pool);
    HRESULT LevelDesc(UINT level, D3DSURFACE_DESC* desc) const;
    HRESULT LockLevel(UINT face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags);
    HRESULT UnlockLevel(UINT face, UINT level);
    UINT FaceCount() const { return type_ == D3DRTYPE_CUBETEXTURE ? 6u : 1u; }

private:
    friend class Device;
    friend class DeviceTextures;
    friend class Surface;
    HRESULT Init();
    void Orphan();
    size_t LevelOffset(UINT face, UINT level) const;
    void UploadLevel(UINT face, UINT level);
    void ReadLevel(UINT face, UINT level);

    Device* device_;
    D3DRESOURCETYPE type_;
    UINT width_;
    UINT height_;
    UINT levels_;
    DWORD usage_;
    D3DFORMAT format_;
    D3DPOOL pool_;
    std::unique_ptr<uint8_t[]> bits_;
    size_t faceBytes_ = 0;
    uint32_t locked_[6] = {};   // a bit per locked level
    uint32_t readOnly_[6] = {}; // a bit per level locked read-only
    unsigned glName_ = 0;
    unsigned framebuffer_ = 0;
    unsigned depthBuffer_ = 0;
    // Unique in the process and renewed whenever OpenGL is given new texels, so a picture made
    // from the texture can tell it is still current.
    uint64_t contentSerial_ = 0;
    // The sampler parameters last given to the OpenGL texture object (valid once known), so
    // setting a sampler state the texture already has costs no OpenGL call.
    struct GlSampler
    {
        int wrap[3];
        float border[4];
        int magFilter;
        int minFilter;
        float lodBias;
        int baseLevel;
        float anisotropy;
    };
    GlSampler sampler_{};
    bool samplerKnown_ = false;
    BaseTexture* nextLive_ = nullptr;
    BaseTexture* prevLive_ = nullptr;
};

class Texture : public BaseTexture
{
public:
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return LevelDesc(level, desc); }
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
    {
        return LockLevel(0, level, locked, rect, flags);
    }
    HRESULT UnlockRect(UINT level) { return UnlockLevel(0, level); }
    HRESULT GetSurfaceLevel(UINT level, Surface** out);

private:
    friend class Device;
    using BaseTexture::BaseTexture;
};

class CubeTexture : public BaseTexture
{
public:
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) { return LevelDesc(level, desc); }
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags)
    {
        return LockLevel(face, level, locked, rect, flags);
    }
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) { return UnlockLevel(face, level); }
    HRESULT GetCubeMapSurface(D3DCUBEMAP_FACES face, UINT level, Surface** out);

private:
    friend class Device;
    using BaseTexture::BaseTexture;
};

// A saved copy of the device state of its type (d3d9_stateblock.cpp). All: render states,
// texture stage and sampler states, transforms, lights, material, viewport, textures, the
// stream, indices and vertex format. Pixel: render, stage and sampler states. Vertex: render
// states, lights and the vertex format. Textures and buffers are held while saved.
class StateBlock : public Unknown
{
public:
    StateBlock(Device* device, D3DSTATEBLOCKTYPE type);
    ~StateBlock() override;
    HRESULT Capture();
    HRESULT Apply();

private:
    struct Saved;
    Device* device_;
    D3DSTATEBLOCKTYPE type_;
    std::unique_ptr<Saved> saved_;
};

// The device: one OpenGL context on one window.
class Device : public Unknown
{
public:
    ~Device() override;

    // Creates the context on the window in the parameters; used by the Direct3D objects.
    static HRESULT Create(UINT adapter, D3DDEVTYPE type, win32::HWND window, DWORD behaviour,
                          D3DPRESENT_PARAMETERS* params, Device** out);

    HRESULT Reset(D3DPRESENT_PARAMETERS* params);
    HRESULT Present(const RECT* src, const RECT* dst, win32::HWND window, const void* dirty);
    HRESULT BeginScene();
    HRESULT EndScene();
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z, DWORD stencil);
    HRESULT SetViewport(const D3DVIEWPORT9* viewport);
    HRESULT GetViewport(D3DVIEWPORT9* viewport);
    HRESULT GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type, Surface** out);
    HRESULT CreateStateBlock(D3DSTATEBLOCKTYPE type, StateBlock** out);
    HRESULT EvictManagedResources();
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value);
    HRESULT GetDeviceCaps(D3DCAPS9* caps);
    HRESULT TestCooperativeLevel();

    // Reads the back buffer (before Present) into rows of 4-byte B, G, R, A pixels, top row
    // first; the rectangle is in back-buffer pixels and clipped to it.
    HRESULT ReadBackBuffer(int x, int y, int width, int height, uint32_t* out);
    // Reads a rectangle of the current render target (the back buffer or a render-target
    // texture) into packed rows of 3-byte B, G, R pixels, the bottom row first (a bottom-up
    // 24-bit picture's order) or the top row first. The driver hands the rows over in that order
    // where it can; otherwise they are turned over once through a buffer kept for the next call.
    enum class RowOrder { kTopFirst, kBottomFirst };
    HRESULT ReadTargetBgr(int x, int y, int width, int height, RowOrder order, uint8_t* out);
    // Reads the whole of a render-target texture's surface that is not the current target, in
    // the same packing, through a read binding of its own; the current target stays as it is.
    HRESULT ReadSurfaceBgr(Surface* surface, RowOrder order, uint8_t* out);
    UINT BackBufferWidth() const { return params_.BackBufferWidth; }
    UINT BackBufferHeight() const { return params_.BackBufferHeight; }
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }
    bool InScene() const { return inScene_; }
    void MakeCurrent();

    // ---- Transforms, lights and material (d3d9_lighting.cpp) ------------------------------

    // World, view and projection, as Direct3D's row-vector matrices.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix);
    HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix);
    // Lights in world space; indices from kMaxLights on are refused.
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light);
    HRESULT GetLight(DWORD index, D3DLIGHT9* light);
    HRESULT LightEnable(DWORD index, bool enable);
    HRESULT GetLightEnable(DWORD index, bool* enable);
    HRESULT SetMaterial(const D3DMATERIAL9* material);
    HRESULT GetMaterial(D3DMATERIAL9* material);
    // Lights the vertices of the next draw as Direct3D's fixed function does (a vertex
    // program: per-vertex lighting, Direct3D's attenuation, range and spot cones); pre-
    // transformed vertices, lighting off or a running effect leave it out.
    void PrepareLighting(const FvfLayout& layout, bool pretransformed);

    // ---- Textures, surfaces and samplers (d3d9_texture.cpp) -------------------------------

    // Levels 0 asks for the whole chain down to 1 x 1. A render target (usage RENDERTARGET,
    // default pool) gets a framebuffer object with its own depth-stencil buffer.
    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          Texture** out, void* sharedHandle);
    HRESULT CreateCubeTexture(UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool, CubeTexture** out,
                              void* sharedHandle);
    // Sets the stage's texture (null: none) with the stage's sampler states; the draw binds it.
    // The device does not hold a reference: a texture that goes unbinds itself.
    HRESULT SetTexture(DWORD stage, BaseTexture* texture);
    // The bound texture with a reference added, or null.
    HRESULT GetTexture(DWORD stage, BaseTexture** out);
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value);
    // The texture bound to a stage, without a reference (draw code).
    BaseTexture* StageTexture(DWORD stage) const { return stage < kSamplerCount ? stageTextures_[stage] : nullptr; }
    // Writes rows of 4-byte B, G, R, A pixels, top row first, into the back buffer.
    HRESULT WriteBackBuffer(int x, int y, int width, int height, const uint32_t* pixels);
    DeviceTextures& Textures() { return textures_; }

    // ---- Vertex formats and drawing (d3d9_draw.cpp) ---------------------------------------

    HRESULT SetFVF(DWORD fvf);
    HRESULT GetFVF(DWORD* fvf);
    // Draws from vertices in user memory in the current flexible vertex format. Pre-transformed
    // (XYZRHW) vertices are screen pixels whose integer coordinates are pixel centres, as in
    // Direct3D 9; they are neither transformed nor lit.
    HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primCount, const void* vertices, UINT stride);
    HRESULT DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT minIndex, UINT vertexCount, UINT primCount,
                                   const void* indices, D3DFORMAT indexFormat, const void* vertices, UINT stride);
    // Primitives drawn since the device was made.
    uint64_t PrimitivesDrawn() const { return primitivesDrawn_; }

    // Buffers in memory and in buffer objects; the pool decides nothing here, as OpenGL never
    // loses them. DYNAMIC is refused in the managed pool, as Direct3D does.
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, VertexBuffer** out);
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IndexBuffer** out);
    // One stream (0). The device holds a reference on what is bound.
    HRESULT SetStreamSource(UINT stream, VertexBuffer* buffer, UINT offset, UINT stride);
    HRESULT GetStreamSource(UINT stream, VertexBuffer** buffer, UINT* offset, UINT* stride);
    HRESULT SetIndices(IndexBuffer* indices);
    HRESULT GetIndices(IndexBuffer** indices);
    // Draws from stream 0 in the current vertex format or declaration. A draw that would read a
    // vertex or an index outside its buffer draws nothing and returns D3DERR_INVALIDCALL.
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primCount);
    // Index values lie in [minIndex, minIndex + numVertices); vertex baseVertexIndex + value is
    // drawn.
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int32_t baseVertexIndex, UINT minIndex, UINT numVertices,
                                 UINT startIndex, UINT primCount);
    // Refused: a null list, an element outside stream 0, an unknown type, two elements of the
    // same usage and usage index, more than MAXD3DDECLLENGTH elements.
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements, VertexDeclaration** out);
    // A declaration replaces the flexible format (which then reads 0); SetFVF replaces it.
    HRESULT SetVertexDeclaration(VertexDeclaration* declaration);
    HRESULT GetVertexDeclaration(VertexDeclaration** declaration);

    // ---- Render states, texture stages and render targets (d3d9_state.cpp) ----------------

    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value);
    HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value);
    // The texture-coordinate set a stage reads (the low half of its D3DTSS_TEXCOORDINDEX).
    DWORD TexCoordSetOfStage(DWORD stage) const;
    // While an effect's program runs, draws leave the texture units to it.
    void SetProgramActive(bool active)
    {
        programActive_ = active;
        programStale_ = true;
    }
    // Texture binding made behind the stage set-up's back: a unit's binding (an effect's
    // sampler), or a texture name that is deleted and may be given out again.
    void ForgetUnitBinding(DWORD unit);
    void ForgetTextureName(unsigned name);
    // Distinguishes this device from every other made in the process (contexts do not share).
    uint64_t Generation() const { return generation_; }
    // The generation of the device whose context is current; 0 when none is.
    static uint64_t CurrentGeneration();
    // Render target 0 (the only one): the back buffer or level 0 of a render-target texture.
    // Setting one resets the viewport to its whole size, as Direct3D does. A texture target is
    // drawn with the picture's top row at OpenGL's y = 0, the row order in which textures are
    // sampled, and with the same faces culled as on the back buffer.
    HRESULT SetRenderTarget(DWORD index, Surface* surface);
    // The current target with a reference added.
    HRESULT GetRenderTarget(DWORD index, Surface** out);
    UINT TargetWidth() const { return target_.Get() ? targetWidth_ : params_.BackBufferWidth; }
    UINT TargetHeight() const { return target_.Get() ? targetHeight_ : params_.BackBufferHeight; }
    // OpenGL's window y of the bottom row of a rectangle given by its top row and height in
    // the current target's pixels (scissor and viewport boxes).
    int TargetWindowY(int y, int height) const;
    // While reading the back buffer, the target is left for the back buffer's framebuffer.
    void BindDefaultFramebuffer(bool on);
    // The back buffer is the window's own framebuffer while the window's drawable has the back
    // buffer's size. In a window of another size (resized from outside) it is a framebuffer
    // object of its own size, which Present scales into the window to fit, its shape kept,
    // centred between black bars. Decided at creation, reset and after each Present.
    bool BackBufferOffscreen() const { return backBuffer_.Get() != nullptr; }

    // ---- Filtered quads kept as pictures (d3d9_texture.cpp) --- --------------------------------

    // A large textured quad drawn twice in a row with the same texels, vertices and states is
    // kept as the picture its sampling gave and drawn from then on from that picture, one
    // texel per pixel and unfiltered: the same pixels for less work. On by default.
    void SetQuadCacheEnabled(bool on) { quadCacheEnabled_ = on; }
    // Draws that came from a kept picture so far.
    uint64_t QuadCacheHits() const { return quadCacheHits_; }

    // ---- Still pictures (d3d9_still.cpp) -----------------------------------------------------

    // While on, each Present tells whether the picture it shows is the one shown before: a
    // frame drawn with the same calls, vertices, texels and states as the last is read back
    // and compared pixel for pixel with the last one read. Off by default.
    void SetStillDetection(bool on);
    // Presents in a row, up to the last, whose picture equalled the one before.
    int StillFrames() const { return stillFrames_; }

    // -----------------------------------------------------------------------------------------

private:
    friend class DeviceBuffer;
    Device() = default;
    HRESULT ApplyPresentParameters(D3DPRESENT_PARAMETERS* params);

    win32::HWND window_ = nullptr;
    void* context_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
    D3DVIEWPORT9 viewport_{};
    DWORD behaviour_ = 0;
    D3DDEVTYPE type_ = D3DDEVTYPE_HAL;
    UINT adapter_ = 0;
    bool inScene_ = false;
    int depthBits_ = 0;
    int stencilBits_ = 0;

    // ---- State of the transforms, lights and material -----------------------------------

    // Loads world x view into OpenGL's model-view matrix.
    void LoadModelView();
    bool modelViewStale_ = true; // world or view changed since the model-view matrix was loaded
    // What a lighting program computes and hands on: only what the draw's later stages read,
    // with the kinds of the lights that are on and the colour sources built in (a branch on a
    // uniform costs each vertex both ways in a software rasteriser).
    struct LightingVariant
    {
        uint8_t lights[kMaxLights] = {}; // per light: 0 off, else its D3DLIGHTTYPE
        uint8_t sources[4] = {};         // diffuse, ambient, specular, emissive: 0 material, 1 colour 1, 2 colour 2
        uint8_t texCoords = 0;           // texture coordinate sets, one per active texture stage
        bool specular = false;           // the specular colour, added after the stages
        bool fog = false;                // the fog distance
        bool localViewer = false;        // specular highlights towards the eye point
        bool normalize = false;          // normals normalised after transforming
        uint32_t Key() const;
    };
    // The lighting program of that variant (null when it cannot be built).
    LightingProgram* LightingProgramFor(const LightingVariant& variant);
    // Texture stages that take part in a draw: those before the first disabled one.
    int ActiveStageCount() const;
    D3DMATRIX world_{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DMATRIX view_{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DMATRIX projection_{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    D3DLIGHT9 lights_[kMaxLights];
    bool lightSet_[kMaxLights] = {};
    bool lightOn_[kMaxLights] = {};
    D3DMATERIAL9 material_{};
    // One program per variant key, each with its uniform locations and the values last sent
    // to it; made on first use.
    std::unordered_map<uint32_t, LightingProgram*> lightingPrograms_;
    bool lightingProgramFailed_ = false;
    bool lightingBound_ = false;
    unsigned boundLightingProgram_ = 0;
    bool programStale_ = true; // an effect may have changed the current program
    bool projectionLoaded_ = false;

    // ---- State of the textures and samplers ---------------------------------------------

    // Applies the sampler states of a stage to the texture bound there.
    void ApplySamplerStates(DWORD stage);
    BaseTexture* stageTextures_[kSamplerCount] = {};
    SamplerStates samplers_[kSamplerCount];
    DeviceTextures textures_;

    // ---- State of the vertex formats and drawing ----------------------------------------

    // Vertex 0 of a draw: in memory, and in a buffer object from a byte offset (name 0: none).
    struct DrawVertices
    {
        const uint8_t* memory = nullptr;
        unsigned buffer = 0;
        size_t offset = 0;
        UINT first = 0; // the first vertex read
    };
    // The indices of a draw, in memory or in a buffer object (format 0: not indexed).
    struct DrawIndices
    {
        const void* memory = nullptr;
        unsigned buffer = 0;
        size_t offset = 0;
        D3DFORMAT format = D3DFMT_UNKNOWN;
        UINT count = 0;
    };
    HRESULT DrawArrays(D3DPRIMITIVETYPE type, UINT primCount, DrawVertices vertices, UINT stride, UINT vertexCount,
                       DrawIndices indices);
    // Uploads what was written into the buffer since its last upload; its buffer object's name,
    // 0 when the buffer is not this device's.
    unsigned SyncBuffer(DeviceBuffer* buffer, unsigned target);
    // Copies bytes into the stream buffer (bound as the array buffer); the offset there of lead
    // bytes before them, which are kept free so that the offset of a vertex before the first one
    // copied stays positive. reserve more bytes are left free behind them for a write that must
    // not orphan this one.
    size_t Stream(const void* bytes, size_t size, size_t lead, size_t reserve);
    void BindArrayBuffer(unsigned name);
    void BindElementBuffer(unsigned name);
    // Enables exactly the client arrays of the mask (kArray... bits).
    void EnableArrays(uint32_t mask);
    // Buffers made by this device, which lose their buffer objects when it goes.
    std::unordered_set<DeviceBuffer*> buffers_;
    unsigned streamBuffer_ = 0;
    size_t streamSize_ = 0;
    size_t streamUsed_ = 0;
    unsigned boundArray_ = 0;
    unsigned boundElements_ = 0;
    uint32_t enabledArrays_ = 0;
    // The current normal and colour that draws without those arrays read.
    bool currentNormalZero_ = false;
    bool currentColourWhite_ = false;
    DWORD fvf_ = 0;
    uint64_t primitivesDrawn_ = 0;
    // The layout of the current declaration, else of the flexible format.
    FvfLayout CurrentLayout() const;
    HeldRef<VertexBuffer> stream_;
    UINT streamOffset_ = 0;
    UINT streamStride_ = 0;
    HeldRef<IndexBuffer> indices_;
    HeldRef<VertexDeclaration> declaration_;

    // ---- State of the render states, texture stages and render targets ------------------

    void InitRenderStates();
    HRESULT ApplyRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void ApplyBlend();
    void ApplyStencil();
    void ApplyCull();
    // Sets the OpenGL texture units up from the stage states just before a draw.
    void ApplyTextureStages();
    // Binds the target's framebuffer and sets the orientation of drawing into it.
    void ApplyTarget();
    // Reverses the rows of the current texture target when drawing could not flip them.
    void FlipTargetRows();
    // True when the current target's OpenGL rows run top row first (a texture target drawn
    // with the origin moved up).
    bool TargetRowsTopFirst() const;
    // glReadPixels of the bound framebuffer's window rectangle into packed rows, turned over
    // when reversed is set.
    void ReadRows(int glX, int glY, int width, int height, unsigned format, int pixelBytes, bool reversed,
                  uint8_t* out);
    std::vector<uint8_t> readRows_; // rows turned over by hand, kept from read to read
    HeldRef<Surface> target_;       // null: the back buffer
    // The back buffer's framebuffer (0: the window's) and the buffer OpenGL reads it through.
    unsigned BackFramebuffer() const;
    unsigned BackReadBuffer() const;
    // Takes the back buffer off the window, or puts it back, as the window's drawable size asks.
    void FollowWindowSize();
    // Scales an offscreen back buffer into the window's framebuffer (Present).
    void ShowOffscreenBackBuffer();
    HeldRef<Texture> backBuffer_; // a render target of the back buffer's size; null: the window's
    UINT targetWidth_ = 0;
    UINT targetHeight_ = 0;
    DWORD renderStates_[kRenderStateCount] = {};
    DWORD stageStates_[kTextureStageCount][kTextureStageStateCount] = {};
    // The OpenGL target and texture set on each stage (0: none); set by SetTexture.
    unsigned stageTarget_[kTextureStageCount] = {};
    unsigned stageTexture_[kTextureStageCount] = {};
    unsigned whiteTexture_ = 0;

    // What decides a quad's sampled picture: its texture's texels, sampler and stage states,
    // vertices, viewport and target size. Compared byte for byte.
    struct QuadKey
    {
        uint64_t textureSerial;
        DWORD sampler[kSamplerStateCount];
        DWORD stage[kTextureStageStateCount];
        float vertices[4][8]; // x y z rhw u v, diffuse bits, 0
        D3DVIEWPORT9 viewport;
        UINT targetWidth, targetHeight;
    };
    struct QuadPicture
    {
        QuadKey key{};
        bool valid = false;
        unsigned texture = 0, framebuffer = 0, depthBuffer = 0;
        uint64_t lastUse = 0;
    };
    static constexpr int kQuadPictureCount = 2;
    // Fills key for a draw that may come from a kept picture; false for any other draw.
    bool CachedQuadKey(D3DPRIMITIVETYPE type, UINT vertexCount, const FvfLayout& l, const uint8_t* base, UINT stride,
                       QuadKey* key) const;
    // Draws the quad from its kept picture, making the picture first when the same quad was
    // drawn just before; false when the draw is left to the caller.
    bool DrawCachedQuad(const QuadKey& key, const float* clip, UINT vertexCount);
    bool MakeQuadPicture(QuadPicture& picture, UINT vertexCount);
    void ReleaseQuadPictures();
    QuadPicture quadPictures_[kQuadPictureCount];
    QuadKey quadCandidate_{};
    bool quadCandidateSet_ = false;
    bool quadCacheEnabled_ = true;
    uint64_t quadCacheHits_ = 0;
    uint64_t quadDraws_ = 0;

    // What the frame drawn so far is made of, and the picture of the last frame read back.
    void MixIntoFrame(const void* bytes, size_t size);
    void MixDrawIntoFrame(D3DPRIMITIVETYPE type, UINT primCount, const DrawVertices& vertices, UINT stride,
                          UINT vertexCount, const DrawIndices& indices);
    // At Present: whether the frame's picture is the last one's.
    void CheckStill();
    bool stillDetection_ = false;
    uint64_t frameHash_ = 0;
    uint64_t lastFrameHash_ = 0;
    bool frameHashable_ = true; // the frame's pixels all came from calls mixed into the hash
    bool lastFrameHashable_ = false;
    std::vector<uint32_t> stillPictures_[2];
    int stillLatest_ = 0; // the picture last read back
    bool stillPictureValid_ = false;
    int stillFrames_ = 0;
    // What ApplyTextureStages last set on each OpenGL texture unit, so that a draw sends only
    // what changed (kUnitUnknown: the binding is not known, bind again).
    static constexpr unsigned kUnitUnknown = ~0u;
    struct UnitShadow
    {
        unsigned enabled = 0; // the target enabled, 0 for none (as in a new context)
        unsigned bound2D = kUnitUnknown;
        unsigned boundCube = kUnitUnknown;
        bool combineKnown = false;
        // The combiner as programmed: colour and alpha operation and arguments, whether the
        // stage had a texture, the texture factor.
        DWORD combine[8] = {};
    };
    UnitShadow unitShadow_[kTextureStageCount];
    bool programActive_ = false;
    uint64_t generation_ = 0;

    // -----------------------------------------------------------------------------------------
};

// The Direct3D object: adapters, their modes and what they can do, and device creation.
// Abstract so that tests can describe adapters of their own.
class Direct3D : public Unknown
{
public:
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* id) = 0;
    virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) = 0;
    virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat, D3DFORMAT backBufferFormat,
                                    bool windowed) = 0;
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                                      D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) = 0;
    virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                           D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat) = 0;
    virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, bool windowed,
                                               D3DMULTISAMPLE_TYPE multiSample, DWORD* qualityLevels) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, win32::HWND focusWindow, DWORD behaviour,
                                 D3DPRESENT_PARAMETERS* params, Device** out) = 0;
};

constexpr UINT D3D_SDK_VERSION = 32;

// The Direct3D object of this machine: adapters are SDL's displays. Null when there is no
// video (no display). A factory installed with SetDirect3DFactory takes its place (tests).
Direct3D* Direct3DCreate9(UINT sdkVersion);
using Direct3DFactory = Direct3D* (*)(UINT sdkVersion);
void SetDirect3DFactory(Direct3DFactory factory);

// The capabilities this layer reports for a hardware device.
D3DCAPS9 StandInCaps(UINT adapter, D3DDEVTYPE type);

} // namespace d3d9
