// Drawing part of a graphic: the draw area is narrowed to where the part
// lands and the whole graphic is drawn so that the part falls into it.
#include <algorithm>

#include "core/numbers.h"
#include "graphics/draw/draw_front.h"
#include "graphics/model/draw_state.h"
#include "graphics/model/rects.h"

namespace {

// Clamps a 64-bit sum of 32-bit coordinates into int32 range, so x + width past INT32_MAX becomes
// INT32_MAX instead of wrapping negative.
int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Narrows the draw area (and its float copy) for one draw and puts both back
// when it goes out of scope; the Direct3D viewport is left alone.
class NarrowedDrawArea {
  public:
    // The integer area, its empty flag and its float copy are all saved first for the destructor;
    // the requested rectangle is then saturated and intersected with the current area, so the
    // narrowed area never reaches outside what was already allowed.
    NarrowedDrawArea(int64_t left, int64_t top, int64_t right, int64_t bottom)
        : area_(DrawState.DrawArea), empty_(DrawState.DrawAreaEmpty) {
        for (int i = 0; i < 4; ++i) areaF_[i] = DrawState.DrawAreaF[i];
        plat::RECT r{Saturate(left), Saturate(top), Saturate(right), Saturate(bottom)};
        ClipRectByRect(&r, &area_);
        Store(r);
    }
    // Runs on every return path of the caller, including the early -1 when the graphic handle is
    // bad.
    ~NarrowedDrawArea() {
        DrawState.DrawArea = area_;
        DrawState.DrawAreaEmpty = empty_;
        for (int i = 0; i < 4; ++i) DrawState.DrawAreaF[i] = areaF_[i];
    }
    // A copy would restore the saved area a second time, so copying is ruled out.
    NarrowedDrawArea(const NarrowedDrawArea&) = delete;
    NarrowedDrawArea& operator=(const NarrowedDrawArea&) = delete;

  private:
    // The float copy keeps the left, top, right, bottom order of the integer rectangle.
    static void Store(const plat::RECT& r) {
        DrawState.DrawArea = r;
        DrawState.DrawAreaF[0] = static_cast<float>(r.left);
        DrawState.DrawAreaF[1] = static_cast<float>(r.top);
        DrawState.DrawAreaF[2] = static_cast<float>(r.right);
        DrawState.DrawAreaF[3] = static_cast<float>(r.bottom);
    }
    plat::RECT area_;
    int32_t empty_;
    float areaF_[4];
};

}  // namespace

// The whole graphic is placed so that its source point (srcX, srcY) lands at (x, y), and the
// narrowed area cuts away everything outside the part. Example: x = 100, srcX = 30 draws the
// graphic at 70, so its column 30 falls at 100.
int PutGraphPart(int32_t x, int32_t y, int32_t srcX, int32_t srcY, int32_t width, int32_t height, int32_t graph,
                 int32_t trans, int32_t mirror) {
    NarrowedDrawArea narrowed(x, y, static_cast<int64_t>(x) + width, static_cast<int64_t>(y) + height);
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr) return -1;
    const int32_t drawY = Saturate(static_cast<int64_t>(y) - srcY);
    if (mirror) {
        // Mirrored, source column c shows at Width - 1 - c from the left edge. Example: Width 64,
        // x = 100, srcX = 10, width = 20 draws at 66; columns 10..29 land at 119..100, filling the
        // part box.
        return PutMirroredGraph(Saturate(static_cast<int64_t>(x) + srcX + width - g->Width), drawY, graph, trans);
    }
    return PutGraphImpl(Saturate(static_cast<int64_t>(x) - srcX), drawY, graph, trans);
}

// The graphic is stretched by the ratio of destination box to source part and placed so that the
// part fills the box. The area is narrowed only after the handle and size checks, so those returns
// leave it untouched.
int PutScaledGraphPart(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t srcX, int32_t srcY, int32_t srcWidth,
                       int32_t srcHeight, int32_t graph, int32_t trans) {
    const GraphData* g = GetGraphData(graph);
    if (g == nullptr) return -1;
    // A part without size has no scale.
    if (srcWidth <= 0 || srcHeight <= 0) return -1;
    const bool mirrorX = x1 > x2, mirrorY = y1 > y2;
    const int32_t minX = std::min(x1, x2), maxX = std::max(x1, x2);
    const int32_t minY = std::min(y1, y2), maxY = std::max(y1, y2);
    NarrowedDrawArea narrowed(minX, minY, maxX, maxY);
    // Example: box 100..200, srcWidth 50, srcX 20, graphic width 100: sx = 2, before = 40, after =
    // 160, so X1 = 60, X2 = 260 and columns 20..70 cover 100..200.
    const double sx = (static_cast<double>(maxX) - minX) / srcWidth;
    const double sy = (static_cast<double>(maxY) - minY) / srcHeight;
    const int64_t before = DoubleToInt64(srcX * sx), after = DoubleToInt64((static_cast<double>(g->Width) - srcX) * sx);
    const int64_t above = DoubleToInt64(srcY * sy), below = DoubleToInt64((static_cast<double>(g->Height) - srcY) * sy);
    int64_t X1, X2, Y1, Y2;
    // A reversed box keeps the same distances but measures them from the far edge and swaps the
    // corner order, which makes PutStretchedGraph draw the graphic flipped.
    if (mirrorX) {
        X1 = maxX + before;
        X2 = maxX - after;
    } else {
        X1 = minX - before;
        X2 = minX + after;
    }
    if (mirrorY) {
        Y1 = maxY + above;
        Y2 = maxY - below;
    } else {
        Y1 = minY - above;
        Y2 = minY + below;
    }
    return PutStretchedGraph(Saturate(X1), Saturate(Y1), Saturate(X2), Saturate(Y2), graph, trans);
}
