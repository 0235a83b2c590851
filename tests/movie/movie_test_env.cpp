/*
 * Shared fixture for the movie tests. SetUp starts the drawing library with the chosen output and
 * Direct3D mode, and routes sound to a capture backend. It also makes a fresh temp directory and
 * points TMPDIR at it, so the library's temporary copies land where TempFiles can list them.
 * TearDown shuts the library down and restores TMPDIR. It then checks that shut-down left no movie
 * in the table and no stream object alive. The helpers open movies through the graphic loader and
 * close a bare movie handle by binding it to a blank graphic. They also read only the log lines
 * that are new and move the virtual clock.
 */
#include "tests/movie/movie_test_env.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/draw/draw_front.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "movie/movie_streams.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/testing/clock.h"
#include "platform/testing/config.h"

namespace movietest {

uint32_t FixtureColour(int i) {
    // The masks keep the top 5, 6 and 5 bits, so the colour survives a 565 surface exactly. Frame
    // 0: r 40, g 20, b 200, giving 0x2814C8.
    const uint32_t r = (i * 53 + 40) % 256 & 0xF8, g = (i * 97 + 20) % 256 & 0xFC, b = (i * 31 + 200) % 256 & 0xF8;
    return r << 16 | g << 8 | b;
}

void MovieTest::SetUp() {
    ASSERT_TRUE(drawtest::StartDrawLibrary(output_, direct3D_));
    plat::testing::SetConfigString("dsound.backend", "capture");
    tempDir_ = drawtest::WorkDir() + "/temp";
    // mkdir fails if the directory already exists, and that failure stops the set-up.
    ASSERT_EQ(mkdir(tempDir_.c_str(), 0700), 0);
    const char* old = std::getenv("TMPDIR");
    hadTmp_ = old != nullptr;
    savedTmp_ = old != nullptr ? old : "";
    setenv("TMPDIR", tempDir_.c_str(), 1);
    // Called last so that the start-up lines count as seen and the first NewLog in a test returns
    // only what the test itself caused.
    NewLog();
}

void MovieTest::TearDown() {
    drawtest::EndDrawLibrary();
    if (hadTmp_) {
        setenv("TMPDIR", savedTmp_.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // Shut-down closed every movie and released everything of its streams.
    EXPECT_EQ(MovieTable.Count, 0);
    EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), 0);
}

void MovieTest::CopyFixture(const char* fixture, const std::string& rel) {
    std::filesystem::copy_file(std::string(KZ_MOVIE_FIXTURES) + "/" + fixture, drawtest::WorkDir() + "/" + rel,
                               std::filesystem::copy_options::overwrite_existing);
}

std::string MovieTest::NewLog() {
    std::ifstream in(drawtest::WorkDir() + "/Log.txt", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // If the log is shorter than what was seen before, it was replaced, and the whole of it is
    // returned as new.
    const std::string fresh = logSeen_ <= all.size() ? all.substr(logSeen_) : all;
    logSeen_ = all.size();
    return fresh;
}

std::vector<std::string> MovieTest::TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(tempDir_)) names.push_back(e.path().filename());
    return names;
}

HandleValue MovieTest::LoadMovie(const char* rel, int32_t kind) {
    return LoadGraphOrMovieFile(rel, 0, 0, kind);
}

MovieData* MovieTest::MovieOf(HandleValue graph) {
    const GraphData* g = GetGraphData(graph);
    return g != nullptr ? GetMovieData(g->MovieHandle) : nullptr;
}

// A movie handle is closed by binding it to a blank 8 x 8 graphic and releasing that graphic, the
// same route a movie's own graphic takes.
void MovieTest::CloseMovie(HandleValue movie) {
    const HandleValue g = CreateBlankGraph(8, 8, 0, 0, 0);
    ASSERT_NE(g, -1);
    GetGraphData(g)->MovieHandle = movie;
    EXPECT_EQ(ReleaseGraph(g, 0), 0);
}

void MovieTest::Draw(HandleValue graph) {
    PutGraphImpl(0, 0, graph, 0);
}

void MovieTest::AdvanceMs(uint64_t ms) {
    // AdvanceClock counts nanoseconds, so 350 ms becomes 350000000.
    plat::testing::AdvanceClock(ms * 1000000);
}

}  // namespace movietest
