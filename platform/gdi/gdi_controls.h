#pragma once
// Controls of the GDI stand-in that no Windows program has (tests use them).
#include <cstdint>

namespace plat {

// Bitmaps and DCs alive.
struct GdiCounters {
    int32_t bitmaps;
    int32_t dcs;
};
GdiCounters GetGdiCounters();

}  // namespace plat
