#pragma once
// DirectDraw surface files: the top-level surface of an uncompressed
// format, named by a Direct3D format number or by its masks.
#include <cstdint>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

struct DdsFormat {
    uint32_t Code;  // D3DFORMAT number; 0xFFFFFFFF ends the table
    uint32_t BitCount;
    uint32_t RedMask, GreenMask, BlueMask, AlphaMask;
};

extern const DdsFormat DdsFormatTable[];

int DecodeDdsToGraphImage(StreamSource* src, GraphImage* image);
