// Capability profiles: what the Direct3D object lists as device types, depth
// formats and texture formats, by the name of the "d3d.profile" setting.
#include <cstdio>
#include <cstring>

#include "platform/d3d/d3d_record.h"
#include "platform/testing/testing.h"

namespace plat {

namespace {

using d3d_testing::CapabilityProfile;
using d3d_testing::DeviceType;

// The library draws through Direct3D unless a test or a user asks otherwise.
constexpr const char* kDefaultProfile = "hal";

// The stencil flag is set only when stencil bits are given.
DDPIXELFORMAT DepthFormat(DWORD bits, DWORD zMask, DWORD stencilBits, DWORD stencilMask) {
    DDPIXELFORMAT f = {};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_ZBUFFER | (stencilBits != 0 ? DDPF_STENCILBUFFER : 0);
    f.dwZBufferBitDepth = bits;
    f.dwStencilBitDepth = stencilBits;
    f.dwZBitMask = zMask;
    f.dwStencilBitMask = stencilMask;
    return f;
}

DDPIXELFORMAT OtherFormat(DWORD flags, DWORD fourCC, DWORD bits, DWORD mask) {
    DDPIXELFORMAT f = {};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = flags;
    f.dwFourCC = fourCC;
    f.dwRGBBitCount = bits;
    // Formats flagged DDPF_ALPHA carry their mask in the alpha field. Every other format carries
    // it in the red field.
    if (flags & DDPF_ALPHA)
        f.dwRGBAlphaBitMask = mask;
    else
        f.dwRBitMask = mask;
    return f;
}

DeviceType Device(const char* description, const char* name, const GUID& guid, DWORD renderDepths, DWORD textureCaps,
                  DWORD minSide, DWORD maxSide) {
    DeviceType t = {};
    snprintf(t.description, sizeof(t.description), "%s", description);
    snprintf(t.name, sizeof(t.name), "%s", name);
    // Lines and triangles get the same texture caps. The texture size limits are square, from
    // minSide to maxSide.
    t.desc.dpcLineCaps = {sizeof(D3DPRIMCAPS), textureCaps};
    t.desc.dpcTriCaps = {sizeof(D3DPRIMCAPS), textureCaps};
    t.desc.dwDeviceRenderBitDepth = renderDepths;
    t.desc.dwMinTextureWidth = minSide;
    t.desc.dwMinTextureHeight = minSide;
    t.desc.dwMaxTextureWidth = maxSide;
    t.desc.dwMaxTextureHeight = maxSide;
    t.desc.wMaxTextureBlendStages = d3d_testing::kStageCount;
    t.desc.wMaxSimultaneousTextures = d3d_testing::kStageCount;
    t.desc.deviceGUID = guid;
    return t;
}

constexpr DWORD kHalTextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA;

DeviceType HalDevice() {
    return Device("Hardware rasteriser", "HAL", IID_IDirect3DHALDevice, DDBD_16 | DDBD_32, kHalTextureCaps, 1, 2048);
}
DeviceType TnlDevice() {
    return Device("Hardware transform and lighting", "T&L HAL", IID_IDirect3DTnLHalDevice, DDBD_16 | DDBD_32,
                  kHalTextureCaps, 1, 2048);
}
DeviceType SoftwareDevice() {
    return Device("Software rasteriser", "RGB", IID_IDirect3DRGBDevice, DDBD_16 | DDBD_24 | DDBD_32, kHalTextureCaps, 1,
                  2048);
}

// The texture formats of "hal": the plain ones first, then the alpha ones,
// then formats the library has no use for.
void HalTextureFormats(CapabilityProfile* p, bool withAlpha) {
    // With alpha the list has 10 entries, and without it 7. The three RGB 16-bit and 32-bit plain
    // formats always come before the alpha ones.
    int n = 0;
    p->textureFormats[n++] = d3d_testing::RgbPixelFormat(16, 0, 0xF800, 0x07E0, 0x001F);
    p->textureFormats[n++] = d3d_testing::RgbPixelFormat(16, 0, 0x7C00, 0x03E0, 0x001F);
    if (withAlpha) {
        p->textureFormats[n++] = d3d_testing::RgbPixelFormat(16, 0xF000, 0x0F00, 0x00F0, 0x000F);
        p->textureFormats[n++] = d3d_testing::RgbPixelFormat(16, 0x8000, 0x7C00, 0x03E0, 0x001F);
    }
    p->textureFormats[n++] = d3d_testing::RgbPixelFormat(32, 0, 0xFF0000, 0xFF00, 0xFF);
    if (withAlpha) p->textureFormats[n++] = d3d_testing::RgbPixelFormat(32, 0xFF000000u, 0xFF0000, 0xFF00, 0xFF);
    p->textureFormats[n++] = OtherFormat(DDPF_FOURCC, 0x31545844u /* "DXT1" */, 0, 0);
    p->textureFormats[n++] = OtherFormat(DDPF_LUMINANCE, 0, 8, 0xFF);
    p->textureFormats[n++] = OtherFormat(DDPF_ALPHA, 0, 8, 0xFF);
    p->textureFormats[n++] = OtherFormat(DDPF_BUMPDUDV, 0, 16, 0xFF);
    p->textureFormatCount = n;
}

// Holds one device, the hardware rasteriser, and one depth format, 16-bit with no stencil.
CapabilityProfile HalProfile() {
    CapabilityProfile p = {};
    p.devices[0] = HalDevice();
    p.deviceCount = 1;
    p.depthFormats[0] = DepthFormat(16, 0xFFFF, 0, 0);
    p.depthFormatCount = 1;
    HalTextureFormats(&p, true);
    return p;
}

// Starts as the "hal" profile until SetCustomProfile replaces it.
CapabilityProfile g_custom = HalProfile();

}  // namespace

// "custom" returns whatever SetCustomProfile last stored. "none" returns false here, before
// GetBuiltInProfile could return its empty profile. An unknown name also ends in false.
bool CurrentProfile(d3d_testing::CapabilityProfile* out) {
    std::string name = testing::GetConfigString("d3d.profile", kDefaultProfile);
    if (name == "custom") {
        *out = g_custom;
        return true;
    }
    if (name == "none") return false;
    return d3d_testing::GetBuiltInProfile(name.c_str(), out);
}

namespace d3d_testing {

DDPIXELFORMAT RgbPixelFormat(DWORD bits, DWORD alpha, DWORD red, DWORD green, DWORD blue) {
    DDPIXELFORMAT f = {};
    f.dwSize = sizeof(DDPIXELFORMAT);
    f.dwFlags = DDPF_RGB | (alpha != 0 ? DDPF_ALPHAPIXELS : 0);
    f.dwRGBBitCount = bits;
    f.dwRBitMask = red;
    f.dwGBitMask = green;
    f.dwBBitMask = blue;
    f.dwRGBAlphaBitMask = alpha;
    return f;
}

const char* DefaultProfileName() {
    return kDefaultProfile;
}

bool GetBuiltInProfile(const char* name, CapabilityProfile* out) {
    if (name == nullptr || out == nullptr) return false;
    // Every named profile starts from "hal" and changes only what it names. "hal" keeps it as
    // built.
    CapabilityProfile p = HalProfile();
    if (strcmp(name, "none") == 0) {
        p = CapabilityProfile{};
    } else if (strcmp(name, "hal") == 0) {
    } else if (strcmp(name, "tnl-first") == 0) {
        // The software device is listed first, so the hardware devices come second and third.
        p.devices[0] = SoftwareDevice();
        p.devices[1] = TnlDevice();
        p.devices[2] = HalDevice();
        p.deviceCount = 3;
    } else if (strcmp(name, "tnl-last") == 0) {
        p.devices[0] = SoftwareDevice();
        p.devices[1] = HalDevice();
        p.devices[2] = TnlDevice();
        p.deviceCount = 3;
    } else if (strcmp(name, "hal16") == 0) {
        p.devices[0].desc.dwDeviceRenderBitDepth = DDBD_16;
    } else if (strcmp(name, "noz16") == 0) {
        // None of these three depth formats is a plain 16-bit one; the 16-bit entry carries a
        // stencil bit.
        p.depthFormats[0] = DepthFormat(24, 0xFFFFFF, 0, 0);
        p.depthFormats[1] = DepthFormat(16, 0xFFFE, 1, 0x0001);
        p.depthFormats[2] = DepthFormat(32, 0xFFFFFFFFu, 0, 0);
        p.depthFormatCount = 3;
    } else if (strcmp(name, "square") == 0) {
        p.devices[0].desc.dpcTriCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
        p.devices[0].desc.dpcLineCaps.dwTextureCaps |= D3DPTEXTURECAPS_SQUAREONLY;
    } else if (strcmp(name, "zerolimits") == 0) {
        D3DDEVICEDESC7& d = p.devices[0].desc;
        d.dwMinTextureWidth = d.dwMinTextureHeight = d.dwMaxTextureWidth = d.dwMaxTextureHeight = 0;
    } else if (strcmp(name, "noalpha") == 0) {
        // Rewrites the list from its start and sets the count to 7, so the entries past the count
        // are not used.
        HalTextureFormats(&p, false);
    } else {
        // An unknown name leaves `out` untouched.
        return false;
    }
    *out = p;
    return true;
}

void SetCustomProfile(const CapabilityProfile& profile) {
    g_custom = profile;
    // The counts are clamped into 0..max, so later loops over the arrays stay inside them.
    if (g_custom.deviceCount < 0) g_custom.deviceCount = 0;
    if (g_custom.deviceCount > kMaxProfileDevices) g_custom.deviceCount = kMaxProfileDevices;
    if (g_custom.depthFormatCount < 0) g_custom.depthFormatCount = 0;
    if (g_custom.depthFormatCount > kMaxProfileDepthFormats) g_custom.depthFormatCount = kMaxProfileDepthFormats;
    if (g_custom.textureFormatCount < 0) g_custom.textureFormatCount = 0;
    if (g_custom.textureFormatCount > kMaxProfileTextureFormats)
        g_custom.textureFormatCount = kMaxProfileTextureFormats;
}

}  // namespace d3d_testing

void ResetCustomProfile() {
    g_custom = HalProfile();
}

}  // namespace plat
