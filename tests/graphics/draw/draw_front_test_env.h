#pragma once
// A headless library for the draw tests: started on the null back ends in
// window mode, either in software rendering or with DirectDraw output on a
// 565 or 555 display, with the draw entries installed.
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/model/graph_data.h"

namespace drawtest {

// Direct3D565: DirectDraw output on a 565 display with the Direct3D
// back end up (the stand-in's "hal" profile).
enum class Output { Software, DirectDraw565, DirectDraw555, Direct3D565 };
const char* OutputName(Output out);

// The private working directory of the started library (POSIX path).
const std::string& WorkDir();
// Writes rgb (0x00RRGGBB, row by row) as a PNG file at rel under WorkDir,
// making the directories on the way.
bool WritePng(const std::string& rel, int32_t width, int32_t height, const std::vector<uint32_t>& rgb);
std::vector<uint8_t> ReadFileBytes(const std::string& rel);

// false when start-up failed. A Direct3D capability profile of the stand-in
// ("hal", ...) brings Direct3D up in DirectDraw output; without one the
// library draws on the 2D path.
// screenDepth: the colour depth of the screen mode (and of the desktop).
bool StartDrawLibrary(Output out, const char* direct3DProfile = nullptr, int32_t screenDepth = 16);
void EndDrawLibrary();
// Ends the started library and starts it again in `out`, in the same
// working directory, as a program may within one process: nothing of the
// library's state is put back by hand in between. false when the second
// start failed.
bool RestartDrawLibrary(Output out, const char* direct3DProfile = nullptr, int32_t screenDepth = 16);

// A blank graphic filled from `rgb` (0x00RRGGBB per pixel, row by row).
HandleValue MakeGraph(int32_t width, int32_t height, const std::vector<uint32_t>& rgb);
// A graphic made from a picture (0x00RRGGBB, row by row) as the loaders make
// it: a texture graphic whenever Direct3D is up.
HandleValue MakePictureGraph(int32_t width, int32_t height, std::vector<uint32_t> rgb);
// The graphic's (or screen's) pixels as 0x00RRGGBB, row by row.
std::vector<uint32_t> ReadPixels(int32_t target);
// One pixel of a target as 0x00RRGGBB.
uint32_t ReadPixel(int32_t target, int32_t x, int32_t y);
// Fills a target with one colour through its pixel lock.
void FillPixels(int32_t target, uint32_t rgb);
// rgb reduced to what the screen format keeps (5 or 6 bits per channel),
// expanded back the way ReadPixels expands it.
uint32_t Quantize(uint32_t rgb);
// A w x h picture of distinct colours whose channels are multiples of 8 and
// never all zero (black is the key colour).
std::vector<uint32_t> Pattern(int32_t width, int32_t height, uint32_t seed);
// Pattern with black, the transparent colour, on every period-th diagonal
// (the top-left pixel among them) and green below 0x80, where a texture
// format with five bits of green widens to the display's six exactly as the
// 2D path converts.
std::vector<uint32_t> KeyedPattern(int32_t width, int32_t height, uint32_t seed, int32_t period);
// The screen's pixels of the rectangle (x, y, w, h), row by row.
std::vector<uint32_t> Region(const std::vector<uint32_t>& screen, int32_t screenWidth, int32_t x, int32_t y, int32_t w,
                             int32_t h);
// Number of pixels outside (x, y, w, h) that differ from `background`.
int32_t ChangedOutside(const std::vector<uint32_t>& screen, int32_t screenWidth, int32_t x, int32_t y, int32_t w,
                       int32_t h, uint32_t background);
// Each entry quantized to the screen format.
std::vector<uint32_t> QuantizeAll(const std::vector<uint32_t>& rgb);
// rgb as a target (graphic or screen) holds it in its own pixel format (a
// texture graphic's may differ from the screen's), expanded back as
// ReadPixels expands it; and each entry of a picture so.
uint32_t QuantizeFor(int32_t target, uint32_t rgb);
std::vector<uint32_t> QuantizeAllFor(int32_t target, const std::vector<uint32_t>& rgb);

}  // namespace drawtest
