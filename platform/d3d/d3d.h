#pragma once
// Direct3D 7 as the library uses it: the Direct3D object reached from the
// DirectDraw object by QueryInterface(IID_IDirect3D7), device enumeration from
// a capability profile (platform/testing setting "d3d.profile"), depth and
// texture formats, and a software device that draws pre-transformed line
// lists, triangle lists and strips into DirectDraw surfaces through the
// fixed-function stages. Only the calls, fields and flags the library uses
// are declared.
#include "platform/ddraw/ddraw.h"

namespace plat {

// ---- results ---------------------------------------------------------------
constexpr HRESULT D3D_OK = 0;
constexpr HRESULT D3DERR_INVALIDDEVICE = static_cast<HRESULT>(0x887602C1u);
constexpr HRESULT D3DERR_SCENE_IN_SCENE = static_cast<HRESULT>(0x887602DAu);
constexpr HRESULT D3DERR_SCENE_NOT_IN_SCENE = static_cast<HRESULT>(0x887602DBu);
constexpr HRESULT D3DERR_SCENE_BEGIN_FAILED = static_cast<HRESULT>(0x887602DCu);
constexpr HRESULT D3DERR_SCENE_END_FAILED = static_cast<HRESULT>(0x887602DDu);
constexpr HRESULT D3DERR_INVALIDPRIMITIVETYPE = static_cast<HRESULT>(0x887602E6u);
constexpr HRESULT D3DERR_INVALIDVERTEXFORMAT = static_cast<HRESULT>(0x887602E7u);
constexpr HRESULT D3DERR_VIEWPORTHASNODEVICE = static_cast<HRESULT>(0x887602E8u);

// ---- enumeration -----------------------------------------------------------
constexpr HRESULT D3DENUMRET_CANCEL = 0;
constexpr HRESULT D3DENUMRET_OK = 1;

// Render depths of dwDeviceRenderBitDepth.
constexpr DWORD DDBD_16 = 0x400;
constexpr DWORD DDBD_24 = 0x200;
constexpr DWORD DDBD_32 = 0x100;

// dpcTriCaps.dwTextureCaps.
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DPTEXTURECAPS_POW2 = 0x2;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_SQUAREONLY = 0x20;

// Depth formats with a stencil part carry this flag besides DDPF_ZBUFFER.
constexpr DWORD DDPF_STENCILBUFFER = 0x4000;

// ---- primitives and vertex formats -----------------------------------------
constexpr DWORD D3DPT_LINELIST = 2;
constexpr DWORD D3DPT_TRIANGLELIST = 4;
constexpr DWORD D3DPT_TRIANGLESTRIP = 5;

constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;

// ---- transforms ------------------------------------------------------------
constexpr DWORD D3DTRANSFORMSTATE_WORLD = 1;
constexpr DWORD D3DTRANSFORMSTATE_VIEW = 2;
constexpr DWORD D3DTRANSFORMSTATE_PROJECTION = 3;

// ---- render states (D3DRENDERSTATE_*) --------------------------------------
constexpr DWORD D3DRENDERSTATE_TEXTUREPERSPECTIVE = 4;
constexpr DWORD D3DRENDERSTATE_ZENABLE = 7;
constexpr DWORD D3DRENDERSTATE_SHADEMODE = 9;
constexpr DWORD D3DRENDERSTATE_ZWRITEENABLE = 14;
constexpr DWORD D3DRENDERSTATE_ALPHATESTENABLE = 15;
constexpr DWORD D3DRENDERSTATE_SRCBLEND = 19;
constexpr DWORD D3DRENDERSTATE_DESTBLEND = 20;
constexpr DWORD D3DRENDERSTATE_CULLMODE = 22;
constexpr DWORD D3DRENDERSTATE_ZFUNC = 23;
constexpr DWORD D3DRENDERSTATE_ALPHAREF = 24;
constexpr DWORD D3DRENDERSTATE_ALPHAFUNC = 25;
constexpr DWORD D3DRENDERSTATE_DITHERENABLE = 26;
constexpr DWORD D3DRENDERSTATE_ALPHABLENDENABLE = 27;
constexpr DWORD D3DRENDERSTATE_COLORKEYENABLE = 41;
constexpr DWORD D3DRENDERSTATE_TEXTUREFACTOR = 60;
constexpr DWORD D3DRENDERSTATE_LIGHTING = 137;
constexpr DWORD D3DRENDERSTATE_AMBIENT = 139;
constexpr DWORD D3DRENDERSTATE_NORMALIZENORMALS = 143;
constexpr DWORD D3DRENDERSTATE_COLORKEYBLENDENABLE = 144;

constexpr DWORD D3DSHADE_FLAT = 1;
constexpr DWORD D3DSHADE_GOURAUD = 2;

constexpr DWORD D3DCULL_NONE = 1;
constexpr DWORD D3DCULL_CW = 2;
constexpr DWORD D3DCULL_CCW = 3;

constexpr DWORD D3DZB_FALSE = 0;
constexpr DWORD D3DZB_TRUE = 1;

// Compare functions of ZFUNC and ALPHAFUNC.
constexpr DWORD D3DCMP_NEVER = 1;
constexpr DWORD D3DCMP_LESS = 2;
constexpr DWORD D3DCMP_EQUAL = 3;
constexpr DWORD D3DCMP_LESSEQUAL = 4;
constexpr DWORD D3DCMP_GREATER = 5;
constexpr DWORD D3DCMP_NOTEQUAL = 6;
constexpr DWORD D3DCMP_GREATEREQUAL = 7;
constexpr DWORD D3DCMP_ALWAYS = 8;

// Blend factors of SRCBLEND and DESTBLEND.
constexpr DWORD D3DBLEND_ZERO = 1;
constexpr DWORD D3DBLEND_ONE = 2;
constexpr DWORD D3DBLEND_SRCCOLOR = 3;
constexpr DWORD D3DBLEND_INVSRCCOLOR = 4;
constexpr DWORD D3DBLEND_SRCALPHA = 5;
constexpr DWORD D3DBLEND_INVSRCALPHA = 6;
constexpr DWORD D3DBLEND_DESTALPHA = 7;
constexpr DWORD D3DBLEND_INVDESTALPHA = 8;
constexpr DWORD D3DBLEND_DESTCOLOR = 9;
constexpr DWORD D3DBLEND_INVDESTCOLOR = 10;
constexpr DWORD D3DBLEND_SRCALPHASAT = 11;

// ---- texture-stage states (D3DTSS_*) ---------------------------------------
constexpr DWORD D3DTSS_COLOROP = 1;
constexpr DWORD D3DTSS_COLORARG1 = 2;
constexpr DWORD D3DTSS_COLORARG2 = 3;
constexpr DWORD D3DTSS_ALPHAOP = 4;
constexpr DWORD D3DTSS_ALPHAARG1 = 5;
constexpr DWORD D3DTSS_ALPHAARG2 = 6;
constexpr DWORD D3DTSS_TEXCOORDINDEX = 11;
constexpr DWORD D3DTSS_ADDRESS = 12;
constexpr DWORD D3DTSS_MAGFILTER = 16;
constexpr DWORD D3DTSS_MINFILTER = 17;

constexpr DWORD D3DTOP_DISABLE = 1;
constexpr DWORD D3DTOP_SELECTARG1 = 2;
constexpr DWORD D3DTOP_SELECTARG2 = 3;
constexpr DWORD D3DTOP_MODULATE = 4;
constexpr DWORD D3DTOP_MODULATE2X = 5;
constexpr DWORD D3DTOP_MODULATE4X = 6;
constexpr DWORD D3DTOP_ADD = 7;
constexpr DWORD D3DTOP_SUBTRACT = 10;

constexpr DWORD D3DTA_DIFFUSE = 0;
constexpr DWORD D3DTA_CURRENT = 1;
constexpr DWORD D3DTA_TEXTURE = 2;
constexpr DWORD D3DTA_TFACTOR = 3;
constexpr DWORD D3DTA_SPECULAR = 4;

constexpr DWORD D3DTADDRESS_WRAP = 1;
constexpr DWORD D3DTADDRESS_CLAMP = 3;

constexpr DWORD D3DTFG_POINT = 1;
constexpr DWORD D3DTFG_LINEAR = 2;
constexpr DWORD D3DTFN_POINT = 1;
constexpr DWORD D3DTFN_LINEAR = 2;

// ---- records ---------------------------------------------------------------
struct D3DPRIMCAPS {
    DWORD dwSize;
    DWORD dwTextureCaps;
};

// What a device type offers. deviceGUID names the type for CreateDevice.
struct D3DDEVICEDESC7 {
    D3DPRIMCAPS dpcLineCaps;
    D3DPRIMCAPS dpcTriCaps;
    DWORD dwDeviceRenderBitDepth;  // DDBD_* of the render-target depths it draws into
    DWORD dwMinTextureWidth;
    DWORD dwMinTextureHeight;
    DWORD dwMaxTextureWidth;
    DWORD dwMaxTextureHeight;
    WORD wMaxTextureBlendStages;
    WORD wMaxSimultaneousTextures;
    GUID deviceGUID;
};

// The drawing rectangle in render-target pixels; pixels outside it are not
// drawn. The depth range is kept but not applied to pre-transformed vertices.
struct D3DVIEWPORT7 {
    DWORD dwX;
    DWORD dwY;
    DWORD dwWidth;
    DWORD dwHeight;
    float dvMinZ;
    float dvMaxZ;
};

struct D3DMATRIX {
    float _11, _12, _13, _14;
    float _21, _22, _23, _24;
    float _31, _32, _33, _34;
    float _41, _42, _43, _44;
};

struct D3DCOLORVALUE {
    float r, g, b, a;
};
struct D3DVECTOR {
    float x, y, z;
};

struct D3DLIGHT7 {
    DWORD dltType;
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvAmbient;
    D3DVECTOR dvPosition;
    D3DVECTOR dvDirection;
    float dvRange;
    float dvFalloff;
    float dvAttenuation0;
    float dvAttenuation1;
    float dvAttenuation2;
    float dvTheta;
    float dvPhi;
};

struct D3DMATERIAL7 {
    D3DCOLORVALUE dcvDiffuse;
    D3DCOLORVALUE dcvAmbient;
    D3DCOLORVALUE dcvSpecular;
    D3DCOLORVALUE dcvEmissive;
    float dvPower;
};

// ---- interface and device ids ----------------------------------------------
inline constexpr GUID IID_IDirect3D7 = {0x4B7A3D01, 0x7E21, 0x4C55, {0x9A, 0x10, 0x4B, 0x5A, 0x6C, 0x69, 0x62, 0x07}};
inline constexpr GUID IID_IDirect3DHALDevice = {
    0x4B7A3D02, 0x7E21, 0x4C55, {0x9A, 0x10, 0x4B, 0x5A, 0x6C, 0x69, 0x62, 0x01}};
inline constexpr GUID IID_IDirect3DTnLHalDevice = {
    0x4B7A3D03, 0x7E21, 0x4C55, {0x9A, 0x10, 0x4B, 0x5A, 0x6C, 0x69, 0x62, 0x02}};
// A software device type, listed by some profiles; the library never takes it.
inline constexpr GUID IID_IDirect3DRGBDevice = {
    0x4B7A3D04, 0x7E21, 0x4C55, {0x9A, 0x10, 0x4B, 0x5A, 0x6C, 0x69, 0x62, 0x03}};

using LPD3DENUMDEVICESCALLBACK7 = HRESULT (*)(char* description, char* name, D3DDEVICEDESC7* desc, void* context);
using LPD3DENUMPIXELFORMATSCALLBACK = HRESULT (*)(DDPIXELFORMAT* format, void* context);

struct Direct3DRecord;
struct DeviceRecord;
class IDirect3DDevice7;

// ---- the Direct3D object ---------------------------------------------------
class IDirect3D7 final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Lists the device types of the profile until the callback cancels.
    HRESULT EnumDevices(LPD3DENUMDEVICESCALLBACK7 callback, void* context);
    // Lists the depth formats of a device type until the callback cancels.
    HRESULT EnumZBufferFormats(REFIID device, LPD3DENUMPIXELFORMATSCALLBACK callback, void* context);
    // A device of a listed type drawing into `target`, a 16- or 32-bit RGB
    // surface made with DDSCAPS_3DDEVICE whose depth the type renders.
    HRESULT CreateDevice(REFIID device, IDirectDrawSurface7* target, IDirect3DDevice7** out);

    Direct3DRecord* rec = nullptr;
};

// ---- the device ------------------------------------------------------------
class IDirect3DDevice7 final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT EnumTextureFormats(LPD3DENUMPIXELFORMATSCALLBACK callback, void* context);
    HRESULT BeginScene();
    HRESULT EndScene();
    // Keeps a reference on the new target and drops the old one; the
    // viewport stays as it was.
    HRESULT SetRenderTarget(IDirectDrawSurface7* surface, DWORD flags);
    HRESULT SetViewport(D3DVIEWPORT7* viewport);
    HRESULT SetTransform(DWORD state, D3DMATRIX* matrix);
    HRESULT SetLight(DWORD index, D3DLIGHT7* light);
    HRESULT LightEnable(DWORD index, BOOL enable);
    HRESULT SetMaterial(D3DMATERIAL7* material);
    HRESULT SetRenderState(DWORD state, DWORD value);
    HRESULT SetTextureStageState(DWORD stage, DWORD state, DWORD value);
    // Keeps a reference on the bound texture until it is replaced or the
    // device goes.
    HRESULT SetTexture(DWORD stage, IDirectDrawSurface7* texture);
    HRESULT DrawPrimitive(DWORD type, DWORD fvf, void* vertices, DWORD count, DWORD flags);
    HRESULT DrawIndexedPrimitive(DWORD type, DWORD fvf, void* vertices, DWORD vertexCount, WORD* indices,
                                 DWORD indexCount, DWORD flags);
    // Copies `rect` of `src` (null: all of it) to `point` of `dst` (null:
    // 0, 0); both surfaces in the same format.
    HRESULT Load(IDirectDrawSurface7* dst, POINT* point, IDirectDrawSurface7* src, RECT* rect, DWORD flags);

    DeviceRecord* rec = nullptr;
};

}  // namespace plat
