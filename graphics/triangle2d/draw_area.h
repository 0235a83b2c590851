#pragma once
// The rectangle the triangle engines may write to.
#include <cstdint>

#include "graphics/image/mem_img.h"
#include "graphics/model/draw_state.h"

namespace tri {

struct AreaBox {
    int32_t Left, Top, Right, Bottom;
};

// The draw area as given, kept inside the destination so that no write can
// leave the image; false when nothing of it is left.
inline bool DrawAreaInside(const MEMIMG* dst, AreaBox* area) {
    const plat::RECT& a = DrawState.DrawArea;
    area->Left = a.left < 0 ? 0 : a.left;
    area->Top = a.top < 0 ? 0 : a.top;
    area->Right = a.right > dst->Width ? dst->Width : a.right;
    area->Bottom = a.bottom > dst->Height ? dst->Height : a.bottom;
    return area->Left < area->Right && area->Top < area->Bottom;
}

}  // namespace tri
