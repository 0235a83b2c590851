#pragma once
// The blend state both triangle engines' checks start from: built blend
// tables, a blend graph table that maps each byte to itself, and DrawState
// set through SetState.
#include <gtest/gtest.h>

#include <cstdint>

#include "graphics/blend/blend_tables.h"
#include "graphics/model/draw_state.h"

class TriangleStateTest : public ::testing::Test {
  protected:
    // No blending, full brightness, drawing allowed over areaRight x areaBottom.
    static void ResetState(int areaRight, int areaBottom) {
        BuildBlendTables();
        for (int i = 0; i < 256; ++i) BlendGraphAlphaTable[i] = static_cast<uint8_t>(i);
        SetState(0, 0, 0xFFFFFF, 0, 0, areaRight, areaBottom);
    }
    static void SetState(int mode, int param, uint32_t bright, int l, int t, int r, int b) {
        DrawState.BlendMode = mode;
        DrawState.BlendParam = param;
        DrawState.DrawBright = bright;
        DrawState.DrawArea = {l, t, r, b};
    }
};
