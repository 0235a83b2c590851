#pragma once
// The library started on the screen fixture with a capability profile of the
// Direct3D stand-in, the call journal on, and helpers to read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../screen/screen_fixture.h"
#include "graphics/d3d/d3d_state.h"
#include "graphics/d3d/surface3d.h"
#include "graphics/model/graph_data.h"
#include "platform/d3d/d3d_testing.h"

namespace kztest {

class D3DTest : public ScreenTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Sets the profile and starts the library; 0 on success.
    int StartWith(const char* profile, int windowMode = 0);
    // The current device entry (Direct3D must be up).
    D3DDeviceEntry& Entry();
    // The journal lines since the last take, and empties it.
    std::vector<std::string> TakeJournal();
    // Queues n untouched vertices of the current kind as a triangle list.
    void QueueVertices(int32_t n);
};

// Started on the HAL profile, log and journal taken.
class D3DHalTest : public D3DTest {
  protected:
    void SetUp() override;
    int32_t device_ = 0;  // the current device
};

// A texture SurfaceData of side x side in the slot of the flags (16 bits) and
// a 3D piece showing all of it; the piece's handle, -1 on failure. Shut-down
// deletes what is left of them.
HandleValue PlantPiece(int32_t side, uint8_t alphaCh, uint8_t alphaTest);
plat::IDirectDrawSurface7* TextureOf(HandleValue piece);
// A graph record (outside the table) whose first piece is `piece`.
GraphData GraphOver(HandleValue piece);

// Whether the log holds the text, its line ends written as CR LF.
bool LogHas(const std::string& log, const std::string& text);

}  // namespace kztest
