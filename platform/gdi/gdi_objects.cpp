// GDI objects: memory DCs, surface DCs, bitmaps and DIB sections, selection,
// GetObject, deletion and device capabilities.
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/ddraw/display.h"
#include "platform/ddraw/surface_record.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/user/user.h"

namespace plat {

using namespace gdi_detail;

namespace {

// Every bitmap handle given out is the BitmapRec address itself. FindBitmap accepts a handle only
// while it is in this set, so a stale or foreign handle is rejected rather than dereferenced.
std::unordered_set<const void*> g_bitmaps;
// DC handles are DcRec addresses, valid only while in this set; FreeDc erases them before deleting
// the record.
std::unordered_set<const void*> g_dcs;
// Live counts of DCs and bitmaps, raised on creation and lowered on free; GetGdiCounters adds the
// font count when read.
GdiCounters g_counters;

// Allocates without throwing; on failure it returns null before touching the set or counter, so
// the count always matches the set.
DcRec* NewDc(DcKind kind) {
    auto* d = new (std::nothrow) DcRec{kind, nullptr, nullptr};
    if (d == nullptr) return nullptr;
    g_dcs.insert(d);
    ++g_counters.dcs;
    return d;
}

// Unlinks both directions before delete: the selected bitmap forgets this DC, so GdiDeleteObject
// will accept it later, and the font goes through SelectFontIntoDc so the font side drops its link
// too. The record must come from FindDc.
void FreeDc(DcRec* d) {
    if (d->bitmap != nullptr) d->bitmap->selectedIn = nullptr;
    if (d->font != nullptr) SelectFontIntoDc(d, nullptr);
    g_dcs.erase(d);
    --g_counters.dcs;
    delete d;
}

// Called by DirectDraw through the surface DC hooks. The DC handle is the record's own address,
// and the surface pointer is only stored: FreeDc does nothing with it.
HDC SurfaceDcCreate(IDirectDrawSurface7* surface) {
    DcRec* d = NewDc(DcKind::Surface);
    if (d == nullptr) return nullptr;
    d->surface = surface;
    return reinterpret_cast<HDC>(d);
}

// Ignores handles that are not live surface DCs, so a memory DC passed here is left alone.
void SurfaceDcDestroy(HDC dc) {
    DcRec* d = FindDc(dc);
    if (d != nullptr && d->kind == DcKind::Surface) FreeDc(d);
}

// Registers the surface DC hooks with DirectDraw before main runs.
struct HookInstaller {
    HookInstaller() { SetSurfaceDcHooks(SurfaceDcHooks{SurfaceDcCreate, SurfaceDcDestroy}); }
} g_installer;

// The format a new compatible bitmap takes from a DC.
bool CompatibleFormat(HDC dc, int32_t* bits, PixelLayout* layout) {
    // A DC that does not resolve falls back to the display format, so this never returns false.
    // Such DCs include null, a memory DC with no bitmap or with a 1- or 4-bit bitmap, and a window
    // off the display; for example, a fresh memory DC yields the display depth.
    DcTarget t;
    if (dc != nullptr && ResolveDc(dc, &t)) {
        *bits = t.layout.bitCount;
        *layout = t.layout;
        return true;
    }
    const DisplayState& d = Display();
    *bits = d.format.layout.bitCount;
    *layout = d.format.layout;
    return true;
}

BitmapRec* NewBitmap(int32_t width, int32_t height, int32_t bitCount, bool topDown) {
    // Each side must be 1..32768 and the whole block at most 1 GiB. Rows are padded to 4 bytes:
    // width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes per row.
    if (width <= 0 || height <= 0 || width > 32768 || height > 32768) return nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 16 && bitCount != 24 && bitCount != 32)
        return nullptr;
    // Computed in 64 bits so that 32768 columns at 32 bits times 32768 rows cannot overflow before
    // the size check.
    int64_t stride = ((static_cast<int64_t>(width) * bitCount + 31) / 32) * 4;
    int64_t bytes = stride * height;
    if (bytes > (int64_t{1} << 30)) return nullptr;
    auto* b = new (std::nothrow) BitmapRec{};
    if (b == nullptr) return nullptr;
    // calloc gives all-zero pixels; masks and palette start zeroed from the value-initialised
    // record.
    b->block = static_cast<uint8_t*>(calloc(static_cast<size_t>(bytes), 1));
    if (b->block == nullptr) {
        delete b;
        return nullptr;
    }
    b->width = width;
    b->height = height;
    b->stride = static_cast<int32_t>(stride);
    b->bitCount = bitCount;
    b->topDown = topDown;
    // Registered only once fully built, so FindBitmap never returns a half-made record.
    g_bitmaps.insert(b);
    ++g_counters.bitmaps;
    return b;
}

}  // namespace

namespace gdi_detail {

// Membership, not the pointer's content, decides validity, so any address that NewBitmap did not
// hand out yields null.
BitmapRec* FindBitmap(const void* handle) {
    if (handle == nullptr || g_bitmaps.count(handle) == 0) return nullptr;
    return static_cast<BitmapRec*>(const_cast<void*>(handle));
}

DcRec* FindDc(HDC dc) {
    if (dc == nullptr || g_dcs.count(dc) == 0) return nullptr;
    return reinterpret_cast<DcRec*>(dc);
}

// Handles come in three kinds. Odd values are window or screen DCs cut from the display; surface
// DCs view their DirectDraw storage; memory DCs view their selected bitmap. On failure, out stays
// a default DcTarget and the result is false.
bool ResolveDc(HDC dc, DcTarget* out) {
    *out = DcTarget{};
    uintptr_t value = reinterpret_cast<uintptr_t>(dc);
    // Record addresses from new are at least 2-aligned, so a set low bit cannot be a DcRec.
    if (value & 1u) {
        // A window DC of the window manager (its handle with the low bit
        // set; 1 alone is the whole screen).
        DisplayState& d = Display();
        // No visible storage means there is nothing to draw into.
        if (d.visible == nullptr) return false;
        PixelView whole = StorageView(d.visible);
        RECT area = {0, 0, d.width, d.height};
        if (value != 1u) {
            HWND w = reinterpret_cast<HWND>(value & ~uintptr_t{1});
            if (!IsWindow(w)) return false;
            area = WindowClientScreenRect(w);
        }
        // A client area reaching left of or above the display would need
        // addresses before the block: such a DC draws nothing.
        if (area.left < 0 || area.top < 0) return false;
        // Only the right and bottom edges are clipped. A client rect spanning columns 100..900 on
        // an 800-pixel display gives a view 700 wide, starting at column 100.
        int32_t right = area.right > d.width ? d.width : area.right;
        int32_t bottom = area.bottom > d.height ? d.height : area.bottom;
        // Entirely past the right or bottom edge, or empty.
        if (right <= area.left || bottom <= area.top) return false;
        // The view starts at the client origin but keeps the full display pitch, so stepping one
        // row walks one display row.
        out->view =
            PixelView{whole.pixels + static_cast<intptr_t>(area.top) * whole.pitch + area.left * whole.bytesPerPixel,
                      whole.pitch, right - area.left, bottom - area.top, whole.bytesPerPixel};
        out->layout = d.format.layout;
        out->onScreen = true;
        return true;
    }
    DcRec* rec = FindDc(dc);
    if (rec == nullptr) return false;
    if (rec->kind == DcKind::Surface) {
        SurfaceRecord* s = RecordOf(rec->surface);
        // A surface whose record or storage is gone resolves to nothing.
        if (s == nullptr || s->storage == nullptr) return false;
        out->view = SurfaceView(s);
        out->layout = s->format.layout;
        // A surface DC counts as on screen only when its storage is the display's visible one.
        out->onScreen = s->storage == Display().visible;
        return true;
    }
    BitmapRec* b = rec->bitmap;
    // Memory DCs with no bitmap, or with a 1- or 4-bit bitmap, have no byte-addressed view and do
    // not resolve.
    if (b == nullptr || b->bitCount < 8) return false;
    int32_t bpp = b->bitCount / 8;
    // Bottom-up bitmaps get a view that starts at the last stored row with a negative pitch, so
    // view row 0 is always the top of the picture.
    if (b->topDown)
        out->view = PixelView{b->block, b->stride, b->width, b->height, bpp};
    else
        out->view = PixelView{b->block + static_cast<intptr_t>(b->height - 1) * b->stride, -b->stride, b->width,
                              b->height, bpp};
    // The palette is passed only for 8-bit bitmaps; deeper ones convert through the masks.
    out->layout = PixelLayout{b->bitCount, b->rMask, b->gMask, b->bMask, b->bitCount == 8 ? b->palette : nullptr};
    return true;
}

}  // namespace gdi_detail

// A non-null reference DC must either resolve or be a live DC record, so a memory DC with no
// bitmap still counts. Its format is not used, and the new DC starts with no bitmap.
HDC CreateCompatibleDC(HDC dc) {
    if (dc != nullptr) {
        DcTarget t;
        if (!ResolveDc(dc, &t) && FindDc(dc) == nullptr) return nullptr;
    }
    return reinterpret_cast<HDC>(NewDc(DcKind::Memory));
}

// Only memory DCs are deleted here. Surface DCs go through SurfaceDcDestroy, and window DCs have
// no record.
BOOL DeleteDC(HDC dc) {
    DcRec* d = FindDc(dc);
    if (d == nullptr || d->kind != DcKind::Memory) return FALSE;
    FreeDc(d);
    return TRUE;
}

// Always top-down. Masks and palette are copied from the DC's layout, so a blit between this
// bitmap and its DC can use the same-layout path.
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    int32_t bits = 0;
    PixelLayout layout;
    if (!CompatibleFormat(dc, &bits, &layout)) return nullptr;
    BitmapRec* b = NewBitmap(width, height, bits, true);
    if (b == nullptr) return nullptr;
    b->rMask = layout.rMask;
    b->gMask = layout.gMask;
    b->bMask = layout.bMask;
    if (layout.palette != nullptr) memcpy(b->palette, layout.palette, sizeof(b->palette));
    return reinterpret_cast<HBITMAP>(b);
}

// Accepts only uncompressed or bitfield DIBs with RGB colours, in private memory. A negative
// height means top-down. bits is cleared first, so it is null on every failure.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    if (bits != nullptr) *bits = nullptr;
    if (info == nullptr || section != nullptr || usage != DIB_RGB_COLORS) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because negating it for the height would overflow.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biHeight == 0 || h.biHeight == INT32_MIN)
        return nullptr;
    int32_t bitCount = h.biBitCount;
    bool fields = h.biCompression == BI_BITFIELDS;
    if (h.biCompression != BI_RGB && !fields) return nullptr;
    // Bitfields are accepted only at 16 and 32 bits.
    if (fields && bitCount != 16 && bitCount != 32) return nullptr;
    BitmapRec* b = NewBitmap(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, bitCount, h.biHeight < 0);
    if (b == nullptr) return nullptr;
    b->dibSection = true;
    // Masks or the colour table follow the header at biSize bytes, so a larger header shifts them.
    const auto* table = reinterpret_cast<const uint8_t*>(info) + h.biSize;
    if (fields) {
        memcpy(&b->rMask, table, 4);
        memcpy(&b->gMask, table + 4, 4);
        memcpy(&b->bMask, table + 8, 4);
    } else if (bitCount == 16) {
        // Without bitfields, 16-bit means 5-5-5, and 24 and 32 bits mean 8-8-8.
        b->rMask = 0x7C00;
        b->gMask = 0x03E0;
        b->bMask = 0x001F;
    } else if (bitCount >= 24) {
        b->rMask = 0xFF0000;
        b->gMask = 0x00FF00;
        b->bMask = 0x0000FF;
    } else {
        // A nonzero biClrUsed below the depth's count limits the table. For example, 8 bits with
        // biClrUsed 16 reads 16 entries and leaves 240 at zero. Entries are stored blue, green,
        // red, reserved and are packed here as 0x00RRGGBB.
        uint32_t entries = h.biClrUsed != 0 && h.biClrUsed < (1u << bitCount) ? h.biClrUsed : (1u << bitCount);
        for (uint32_t i = 0; i < entries; ++i) {
            const uint8_t* q = table + 4 * i;
            b->palette[i] = (static_cast<uint32_t>(q[2]) << 16) | (static_cast<uint32_t>(q[1]) << 8) | q[0];
        }
    }
    // The caller writes pixels straight into this block; GetObjectA reports the same pointer.
    if (bits != nullptr) *bits = b->block;
    return reinterpret_cast<HBITMAP>(b);
}

// Only memory DCs accept objects. Fonts are handed to the font code, and the default font handle
// deselects the current font.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    DcRec* d = FindDc(dc);
    if (d == nullptr || d->kind != DcKind::Memory) return nullptr;
    if (object == DefaultFontObject()) return SelectFontIntoDc(d, nullptr);
    if (FontRec* font = FindFont(object)) return SelectFontIntoDc(d, font);
    // The handle a fresh memory DC gives back: its built-in empty bitmap.
    static char defaultBitmap;
    BitmapRec* b = FindBitmap(object);
    if (b == nullptr && object != &defaultBitmap) return nullptr;
    // A bitmap can be selected into only one DC at a time; reselecting it into the same DC is
    // allowed.
    if (b != nullptr && b->selectedIn != nullptr && b->selectedIn != d) return nullptr;
    HGDIOBJ previous = d->bitmap != nullptr ? static_cast<HGDIOBJ>(d->bitmap) : static_cast<HGDIOBJ>(&defaultBitmap);
    // The old bitmap is unlinked before the new one is linked, so reselecting the same bitmap
    // leaves it selected.
    if (d->bitmap != nullptr) d->bitmap->selectedIn = nullptr;
    d->bitmap = b;
    if (b != nullptr) b->selectedIn = d;
    return previous;
}

// Only bitmaps are described; fonts and other handles give 0. A null out asks for the size needed.
int GetObjectA(HGDIOBJ object, int size, void* out) {
    BitmapRec* b = FindBitmap(object);
    if (b == nullptr) return 0;
    if (out == nullptr) return static_cast<int>(sizeof(BITMAP));
    if (size < static_cast<int>(sizeof(BITMAP))) return 0;
    BITMAP bm = {};
    bm.bmWidth = b->width;
    bm.bmHeight = b->height;
    bm.bmWidthBytes = b->stride;
    bm.bmPlanes = 1;
    bm.bmBitsPixel = static_cast<WORD>(b->bitCount);
    // bmBits is filled only for DIB sections; compatible bitmaps keep their pixels private.
    bm.bmBits = b->dibSection ? b->block : nullptr;
    memcpy(out, &bm, sizeof(bm));
    return static_cast<int>(sizeof(BITMAP));
}

// Fonts go to the font code. A bitmap still selected into a DC is refused, so no DC is left
// pointing at a freed record.
BOOL GdiDeleteObject(HGDIOBJ object) {
    if (FontRec* font = FindFont(object)) return DeleteFontObject(font);
    BitmapRec* b = FindBitmap(object);
    if (b == nullptr || b->selectedIn != nullptr) return FALSE;
    g_bitmaps.erase(b);
    --g_counters.bitmaps;
    free(b->block);
    delete b;
    return TRUE;
}

// known reports whether this handle is one handled here: null and unknown even handles leave it
// false. Odd handles count as known even if the window is gone, and then report display values.
int GdiGetDeviceCaps(HDC dc, int index, bool* known) {
    DcTarget t;
    *known = false;
    if (FindDc(dc) == nullptr) {
        if ((reinterpret_cast<uintptr_t>(dc) & 1u) == 0) return 0;
    }
    *known = true;
    bool resolved = ResolveDc(dc, &t);
    const DisplayState& d = Display();
    int bits = resolved ? t.layout.bitCount : d.format.layout.bitCount;
    switch (index) {
    // Off-screen targets report their own size; on-screen and unresolved ones report the whole
    // display, even for a window DC.
    case 8:
        return resolved && !t.onScreen ? t.view.width : d.width;  // HORZRES
    case 10:
        return resolved && !t.onScreen ? t.view.height : d.height;  // VERTRES
    case 12:
        return bits;  // BITSPIXEL
    case 14:
        return 1;  // PLANES
    case VREFRESH:
        // Comes from the DirectDraw settings, not from the DC.
        return DdSettings().refreshHz;
    default:
        return 0;
    }
}

// Transfers in this GDI write their pixels before returning, so nothing is queued.
BOOL GdiFlush() {
    return TRUE;
}

// Fonts are counted by the font code on each call rather than kept in g_counters.
GdiCounters GetGdiCounters() {
    GdiCounters c = g_counters;
    c.fonts = LiveFontCount();
    return c;
}

}  // namespace plat
