// Direct3D start-up through the library's own start-up and mode changes, on
// every capability profile of the stand-in and on custom device, depth and
// texture lists: the device type, the depth and texture formats, the texture
// size limits, the failures and what graphics management makes of them.
#include <cstring>
#include <string>

#include "d3d_fixture.h"
#include "graphics/d3d/d3d_startup.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/model/graph_data.h"
#include "graphics/screen/screen_mode.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"

namespace kztest {
namespace {

namespace dt = plat::d3d_testing;

// Log line expected whenever start-up finds no device type it can use: the device lists with only
// a software device or without the screen depth, the 16-bit-only device after a switch to 32 bits,
// and the failing device enumeration.
constexpr const char* NoDevice = "現在の画面モードで使用できる描画デバイスが見つかりませんでした\n";
// Expected on the noz16 profile and when the depth-format enumeration is made to fail; either way
// Direct3D must end up fully off.
constexpr const char* NoDepth = "使用可能なＺバッファが見つかりませんでした\n";
// Expected when the listed texture formats leave a needed slot empty: the noalpha profile, the
// lists without a plain 16-bit format or with only a 1-bit alpha format, and the failing texture
// enumeration.
constexpr const char* NoTexture = "使用可能なテクスチャフォーマットが見つかりませんでした\n";

// Returned by reference so case tables can store the address and later compare it with the device
// GUID start-up kept.
const plat::GUID& Hal() {
    return plat::IID_IDirect3DHALDevice;
}
const plat::GUID& Tnl() {
    return plat::IID_IDirect3DTnLHalDevice;
}

// Copy of the built-in hal profile, the base the custom-profile tests edit; if the profile is
// missing the failure is only recorded and the value-initialised profile is returned.
dt::CapabilityProfile HalProfile() {
    dt::CapabilityProfile p{};
    EXPECT_TRUE(dt::GetBuiltInProfile("hal", &p));
    return p;
}

// These three read the description kept for a slot; the index is not checked, so callers stay
// within 0..TextureFormatSlotCount-1.
uint32_t SlotAlpha(int slot) {
    return Direct3DState.Formats[slot].Desc.AM;
}
uint32_t SlotRed(int slot) {
    return Direct3DState.Formats[slot].Desc.RM;
}
int SlotBits(int slot) {
    return Direct3DState.Formats[slot].Desc.ColorBitDepth;
}

// Adds to D3DTest a start on an edited profile and one check that bundles every sign of Direct3D
// having stayed down.
class D3DStartupTest : public D3DTest {
  protected:
    // Starts on "custom" with the profile; the result of the library start.
    int StartCustom(const dt::CapabilityProfile& p) {
        // The profile must be set before the start, because the "custom" start reads it then;
        // setting it afterwards would have no effect on this run.
        dt::SetCustomProfile(p);
        return StartWith("custom");
    }
    // Direct3D down, nothing of it alive, and graphics on the 2D path.
    void ExpectDirect3DOff() {
        EXPECT_EQ(Direct3DState.Direct3D, nullptr);
        EXPECT_EQ(Direct3DState.Initialised, 0);
        // No object or device may still be counted, so a start that fails at any step has to
        // release what it had already made.
        EXPECT_EQ(dt::GetCounters().liveObjects, 0);
        EXPECT_EQ(dt::GetCounters().liveDevices, 0);
        // Graphics management must see Direct3D as unusable too, otherwise texture graphs would
        // still be offered.
        EXPECT_EQ(GraphSystemState.Direct3DUsable, 0);
        EXPECT_EQ(CanCreateTextureGraphs(), 0);
    }
};

// Each built-in profile: which device type start-up takes, whether Direct3D
// comes up, and the texture limits and tiling switch it keeps.
struct ProfileCase {
    const char* profile;
    // 1 when start-up should leave Direct3D running; device, sizes and squareOnly are only checked
    // in that case.
    int up;
    // Address of Hal() or Tnl(); null when the profile is expected to fail.
    const plat::GUID* device;
    int32_t minSide, maxSide;
    int squareOnly;
    // Log line that must appear when up is 0.
    const char* failure;
};

TEST_F(D3DStartupTest, EachProfilePicksItsDeviceAndLimits) {
    // tnl-first and tnl-last both end on the TnL device, so its place in the device list does not
    // decide; zerolimits shows the 32 and 256 taken when the device reports no size limits.
    const ProfileCase cases[] = {
        {"hal", 1, &Hal(), 1, 2048, 0, nullptr},
        {"tnl-first", 1, &Tnl(), 1, 2048, 0, nullptr},
        {"tnl-last", 1, &Tnl(), 1, 2048, 0, nullptr},
        {"hal16", 1, &Hal(), 1, 2048, 0, nullptr},
        {"square", 1, &Hal(), 1, 2048, 1, nullptr},
        {"zerolimits", 1, &Hal(), 32, 256, 0, nullptr},
        {"noz16", 0, nullptr, 0, 0, 0, NoDepth},
        // No alpha texture format at all: alpha graphics could never be made
        // as textures, so Direct3D is left alone.
        {"noalpha", 0, nullptr, 0, 0, 0, NoTexture},
        {"none", 0, nullptr, 0, 0, 0, "Direct3Dオブジェクトの作成に失敗しました\n"},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.profile);
        // Start-up returns 0 even when Direct3D fails: a failure only turns graphics to the 2D
        // path, which the else branch checks.
        ASSERT_EQ(StartWith(c.profile), 0);
        // The log is taken right after the start so the checks see only the start-up lines and not
        // those of End.
        const std::string log = TakeLog();
        if (c.up) {
            ASSERT_NE(Direct3DState.Direct3D, nullptr);
            EXPECT_EQ(Direct3DState.Initialised, 1);
            EXPECT_TRUE(Direct3DState.DeviceDesc.deviceGUID == *c.device);
            EXPECT_EQ(Direct3DState.MinTextureSize, c.minSide);
            EXPECT_EQ(Direct3DState.MaxTextureSize, c.maxSide);
            EXPECT_EQ((Direct3DState.DeviceDesc.dpcTriCaps.dwTextureCaps & plat::D3DPTEXTURECAPS_SQUAREONLY) != 0,
                      c.squareOnly != 0);
            // A fresh start targets the front screen and leaves both capture methods at -1.
            EXPECT_EQ(Direct3DState.FrontTarget, 1);
            EXPECT_EQ(Direct3DState.CaptureMethodPlain, -1);
            EXPECT_EQ(Direct3DState.CaptureMethodAlpha, -1);
            // Exactly one device is alive after a successful start.
            EXPECT_EQ(dt::GetCounters().liveDevices, 1);
            EXPECT_EQ(GraphSystemState.Direct3DUsable, 1);
            EXPECT_EQ(CanCreateTextureGraphs(), 1);
            EXPECT_TRUE(LogHas(log, "Direct3D 関連の初期化は正常に終了しました\n"));
            EXPECT_TRUE(LogHas(log, "３Ｄグラフィック描画機能を使用します\n"));
        } else {
            ExpectDirect3DOff();
            EXPECT_TRUE(LogHas(log, c.failure));
            EXPECT_TRUE(LogHas(log, "３Ｄグラフィック描画機能は使用しません\n"));
            // Graphics asked for as textures come out as 2D graphics.
            const HandleValue h = CreateBlankGraphDefault(64, 64, 0);
            ASSERT_NE(h, -1);
            EXPECT_EQ(GetGraphData(h)->Flags.TextureFlag, 0);
            ReleaseGraph(h, 0);
        }
        // End has to release everything after success and after failure alike: no object or device
        // outlives it and FrontTarget drops back to 0.
        End();
        EXPECT_EQ(dt::GetCounters().liveObjects, 0);
        EXPECT_EQ(dt::GetCounters().liveDevices, 0);
        // The end-of-shutdown line is only expected when Direct3D had come up.
        if (c.up) { EXPECT_TRUE(LogHas(TakeLog(), "Direct3D 関連の終了処理は正常に終了しました\n")); }
        EXPECT_EQ(Direct3DState.Direct3D, nullptr);
        EXPECT_EQ(Direct3DState.FrontTarget, 0);
    }
}

TEST_F(D3DStartupTest, HalProfileFillsTheNineSlotsAndLogsThem) {
    ASSERT_EQ(StartWith("hal"), 0);
    const std::string log = TakeLog();
    struct Slot {
        int bits;
        uint32_t alpha, red;
    };
    // 565 screen: the 565 plain format although 555 is listed too.
    const Slot want[TextureFormatSlotCount] = {
        {16, 0, 0xF800},
        {32, 0, 0xFF0000},
        {16, 0xF000, 0x0F00},
        {32, 0xFF000000u, 0xFF0000},
        {16, 0x8000, 0x7C00},
        {32, 0xFF000000u, 0xFF0000},
        {16, 0, 0xF800},
        {32, 0, 0xFF0000},
        {32, 0xFF000000u, 0xFF0000},
    };
    for (int i = 0; i < TextureFormatSlotCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SlotBits(i), want[i].bits);
        EXPECT_EQ(SlotAlpha(i), want[i].alpha);
        EXPECT_EQ(SlotRed(i), want[i].red);
        // The slot keeps the device's own record for surface creation.
        EXPECT_EQ(Direct3DState.Formats[i].Format.dwRBitMask, want[i].red);
    }
    // The depth format kept for 16 bits has exactly the Z-buffer flag, with no stencil.
    const plat::DDPIXELFORMAT* z = GetZBufferPixelFormat(16);
    EXPECT_EQ(z->dwFlags, plat::DDPF_ZBUFFER);
    EXPECT_EQ(z->dwZBufferBitDepth, 16u);
    // The limits line gives the maximum before the minimum, each followed by a space.
    EXPECT_TRUE(LogHas(log, "テクスチャ最大幅:2048 最小幅:1 \n"));
    EXPECT_TRUE(LogHas(log, "描画制限: D_D3DPTEXTURECAPS_POW2 = 1  D_D3DPTEXTURECAPS_SQUAREONLY = 0 \n"));
    // Each format is logged as bit counts per channel and then as hex masks; the alpha line with
    // 0000f000 is the 4-4-4-4 format of slot 2.
    EXPECT_TRUE(LogHas(log, "\t\t BIT:16  RED:5  GREEN:6  BLUE:5 \n"));
    EXPECT_TRUE(LogHas(log, "\t\t RED:00f800 GREEN:0007e0 BLUE:00001f \n"));
    EXPECT_TRUE(LogHas(log, "\t\t BIT:32  RED:8  GREEN:8  BLUE:8 \n"));
    EXPECT_TRUE(LogHas(log, "\t\t BIT:16  ALPHA:4  RED:4  GREEN:4  BLUE:4 \n"));
    EXPECT_TRUE(LogHas(log, "\t\t ALPHA:0000f000 RED:00000f00 GREEN:000000f0 BLUE:0000000f \n"));
    EXPECT_TRUE(LogHas(log, "\t\t ALPHA:ff000000 RED:00ff0000 GREEN:0000ff00 BLUE:000000ff \n"));
    // Fonts see the two 16-bit alpha formats their texture caches need.
    const PixelFormatDesc* alpha = SelectTextureFormat(1, 0, 0, 0);
    const PixelFormatDesc* test = SelectTextureFormat(0, 1, 0, 0);
    EXPECT_EQ(alpha->AM, 0xF000u);
    EXPECT_EQ(test->AM, 0x8000u);
    EXPECT_EQ(SelectTextureFormat(0, 0, 1, 1)->ColorBitDepth, 32);
}

TEST_F(D3DStartupTest, PlainFormatFollowsTheScreenFormat) {
    // Setting this before the start makes the screen's 16-bit format the one with red mask 0x7C00,
    // so the plain and draw-target 16-bit slots follow it instead of taking 0xF800.
    plat::ddraw_testing::SetSixteenBitFormat(1);
    ASSERT_EQ(StartWith("hal"), 0);
    EXPECT_EQ(SlotRed(TextureSlotPlain16), 0x7C00u);
    EXPECT_EQ(SlotRed(TextureSlotTarget16), 0x7C00u);
}

TEST_F(D3DStartupTest, ScreenModeChangeRestartsDirect3DForTheNewDepth) {
    ASSERT_EQ(StartWith("hal16"), 0);
    ASSERT_NE(Direct3DState.Direct3D, nullptr);
    TakeLog();
    // A device rendering 16 bits only is no use on a 32-bit screen.
    ASSERT_EQ(SwitchScreenMode(640, 480, 32, 0, -1), 0);
    const std::string log = TakeLog();
    EXPECT_TRUE(LogHas(log, "Direct3D 関連の終了処理は正常に終了しました\n"));
    // The switch first shuts the old Direct3D down, then the restart finds no device for 32 bits
    // and leaves Direct3D off.
    EXPECT_TRUE(LogHas(log, NoDevice));
    ExpectDirect3DOff();
    // Back on 16 bits start-up succeeds again; exactly one object and one device alive shows the
    // failed 32-bit attempt left nothing behind.
    ASSERT_EQ(SwitchScreenMode(640, 480, 16, 0, -1), 0);
    EXPECT_NE(Direct3DState.Direct3D, nullptr);
    EXPECT_EQ(GraphSystemState.Direct3DUsable, 1);
    EXPECT_EQ(dt::GetCounters().liveObjects, 1);
    EXPECT_EQ(dt::GetCounters().liveDevices, 1);
}

TEST_F(D3DStartupTest, HalOnA32BitScreenTakesThe32BitPlainFormat) {
    ASSERT_EQ(StartWith("hal"), 0);
    // The hal device also renders at 32 bits, so Direct3D stays up after the switch and the 32-bit
    // plain slot holds the 8-8-8 format.
    ASSERT_EQ(SwitchScreenMode(640, 480, 32, 0, -1), 0);
    ASSERT_NE(Direct3DState.Direct3D, nullptr);
    EXPECT_EQ(SlotBits(TextureSlotPlain32), 32);
    EXPECT_EQ(SlotRed(TextureSlotPlain32), 0xFF0000u);
}

TEST_F(D3DStartupTest, DeviceListsDecideTheDeviceType) {
    const dt::CapabilityProfile hal = HalProfile();
    // Each variant differs from the hal device in one field: the GUID for TnL and software RGB,
    // the render depth for hal24.
    dt::DeviceType halDevice = hal.devices[0];
    dt::DeviceType tnl = halDevice;
    tnl.desc.deviceGUID = Tnl();
    tnl.desc.dwMaxTextureWidth = 1024;  // tells the two apart
    dt::DeviceType rgb = halDevice;
    rgb.desc.deviceGUID = plat::IID_IDirect3DRGBDevice;
    dt::DeviceType hal24 = halDevice;
    // Rendering only at 24 bits, so the device lacks the 16-bit depth of the screen.
    hal24.desc.dwDeviceRenderBitDepth = plat::DDBD_24;

    struct Case {
        const char* name;
        std::vector<dt::DeviceType> devices;
        const plat::GUID* want;
    };
    // The TnL device is taken whichever comes first; a software-only list or a hardware device
    // without the screen depth gives no device at all.
    const Case cases[] = {
        {"hal then tnl", {halDevice, tnl}, &Tnl()},
        {"tnl then hal", {tnl, halDevice}, &Tnl()},
        {"software only", {rgb}, nullptr},
        {"hal without the screen depth", {hal24}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dt::CapabilityProfile p = hal;
        // deviceCount, not the array, sets how many entries start-up sees, so stale entries of the
        // hal profile past it are ignored.
        p.deviceCount = static_cast<int32_t>(c.devices.size());
        for (size_t i = 0; i < c.devices.size(); ++i) p.devices[i] = c.devices[i];
        ASSERT_EQ(StartCustom(p), 0);
        if (c.want != nullptr) {
            ASSERT_NE(Direct3DState.Direct3D, nullptr);
            EXPECT_TRUE(Direct3DState.DeviceDesc.deviceGUID == *c.want);
            // Every wanted case ends on the TnL device, whose 1024 maximum width sets it apart
            // from hal's 2048.
            EXPECT_EQ(Direct3DState.MaxTextureSize, 1024);
        } else {
            EXPECT_TRUE(LogHas(TakeLog(), NoDevice));
            ExpectDirect3DOff();
        }
        // End runs in both branches so the next case starts with nothing alive.
        End();
    }
}

TEST_F(D3DStartupTest, FirstPlainSixteenBitDepthFormatIsTaken) {
    dt::CapabilityProfile p = HalProfile();
    // Every entry gets a 16-bit Z mask; the entries differ only in flags, depth and FourCC.
    auto depth = [](plat::DWORD flags, plat::DWORD bits, plat::DWORD fourCC) {
        plat::DDPIXELFORMAT f{};
        f.dwSize = sizeof f;
        f.dwFlags = flags;
        f.dwFourCC = fourCC;
        f.dwZBufferBitDepth = bits;
        f.dwZBitMask = 0xFFFF;
        return f;
    };
    // Only entry 3 is a plain 16-bit Z buffer without FourCC: entry 0 has 24 bits, entry 1 a
    // stencil, entry 2 a FourCC.
    p.depthFormats[0] = depth(plat::DDPF_ZBUFFER, 24, 0);
    p.depthFormats[1] = depth(plat::DDPF_ZBUFFER | plat::DDPF_STENCILBUFFER, 16, 0);
    p.depthFormats[2] = depth(plat::DDPF_ZBUFFER, 16, 0x20202020);
    p.depthFormats[3] = depth(plat::DDPF_ZBUFFER, 16, 0);
    p.depthFormats[3].dwZBitMask = 0x7FFF;  // marks the one to be taken
    p.depthFormatCount = 4;
    ASSERT_EQ(StartCustom(p), 0);
    ASSERT_NE(Direct3DState.Direct3D, nullptr);
    // Mask 0x7FFF proves entry 3 was kept, not one of the earlier entries with 0xFFFF.
    EXPECT_EQ(Direct3DState.ZBufferFormat.dwZBitMask, 0x7FFFu);
}

// Texture lists: what the slots hold after the enumeration and the
// fallbacks, or which failure start-up reports.
struct TextureCase {
    const char* name;
    // Handed to the profile in this order; the order matters where two formats fit one slot.
    std::vector<plat::DDPIXELFORMAT> formats;
    // false means start-up must fail with NoTexture and leave Direct3D off; red is then not
    // checked.
    bool up;
    // Expected red masks of slots 0..8 (checked when up).
    uint32_t red[TextureFormatSlotCount];
};

TEST_F(D3DStartupTest, TextureListsFillTheSlots) {
    const plat::DDPIXELFORMAT p565 = dt::RgbPixelFormat(16, 0, 0xF800, 0x07E0, 0x001F);
    const plat::DDPIXELFORMAT p555 = dt::RgbPixelFormat(16, 0, 0x7C00, 0x03E0, 0x001F);
    const plat::DDPIXELFORMAT p888 = dt::RgbPixelFormat(32, 0, 0xFF0000, 0xFF00, 0xFF);
    const plat::DDPIXELFORMAT a4444 = dt::RgbPixelFormat(16, 0xF000, 0x0F00, 0x00F0, 0x000F);
    const plat::DDPIXELFORMAT a1555 = dt::RgbPixelFormat(16, 0x8000, 0x7C00, 0x03E0, 0x001F);
    // Red in the low byte tells it apart from the plain 32-bit format.
    const plat::DDPIXELFORMAT a8888 = dt::RgbPixelFormat(32, 0xFF000000u, 0xFF, 0xFF00, 0xFF0000);
    // The 565 masks flagged as FourCC; red becomes 0x1 so that a slot taking it would show.
    plat::DDPIXELFORMAT fourCC = p565;
    fourCC.dwFlags |= plat::DDPF_FOURCC;
    fourCC.dwFourCC = 0x31545844;
    fourCC.dwRBitMask = 0x1;
    // Luminance only, red 0x2 for the same reason.
    plat::DDPIXELFORMAT luminance = p565;
    luminance.dwFlags = plat::DDPF_LUMINANCE;
    luminance.dwRBitMask = 0x2;
    plat::DDPIXELFORMAT alphaOnly = a4444;
    alphaOnly.dwFlags = plat::DDPF_ALPHA;
    // A 16-bit format with 1-bit alpha in the low bit and shifted colour masks, matching none of
    // the layouts the slots take.
    plat::DDPIXELFORMAT odd = dt::RgbPixelFormat(16, 0x0001, 0xF000, 0x0F00, 0x00F0);

    // In the first case the 565 screen puts 565 (0xF800) into slots 0 and 6 although 555 comes
    // first, 1-5-5-5 (0x7C00) goes to alpha-test slot 4, and the 32-bit alpha slots 3, 5 and 8 get
    // a8888 (0xFF); missing formats fall back to the nearest one listed.
    const TextureCase cases[] = {
        {"555 then 565 on a 565 screen",
         {p555, p565, a4444, a1555, p888, a8888},
         true,
         {0xF800, 0xFF0000, 0x0F00, 0xFF, 0x7C00, 0xFF, 0xF800, 0xFF0000, 0xFF}},
        {"no 1-bit alpha: alpha test takes the 4-bit alpha",
         {p565, a4444, p888, a8888},
         true,
         {0xF800, 0xFF0000, 0x0F00, 0xFF, 0x0F00, 0xFF, 0xF800, 0xFF0000, 0xFF}},
        {"no 32-bit plain: the 16-bit one stands in",
         {p565, a4444, a1555, a8888},
         true,
         {0xF800, 0xF800, 0x0F00, 0xFF, 0x7C00, 0xFF, 0xF800, 0xF800, 0xFF}},
        {"only the 4-bit alpha: every alpha slot takes it",
         {p565, a4444},
         true,
         {0xF800, 0xF800, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0xF800, 0xF800, 0x0F00}},
        {"only the 8-bit alpha: the 16-bit alpha slots take it",
         {p565, p888, a8888},
         true,
         {0xF800, 0xFF0000, 0xFF, 0xFF, 0xFF, 0xFF, 0xF800, 0xFF0000, 0xFF}},
        {"formats of no use are skipped",
         {fourCC, luminance, alphaOnly, odd, p565, a4444},
         true,
         {0xF800, 0xF800, 0x0F00, 0x0F00, 0x0F00, 0x0F00, 0xF800, 0xF800, 0x0F00}},
        {"only a 1-bit alpha format", {p565, p888, a1555}, false, {}},
        {"no plain 16-bit format", {p888, a4444, a1555, a8888}, false, {}},
    };
    for (const TextureCase& c : cases) {
        SCOPED_TRACE(c.name);
        dt::CapabilityProfile p = HalProfile();
        p.textureFormatCount = static_cast<int32_t>(c.formats.size());
        for (size_t i = 0; i < c.formats.size(); ++i) p.textureFormats[i] = c.formats[i];
        ASSERT_EQ(StartCustom(p), 0);
        if (c.up) {
            ASSERT_NE(Direct3DState.Direct3D, nullptr);
            // The slot number is streamed because SCOPED_TRACE only names the case.
            for (int i = 0; i < TextureFormatSlotCount; ++i) EXPECT_EQ(SlotRed(i), c.red[i]) << "slot " << i;
        } else {
            EXPECT_TRUE(LogHas(TakeLog(), NoTexture));
            ExpectDirect3DOff();
        }
        End();
    }
}

TEST_F(D3DStartupTest, SizeLimitsTakeTheSmallerSide) {
    struct Case {
        plat::DWORD minW, minH, maxW, maxH;
        int32_t min, max;
    };
    // Each limit comes from the smaller side: {1,8,2048,1024} gives min 1 and max 1024; when the
    // smaller side is 0, as in the first and third cases, the limits fall back to 32 and 256.
    const Case cases[] = {
        {0, 0, 0, 0, 32, 256},
        {1, 8, 2048, 1024, 1, 1024},
        {16, 0, 512, 0, 32, 256},
    };
    for (const Case& c : cases) {
        // maxW differs in each case, so it names the case.
        SCOPED_TRACE(c.maxW);
        dt::CapabilityProfile p = HalProfile();
        plat::D3DDEVICEDESC7& d = p.devices[0].desc;
        d.dwMinTextureWidth = c.minW;
        d.dwMinTextureHeight = c.minH;
        d.dwMaxTextureWidth = c.maxW;
        d.dwMaxTextureHeight = c.maxH;
        ASSERT_EQ(StartCustom(p), 0);
        EXPECT_EQ(Direct3DState.MinTextureSize, c.min);
        EXPECT_EQ(Direct3DState.MaxTextureSize, c.max);
        End();
    }
}

TEST_F(D3DStartupTest, RefusalsUndoEverything) {
    struct Case {
        const char* fault;
        const char* text;
    };
    // Faults at each start-up step in turn, from getting the object to enumerating textures; the
    // texture-stage fault has no log line of its own to check.
    const Case cases[] = {
        {"QueryInterface:Direct3D7", "Direct3Dオブジェクトの作成に失敗しました\n"},
        {"EnumDevices", NoDevice},
        {"EnumZBufferFormats", NoDepth},
        {"CreateDevice", "３Ｄデバイスの作成に失敗しました\n"},
        {"SetTextureStageState:12", nullptr},
        {"EnumTextureFormats", NoTexture},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // The fault stays on through the start and is set to 0 right after, so End and the next
        // case run without it.
        plat::testing::InjectFault(c.fault, 1000);
        ASSERT_EQ(StartWith("hal"), 0);
        plat::testing::InjectFault(c.fault, 0);
        const std::string log = TakeLog();
        if (c.text != nullptr) { EXPECT_TRUE(LogHas(log, c.text)); }
        // Checked even for late steps: success may only be logged once every step has passed.
        EXPECT_FALSE(LogHas(log, "Direct3D 関連の初期化は正常に終了しました"));
        ExpectDirect3DOff();
        End();
    }
}

TEST_F(D3DStartupTest, SecondStartUpIsRefusedSilently) {
    ASSERT_EQ(StartWith("hal"), 0);
    plat::IDirect3D7* object = Direct3DState.Direct3D;
    ASSERT_NE(object, nullptr);
    TakeLog();
    TakeJournal();
    // A second start while up returns -1 without a log line or any device call, and keeps the same
    // object and its single device.
    EXPECT_EQ(InitDirect3DSystem(), -1);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(Direct3DState.Direct3D, object);
    EXPECT_EQ(dt::GetCounters().liveDevices, 1);
}

TEST(TextureFormatIndex, FlagsPickTheSlot) {
    struct Case {
        uint8_t drawValid, alphaCh, alphaTest, bits;
        int32_t slot;
    };
    // Draw-valid graphs take 8 when either alpha flag is set, else 6 or 7; other graphs take 2 or
    // 3 for an alpha channel, which wins over alpha test, 4 or 5 for alpha test, 0 or 1 for plain,
    // the odd index being 32 bits.
    const Case cases[] = {
        {0, 0, 0, 16, 0},
        {0, 0, 0, 32, 1},
        {0, 1, 0, 16, 2},
        {0, 1, 0, 32, 3},
        {0, 0, 1, 16, 4},
        {0, 0, 1, 32, 5},
        {1, 0, 0, 16, 6},
        {1, 0, 0, 32, 7},
        {1, 1, 0, 16, 8},
        {1, 0, 1, 16, 8},
        {1, 0, 1, 32, 8},
        {1, 1, 1, 32, 8},
        {0, 1, 1, 16, 2},
        {0, 1, 1, 32, 3},
        // Anything but 16 counts as 32 bits.
        {0, 0, 0, 24, 1},
        {1, 0, 0, 0, 7},
    };
    for (const Case& c : cases) {
        GraphCreateFlags f{};
        f.DrawValid = c.drawValid;
        f.AlphaChFlag = c.alphaCh;
        f.AlphaTestFlag = c.alphaTest;
        f.ColorBitDepth = c.bits;
        EXPECT_EQ(GetTextureFormatIndex(&f), c.slot)
            << int{c.drawValid} << int{c.alphaCh} << int{c.alphaTest} << " " << int{c.bits};
    }
    // Out-of-range indices give null: 9 past the end for the slot accessor, -1 for the
    // colour-format one.
    EXPECT_EQ(GetTextureFormatSlot(9), nullptr);
    EXPECT_EQ(GetTextureColorFormat(-1), nullptr);
}

}  // namespace
}  // namespace kztest
