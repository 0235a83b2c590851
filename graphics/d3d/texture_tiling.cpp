/*
 * Plans and builds the texture pieces of Direct3D graphs. SplitTextureLength cuts each side of a
 * graph into power-of-two texture lengths. CreateGraphSurface3Ds lays those lengths out as a grid
 * of plans and splits oblong plans into squares when the device accepts only square textures. It
 * then makes one Surface3DData per plan and records each handle in graph->Pieces.
 * DeriveGraphSurface3Ds instead makes pieces that reuse a parent graph's textures for a
 * sub-rectangle of it. Each piece it makes gets its CornerSide flags from SetCornerSides, and a
 * failed make deletes the pieces already made and zeroes PieceCount.
 */
#include "graphics/d3d/texture_tiling.h"

#include "core/log.h"
#include "graphics/d3d/d3d_state.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/screen/screen_mode.h"

namespace {

// Textures, their places and their piece records keep sides in 16 bits.
constexpr int32_t GraphSideLimit = 65535;

// Logs the over-limit error and hands back the log call's own result as the caller's return value.
int TooManyPieces() {
    return WriteLogFormat("エラー：画像の分割数が最大数の %d を超えました", GraphPieceMax);
}

// A piece of the plan: its place in the graph and its texture's sides.
struct PiecePlan {
    int32_t X, Y, TexWidth, TexHeight;
};

// 1 for each corner on or above the graph's diagonal from its bottom-left to
// its top-right corner.
void SetCornerSides(Surface3DData* p, const GraphData* graph) {
    // The diagonal is the line y = gh - r*x through (0, gh) and (Width, 0). For a 200 x 100 graph,
    // r = 0.5, so corner (100, 50) gives 100 - 50 = 50 >= 50 and counts as 1. Doubles keep r from
    // truncating to 0 when Height < Width.
    const double gh = graph->Height;
    const double r = gh / graph->Width;
    for (int i = 0; i < 4; ++i) {
        const ScreenVertex& c = p->Corners[i];
        p->CornerSide[i] = gh - r * c.x >= c.y ? 1 : 0;
    }
}

// Callers pass how many handles were made before the failure, so only live pieces are deleted.
void DeletePieces(GraphData* graph, int32_t count) {
    for (int32_t i = 0; i < count; ++i) DeleteSurface3DData(graph->Pieces[i]);
    graph->PieceCount = 0;
}

// Appends a piece sharing `parent`'s texture; false when it cannot be made.
bool AddDerivedPiece(GraphData* graph, const Surface3DData* parent, int32_t x, int32_t y, int32_t width, int32_t height,
                     int32_t dx, int32_t dy) {
    // With a parent given, the texture sides (0, 0) are not read. (dx, dy) serves as both source
    // position and texture offset, each counted from the parent piece's own.
    const HandleValue h = AddSurface3DData(0, 0, x, y, width, height, dx, dy, parent, dx, dy, nullptr);
    if (h == -1) return false;
    SetCornerSides(GetSurface3DData(h), graph);
    // The handle is recorded only after it is made, so PieceCount counts live handles for
    // DeletePieces.
    graph->Pieces[graph->PieceCount++] = h;
    return true;
}

}  // namespace

int32_t SplitTextureLength(int32_t length, int32_t sizes[GraphPieceMax], int32_t asTarget) {
    if (length <= 0) return 0;
    const Direct3DStateBlock& d = Direct3DState;
    const int64_t minSide = d.MinTextureSize;
    const int64_t maxSide = d.MaxTextureSize;
    const int64_t floor = minSide > 32 ? minSide : 32;
    const int64_t total = length;
    // A length up to floor gets one texture: start at floor and halve while half still holds the
    // length, never going below the device minimum. With minimum 1, length 10 goes 32, then 16,
    // and stops because 10 > 8.
    if (total <= floor) {
        int64_t size = floor;
        while (size > minSide && total <= size / 2) size /= 2;
        sizes[0] = static_cast<int32_t>(size);
        return 1;
    }

    int32_t screenWidth = 640, screenHeight = 480;
    GetScreenSizeOrDefault(&screenWidth, &screenHeight);
    const int64_t screen = screenWidth;
    // The cap: the device maximum for draw targets and for screens wider than
    // it, else the power of two that covers the screen.
    int64_t cap = maxSide;
    // Example: a screen 640 wide with a device maximum of 2048 gives cap 1024.
    if (asTarget == 0 && screen <= maxSide) {
        cap = 8;
        while (cap < screen) cap *= 2;
        if (cap > maxSide) cap = maxSide;
    }
    int64_t side = cap;
    while (side > floor && side > total) side /= 2;
    // One doubled texture when it still fits the cap: length 300 with cap 1024 gives side 256, and
    // 300 > 256 writes 512.
    if (cap >= 2 * side && (asTarget != 0 || total < screen)) {
        sizes[0] = static_cast<int32_t>(total > side ? 2 * side : side);
        return 1;
    }

    int32_t count = 0;
    int64_t previous = 0, last = 0;
    // place counts every piece, even past GraphPieceMax, so the caller can see the overflow; only
    // the first GraphPieceMax are stored.
    auto place = [&](int64_t size) {
        if (count < GraphPieceMax) sizes[count] = static_cast<int32_t>(size);
        previous = last;
        last = size;
        ++count;
    };
    auto replaceLast = [&](int64_t size) {
        last = size;
        if (count - 1 < GraphPieceMax) sizes[count - 1] = static_cast<int32_t>(size);
    };
    // Example with cap 1024, length 1500, not a target: 1024 is placed, leaving 476. side halves
    // to 256, which leaves 220 > 192, so the last piece becomes 512, giving [1024, 512].
    for (int64_t rest = total;;) {
        place(side);
        rest -= side;
        if (rest <= 0) break;
        // Merging the last two takes one piece off at most: past this the
        // length can never fit.
        if (count > GraphPieceMax + 1) return count;
        // A remainder over three quarters of the piece just placed is covered by doubling that
        // piece instead of adding smaller ones.
        if (rest > (3 * side) / 4 && cap > side) {
            replaceLast(2 * side);
            break;
        }
        if (side <= rest) continue;
        while (side > rest && side > floor) side /= 2;
    }
    // Example with cap 2048 and length 1736: 1024, then 512 leaving 200 > 192 doubles the 512 to
    // 1024. That equals the previous piece, so the two become one 2048.
    if (count >= 2 && previous == last && cap >= 2 * last) {
        --count;
        replaceLast(2 * last);
    }
    return count;
}

int CreateGraphSurface3Ds(GraphData* graph) {
    if (Direct3DState.Direct3D == nullptr || graph == nullptr) return -1;
    // Sides above 65535 would not fit the 16-bit fields of the pieces.
    if (graph->Width <= 0 || graph->Height <= 0 || graph->Width > GraphSideLimit || graph->Height > GraphSideLimit) {
        return WriteLogFormat("グラフィックのサイズが不正です %d x %d", graph->Width, graph->Height);
    }
    // DrawValid marks a graph usable as a draw target; SplitTextureLength then lets one texture
    // reach the device maximum.
    const int32_t asTarget = graph->Flags.DrawValid;
    int32_t widths[GraphPieceMax], heights[GraphPieceMax];
    const int32_t nx = SplitTextureLength(graph->Width, widths, asTarget);
    const int32_t ny = SplitTextureLength(graph->Height, heights, asTarget);
    // The product is taken in 64 bits. It also catches a single side that alone needs more than
    // GraphPieceMax pieces, because the other side is at least 1.
    if (static_cast<int64_t>(nx) * ny > GraphPieceMax) return TooManyPieces();

    PiecePlan plan[GraphPieceMax];
    int32_t count = 0;
    // Positions accumulate from the texture lengths, so plans in the last row and column can reach
    // past the graph's edge.
    for (int32_t i = 0, y = 0; i < ny; y += heights[i++]) {
        for (int32_t j = 0, x = 0; j < nx; x += widths[j++]) plan[count++] = PiecePlan{x, y, widths[j], heights[i]};
    }
    if ((Direct3DState.DeviceDesc.dpcTriCaps.dwTextureCaps & plat::D3DPTEXTURECAPS_SQUAREONLY) != 0) {
        // Each oblong texture becomes squares of its shorter side along its
        // longer one; squares that would start outside the graph are left out.
        const int32_t planned = count;
        // Only the original plans are split; squares appended after them are already square.
        // Example: a 512 x 128 plan at (0, 0) in a graph 300 wide becomes a 128 square with extras
        // at x 128 and 256; 384 >= 300 stops the loop.
        for (int32_t k = 0; k < planned; ++k) {
            PiecePlan& p = plan[k];
            if (p.TexWidth == p.TexHeight) continue;
            const bool wide = p.TexWidth > p.TexHeight;
            const int32_t s = wide ? p.TexHeight : p.TexWidth;
            const int32_t along = wide ? p.TexWidth : p.TexHeight;
            p.TexWidth = p.TexHeight = s;
            for (int32_t step = s; step < along; step += s) {
                const int32_t x = wide ? p.X + step : p.X, y = wide ? p.Y : p.Y + step;
                if (x >= graph->Width || y >= graph->Height) break;
                if (count == GraphPieceMax) return TooManyPieces();
                plan[count++] = PiecePlan{x, y, s, s};
            }
        }
    }

    for (int32_t k = 0; k < count; ++k) {
        const PiecePlan& p = plan[k];
        // The shown size is clipped to the graph: a 512 texture at X 1024 in a graph 1500 wide
        // shows 476.
        const int32_t width = graph->Width - p.X < p.TexWidth ? graph->Width - p.X : p.TexWidth;
        const int32_t height = graph->Height - p.Y < p.TexHeight ? graph->Height - p.Y : p.TexHeight;
        const HandleValue h =
            AddSurface3DData(p.TexWidth, p.TexHeight, p.X, p.Y, width, height, p.X, p.Y, nullptr, 0, 0, &graph->Flags);
        if (h == -1) {
            // Pieces 0 to k - 1 exist at this point, and only they are deleted.
            DeletePieces(graph, k);
            return -1;
        }
        graph->Pieces[k] = h;
        SetCornerSides(GetSurface3DData(h), graph);
    }
    graph->PieceCount = count;
    return 0;
}

int DeriveGraphSurface3Ds(GraphData* graph, int32_t x, int32_t y, int32_t width, int32_t height,
                          const GraphData* parent) {
    if (graph == nullptr || parent == nullptr) return -1;
    graph->PieceCount = 0;
    // A one-piece parent gives a single piece at (0, 0) showing width x height from (x, y) of the
    // parent's piece, with no clipping against the parent.
    if (parent->PieceCount == 1) {
        const Surface3DData* p = GetSurface3DData(parent->Pieces[0]);
        if (p == nullptr || !AddDerivedPiece(graph, p, 0, 0, width, height, x, y)) return -1;
        return 0;
    }
    const int64_t right = static_cast<int64_t>(x) + width, bottom = static_cast<int64_t>(y) + height;
    for (int32_t i = 0; i < parent->PieceCount && i < GraphPieceMax; ++i) {
        const Surface3DData* p = GetSurface3DData(parent->Pieces[i]);
        if (p == nullptr) {
            DeletePieces(graph, graph->PieceCount);
            return -1;
        }
        // Each parent piece contributes its overlap with the request. A parent piece at GraphX
        // 256, width 256, with x 200 and width 100 gives left 256 and r 300. The new piece then
        // sits at 56 in the new graph, 44 wide, at offset 0 in the parent piece.
        const int64_t left = p->GraphX > x ? p->GraphX : x, top = p->GraphY > y ? p->GraphY : y;
        const int64_t pr = p->GraphX + p->Width, pb = p->GraphY + p->Height;
        const int64_t r = pr < right ? pr : right, b = pb < bottom ? pb : bottom;
        if (left >= r || top >= b) continue;
        const auto ox = static_cast<int32_t>(left), oy = static_cast<int32_t>(top);
        if (!AddDerivedPiece(graph, p, ox - x, oy - y, static_cast<int32_t>(r - left), static_cast<int32_t>(b - top),
                             ox - p->GraphX, oy - p->GraphY)) {
            DeletePieces(graph, graph->PieceCount);
            return -1;
        }
    }
    return 0;
}

int DeleteGraphSurface3Ds(GraphData* graph) {
    if (graph == nullptr) return -1;
    // The pieces go even while Direct3D is off (a rebuild that could not get
    // it back): they hold texture records that would outlive the graph.
    for (int32_t i = 0; i < graph->PieceCount && i < GraphPieceMax; ++i) DeleteSurface3DData(graph->Pieces[i]);
    return Direct3DState.Direct3D == nullptr ? -1 : 0;
}
