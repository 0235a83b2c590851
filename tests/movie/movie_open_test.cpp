// Opening movies: handles, files that are no movies, every failing step of
// the stream set-up, names too long, archive members through a private
// temporary copy, frames too large to copy, and graphics that cannot be made.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "movie/movie_frames.h"
#include "movie/movie_streams.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/kernel/path_mapping.h"
#include "platform/testing/config.h"
#include "platform/testing/faults.h"
#include "tests/movie/movie_test_env.h"
#include "tools/kzapack/kza_writer.h"

using namespace movietest;

namespace {

// Text that each failed open logs after its step's own message; ExpectOpenFailure looks for it
// only beyond that message, so the order of the two lines is checked as well as their presence.
constexpr const char* OpenFailed = "ムービーファイルオープン処理時にエラーが発生しました";

// The log holds `message` and, after it, the open failure; no other step's
// message.
void ExpectOpenFailure(const std::string& log, const std::string& message) {
    // The ASSERT only leaves this helper, not the calling test, so a missing message still lets
    // the test go on to its later checks.
    const size_t at = log.find(message);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(OpenFailed, at + message.size()), std::string::npos) << log;
    // Each entry is a piece of one set-up step's message; finding it in the log means that step
    // also failed and logged.
    for (const char* other :
         {"CLSID_FilterGraph", "IAMMultimedia", "DirectDraw4", "動画ファイル", "ストリームサンプル"}) {
        // A piece that the expected message itself contains is skipped: expecting
        // "DirectDraw4オブジェクト…" must not then demand that "DirectDraw4" be absent.
        if (message.find(other) == std::string::npos) { EXPECT_EQ(log.find(other), std::string::npos) << other; }
    }
}

// Reads the whole fixture into memory; the buffer is sized from file_size first, so the fread
// count must equal it for the check to pass.
std::vector<uint8_t> FixtureBytes(const char* name) {
    const std::string path = std::string(KZ_MOVIE_FIXTURES) + "/" + name;
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    FILE* f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    return bytes;
}

// Writes Data.kza in the library's directory with these members.
void WriteArchive(const std::vector<KzaPackFile>& members) {
    std::vector<uint8_t> archive;
    std::string error;
    // BuildKzaArchive returns 0 on success and otherwise fills `error`, which is printed with the
    // failure.
    ASSERT_EQ(BuildKzaArchive(members, {}, KzaPackOptions(), &archive, &error), 0) << error;
    FILE* f = std::fopen((drawtest::WorkDir() + "/Data.kza").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::fwrite(archive.data(), 1, archive.size(), f), archive.size());
    std::fclose(f);
}

using MovieOpen = MovieTest;

// A handle packs the type bits, a check number in bits 16 and up, and the slot in the low 16 bits;
// a handle is accepted only when all three match a live entry.
TEST_F(MovieOpen, HandlesCountTheirCheckNumbersAndStaleOnesNameNothing) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    int32_t w = 0, h = 0;
    const HandleValue first = OpenMovieToGraph("movie.avi", &w, &h, MovieSurfaceScreen);
    ASSERT_NE(first, -1);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 24);
    const HandleValue second = OpenMovieToGraph("movie.avi", nullptr, nullptr, MovieSurfaceScreen);
    ASSERT_NE(second, -1);
    // Slot 0 and slot 1, with consecutive check numbers.
    EXPECT_EQ(static_cast<uint32_t>(first) & 0xF800FFFFu, 0x18000000u);
    // Each open takes the next check number, so the second open, in slot 1, has the first one's
    // check plus 1, wrapped at HandleCheckLimit.
    EXPECT_EQ(second, MakeHandle(HandleTypeMovie, 1, (HandleCheck(first) + 1) % HandleCheckLimit));
    ASSERT_NE(GetMovieData(first), nullptr);
    EXPECT_EQ(GetMovieData(first)->Check, HandleCheck(first));
    const HandleValue refused[] = {
        first ^ 1 << 16,                        // another check number
        static_cast<HandleValue>(0x98000000u),  // bit 31 set
        0x08000000,                             // a graphic's type
        0x18000000 | 100,                       // slot past the table
        0x18000000 | 7,                         // a free slot
    };
    // Bit shift binds tighter than ^, so `first ^ 1 << 16` flips only the lowest check bit; the
    // slot and type still match, but the handle is refused.
    for (HandleValue h : refused) EXPECT_EQ(GetMovieData(h), nullptr) << std::hex << h;
    // Closing goes through the graphic that shows the movie.
    for (HandleValue movie : {first, second}) {
        const HandleValue g = CreateBlankGraph(32, 24, 0, 0, 0);
        GetGraphData(g)->MovieHandle = movie;
        EXPECT_EQ(ReleaseGraph(g, 0), 0);
        EXPECT_EQ(GetMovieData(movie), nullptr);
    }
    // The slot is taken again with the next check number.
    const HandleValue third = OpenMovieToGraph("movie.avi", nullptr, nullptr, MovieSurfaceScreen);
    // Both slots are free again and slot 0 is taken first; the counter was never reset, so the
    // check is first's plus 2.
    EXPECT_EQ(third, MakeHandle(HandleTypeMovie, 0, (HandleCheck(first) + 2) % HandleCheckLimit));
    CloseMovie(third);
}

TEST_F(MovieOpen, CheckNumbersWrapFromTwoThousandFortySevenToZero) {
    CopyFixture("silent_321x2.avi", "small.avi");
    // With the counter at 2047, `last` gets check 2047 in slot 0, and `wrapped` gets check 0 in
    // slot 1.
    MovieTable.CheckCounter = 2047;
    const HandleValue last = OpenMovieToGraph("small.avi", nullptr, nullptr, MovieSurfaceScreen);
    const HandleValue wrapped = OpenMovieToGraph("small.avi", nullptr, nullptr, MovieSurfaceScreen);
    EXPECT_EQ(last, static_cast<HandleValue>(0x18000000u | 2047u << 16 | 0u));
    EXPECT_EQ(wrapped, static_cast<HandleValue>(0x18000000u | 0u << 16 | 1u));
    for (HandleValue h : {last, wrapped}) {
        const MovieData* m = GetMovieData(h);
        ASSERT_NE(m, nullptr) << std::hex << h;
        EXPECT_EQ(m->Check, HandleCheck(h));
    }
    CloseMovie(last);
    CloseMovie(wrapped);
}

TEST_F(MovieOpen, TheHundredAndFirstMovieIsRefusedWithoutALogLine) {
    CopyFixture("silent_321x2.avi", "small.avi");
    std::vector<HandleValue> open;
    for (int i = 0; i < MovieTableSize; ++i) {
        open.push_back(OpenMovieToGraph("small.avi", nullptr, nullptr, MovieSurfaceScreen));
        ASSERT_NE(open.back(), -1) << i;
    }
    NewLog();
    // With the table full, the refusal must come before any stream object is made, so the
    // live-object count stays exactly where it was.
    const int32_t liveBefore = plat::dshow_testing::LiveObjectCount();
    EXPECT_EQ(OpenMovieToGraph("small.avi", nullptr, nullptr, MovieSurfaceScreen), -1);
    EXPECT_EQ(NewLog(), "");
    EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), liveBefore);
    EXPECT_EQ(MovieTable.Count, MovieTableSize);
    for (HandleValue h : open) CloseMovie(h);
}

TEST_F(MovieOpen, FilesThatAreNoMoviesGiveTheirMessages) {
    struct Case {
        const char* fixture;
        const char* message;
    };
    const Case cases[] = {
        {"notes.txt", "ファイル:notes.txt が開けませんでした"},
        {"still.gif", "ファイル:still.gif が開けませんでした"},
        {"truncated.avi", "ファイル:truncated.avi が開けませんでした"},
        {"sound_only.avi", "動画ファイルではない可能性があります！"},
        {nullptr, "ファイル:missing.avi が開けませんでした"},
    };
    for (const Case& c : cases) {
        // The null-fixture case copies nothing, so the open is tried on a name that does not exist
        // in the work directory.
        const char* name = c.fixture != nullptr ? c.fixture : "missing.avi";
        SCOPED_TRACE(name);
        // Each fixture is copied under its own name, so the name in the expected message is the
        // fixture's name.
        if (c.fixture != nullptr) CopyFixture(c.fixture, c.fixture);
        NewLog();
        EXPECT_EQ(OpenMovieToGraph(name, nullptr, nullptr, MovieSurfaceScreen), -1);
        ExpectOpenFailure(NewLog(), c.message);
        EXPECT_EQ(MovieTable.Count, 0);
        EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), 0);
        EXPECT_TRUE(TempFiles().empty());  // the copy tried last was deleted
        // Loaded as a graphic, the file fails as a picture that is no movie.
        if (c.fixture != nullptr) {
            // Any fixture that exists is tried again through the graphic loader, which must also
            // fail and log the load failure with the file's name.
            EXPECT_EQ(LoadGraphOrMovieFile(name, 0, 0, 0), -1);
            const std::string log = NewLog();
            EXPECT_NE(log.find(std::string("右記のグラフィックファイルのロードに失敗しました：") + name),
                      std::string::npos)
                << log;
        }
    }
}

TEST_F(MovieOpen, EachFailingStepLogsItsMessageAndLeavesNothingBehind) {
    CopyFixture("colours_32x24.avi", "movie.avi");
    struct Case {
        const char* fault;
        int count;
        const char* message;
    };
    const Case cases[] = {
        {"CoCreateInstance:FilterGraph", 1, "CLSID_FilterGraph の作成に失敗しました"},
        {"CoCreateInstance:AMMultiMediaStream", 1, "IAMMultimediaインターフェイスを取得できませんでした！"},
        {"Initialize:MultiMediaStream", 1, "ストリームを読み取り用にセットアップできませんでした！"},
        {"QueryInterface:IMediaControl", 1, "IID_IMediaControlインターフェイスの取得に失敗しました"},
        {"QueryInterface:DirectDraw4", 1, "DirectDraw4オブジェクトを取得できませんでした"},
        {"AddMediaStream:video", 1, "プライマリビデオストリームを追加できませんでした！"},
        {"AddMediaStream:audio", 1, "デフォルトサウンドレンダラを追加できませんでした！\r\n"},
        {"OpenFile", 2, "ファイル:movie.avi が開けませんでした"},
        {"QueryInterface:IMediaSeeking", 1, "メディアシーキングインターフェースの取得に失敗しました"},
        {"QueryInterface:IBasicAudio", 1, "BasicAudio インターフェースの取得に失敗しました"},
        {"GetMediaStream", 1, "プライマリビデオストリームインターフェイスを取得できませんでした！"},
        {"QueryInterface:IAMMediaStream", 1, "AMMediaStreamインターフェイスの取得に失敗しました"},
        {"QueryInterface:IDirectDrawMediaStream", 1,
         "DirectDrawメディアストリームインターフェイスを取得できませんでした！"},
        {"GetFormat", 1, "動画ファイルではない可能性があります！"},
        {"CreateSurface:offscreen", 1, "DirectDrawSurface オブジェクトの作成に失敗しました"},
        {"CreateSample", 2, "ストリームサンプルを作成できませんでした！"},
        {"GetSurface", 1, "ストリームサンプルからIDirectDrawSurfaceインターフェイスを取得できませんでした！"},
        {"QueryInterface:DirectDrawSurface4", 1, "IDirectDrawSurface4インターフェイスを取得できませんでした！"},
    };
    // Baseline of live DirectDraw surfaces; each failing case must release every surface it made
    // and return to this count.
    const int32_t surfaces = plat::ddraw_testing::GetCounters().liveSurfaces;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        NewLog();
        // A count of 2 on OpenFile and CreateSample means the step is attempted twice;
        // PendingFaults reaching 0 shows both attempts used up a fault before the open gave up.
        plat::testing::InjectFault(c.fault, c.count);
        EXPECT_EQ(OpenMovieToGraph("movie.avi", nullptr, nullptr, MovieSurfaceScreen), -1);
        EXPECT_EQ(plat::testing::PendingFaults(c.fault), 0);
        // Faults are cleared before the next case, so one case's fault cannot fire in the next.
        plat::testing::ClearFaults();
        ExpectOpenFailure(NewLog(), c.message);
        EXPECT_EQ(MovieTable.Count, 0);
        EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), 0);
        EXPECT_EQ(plat::ddraw_testing::GetCounters().liveSurfaces, surfaces);
        EXPECT_TRUE(TempFiles().empty());
    }
}

// One CreateSample fault makes the first sample creation fail; the open still succeeds by using
// the stream's own surface, and it reports the kind as MovieSurfaceScreen even though RGB24 was
// asked for.
TEST_F(MovieOpen, ARefusedSampleSurfaceIsReleasedOnceAndTheStreamSurfaceServes) {
    // The stream's own surface places the frame 3 pixels in: the copy must
    // start at the sample rectangle, not at the surface's corner.
    plat::testing::SetConfigInt("dshow.sample.margin", 3);
    CopyFixture("colours_32x24.avi", "movie.avi");
    const int32_t surfaces = plat::ddraw_testing::GetCounters().liveSurfaces;
    plat::testing::InjectFault("CreateSample", 1);
    const HandleValue g = LoadMovie("movie.avi", MovieSurfaceRGB24);
    ASSERT_NE(g, -1);
    MovieData* m = MovieOf(g);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kind, MovieSurfaceScreen);
    EXPECT_EQ(m->Frame.Format.PixelByte, 2);  // the stream's surface is in the display's format
    // The sample rectangle starts at the 3-pixel margin set above, so the white corner block is
    // read at (1, 1) only if the copy starts at (3, 3) of the surface.
    EXPECT_EQ(m->SampleRect.left, 3);
    EXPECT_EQ(m->SampleRect.top, 3);
    EXPECT_EQ(m->Width, 32);
    PlayGraphMovie(g);
    Draw(g);
    EXPECT_EQ(drawtest::ReadPixel(g, 1, 1), drawtest::Quantize(0xFFFFFF));
    EXPECT_EQ(drawtest::ReadPixel(g, 10, 10), drawtest::Quantize(FixtureColour(0)));
    EXPECT_EQ(drawtest::ReadPixel(g, 31, 23), drawtest::Quantize(FixtureColour(0)));
    ASSERT_EQ(ReleaseGraph(g, 0), 0);
    // The stream's surface went with the movie; the refused one went once.
    EXPECT_EQ(plat::ddraw_testing::GetCounters().liveSurfaces, surfaces);
}

// A name of MovieFileNameSize characters or more is refused, and so is the MovieFileNameSize + 40
// case. MovieFileNameSize - 1 fits the record and passes the check.
TEST_F(MovieOpen, NamesTooLongForTheRecordAreRefusedBeforeAnythingIsMade) {
    // A fault on the first step shows whether the set-up began at all.
    struct Case {
        size_t length;
        bool refusedAtOnce;
    };
    for (const Case& c :
         {Case{MovieFileNameSize, true}, Case{MovieFileNameSize + 40, true}, Case{MovieFileNameSize - 1, false}}) {
        SCOPED_TRACE(c.length);
        const std::string name(c.length, 'a');
        NewLog();
        plat::testing::InjectFault("CoCreateInstance:FilterGraph", 1);
        EXPECT_EQ(OpenMovieToGraph(name.c_str(), nullptr, nullptr, MovieSurfaceScreen), -1);
        // A refused name leaves the FilterGraph fault pending (1), since creation was never tried;
        // the name that fits uses it up (0).
        EXPECT_EQ(plat::testing::PendingFaults("CoCreateInstance:FilterGraph"), c.refusedAtOnce ? 1 : 0);
        plat::testing::ClearFaults();
        // A refused name logs only the file-open text, without the FilterGraph message, so
        // ExpectOpenFailure also proves no set-up step ran.
        ExpectOpenFailure(NewLog(), c.refusedAtOnce ? "が開けませんでした" : "CLSID_FilterGraph の作成に失敗しました");
    }
}

TEST_F(MovieOpen, ArchiveMembersPlayFromAPrivateCopyThatGoesWithTheMovie) {
    const std::vector<uint8_t> movie = FixtureBytes("colours_32x24.avi");
    // The empty member is packed too, for the second half of this test.
    WriteArchive({{"movie.avi", movie}, {"empty.avi", {}}});
    // A "Data\\" prefix names a member of Data.kza rather than a file in the work directory.
    const HandleValue g = LoadMovie("Data\\movie.avi");
    ASSERT_NE(g, -1);
    MovieData* m = MovieOf(g);
    ASSERT_NE(m, nullptr);
    // TempCopy set to 1 marks a movie that plays from a private copy which must be deleted when
    // the movie closes.
    EXPECT_EQ(m->TempCopy, 1);
    const std::vector<std::string> temp = TempFiles();
    ASSERT_EQ(temp.size(), 1u);
    EXPECT_EQ(temp[0].rfind("tmp", 0), 0u);
    EXPECT_EQ(temp[0].size(), 9u);  // "tmp" and six characters
    char posix[1024];
    // FileName holds the Windows-style path of the copy; once mapped, it must lie in the test's
    // TMPDIR under the one name listed there.
    ASSERT_EQ(plat::MapWindowsPath(m->FileName, posix, sizeof posix), 0);
    EXPECT_EQ(std::string(posix), TempDir() + "/" + temp[0]);
    struct stat st {};
    ASSERT_EQ(stat(posix, &st), 0);
    // Only the owner may read or write the copy (0600), and its size equals the member's bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(static_cast<size_t>(st.st_size), movie.size());
    PlayGraphMovie(g);
    Draw(g);
    EXPECT_EQ(drawtest::ReadPixel(g, 10, 10), drawtest::Quantize(FixtureColour(0)));
    ASSERT_EQ(ReleaseGraph(g, 0), 0);
    // Releasing the graphic closed the movie, and closing it deleted the private copy.
    EXPECT_TRUE(TempFiles().empty());

    // An empty member: the copy is refused by the stream and deleted.
    NewLog();
    // The empty member is still copied out, but the stream refuses to open the copy; the failure
    // logs the archive name, not the temporary one.
    EXPECT_EQ(OpenMovieToGraph("Data\\empty.avi", nullptr, nullptr, MovieSurfaceScreen), -1);
    ExpectOpenFailure(NewLog(), "ファイル:Data\\empty.avi が開けませんでした");
    EXPECT_TRUE(TempFiles().empty());
}

TEST_F(MovieOpen, FramesWiderThanTheLibraryCopiesAreRefusedAtOpen) {
    // 8192 pixels a side is the most a frame may have; the widest frame
    // plays to its last column.
    CopyFixture("edge_8192x1.avi", "edge.avi");
    const HandleValue g = LoadMovie("edge.avi");
    ASSERT_NE(g, -1);
    // 8192 passes the size limit, and the graphic is made at that full width.
    EXPECT_EQ(GetGraphData(g)->Width, 8192);
    PlayGraphMovie(g);
    Draw(g);
    EXPECT_EQ(drawtest::ReadPixel(g, 0, 0), drawtest::Quantize(0xFFFFFF));
    // Column 8191, the last one, carries the frame colour, so every row is copied out to its end.
    EXPECT_EQ(drawtest::ReadPixel(g, 8191, 0), drawtest::Quantize(FixtureColour(0)));
    ASSERT_EQ(ReleaseGraph(g, 0), 0);

    CopyFixture("wide_8200x1.avi", "wide.avi");
    NewLog();
    EXPECT_EQ(LoadMovie("wide.avi"), -1);
    const std::string log = NewLog();
    // 8200 exceeds the limit and is refused at open time with the width, height and limit in the
    // message; the graphic loader then logs its own failure too.
    ExpectOpenFailure(log, "動画のサイズが大きすぎます 幅 8200 高さ 1 (縦横 8192 ピクセルまで)");
    EXPECT_NE(log.find("右記のグラフィックファイルのロードに失敗しました：wide.avi"), std::string::npos) << log;
    EXPECT_EQ(MovieTable.Count, 0);
    EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), 0);
}

// Square-only textures cut a 321 x 2 graphic into more pieces than a graphic
// holds, so the movie's graphic cannot be made.
class MovieOnSquareTextures : public MovieTest {
  protected:
    void SetUp() override {
        // Set before MovieTest::SetUp, because SetUp passes direct3D_ to StartDrawLibrary.
        direct3D_ = "square";
        MovieTest::SetUp();
    }
};

TEST_F(MovieOnSquareTextures, AMovieWhoseGraphicCannotBeMadeIsClosed) {
    CopyFixture("silent_321x2.avi", "odd.avi");
    WriteArchive({{"odd.avi", FixtureBytes("silent_321x2.avi")}});
    for (const char* name : {"odd.avi", "Data\\odd.avi"}) {
        SCOPED_TRACE(name);
        NewLog();
        // With the second argument 1, the movie opens but its graphic cannot be made. The open
        // must then be undone: no slot, no stream object and no private copy may remain, for both
        // the plain file and the archive member.
        EXPECT_EQ(LoadGraphOrMovieFile(name, 1, 0, MovieSurfaceScreen), -1);
        const std::string log = NewLog();
        EXPECT_NE(log.find(std::string("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました：") + name),
                  std::string::npos)
            << log;
        EXPECT_EQ(MovieTable.Count, 0);
        EXPECT_EQ(plat::dshow_testing::LiveObjectCount(), 0);
        EXPECT_TRUE(TempFiles().empty());  // the archive member's private copy
    }
    // The same movie as a 2D graphic is made and plays.
    const HandleValue g = LoadGraphOrMovieFile("Data\\odd.avi", 0, 0, MovieSurfaceScreen);
    ASSERT_NE(g, -1);
    EXPECT_EQ(TempFiles().size(), 1u);
    EXPECT_EQ(ReleaseGraph(g, 0), 0);
    EXPECT_TRUE(TempFiles().empty());
}

}  // namespace
