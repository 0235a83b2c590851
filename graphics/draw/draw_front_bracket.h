#pragma once
// The bracket every draw front end puts around its draw: checks shared by the
// graphic draws, the bounding rectangle test, the mask bracket, the software
// front screen's read-back and window update, and the subtract pass that
// Direct3D needs for BlendSubtract.
#include <algorithm>
#include <cstdint>

#include "graphics/model/graph_data.h"
#include "graphics/model/movie_data.h"
#include "platform/kernel/win_types.h"

namespace drawfront {

inline int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Screen locked or draw area empty: draws do nothing and return 0.
bool DrawingSuspended();
void WaitIfInactive();
// Lines, strings and untextured primitives go to Direct3D.
bool Direct3DForUntextured();
bool NeedBoundingRect(bool direct3D);
// The graphic, and a selected blend graph at least as large as it; null when
// the draw must fail.
GraphData* CheckedGraph(int32_t handle);
// The movie step of a draw: a movie graphic takes its next frame. Gives the
// movie's record when it plays on the overlay (the draw then shows the
// overlay instead of drawing), else null.
MovieData* FetchMovieFrame(const GraphData* graph, int32_t handle);

// mask false leaves the mask bracket out (texture-font text is drawn through
// the graphic draws, which bracket themselves).
void BeforeDraw(const plat::RECT& rect, bool mask = true);
void AfterDraw(const plat::RECT& rect, bool mask = true);

struct SubtractPass {
    uint32_t Bright;
    int32_t Param;
};
SubtractPass BeginSubtractBlendPass(const plat::RECT& r);
void EndSubtractBlendPass(const plat::RECT& r, const SubtractPass& saved);
bool SubtractOnDirect3D(bool direct3D);

// Runs one draw inside the bracket: mask, front read-back, subtract pass for a
// Direct3D draw in BlendSubtract, window update.
template <class Draw>
int RunBracketed(bool direct3D, const plat::RECT& rect, Draw draw) {
    BeforeDraw(rect);
    int result;
    if (SubtractOnDirect3D(direct3D)) {
        const SubtractPass saved = BeginSubtractBlendPass(rect);
        result = draw();
        EndSubtractBlendPass(rect, saved);
    } else {
        result = draw();
    }
    AfterDraw(rect);
    return result;
}

}  // namespace drawfront
