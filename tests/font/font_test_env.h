#pragma once
// The started library for the font tests, with the synthetic glyph source in
// place for the fonts the tests make (the standard font and the on-screen
// log's font were made at start-up through FreeType).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font/font_data.h"
#include "tests/font/synthetic_glyphs.h"
#include "tests/graphics/draw/draw_front_test_env.h"

namespace fonttest {

class FontLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override { Start(drawtest::Output::Software); }
    void TearDown() override;
    // With a Direct3D capability profile the library starts with Direct3D.
    void Start(drawtest::Output output, const char* direct3DProfile = nullptr);
    // The log since the last take (CP932 bytes).
    std::string TakeLog();
    // A synthetic font with the defaults but the arguments given.
    HandleValue Make(int32_t size = 16, int32_t type = 0, int32_t edge = -1, const char* face = nullptr);
    std::vector<HandleValue> made_;
};

}  // namespace fonttest
