#pragma once
// The checks and per-call settings the blit and the stretched blit share.
#include <cstdint>

#include "graphics/blend/blend_params.h"
#include "graphics/blend/blend_pixel_ops.h"
#include "graphics/image/mem_img.h"
#include "graphics/model/draw_state.h"

namespace blend_ops {

inline bool IsColorKind(int32_t kind) {
    return kind == MemImgRGB565 || kind == MemImgXRGB8888;
}

// Bytes per pixel from the record's flags (what SetupMemImg gives).
inline int32_t SourcePixelByte(const MEMIMG* img) {
    if (img->PaletteFlag != 0) return 1;
    if (img->Kind == MemImgRGB565) return img->AlphaFlag != 0 ? 4 : 2;
    return 4;
}
inline int32_t DestPixelByte(const MEMIMG* img) {
    return img->Kind == MemImgRGB565 ? 2 : 4;
}

// Same colour kind, a destination without palette or alpha, pixels present, a
// palette where one is read, and a blend graph that covers the source.
inline bool CheckBlitImages(const MEMIMG* dst, const MEMIMG* src, const MEMIMG* graph) {
    if (dst == nullptr || src == nullptr) return false;
    if (src->Kind != dst->Kind || dst->PaletteFlag != 0 || dst->AlphaFlag != 0) return false;
    if (!IsColorKind(src->Kind)) return false;
    if (dst->Pixels == nullptr || src->Pixels == nullptr || src->Width <= 0 || src->Height <= 0) return false;
    if (src->PaletteFlag != 0 && src->Palette == nullptr) return false;
    if (graph != nullptr && (graph->Pixels == nullptr || graph->Width < src->Width || graph->Height < src->Height)) {
        return false;
    }
    return true;
}

inline ClipBox DrawAreaBox() {
    const plat::RECT& a = DrawState.DrawArea;
    return ClipBox{a.left, a.top, a.right, a.bottom};
}

struct BlitSettings {
    int32_t Mode;  // after the parameter shortcuts
    bool Bright;
    bool Trans;
    OpParams Params;
};

// Reads the blend settings of DrawState; false when nothing is to be drawn
// (a mode above 4, or BlendAlpha, BlendAdd or BlendSubtract at 0).
inline bool ReadBlitSettings(BlitSettings* set, int32_t trans) {
    int32_t mode = DrawState.BlendMode;
    const int32_t param = ClampBlendParam(DrawState.BlendParam);
    if (mode < BlendNone || mode > BlendMultiply) return false;
    if (!ApplyBlendParamRules(&mode, param)) return false;
    set->Mode = mode;
    set->Bright = BrightIsOn(DrawState.DrawBright);
    set->Trans = trans != 0;
    set->Params = MakeOpParams(static_cast<uint32_t>(param), DrawState.DrawBright);
    return true;
}

// Calls visit(dstAccess, srcReader) with the pixel access types of a pair
// that passed CheckBlitImages, so each draw is compiled once per kind pair.
template <class Visit>
inline void VisitPixelKinds(const MEMIMG* dst, const MEMIMG* src, Visit&& visit) {
    const auto* palette = static_cast<const uint8_t*>(src->Palette);
    if (dst->Kind == MemImgRGB565) {
        if (src->PaletteFlag != 0) {
            visit(Dst16{}, SrcPalette16{palette});
        } else if (src->AlphaFlag != 0) {
            visit(Dst16{}, Src565Alpha{});
        } else {
            visit(Dst16{}, Src565{});
        }
    } else {
        if (src->PaletteFlag != 0) {
            visit(Dst32{}, SrcPalette32{palette});
        } else if (src->AlphaFlag != 0) {
            visit(Dst32{}, Src8888Alpha{});
        } else {
            visit(Dst32{}, Src8888{});
        }
    }
}

}  // namespace blend_ops
