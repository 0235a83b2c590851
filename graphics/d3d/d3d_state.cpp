/*
 * Holds the single Direct3D state block; reset zeroes all of it.
 */
#include "graphics/d3d/d3d_state.h"

#include "core/bytes.h"

Direct3DStateBlock Direct3DState{};

void ResetDirect3DState() {
    FillBytes(&Direct3DState, 0, sizeof Direct3DState);
}
