// Direct3D start-up and the texture-format look-ups.
#include "graphics/d3d/d3d_startup.h"

#include <cstddef>
#include <initializer_list>

#include "core/bytes.h"
#include "core/log.h"
#include "graphics/d3d/d3d_device.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"

namespace {

// Flags that mark luminance and bump formats, which no texture here uses.
constexpr uint32_t LuminanceOrBumpFlags = plat::DDPF_LUMINANCE | plat::DDPF_BUMPLUMINANCE | plat::DDPF_BUMPDUDV;

// A slot counts as empty while its colour bit depth is 0, which is the case after Formats is
// zero-filled.
bool SlotEmpty(int32_t index) {
    return Direct3DState.Formats[index].Desc.ColorBitDepth == 0;
}

// Copies the whole slot (both the DirectDraw format and its description), and only into an empty
// target. An empty source leaves the target empty.
void FillFrom(int32_t target, int32_t source) {
    if (SlotEmpty(target)) Direct3DState.Formats[target] = Direct3DState.Formats[source];
}

// The enumerations' context is an int32 that a callback sets to 1 once it finds what start-up
// needs. A null context is ignored.
void SetContext(void* context) {
    if (context != nullptr) *static_cast<int32_t*>(context) = 1;
}

// Fills the slots the enumeration left empty. After the fixed fallbacks an
// alpha-channel slot can still be empty (a device listing only one of the
// two alpha formats, or none): a texture made there would get no format at
// all. The alpha format of the other depth stands in where there is one;
// false when some slot stays empty, and Direct3D is then not used.
bool ApplyFallbacks() {
    // The order matters. AlphaTest16 is tried at 514 and again at 520, after AlphaCh16 may have
    // been filled from AlphaCh32 at 519. So a device that lists only the 32-bit alpha format still
    // fills every alpha slot. Plain16 is never filled here, but start-up reaches this only after
    // the context showed a 16-bit plain format was found.
    FillFrom(TextureSlotPlain32, TextureSlotPlain16);
    FillFrom(TextureSlotAlphaCh32, TextureSlotAlphaCh16);
    FillFrom(TextureSlotAlphaTest16, TextureSlotAlphaCh16);
    FillFrom(TextureSlotAlphaTest32, TextureSlotAlphaCh32);
    FillFrom(TextureSlotTarget16, TextureSlotPlain16);
    FillFrom(TextureSlotTarget32, TextureSlotPlain32);
    FillFrom(TextureSlotTargetAlpha, TextureSlotAlphaCh32);
    FillFrom(TextureSlotAlphaCh16, TextureSlotAlphaCh32);
    FillFrom(TextureSlotAlphaTest16, TextureSlotAlphaCh16);
    // Any slot still empty fails the whole start-up.
    for (int32_t i = 0; i < TextureFormatSlotCount; ++i)
        if (SlotEmpty(i)) return false;
    return true;
}

// Writes the texture size limits, the power-of-two and square-only caps, and the plain and alpha
// formats to the log, one indent deeper.
void LogCapabilities() {
    const Direct3DStateBlock& d = Direct3DState;
    IncreaseLogIndent();
    WriteLogFormat("テクスチャ最大幅:%u 最小幅:%u ", static_cast<unsigned>(d.MaxTextureSize),
                   static_cast<unsigned>(d.MinTextureSize));
    const plat::DWORD caps = d.DeviceDesc.dpcTriCaps.dwTextureCaps;
    WriteLogFormat("描画制限: D_D3DPTEXTURECAPS_POW2 = %d  D_D3DPTEXTURECAPS_SQUAREONLY = %d ",
                   (caps & plat::D3DPTEXTURECAPS_POW2) != 0 ? 1 : 0,
                   (caps & plat::D3DPTEXTURECAPS_SQUAREONLY) != 0 ? 1 : 0);
    WriteLog("テクスチャピクセルフォーマット\n");
    WriteLog("\t通常グラフィック用\n");
    for (int32_t i : {TextureSlotPlain16, TextureSlotPlain32}) {
        const PixelFormatDesc& f = d.Formats[i].Desc;
        WriteLogFormat("\t\t BIT:%u  RED:%u  GREEN:%u  BLUE:%u ", unsigned{f.ColorBitDepth}, unsigned{f.RW},
                       unsigned{f.GW}, unsigned{f.BW});
        WriteLogFormat("\t\t RED:%06x GREEN:%06x BLUE:%06x \n", f.RM, f.GM, f.BM);
    }
    WriteLog("\tアルファチャンネル付きグラフィック用\n");
    for (int32_t i : {TextureSlotAlphaCh16, TextureSlotAlphaCh32}) {
        const PixelFormatDesc& f = d.Formats[i].Desc;
        WriteLogFormat("\t\t BIT:%u  ALPHA:%u  RED:%u  GREEN:%u  BLUE:%u ", unsigned{f.ColorBitDepth}, unsigned{f.AW},
                       unsigned{f.RW}, unsigned{f.GW}, unsigned{f.BW});
        WriteLogFormat("\t\t ALPHA:%08x RED:%08x GREEN:%08x BLUE:%08x \n", f.AM, f.RM, f.GM, f.BM);
    }
    DecreaseLogIndent();
}

// Takes the smaller of the two sides. Examples: 0 and 256 give the fallback, 512 and 256 give 256,
// and sides past 0x40000000 give 0x40000000.
int32_t SmallerOrDefault(plat::DWORD a, plat::DWORD b, int32_t fallback) {
    const plat::DWORD m = a < b ? a : b;
    if (m == 0) return fallback;
    // Sides beyond int32 are no use to the tiling; keep them positive.
    return m > 0x40000000u ? 0x40000000 : static_cast<int32_t>(m);
}

// Undoes a start-up that got past the object.
int Fail(bool deleteDevices) {
    // deleteDevices is false where no device was created, or where creating it failed. Direct3D
    // must be set on entry.
    if (deleteDevices) G_D3D_DeleteAllDevices();
    Direct3DState.Direct3D->Release();
    Direct3DState.Direct3D = nullptr;
    return -1;
}

}  // namespace

// Accepts only the HAL and T&L HAL devices that render at the soft image's depth. Any depth other
// than 16 or 32 matches nothing. Each accepted description overwrites DeviceDesc, so the last HAL
// device listed wins unless a T&L one ends the enumeration.
plat::HRESULT EnumDevicesCallback(char*, char*, plat::D3DDEVICEDESC7* desc, void* context) {
    if (desc == nullptr) return plat::D3DENUMRET_OK;
    const bool tnl = desc->deviceGUID == plat::IID_IDirect3DTnLHalDevice;
    if (!tnl && !(desc->deviceGUID == plat::IID_IDirect3DHALDevice)) return plat::D3DENUMRET_OK;
    const int depth = GetSoftImageBitDepth();
    const bool renders = (depth == 16 && (desc->dwDeviceRenderBitDepth & plat::DDBD_16) != 0) ||
                         (depth == 32 && (desc->dwDeviceRenderBitDepth & plat::DDBD_32) != 0);
    if (!renders) return plat::D3DENUMRET_OK;
    SetContext(context);
    Direct3DState.DeviceDesc = *desc;
    // The T&L HAL device is the best there is: stop looking.
    return tnl ? plat::D3DENUMRET_CANCEL : plat::D3DENUMRET_OK;
}

plat::HRESULT EnumZBufferFormatsCallback(plat::DDPIXELFORMAT* format, void* context) {
    if (format == nullptr) return plat::D3DENUMRET_CANCEL;
    // Only a pure 16-bit depth buffer with no other flags or FourCC is taken. The first one found
    // ends the enumeration.
    if (format->dwFlags != plat::DDPF_ZBUFFER || format->dwFourCC != 0 || format->dwZBufferBitDepth != 16)
        return plat::D3DENUMRET_OK;
    Direct3DState.ZBufferFormat = *format;
    SetContext(context);
    return plat::D3DENUMRET_CANCEL;
}

plat::HRESULT EnumTextureFormatsCallback(plat::DDPIXELFORMAT* format, void* context) {
    if (format == nullptr) return plat::D3DENUMRET_OK;
    // Alpha-only formats (DDPF_ALPHA), FourCC formats, luminance and bump formats are all skipped.
    if ((format->dwFlags & LuminanceOrBumpFlags) != 0 || format->dwFourCC != 0 ||
        (format->dwFlags & plat::DDPF_ALPHA) != 0) {
        return plat::D3DENUMRET_OK;
    }
    TextureFormatSlot slot{};
    slot.Format = *format;
    PixelFormatFromDDPixelFormat(format, &slot.Desc);
    TextureFormatSlot* formats = Direct3DState.Formats;
    // Alpha formats are sorted by exact alpha mask into the 16-bit alpha, 32-bit alpha (also
    // 32-bit alpha test) and 16-bit alpha-test slots. Any other mask is dropped. None of these
    // sets the context.
    if (slot.Desc.AW != 0) {
        // A later format with the same alpha mask replaces an earlier one.
        switch (slot.Desc.AM) {
        case 0xF000u:
            formats[TextureSlotAlphaCh16] = slot;
            break;
        case 0xFF000000u:
            formats[TextureSlotAlphaCh32] = slot;
            formats[TextureSlotAlphaTest32] = slot;
            break;
        case 0x8000u:
            formats[TextureSlotAlphaTest16] = slot;
            break;
        default:
            break;
        }
        return plat::D3DENUMRET_OK;
    }
    const int32_t index = slot.Desc.ColorBitDepth == 16   ? TextureSlotPlain16
                          : slot.Desc.ColorBitDepth == 32 ? TextureSlotPlain32
                                                          : -1;
    if (index < 0) return plat::D3DENUMRET_OK;
    // The screen's own format is preferred; otherwise the first one listed.
    const PixelFormatDesc* screen = GetScreenPixelFormat();
    // A later format equal to the screen's replaces one already held. Otherwise the first format
    // of that depth stays.
    if (SlotEmpty(index) || (screen != nullptr && IsSamePixelFormat(&slot.Desc, screen) != 0)) {
        formats[index] = slot;
        // Only a plain 16-bit format sets the context, so start-up requires one.
        if (index == TextureSlotPlain16) SetContext(context);
    }
    return plat::D3DENUMRET_OK;
}

plat::IDirect3D7* QueryDirect3DObject() {
    plat::IDirectDraw7* ddraw = GetDirectDrawObject();
    void* object = nullptr;
    if (ddraw == nullptr || ddraw->QueryInterface(plat::IID_IDirect3D7, &object) != plat::S_OK || object == nullptr) {
        WriteLog("Direct3Dオブジェクトの作成に失敗しました\n");
        return nullptr;
    }
    return static_cast<plat::IDirect3D7*>(object);
}

// Steps in order: the object, a renderable device, a 16-bit depth format, the device on the front
// surface, clamped addressing, then the texture formats. Every failure after the object releases
// it.
int InitDirect3DSystem() {
    Direct3DStateBlock& d = Direct3DState;
    // A second call while Direct3D is on returns -1 and changes nothing.
    if (d.Direct3D != nullptr) return -1;
    WriteLog("Direct3D 関連の初期化を行います\n");
    // Zeroes every field before Devices. The device entries and anything after them are kept.
    FillBytes(&d, 0, offsetof(Direct3DStateBlock, Devices));

    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得します\n");
    d.Direct3D = QueryDirect3DObject();
    if (d.Direct3D == nullptr) return -1;
    WriteLog("Ｄｉｒｅｃｔ３Ｄオブジェクトを取得しました\n");

    int32_t context = 0;
    if (d.Direct3D->EnumDevices(EnumDevicesCallback, &context) != plat::D3D_OK || context == 0) {
        WriteLog("現在の画面モードで使用できる描画デバイスが見つかりませんでした\n");
        return Fail(false);
    }
    context = 0;
    // Depth formats are asked for the HAL device even when the T&L device was chosen.
    if (d.Direct3D->EnumZBufferFormats(plat::IID_IDirect3DHALDevice, EnumZBufferFormatsCallback, &context) !=
            plat::D3D_OK ||
        context == 0) {
        WriteLog("使用可能なＺバッファが見つかりませんでした\n");
        return Fail(true);
    }

    plat::IDirectDrawSurface7* front = GetFrontSurface();
    d.CurrentDevice = G_D3D_CreateDevice(front);
    if (d.CurrentDevice == -1) return Fail(false);
    G_D3D_DeviceSetupStub(1, d.CurrentDevice);
    G_D3D_SetRenderTarget(front, d.CurrentDevice);

    plat::IDirect3DDevice7* device = G_D3D_GetDevice(d.CurrentDevice);
    plat::HRESULT stage0 = plat::D3D_OK;
    // The stages run from last to first, so stage0 ends up holding stage 0's result. Failures on
    // higher stages are not checked.
    for (int32_t s = D3DStageCount - 1; s >= 0; --s)
        stage0 =
            device->SetTextureStageState(static_cast<plat::DWORD>(s), plat::D3DTSS_ADDRESS, plat::D3DTADDRESS_CLAMP);
    if (stage0 != plat::D3D_OK) return Fail(true);

    // Formats is zeroed again so that SlotEmpty reflects only this enumeration.
    FillBytes(d.Formats, 0, sizeof d.Formats);
    context = 0;
    if (device->EnumTextureFormats(EnumTextureFormatsCallback, &context) != plat::D3D_OK || context == 0 ||
        !ApplyFallbacks()) {
        WriteLog("使用可能なテクスチャフォーマットが見つかりませんでした\n");
        return Fail(true);
    }

    d.FrontTarget = 1;
    const plat::D3DDEVICEDESC7& desc = d.DeviceDesc;
    d.MinTextureSize = SmallerOrDefault(desc.dwMinTextureWidth, desc.dwMinTextureHeight, 32);
    d.MaxTextureSize = SmallerOrDefault(desc.dwMaxTextureWidth, desc.dwMaxTextureHeight, 256);
    d.CaptureMethodAlpha = -1;
    d.CaptureMethodPlain = -1;
    d.TargetUnusable = 0;
    LogCapabilities();
    WriteLog("Direct3D 関連の初期化は正常に終了しました\n");
    // Initialised is set only on full success. EndDirect3DSystem reads it when Direct3D is gone.
    d.Initialised = 1;
    return 0;
}

// Relies on each 32-bit slot directly following its 16-bit one, and any depth other than 16 counts
// as 32. A draw target with either alpha flag always gets TargetAlpha whatever its depth.
// Elsewhere the alpha channel wins over alpha test. Example: alpha test at depth 32, not drawable,
// gives TextureSlotAlphaTest16 + 1.
int32_t GetTextureFormatIndex(const GraphCreateFlags* flags) {
    const int32_t w = flags->ColorBitDepth == 16 ? 0 : 1;
    if (flags->DrawValid != 0) {
        return (flags->AlphaChFlag != 0 || flags->AlphaTestFlag != 0) ? TextureSlotTargetAlpha
                                                                      : TextureSlotTarget16 + w;
    }
    if (flags->AlphaChFlag != 0) return TextureSlotAlphaCh16 + w;
    if (flags->AlphaTestFlag != 0) return TextureSlotAlphaTest16 + w;
    return TextureSlotPlain16 + w;
}

TextureFormatSlot* GetTextureFormatSlot(int32_t index) {
    // An index out of range gives null, and so do both look-ups built on this.
    if (index < 0 || index >= TextureFormatSlotCount) return nullptr;
    return &Direct3DState.Formats[index];
}

const PixelFormatDesc* GetTextureColorFormat(int32_t index) {
    const TextureFormatSlot* slot = GetTextureFormatSlot(index);
    return slot != nullptr ? &slot->Desc : nullptr;
}

const plat::DDPIXELFORMAT* GetTextureFormatDD(int32_t index) {
    const TextureFormatSlot* slot = GetTextureFormatSlot(index);
    return slot != nullptr ? &slot->Format : nullptr;
}

const PixelFormatDesc* SelectTextureFormatByFlags(const GraphCreateFlags* flags) {
    return GetTextureColorFormat(GetTextureFormatIndex(flags));
}

// Example: alphaCh 0, alphaTest 1, is32 0, drawValid 0 selects the 16-bit alpha-test slot's
// description.
const PixelFormatDesc* SelectTextureFormat(int32_t alphaCh, int32_t alphaTest, int32_t is32, int32_t drawValid) {
    GraphCreateFlags flags{};
    flags.AlphaChFlag = static_cast<uint8_t>(alphaCh);
    flags.AlphaTestFlag = static_cast<uint8_t>(alphaTest);
    flags.DrawValid = static_cast<uint8_t>(drawValid);
    flags.ColorBitDepth = is32 != 0 ? 32 : 16;
    return SelectTextureFormatByFlags(&flags);
}

// The bit depth is ignored. This is the format EnumZBufferFormatsCallback stored, zero-filled when
// none was found.
const plat::DDPIXELFORMAT* GetZBufferPixelFormat(int32_t) {
    return &Direct3DState.ZBufferFormat;
}
