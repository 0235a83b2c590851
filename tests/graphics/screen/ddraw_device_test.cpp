// The DirectDraw device layer: the overlay probe, the video-card log, the
// release and re-creation steps, the display capabilities and the BMP palette.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/system/startup.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"
#include "file/file_access.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/output_surfaces.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/kernel/com.h"
#include "platform/testing/testing.h"
#include "screen_fixture.h"

using namespace kztest;
namespace ddt = plat::ddraw_testing;

namespace {

// Before every test this sets the log-continuation flag and the OS version code, and it balances
// CoInitialize with CoUninitialize in TearDown.
class DeviceTest : public ScreenTest {
  protected:
    void SetUp() override {
        ScreenTest::SetUp();
        SystemState.LogLineContinues = 0;
        SystemState.OsVersionCode = 263;
        // COM, as start-up would have it, for the tests that make objects themselves.
        plat::CoInitialize(nullptr);
    }
    void TearDown() override {
        // When the test never called Start, the object made by Acquire is released here, so the
        // live-object count starts from zero in the next test.
        if (!started_ && DirectDrawState.DirectDraw) {
            DirectDrawState.DirectDraw->Release();
            DirectDrawState.DirectDraw = nullptr;
        }
        // Clears any shift-key query installed by a test, so it does not carry into the next one.
        SetShiftKeyQuery(nullptr);
        plat::CoUninitialize();
        ScreenTest::TearDown();
    }
    // ASSERT_EQ inside a helper only returns from the helper, so the calling test goes on even
    // after a failed acquire.
    void Acquire() { ASSERT_EQ(AcquireDirectDrawObject(&DirectDrawState.DirectDraw), 0); }
};

struct ProbeCase {
    const char* name;
    int osCode;
    int overlaySupport;  // 0 refused, 1 system memory, 2 video memory
    int refusedRows;     // overlay creations refused before the stand-in answers
    // Limits handed to SetOverlayStretch before the probe runs.
    uint32_t minStretch, maxStretch;
    // Expected OverlayFormatIndex after the probe; -1 means no row was chosen.
    int index;
    const char* logText;  // null: nothing at all
};

class OverlayProbeTest : public DeviceTest, public ::testing::WithParamInterface<ProbeCase> {};

TEST_P(OverlayProbeTest, ChoosesTheFirstVideoMemoryRow) {
    const ProbeCase& c = GetParam();
    SystemState.OsVersionCode = c.osCode;
    ddt::SetOverlaySupport(c.overlaySupport);
    ddt::SetOverlayStretch(c.minStretch, c.maxStretch);
    // Makes the first refusedRows overlay creations fail, so the probe lands on the row after
    // them. With 2 refused rows the index is 2.
    if (c.refusedRows) plat::testing::InjectFault("CreateSurface:overlay", c.refusedRows);
    Acquire();
    // 0 is itself a valid row, so every case expecting -1 proves that the probe writes the index
    // instead of keeping it.
    DirectDrawState.OverlayFormatIndex = 0;  // whatever was there before
    // Drains what Acquire logged, so only the probe's lines are checked.
    TakeLog();
    ASSERT_EQ(RunOverlayProbe(), 0);
    EXPECT_EQ(DirectDrawState.OverlayFormatIndex, c.index);
    const std::string log = TakeLog();
    if (c.logText)
        EXPECT_NE(log.find(c.logText), std::string::npos) << log;
    else
        EXPECT_EQ(log, "");
    const plat::DDPIXELFORMAT* f = GetOverlayPixelFormat();
    if (c.index < 0) {
        EXPECT_EQ(f, nullptr);
    } else {
        ASSERT_NE(f, nullptr);
        // The returned format must be byte-for-byte the chosen row of OverlayFormatTable.
        EXPECT_EQ(std::memcmp(f, &OverlayFormatTable[c.index], sizeof *f), 0);
    }
}

// Rows with support 1 (system memory) end at -1, like support 0, because only video-memory rows
// count. Stretch limits 1000/2000 give -1, while 1000/1999 keep row 0. OS code 264 gives -1 with
// an empty log, where 263 runs the probe.
INSTANTIATE_TEST_SUITE_P(
    Rows, OverlayProbeTest,
    ::testing::Values(
        ProbeCase{"FirstRowAccepted", 263, 2, 0, 0, 0, 0, "オーバーレイサーフェスを使用します　　　 UYVY"},
        ProbeCase{"TwoRowsRefused", 263, 2, 2, 0, 0, 2, " 16-bit RGB 5:5:5 "},
        ProbeCase{"ThreeRowsRefused", 263, 2, 3, 0, 0, 3, " 16-bit RGB 5:6:5 "},
        ProbeCase{"SystemMemoryNeverCounts", 263, 1, 0, 0, 0, -1, "オーバーレイサーフェスは使用しません"},
        ProbeCase{"AllRefused", 263, 0, 0, 0, 0, -1, "オーバーレイサーフェスは使用しません"},
        ProbeCase{"StretchLimitsSkipTheProbe", 263, 2, 0, 1000, 2000, -1, "オーバーレイサーフェスは使用しません"},
        ProbeCase{"OneStretchLimitDoesNot", 263, 2, 0, 1000, 1999, 0, " UYVY"},
        ProbeCase{"VistaSkipsSilently", 264, 2, 0, 0, 0, -1, nullptr}),
    [](const ::testing::TestParamInfo<ProbeCase>& i) { return std::string(i.param.name); });

// A probed index is offered only on a screen at least 640 wide and 400 tall: 640x399 and 639x480
// give null, while 640x400 and 800x600 give the row.
TEST_F(DeviceTest, OverlayFormatNeedsA640By400Screen) {
    DirectDrawState.OverlayFormatIndex = 1;
    struct Case {
        int32_t w, h;
        bool found;
    } cases[] = {{640, 400, true}, {640, 399, false}, {639, 480, false}, {800, 600, true}};
    for (const Case& c : cases) {
        ScreenModeState.Width = c.w;
        ScreenModeState.Height = c.h;
        EXPECT_EQ(GetOverlayPixelFormat() != nullptr, c.found) << c.w << " x " << c.h;
    }
    // Before any probe nothing is offered.
    ScreenModeState.Width = 640;
    ScreenModeState.Height = 480;
    // ResetGraphicsState clears the probed index, so even a 640x480 screen gets null.
    ResetGraphicsState();
    EXPECT_EQ(GetOverlayPixelFormat(), nullptr);
}

TEST_F(DeviceTest, CapabilitiesComeFromAFullSizeQuery) {
    Acquire();
    RunOverlayProbe();
    plat::DDCAPS caps{};
    // GetDisplayCaps hands back its own argument, filled by a query whose dwSize is the full
    // DDCAPS size.
    EXPECT_EQ(GetDisplayCaps(&caps), &caps);
    EXPECT_EQ(caps.dwSize, sizeof(plat::DDCAPS));
    EXPECT_EQ(caps.dwAlignStrideAlign, 4u);
    EXPECT_NE(caps.dwCaps, 0u);
}

TEST_F(DeviceTest, VideoCardLogWithAndWithoutShift) {
    // The version words print as their 16-bit halves: 0x00050006 and 0x00070008 give 5.6.7.8.
    ddt::SetDeviceIdentity("kzdrv.dll", "Test Card", 0x00050006u, 0x00070008u);
    TakeLog();
    Acquire();
    std::string log = TakeLog();
    // Without shift, only the header line is logged and no driver line appears.
    EXPECT_NE(log.find("ビデオカードの情報\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("ビデオカードドライバ"), std::string::npos);
    // Without shift, VideoMemoryTotal is 16777216; with shift it is 64 MB, logged as 64.00MB.
    EXPECT_EQ(GetSystemTextBlock()->VideoMemoryTotal, 16777216u);
    // Released by hand, so the second Acquire builds a fresh object and logs again.
    DirectDrawState.DirectDraw->Release();
    DirectDrawState.DirectDraw = nullptr;

    // A query answering 0x80 counts as shift held and switches on the detailed driver lines.
    SetShiftKeyQuery([] { return 0x80; });
    Acquire();
    log = TakeLog();
    EXPECT_NE(log.find("ビデオカードドライバ:kzdrv.dll バージョン:5.6.7.8 "), std::string::npos) << log;
    EXPECT_NE(log.find("ドライバ記述:Test Card"), std::string::npos);
    EXPECT_NE(log.find("ビデオメモリ総量:64.00MB"), std::string::npos);
    EXPECT_STREQ(GetSystemTextBlock()->DisplayDriverName, "kzdrv.dll");
    EXPECT_EQ(GetSystemTextBlock()->VideoMemoryTotal, 64u * 1048576u);
}

// Both failure routes return -1, leave the out pointer null, log a message and leave no live
// object behind. An object created before Initialize fails is released too.
TEST_F(DeviceTest, AcquireFailuresReleaseAndReport) {
    plat::testing::InjectFault("Initialize", 1);
    plat::IDirectDraw7* dd = nullptr;
    EXPECT_EQ(AcquireDirectDrawObject(&dd), -1);
    EXPECT_EQ(dd, nullptr);
    EXPECT_NE(TakeLog().find("DirectDrawオブジェクトの初期化に失敗しました"), std::string::npos);
    EXPECT_EQ(ddt::GetCounters().liveObjects, 0);
    // This time the failure is at CoCreateInstance itself.
    plat::testing::InjectFault("CoCreateInstance:DirectDraw7", 1);
    EXPECT_EQ(AcquireDirectDrawObject(&dd), -1);
    EXPECT_NE(TakeLog().find("オブジェクトの取得に失敗しました"), std::string::npos);
    EXPECT_EQ(ddt::GetCounters().liveObjects, 0);
}

TEST_F(DeviceTest, ReleaseTwiceAndRecreateOnlyWhenGone) {
    ASSERT_EQ(Start(), 0);
    // InitDirectDrawSystem refuses with -1 while an object exists.
    EXPECT_EQ(InitDirectDrawSystem(), -1);  // an object exists: nothing changes
    plat::IDirectDraw7* dd = DirectDrawState.DirectDraw;
    // Recreating with an object present is a no-op that keeps the same pointer.
    EXPECT_EQ(RecreateDirectDrawObject(), 0);
    EXPECT_EQ(DirectDrawState.DirectDraw, dd);
    ReleaseOutputSurfaces();
    TakeLog();
    // The first release clears the object, the clipper and FullScreenFlag without logging the
    // already-released line.
    EXPECT_EQ(ReleaseDirectDrawObject(), 0);
    EXPECT_EQ(DirectDrawState.DirectDraw, nullptr);
    EXPECT_EQ(DirectDrawState.Clipper, nullptr);
    EXPECT_EQ(ScreenModeState.FullScreenFlag, 0);
    EXPECT_EQ(TakeLog().find("既に解放されています"), std::string::npos);
    // A second release still returns 0, but logs the already-released line.
    EXPECT_EQ(ReleaseDirectDrawObject(), 0);
    EXPECT_NE(TakeLog().find("既に解放されています\r\n"), std::string::npos);
    // After a release, recreating builds a new object and clipper and sets FullScreenFlag back to
    // 1. The test then rebuilds the output surfaces on it.
    EXPECT_EQ(RecreateDirectDrawObject(), 0);
    EXPECT_NE(DirectDrawState.DirectDraw, nullptr);
    EXPECT_NE(DirectDrawState.Clipper, nullptr);
    EXPECT_EQ(ScreenModeState.FullScreenFlag, 1);
    ASSERT_EQ(BuildOutputSurfaces(), 0);
}

// On a 16-bit screen both palette calls return 0 without creating a palette object. The sampled
// entries of DefaultScreenPalette pin its built-in table, with entry 0 black.
TEST_F(DeviceTest, PaletteStepsLeaveA16BitScreenAlone) {
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(CreateScreenPalette(), 0);
    EXPECT_EQ(RefreshScreenPalette(), 0);
    EXPECT_EQ(DirectDrawState.Palette, nullptr);
    EXPECT_EQ(DefaultScreenPalette.c[0][0] + DefaultScreenPalette.c[0][1] + DefaultScreenPalette.c[0][2], 0);
    const uint8_t* e1 = DefaultScreenPalette.c[1];
    const uint8_t* e16 = DefaultScreenPalette.c[16];
    const uint8_t* e254 = DefaultScreenPalette.c[254];
    EXPECT_EQ(std::vector<int>({e1[0], e1[1], e1[2]}), std::vector<int>({14, 0, 0}));
    EXPECT_EQ(std::vector<int>({e16[0], e16[1], e16[2]}), std::vector<int>({0, 0, 139}));
    EXPECT_EQ(std::vector<int>({e254[0], e254[1], e254[2]}), std::vector<int>({253, 254, 239}));
}

// BMP palettes: files written here, read through the file layer.
class BmpPaletteTest : public DeviceTest {
  protected:
    void SetUp() override {
        DeviceTest::SetUp();
        // No file-access set is selected, so the files written to dir_ are read with none in
        // place.
        SelectFileAccessSet(nullptr);
    }
    // Builds a 54-byte header: a 14-byte file header plus a 40-byte info header. Only the type
    // bytes, the header size 40 at offset 14 and the bit count at offset 28 are set. Then come
    // 4-byte entries (i, 255-i, i/2, 0), so entry 10 is 10,245,5 and entry 255 is 255,0,127. The
    // returned path carries a "C:" prefix.
    std::string Write(const char* name, const char* type, int bits, int paletteEntries) {
        std::vector<uint8_t> b(14 + 40, 0);
        b[0] = static_cast<uint8_t>(type[0]);
        b[1] = static_cast<uint8_t>(type[1]);
        b[14] = 40;
        b[14 + 14] = static_cast<uint8_t>(bits);
        for (int i = 0; i < paletteEntries; ++i) {
            b.push_back(static_cast<uint8_t>(i));
            b.push_back(static_cast<uint8_t>(255 - i));
            b.push_back(static_cast<uint8_t>(i / 2));
            b.push_back(0);
        }
        const std::string path = dir_ + "/" + name;
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), f);
        std::fclose(f);
        return "C:" + path;
    }
};

TEST_F(BmpPaletteTest, ReadsOnlyEightBitPalettes) {
    uint8_t entries[1024];
    std::memset(entries, 0xAA, sizeof entries);
    // An 8-bit file with 256 entries fills all 1024 bytes.
    ASSERT_EQ(ReadBmpFilePalette(Write("p8.bmp", "BM", 8, 256).c_str(), entries), 0);
    EXPECT_EQ(entries[4 * 10 + 0], 10);
    EXPECT_EQ(entries[4 * 10 + 1], 245);
    EXPECT_EQ(entries[4 * 255 + 2], 127);

    std::memset(entries, 0xAA, sizeof entries);
    // A 24-bit file returns 0 but writes nothing, so both ends of the buffer keep 0xAA.
    EXPECT_EQ(ReadBmpFilePalette(Write("p24.bmp", "BM", 24, 0).c_str(), entries), 0);
    EXPECT_EQ(entries[0], 0xAA);
    EXPECT_EQ(entries[1023], 0xAA);
    // A type other than "BM" is refused, as is a missing file.
    EXPECT_EQ(ReadBmpFilePalette(Write("bx.bmp", "BX", 8, 256).c_str(), entries), -1);
    EXPECT_EQ(ReadBmpFilePalette(("C:" + dir_ + "/missing.bmp").c_str(), entries), -1);
    // A colour table cut short is an error, and the buffer stays as it was.
    EXPECT_EQ(ReadBmpFilePalette(Write("short.bmp", "BM", 8, 100).c_str(), entries), -1);
    EXPECT_EQ(entries[0], 0xAA);
}

}  // namespace
