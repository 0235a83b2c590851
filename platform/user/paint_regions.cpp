// Painting over windows, brushes and regions. The window's picture is shown
// by the presenter; here a paint only validates the window and notes the fill.
#include "platform/user/user_internal.h"

namespace plat {

// The GDI stand-in, when linked in, owns bitmaps and its own DCs; calls on
// handles not known here go on to it.
BOOL GdiDeleteObject(HGDIOBJ object) __attribute__((weak));
int GdiGetDeviceCaps(HDC dc, int index, bool* known) __attribute__((weak));

using namespace user_detail;

namespace {

constexpr int KindRegion = 1;
constexpr int KindBrush = 2;

// Device contexts are the window's handle with the low bit set (the desktop: 0x1).
HDC DcOf(HWND hwnd) {
    return MakeHandle<HDC>(HandleId(hwnd) | 1);
}
HWND WindowOfDc(HDC dc) {
    return MakeHandle<HWND>(HandleId(dc) & ~static_cast<uintptr_t>(1));
}

GdiObject* FindObject(UserState& s, const void* h, int kind) {
    auto it = s.objects.find(HandleId(h));
    if (it == s.objects.end() || it->second->kind != kind) return nullptr;
    return it->second.get();
}

uintptr_t AddObject(UserState& s, std::unique_ptr<GdiObject> obj) {
    uintptr_t id = NewHandle(s);
    s.objects[id] = std::move(obj);
    return id;
}

}  // namespace

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w || !paint) return nullptr;
    w->needsPaint = false;
    RECT c = ClientRectOnDesktop(*w);
    paint->hdc = DcOf(hwnd);
    paint->fErase = FALSE;
    paint->rcPaint = {0, 0, c.right - c.left, c.bottom - c.top};
    return paint->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    return paint && IsWindow(hwnd) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) return MakeHandle<HDC>(1);
    return IsWindow(hwnd) ? DcOf(hwnd) : nullptr;
}

int ReleaseDC(HWND, HDC dc) {
    return dc ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!dc) return 0;
    if (GdiGetDeviceCaps) {
        bool known = false;
        const int value = GdiGetDeviceCaps(dc, index, &known);
        if (known) return value;
    }
    int w = 0, h = 0, bits = 0;
    UserState& s = State();
    {
        std::lock_guard<std::mutex> g(s.lock);
        w = s.desktopWidth;
        h = s.desktopHeight;
        bits = s.desktopBits;
    }
    switch (index) {
    case HORZRES:
        return w;
    case VERTRES:
        return h;
    case BITSPIXEL:
        return bits;
    case PLANES:
        return 1;
    default:
        return 0;
    }
}

HBRUSH CreateSolidBrush(COLORREF color) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    auto obj = std::make_unique<GdiObject>();
    obj->kind = KindBrush;
    obj->color = color & 0xFFFFFF;
    obj->stock = false;
    return MakeHandle<HBRUSH>(AddObject(s, std::move(obj)));
}

HGDIOBJ GetStockObject(int index) {
    if (index != BLACK_BRUSH && index != NULL_BRUSH) return nullptr;
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    // Stock brushes live at fixed handles that DeleteObject leaves alone.
    const uintptr_t id = 0x100 + static_cast<uintptr_t>(index) * 4;
    if (!s.objects.count(id)) {
        auto obj = std::make_unique<GdiObject>();
        obj->kind = KindBrush;
        obj->color = 0;
        obj->stock = true;
        s.objects[id] = std::move(obj);
    }
    return MakeHandle<HGDIOBJ>(id);
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    GdiObject* b = FindObject(s, brush, KindBrush);
    if (!dc || !rect || !b) return 0;
    if (HandleId(dc) != 1 && !FindWindowRec(s, WindowOfDc(dc))) return 0;
    s.lastFill = b->color;
    return 1;
}

COLORREF GetLastFillColor() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.lastFill;
}

void ResetLastFillColor() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.lastFill = 0xFFFFFFFFu;
}

BOOL DeleteObject(HGDIOBJ object) {
    UserState& s = State();
    std::unique_lock<std::mutex> g(s.lock);
    auto it = s.objects.find(HandleId(object));
    if (it == s.objects.end()) {
        g.unlock();
        return GdiDeleteObject ? GdiDeleteObject(object) : FALSE;
    }
    if (it->second->stock) return TRUE;
    // A region a window owns stays with the window.
    for (auto& [id, w] : s.windows)
        if (w->region == object) return FALSE;
    s.objects.erase(it);
    return TRUE;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    auto obj = std::make_unique<GdiObject>();
    obj->kind = KindRegion;
    obj->color = 0;
    obj->stock = false;
    if (right > left && bottom > top) obj->rects.push_back({left, top, right, bottom});
    return MakeHandle<HRGN>(AddObject(s, std::move(obj)));
}

int CombineRgn(HRGN dst, HRGN src1, HRGN src2, int mode) {
    if (mode != RGN_OR) return REGION_ERROR;
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    GdiObject* d = FindObject(s, dst, KindRegion);
    GdiObject* a = FindObject(s, src1, KindRegion);
    GdiObject* b = FindObject(s, src2, KindRegion);
    if (!d || !a || !b) return REGION_ERROR;
    // A region is the union of its rectangles, kept in the order they were
    // added. A region that grows by a union with itself as the first source
    // (a shape built run by run) only appends: building it stays linear in
    // its rectangles.
    if (d == a) {
        if (b != d) {
            d->rects.insert(d->rects.end(), b->rects.begin(), b->rects.end());
            s.regionRectsCopied += b->rects.size();
        }
    } else {
        std::deque<RECT> out(a->rects);
        out.insert(out.end(), b->rects.begin(), b->rects.end());
        s.regionRectsCopied += out.size();
        d->rects.swap(out);
    }
    if (d->rects.empty()) return NULLREGION;
    return d->rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

int SetWindowRgn(HWND hwnd, HRGN region, BOOL) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    WindowRec* w = FindWindowRec(s, hwnd);
    if (!w) return 0;
    if (region && !FindObject(s, region, KindRegion)) return 0;
    if (w->region == region) return 1;
    if (w->region) s.objects.erase(HandleId(w->region));
    w->region = region;
    return 1;
}

uint64_t GetRegionRectsCopied() {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    return s.regionRectsCopied;
}

BOOL GetRegionRects(HRGN region, std::vector<RECT>* out) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    GdiObject* r = FindObject(s, region, KindRegion);
    if (!r || !out) return FALSE;
    out->assign(r->rects.begin(), r->rects.end());
    return TRUE;
}

}  // namespace plat
