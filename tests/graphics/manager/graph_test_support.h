#pragma once
// Shared set-up of the graphic creation and loading tests: software rendering
// on MEMIMG screens with graphics management, the file layer over a private
// directory tree (loose files and KZA archives made at run time), the log
// captured through the debugger output, and pixel access to graphics.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "graphics/image/pixel_format.h"
#include "graphics/model/graph_data.h"
#include "tests/fixtures/file_bytes.h"
#include "tools/kzapack/kza_writer.h"

namespace graph_test {

using PixelFn = std::function<uint32_t(int x, int y)>;  // 0x00RRGGBB (or 0xAARRGGBB)

// 24-bit and 8-bit BMP files of a picture.
using file_bytes::Bmp24;
using file_bytes::Bmp8;
// A 24-bit R8G8B8 image owned by the test (pixels from the tracked allocator).
GraphImage MakeImage24(int w, int h, const PixelFn& rgb);
// A 32-bit A8R8G8B8 image.
GraphImage MakeImage32(int w, int h, const PixelFn& argb);

// The test's picture: every pixel differs, channels multiples of 8 so they
// survive a 16-bit graphic.
uint32_t Pattern(int x, int y);

class GraphTest : public ::testing::Test {
  protected:
    // Set before SetUp (a derived fixture's constructor): DirectDraw output
    // on a 565 display instead of software rendering.
    bool directDraw_ = false;

    void SetUp() override;
    void TearDown() override;

    // Files under the private root; rel uses '/'.
    std::string Posix(const std::string& rel) const;
    std::string Windows(const std::string& rel) const;
    void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) const;
    void WriteArchive(const std::string& rel, const std::vector<KzaPackFile>& files) const;
    // Makes rel (under the root) the file layer's current directory.
    void EnterDir(const std::string& rel);

    std::string TakeLog();
    int32_t LiveBlocks() const;

    // A graphic's pixels as 0xAARRGGBB (alpha 0 without a channel); empty
    // when it cannot be locked.
    std::vector<uint32_t> GraphPixels(HandleValue graph);
    // Expected pixels of a w x h window at (x0, y0) of a picture, with
    // each channel cut to the widths of a graphic's format.
    std::vector<uint32_t> Expected(const PixelFn& rgb, int x0, int y0, int w, int h, bool mirrored = false) const;
    // Writes zero into every byte of a graphic's pixels.
    void WipeGraph(HandleValue graph);

    std::string root_;
    int32_t baseBlocks_ = 0;
    bool archiveStarted_ = false;
    void* directDrawObject_ = nullptr;
    char savedDir_[4096] = {};
};

}  // namespace graph_test
