#pragma once
// The movie tests' set-up: the whole library started headless (the draw
// tests' environment) in a private directory, temporary files kept in a
// folder of its own, the movie sound captured, and the fixture movies of
// tests/fixtures/movies (make_movies.sh).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graphics/model/graph_data.h"
#include "graphics/model/movie_data.h"
#include "tests/graphics/draw/draw_front_test_env.h"

namespace movietest {

// Frame i of colours_32x24.avi as 0x00RRGGBB; its 4 x 4 top-left block is white.
uint32_t FixtureColour(int i);

class MovieTest : public ::testing::Test {
  protected:
    // Set before SetUp: the output and the Direct3D profile (none: off).
    drawtest::Output output_ = drawtest::Output::DirectDraw565;
    const char* direct3D_ = nullptr;

    void SetUp() override;
    void TearDown() override;

    // Copies a fixture movie to rel under the library's directory.
    void CopyFixture(const char* fixture, const std::string& rel);
    // The log written since the last call.
    std::string NewLog();
    // Files in the temporary folder.
    std::vector<std::string> TempFiles() const;
    std::string TempDir() const { return tempDir_; }

    HandleValue LoadMovie(const char* rel, int32_t kind = MovieSurfaceScreen);
    MovieData* MovieOf(HandleValue graph);
    // Closes a movie opened without a graphic, through one made for it.
    void CloseMovie(HandleValue movie);
    // Draws the graphic at (0, 0) as the game does.
    void Draw(HandleValue graph);
    void AdvanceMs(uint64_t ms);

  private:
    std::string tempDir_;
    size_t logSeen_ = 0;
    std::string savedTmp_;
    bool hadTmp_ = false;
};

}  // namespace movietest
