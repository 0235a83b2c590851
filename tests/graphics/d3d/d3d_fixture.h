#pragma once
// The library started on the screen fixture with a capability profile of the
// Direct3D stand-in, the call journal on, and helpers to read it.
#include <gtest/gtest.h>

#include <cstdint>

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

// An X8R8G8B8 picture (0x00RRGGBB per pixel, row by row) as a GraphImage
// over its own pixels.
struct TestImage {
    GraphImage Image{};
    std::vector<uint32_t> Pixels;
};
TestImage MakeImage(int32_t width, int32_t height, const std::vector<uint32_t>& rgb);
// The raw texels of a piece's whole texture, row by row (16- or 32-bit
// values), read through a lock of the surface itself.
std::vector<uint32_t> TextureTexels(HandleValue piece);
// Width of a piece's texture in texels.
int32_t TextureWidth(HandleValue piece);
// The piece of a graphic, by its index.
HandleValue PieceOf(HandleValue graph, int32_t index);

}  // namespace kztest
