/*
 * Manages SurfaceData records in SurfaceDataTable, each backed either by a DirectDraw surface
 * (texture or plain offscreen) or by a MEMIMG in memory, as SoftwareFlag decides when the record
 * is added. Screen and Direct3D needs are reached only through the SurfaceDataEnv function
 * pointers, which start as the absent set with no texture formats. AddSurfaceData reserves a slot,
 * normalises the flags, inserts the record, builds its storage and Z buffer, then sets the colour
 * key. Locks nest through LockCount, LockRect, LockPixels and LockPitch on the record, and
 * deletion releases storage before freeing the record.
 */
#include "graphics/screen/surface_data.h"

#include "core/absent_entry.h"
#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/image/screen_color.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/screen_mode.h"

namespace {

// Presets 640 by 480, so 640 is returned whenever GetScreenSizeOrDefault leaves w as it was.
int32_t ScreenWidthOrDefault() {
    int32_t w = 640, h = 480;
    GetScreenSizeOrDefault(&w, &h);
    return w;
}

// With these hooks a texture record gets FormatIndex -1, so CreateSurfaceDataSurface skips the
// slot lookup, logs and fails.
constexpr SurfaceDataServices kAbsentSurfaceDataServices = {
    .GetDirectDrawObject = GetDirectDrawObject,
    .GetScreenWidth = ScreenWidthOrDefault,
    .GetScreenPixelFormat = GetScreenPixelFormat,
    .GetTextureFormatIndex = Absent<-1>{},  // no texture format
    .GetTextureFormatSlot = Absent<0>{},
    .GetTextureColorFormat = Absent<0>{},
    .GetZBufferPixelFormat = Absent<0>{},
};

}  // namespace

const SurfaceDataServices AbsentSurfaceDataServices = kAbsentSurfaceDataServices;
// Every helper below reads through this copy, so replacing its pointers changes all later calls.
SurfaceDataServices SurfaceDataEnv = kAbsentSurfaceDataServices;

namespace {

plat::IDirectDraw7* DirectDrawObject() {
    return SurfaceDataEnv.GetDirectDrawObject();
}

// An 8-bit mode keeps DirectDraw storage even with SoftwareDraw 1.
bool SoftwareRenderingOn() {
    return ScreenModeState.SoftwareDraw == 1 && ScreenModeState.ColorBitDepth != 8;
}

int32_t ScreenWidth() {
    return SurfaceDataEnv.GetScreenWidth();
}

const PixelFormatDesc* ScreenFormat() {
    return SurfaceDataEnv.GetScreenPixelFormat();
}

const PixelFormatDesc* TextureColorFormat(int32_t index) {
    return SurfaceDataEnv.GetTextureColorFormat(index);
}

const PixelFormatDesc* MemImgFormat(const SurfaceData* sd) {
    return GetMemImgFormatDesc(sd->Image.Kind, sd->Image.AlphaFlag, 0);
}

// Storage rectangle of a lock: the given one, or the whole storage.
plat::RECT LockArea(const SurfaceData* sd, const plat::RECT* rect) {
    if (rect != nullptr) return *rect;
    return plat::RECT{0, 0, sd->Width, sd->Height};
}

bool SameRect(const plat::RECT& a, const plat::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

// Texture wins over software: a texture record reports its slot format, a MEMIMG its own Format or
// one derived from kind and alpha flag, anything else the screen format.
const PixelFormatDesc* GetSurfaceDataFormat(const SurfaceData* sd) {
    if (sd == nullptr) return nullptr;
    if (sd->Flags.TextureFlag == 1) return TextureColorFormat(sd->FormatIndex);
    if (sd->SoftwareFlag == 1) return sd->Image.Format != nullptr ? sd->Image.Format : MemImgFormat(sd);
    return ScreenFormat();
}

HandleValue AddSurfaceData(int32_t refCount, int32_t width, int32_t height, uint32_t colorKey,
                           const GraphCreateFlags* flags) {
    if (flags == nullptr) return -1;
    // The record keeps its size in 16 bits; a larger one would be truncated
    // and then overrun by every transfer.
    if (width <= 0 || height <= 0 || width > SurfaceDataMaxSide || height > SurfaceDataMaxSide) {
        WriteLogFormat("サーフェスのサイズが不正です %d x %d\n", width, height);
        return -1;
    }
    // The slot is taken before the record exists and is filled only by HandleTableInsert below.
    const int32_t slot = HandleTableReserve(&SurfaceDataTable);
    if (slot < 0) return -1;
    auto* sd = static_cast<SurfaceData*>(TrackedAllocZeroed(sizeof(SurfaceData), __FILE__, __LINE__));
    if (sd == nullptr) {
        WriteLog("サーフェス用データを保存するメモリ領域の確保に失敗しました\n");
        return -1;
    }
    sd->Flags = *flags;
    sd->Width = static_cast<uint16_t>(width);
    sd->Height = static_cast<uint16_t>(height);
    sd->RefCount = refCount;
    sd->ColorKey = colorKey;

    GraphCreateFlags& f = sd->Flags;
    // A texture never lives in system memory, and one that is drawable or has an alpha channel
    // drops alpha testing.
    if (f.TextureFlag == 1) {
        f.SystemMemFlag = 0;
        if (f.DrawValid == 1) f.AlphaTestFlag = 0;
        if (f.AlphaChFlag == 1) f.AlphaTestFlag = 0;
    } else {
        // For a plain record an alpha channel or a single channel forces system memory, and so
        // MEMIMG storage; plain records are always drawable and never alpha-tested.
        if (f.AlphaChFlag == 1 || f.SingleChannelFlag == 1) f.SystemMemFlag = 1;
        f.AlphaTestFlag = 0;
        f.DrawValid = 1;
    }
    // For example a plain record with SystemMemFlag 0 still gets SoftwareFlag 1 while software
    // rendering is on.
    sd->SoftwareFlag = (f.SystemMemFlag == 1 || SoftwareRenderingOn()) ? 1u : 0u;
    // A texture is always DirectDraw storage, even if software rendering came on.
    if (f.TextureFlag == 1) sd->SoftwareFlag = 0;

    // Insertion comes before the storage because CreateSurfaceDataSurface and
    // SetSurfaceDataColorKey look the record up by handle.
    const HandleValue handle = HandleTableInsert(&SurfaceDataTable, slot, sd);

    if (CreateSurfaceDataSurface(handle) == -1) {
        // Releases any partly built storage and frees the record, so a failed add leaves no entry
        // behind.
        DeleteSurfaceData(handle);
        return -1;
    }
    // Its result is ignored: a record whose key could not be set is still returned.
    SetSurfaceDataColorKey(handle);
    return handle;
}

// Storage is released while the handle still resolves, and the holder of DeleteFlagPtr is told the
// record is gone before the memory is freed.
int DeleteSurfaceData(HandleValue handle) {
    ReleaseSurfaceDataSurface(handle);
    auto* sd = static_cast<SurfaceData*>(HandleTableRemove(&SurfaceDataTable, handle));
    if (sd == nullptr) return -1;
    if (sd->DeleteFlagPtr != nullptr) *sd->DeleteFlagPtr = 1;
    TrackedFree(sd);
    return 0;
}

// Returns the new count; nothing here deletes a record when the count reaches zero.
int IncSurfaceDataRef(HandleValue handle) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    return ++sd->RefCount;
}

int DecSurfaceDataRef(HandleValue handle) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    return --sd->RefCount;
}

// Builds the record's storage unless it already exists, so a second call returns 0; DirectDraw
// records still need the DirectDraw object present even then.
int CreateSurfaceDataSurface(HandleValue handle) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    plat::IDirectDraw7* dd = nullptr;
    if (sd->SoftwareFlag == 0) {
        dd = DirectDrawObject();
        if (dd == nullptr) return -1;
        if (sd->Surface != nullptr) return 0;
    } else if (MemImgHasPixels(&sd->Image)) {
        return 0;
    }
    GraphCreateFlags& f = sd->Flags;

    plat::DDSURFACEDESC2 desc{};
    desc.dwSize = plat::DDSurfaceDesc2Size;
    desc.dwWidth = sd->Width;
    desc.dwHeight = sd->Height;
    desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH;
    bool ok = true;

    if (f.TextureFlag == 1) {
        // A negative index means no texture format fits the flags, and the slot lookup is skipped.
        sd->FormatIndex = SurfaceDataEnv.GetTextureFormatIndex(&f);
        const plat::DDPIXELFORMAT* slotFormat =
            sd->FormatIndex >= 0 ? SurfaceDataEnv.GetTextureFormatSlot(sd->FormatIndex) : nullptr;
        desc.dwFlags |= plat::DDSD_PIXELFORMAT | plat::DDSD_TEXTURESTAGE;
        desc.dwTextureStage = 0;
        // Drawable textures can be render targets; non-drawable ones are left to texture
        // management instead.
        desc.ddsCaps.dwCaps = plat::DDSCAPS_TEXTURE | (f.DrawValid == 1 ? plat::DDSCAPS_3DDEVICE : 0u);
        desc.ddsCaps.dwCaps2 = f.DrawValid == 0 ? plat::DDSCAPS2_TEXTUREMANAGE : 0u;
        if (slotFormat != nullptr) desc.ddpfPixelFormat = *slotFormat;
        if (slotFormat == nullptr || dd->CreateSurface(&desc, &sd->Surface, nullptr) != plat::DD_OK) {
            sd->Surface = nullptr;
            WriteLog("テクスチャサーフェスの作成に失敗しました\n");
            WriteLogFormat("DrawValid:%d  AlphaChFlag%d  AlphaTestFlag:%d  ColorBitDepth:%d", f.DrawValid,
                           f.AlphaChFlag, f.AlphaTestFlag, f.ColorBitDepth);
            ok = false;
        } else {
            // A new texture is cleared to zero so it never shows leftover memory.
            plat::DDBLTFX fx{};
            fx.dwSize = sizeof(fx);
            fx.dwFillColor = 0;
            sd->Surface->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
        }
    } else if (sd->SoftwareFlag == 1) {
        int result;
        if (f.SingleChannelFlag == 1) {
            // A single-channel image gets an 8-bit channel MEMIMG with no transparent colour.
            result = SetupMemImg(&sd->Image, sd->Width, sd->Height, -1, 0, MemImgChannel8, 0, 0, 0);
        } else {
            // Any depth other than 16 counts as wide: 32 bits with alpha gives XRGB8888 and
            // FormatIndex SurfaceDataFormatMemImg16 + 3, while 16 bits without alpha gives RGB565
            // and the base index.
            const int wide = f.ColorBitDepth != 16 ? 1 : 0;
            sd->FormatIndex = SurfaceDataFormatMemImg16 + 2 * wide + (f.AlphaChFlag != 0 ? 1 : 0);
            const int kind = wide != 0 ? MemImgXRGB8888 : MemImgRGB565;
            uint32_t trans = 0xFFFF;
            // Paletted images keep 0xFFFF; otherwise TransColor's red, green and blue bytes are
            // encoded in the MEMIMG's own format with alpha 255.
            if (f.PaletteFlag != 1) {
                const uint32_t key = GraphCreateSettings.TransColor;
                trans = MakeColorValue(GetMemImgFormatDesc(kind, f.AlphaChFlag, 0), (key >> 16) & 0xFF,
                                       (key >> 8) & 0xFF, key & 0xFF, 255);
            }
            result = SetupMemImg(&sd->Image, sd->Width, sd->Height, -1, trans, kind, f.PaletteFlag, f.AlphaChFlag, 0);
        }
        if (result != 0) {
            WriteLog("メモリイメージの作成に失敗しました\n");
            ok = false;
        }
    } else {
        sd->FormatIndex = SurfaceDataFormatPlain;
        const plat::DWORD systemCaps = plat::DDSCAPS_SYSTEMMEMORY | plat::DDSCAPS_OFFSCREENPLAIN;
        // System memory is used when asked for, when the surface is wider than the screen (say
        // 1024 on an 800-wide screen), or under software rendering.
        const bool system = f.SystemMemFlag == 1 || sd->Width > ScreenWidth() || SoftwareRenderingOn();
        desc.ddsCaps.dwCaps =
            system ? systemCaps : (plat::DDSCAPS_VIDEOMEMORY | plat::DDSCAPS_3DDEVICE | plat::DDSCAPS_OFFSCREENPLAIN);
        if (dd->CreateSurface(&desc, &sd->Surface, nullptr) != plat::DD_OK) {
            sd->Surface = nullptr;
            // A failed first attempt, video memory included, is retried once in system memory.
            desc.ddsCaps.dwCaps = systemCaps;
            if (dd->CreateSurface(&desc, &sd->Surface, nullptr) != plat::DD_OK) sd->Surface = nullptr;
        }
        if (sd->Surface == nullptr) {
            WriteLog("標準サーフェスの作成に失敗しました\n");
            ok = false;
        } else {
            plat::DDSCAPS2 caps{};
            sd->Surface->GetCaps(&caps);
            // The flag is rewritten from the caps the driver actually gave, so it tells where the
            // surface really landed.
            f.SystemMemFlag = (caps.dwCaps & plat::DDSCAPS_VIDEOMEMORY) == 0 ? 1 : 0;
            f.DrawValid = 1;
        }
    }

    if (!ok) {
        if (sd->Surface != nullptr) {
            sd->Surface->Release();
            sd->Surface = nullptr;
        }
        if (sd->SoftwareFlag == 1) FreeMemImg(&sd->Image);
        // Zeroing Image makes MemImgHasPixels report no pixels, so a later call rebuilds the
        // storage.
        FillBytes(&sd->Image, 0, sizeof(sd->Image));
        return -1;
    }
    // The Z buffer follows the record's ZBufferFlag; its failure does not fail the storage.
    CreateSurfaceDataZBuffer(handle, static_cast<int32_t>(sd->ZBufferFlag));
    return 0;
}

int CreateSurfaceDataZBuffer(HandleValue handle, int32_t want) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    plat::IDirectDraw7* dd = DirectDrawObject();
    if (sd->SoftwareFlag == 0 && dd == nullptr) return -1;
    const bool exists = sd->SoftwareFlag == 1 ? MemImgHasPixels(&sd->DepthImage) != 0 : sd->DepthSurface != nullptr;
    const bool wanted = want != 0;
    // A want that matches both the flag and what already exists is a no-op returning 0.
    if (static_cast<uint32_t>(want) == sd->ZBufferFlag && exists == wanted) return 0;
    // Non-drawable records refuse any change of Z buffer.
    if (sd->Flags.DrawValid == 0) return -1;
    if (!wanted) {
        if (sd->SoftwareFlag == 0) {
            if (sd->DepthSurface != nullptr) {
                // The depth surface is detached from the colour surface before its release.
                if (sd->Surface != nullptr) sd->Surface->DeleteAttachedSurface(0, sd->DepthSurface);
                sd->DepthSurface->Release();
                sd->DepthSurface = nullptr;
            }
        } else {
            FreeMemImg(&sd->DepthImage);
        }
    } else if (sd->SoftwareFlag == 0) {
        const plat::DDPIXELFORMAT* zf = SurfaceDataEnv.GetZBufferPixelFormat();
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        desc.dwFlags = plat::DDSD_CAPS | plat::DDSD_HEIGHT | plat::DDSD_WIDTH | plat::DDSD_PIXELFORMAT;
        desc.dwWidth = sd->Width;
        desc.dwHeight = sd->Height;
        desc.ddsCaps.dwCaps = plat::DDSCAPS_ZBUFFER | plat::DDSCAPS_VIDEOMEMORY;
        if (zf != nullptr) desc.ddpfPixelFormat = *zf;
        if (zf == nullptr || dd->CreateSurface(&desc, &sd->DepthSurface, nullptr) != plat::DD_OK) {
            sd->DepthSurface = nullptr;
            WriteLog("Ｚバッファの作成に失敗しました");
            return -1;
        }
        // The depth surface is attached only when a colour surface exists to take it.
        if (sd->Surface != nullptr) sd->Surface->AddAttachedSurface(sd->DepthSurface);
    } else if (AllocZBufferMemImg(&sd->DepthImage, sd->Width, sd->Height) != 0) {
        WriteLog("Ｚバッファの作成に失敗しました");
        return -1;
    }
    sd->ZBufferFlag = wanted ? 1u : 0u;
    return 0;
}

int ReleaseSurfaceDataSurface(HandleValue handle) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    // DirectDraw records release the depth surface first, since it is attached to the colour
    // surface.
    if (sd->SoftwareFlag == 0) {
        if (sd->DepthSurface != nullptr) {
            if (sd->Surface != nullptr) sd->Surface->DeleteAttachedSurface(0, sd->DepthSurface);
            sd->DepthSurface->Release();
            sd->DepthSurface = nullptr;
        }
        if (sd->Surface != nullptr) {
            // A lock still held would leave the stand-in's surface busy.
            if (sd->LockCount > 0) sd->Surface->Unlock(nullptr);
            sd->Surface->Release();
            sd->Surface = nullptr;
        }
    } else {
        FreeMemImg(&sd->DepthImage);
        FreeMemImg(&sd->Image);
    }
    // Resetting the count lets the next lock on rebuilt storage start as outermost.
    sd->LockCount = 0;
    return 0;
}

int SetSurfaceDataColorKey(HandleValue handle) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    // MEMIMG records have no surface, so they succeed without setting any key.
    if (sd->Surface == nullptr) return 0;
    const int r = static_cast<int>((sd->ColorKey >> 16) & 0xFF);
    const int g = static_cast<int>((sd->ColorKey >> 8) & 0xFF);
    const int b = static_cast<int>(sd->ColorKey & 0xFF);
    plat::DDCOLORKEY key{};
    if (sd->Flags.TextureFlag == 1) {
        const PixelFormatDesc* tf = TextureColorFormat(sd->FormatIndex);
        uint32_t v = 0;
        if (tf != nullptr) v = MakeColorValue(tf, r, g, b, 255) | tf->NM | tf->AM;
        key.dwColorSpaceLowValue = v;
        key.dwColorSpaceHighValue = v;
        if (tf == nullptr || sd->Surface->SetColorKey(plat::DDCKEY_SRCBLT, &key) != plat::DD_OK) {
            WriteLog("テクスチャサーフェスのカラーキーの設定に失敗しました\n");
            return -1;
        }
        return 0;
    }
    // In 8-bit colour the key is always 0; otherwise the record's RGB is converted to a screen
    // colour value.
    const uint32_t v = sd->Flags.ColorBitDepth == 8 ? 0u : ScreenColorFromRGB(r, g, b);
    key.dwColorSpaceLowValue = v;
    key.dwColorSpaceHighValue = v;
    if (sd->Surface->SetColorKey(plat::DDCKEY_SRCBLT, &key) != plat::DD_OK) {
        WriteLog("標準サーフェスのカラーキーの設定に失敗しました\n");
        return -1;
    }
    return 0;
}

int RestoreSurfaceData(HandleValue handle) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    // A lost surface is restored but its contents are not refilled here, so -1 tells the caller to
    // reload them; records without a surface always give 0.
    if (sd->Surface != nullptr && sd->Surface->IsLost() != plat::DD_OK) {
        sd->Surface->Restore();
        return -1;
    }
    return 0;
}

int LockSurfaceData(HandleValue handle, int32_t* pitch, void** pixels, int32_t writeOnly, const plat::RECT* rect,
                    const PixelFormatDesc** format) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    // The format is written even when the lock then nests or fails.
    if (format != nullptr) *format = GetSurfaceDataFormat(sd);
    if (sd->LockCount > 0) {
        // A nested lock gets the outermost lock's pointer whatever it asks for;
        // a different rectangle would write in the wrong place, so say so.
        if (!SameRect(LockArea(sd, rect), sd->LockRect)) {
            WriteLog("ロック中のサーフェスを別の矩形でロックしようとしました\n");
        }
        if (pitch != nullptr && pixels != nullptr) {
            *pitch = sd->LockPitch;
            *pixels = sd->LockPixels;
        }
        ++sd->LockCount;
        return -2;
    }
    const plat::RECT area = LockArea(sd, rect);
    // The area must lie inside the storage; an empty area such as left equal to right passes.
    if (area.left < 0 || area.top < 0 || area.right > sd->Width || area.bottom > sd->Height || area.left > area.right ||
        area.top > area.bottom) {
        return -1;
    }
    if (sd->SoftwareFlag == 1) {
        if (!MemImgHasPixels(&sd->Image)) return -1;
        uint8_t* p = sd->Image.Pixels;
        if (rect != nullptr) {
            const PixelFormatDesc* fd = MemImgFormat(sd);
            const int pb = fd != nullptr ? fd->PixelByte : GetMemImgPixelByte(&sd->Image);
            // For example left 3 and top 2 with 4-byte pixels and pitch 256 advance the pointer by
            // 3*4 + 2*256 = 524 bytes.
            p += static_cast<intptr_t>(rect->left) * pb + static_cast<intptr_t>(rect->top) * sd->Image.Pitch;
        }
        sd->LockPixels = p;
        sd->LockPitch = sd->Image.Pitch;
    } else {
        if (sd->Surface == nullptr) return -1;
        plat::DDSURFACEDESC2 desc{};
        desc.dwSize = plat::DDSurfaceDesc2Size;
        plat::RECT r = area;
        const plat::DWORD flags = plat::DDLOCK_WAIT | (writeOnly == 1 ? plat::DDLOCK_WRITEONLY : 0u);
        // Without a rectangle the whole surface is locked by passing null.
        if (sd->Surface->Lock(rect != nullptr ? &r : nullptr, &desc, flags, nullptr) != plat::DD_OK) {
            WriteLog("グラフィックのロックに失敗しました");
            return -1;
        }
        sd->LockPixels = desc.lpSurface;
        sd->LockPitch = desc.lPitch;
    }
    // The area, not the caller's pointer, is kept so that nested locks compare against it.
    sd->LockRect = area;
    if (pitch != nullptr && pixels != nullptr) {
        *pitch = sd->LockPitch;
        *pixels = sd->LockPixels;
    }
    sd->LockCount = 1;
    return 0;
}

int UnlockSurfaceData(HandleValue handle, plat::RECT* rect) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr || sd->LockCount == 0) return -1;
    --sd->LockCount;
    // Only the release of the outermost lock unlocks a DirectDraw surface; MEMIMG records just
    // count down.
    if (sd->LockCount == 0 && sd->SoftwareFlag == 0 && sd->Surface != nullptr) sd->Surface->Unlock(rect);
    return 0;
}

int FillSurfaceData(HandleValue handle, int32_t r, int32_t g, int32_t b, int32_t a) {
    SurfaceData* sd = GetSurfaceData(handle);
    if (sd == nullptr) return -1;
    if (sd->SoftwareFlag == 1) {
        // A MEMIMG record has no surface to Blt on: fill its pixels instead.
        if (!MemImgHasPixels(&sd->Image) || sd->Image.Format == nullptr) return -1;
        // The colour is encoded in the MEMIMG's own format, while the DirectDraw path below uses
        // GetSurfaceDataFormat.
        ClearMemImgRect(&sd->Image, nullptr, MakeColorValue(sd->Image.Format, r, g, b, a));
        return 0;
    }
    if (DirectDrawObject() == nullptr || sd->Surface == nullptr) return -1;
    const PixelFormatDesc* fd = GetSurfaceDataFormat(sd);
    if (fd == nullptr) return -1;
    plat::DDBLTFX fx{};
    fx.dwSize = sizeof(fx);
    fx.dwFillColor = MakeColorValue(fd, r, g, b, a);
    sd->Surface->Blt(nullptr, nullptr, nullptr, plat::DDBLT_COLORFILL | plat::DDBLT_WAIT, &fx);
    return 0;
}

int DeleteAllSurfaceData() {
    int32_t left = SurfaceDataTable.Count;
    // The scan stops once as many handles as the table's count have been deleted, instead of
    // visiting every slot.
    for (int32_t slot = 0; slot < SurfaceDataTableSize && left > 0; ++slot) {
        const HandleValue handle = HandleTableHandleAt(&SurfaceDataTable, slot);
        if (handle == -1) continue;
        DeleteSurfaceData(handle);
        --left;
    }
    SurfaceDataTable.End = 0;
    return 0;
}
