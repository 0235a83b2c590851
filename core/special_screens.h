#pragma once
// Values that stand where a graphic handle is expected: the screens a draw
// can go to (a draw target, a size query, a pixel lock).
#include <cstdint>

enum SpecialScreen : int32_t {
    FrontScreen = -4,
    WorkScreen = -3,
    BackScreen = -2,
};
