#pragma once
// A small screen for the surface, draw-target and bridge tests: a DirectDraw
// object on the stand-in with a 16-bit display (565 or 555), a back screen,
// the two work surfaces and graphics management, or software rendering on
// MEMIMG screens. No window: the front screen is not used.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "graphics/model/graph_data.h"
#include "graphics/screen/surface2d.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw.h"

namespace screen2_test {

enum class Output {
    Soft,   // software rendering on MEMIMG screens
    Dd565,  // DirectDraw output, 565 display
    Dd555,  // DirectDraw output, 555 display
};

struct ScreenOptions {
    Output output = Output::Dd565;
    int backInVideo = 1;  // back screen in video memory
    int width = 64;
    int height = 48;
};

class ScreenFixture {
  public:
    // Brings the screen up; false (with a test failure) when it could not.
    bool Start(const ScreenOptions& options);
    // Deletes every graphic and surface and checks that nothing stayed
    // locked or alive.
    void Stop();

    // A 2D graphic; systemMem chooses the storage's memory (DirectDraw output).
    HandleValue MakeGraph(int32_t w, int32_t h, int systemMem, int alpha = 0);
    // A cell of parent at (x, y), sharing its pixels.
    HandleValue MakeCell(HandleValue parent, int32_t x, int32_t y, int32_t w, int32_t h);

    // The back screen's pixels as 16-bit values of its own format.
    std::vector<uint16_t> BackPixels() const;
    // A graphic's own pixels (its cell of the record), 16-bit values.
    std::vector<uint16_t> GraphPixels(HandleValue graph) const;
    // The whole record behind a graphic.
    std::vector<uint16_t> RecordPixels(HandleValue graph) const;
    // Writes every pixel of the record behind a graphic.
    void PaintRecord(HandleValue graph, uint16_t (*f)(int x, int y)) const;

    plat::IDirectDraw7* dd = nullptr;
    ScreenOptions opt;
};

// 555 or 565 value -> 0x00RRGGBB with each channel's top bits only.
uint32_t Rgb16(uint16_t v, bool is555);

}  // namespace screen2_test
