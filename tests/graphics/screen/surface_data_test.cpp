// Surface data records: storage rules, fall-backs, nested locks, restore,
// fills and the handle table, on the DirectDraw stand-in.
#include <gtest/gtest.h>

#include "graphics/image/screen_color.h"
#include "graphics/model/surface_records.h"
#include "graphics/screen/screen_mode.h"
#include "graphics/screen/surface_data.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/testing/faults.h"
#include "tests/graphics/screen/screen2_fixture.h"

namespace {

using screen2_test::Output;
using screen2_test::ScreenFixture;
using screen2_test::ScreenOptions;

// Both test factories build records from these flags. AlphaTestFlag is always set to 1, so the
// stored records show that AddSurfaceData clears it: every check expects 0.
GraphCreateFlags Flags2D(int depth, int alpha, int systemMem, int single = 0, int palette = 0) {
    GraphCreateFlags f{};
    f.ColorBitDepth = static_cast<uint8_t>(depth);
    f.AlphaChFlag = static_cast<uint8_t>(alpha);
    f.SystemMemFlag = static_cast<uint8_t>(systemMem);
    f.SingleChannelFlag = static_cast<uint8_t>(single);
    f.PaletteFlag = static_cast<uint8_t>(palette);
    f.AlphaTestFlag = 1;
    return f;
}

// Texture formats as the Direct3D back end would install them: one 565 slot.
int32_t TextureIndex(const GraphCreateFlags*) {
    // PaletteImageKeyAndTextureMemory expects this value, 2, as the texture record's FormatIndex.
    return 2;
}
// The slot and descriptor ignore their index and both describe the 565 format. Installing all
// three services lets a texture record be made. Putting back only the slot service makes the add
// fail.
const plat::DDPIXELFORMAT* TextureSlot(int32_t) {
    return GetMemImgDDFormat(MemImgRGB565, 0, 0);
}
const PixelFormatDesc* TextureFormat(int32_t) {
    return GetMemImgFormatDesc(MemImgRGB565, 0, 0);
}

class SurfaceDataTest : public ::testing::Test {
  protected:
    // Every test runs on the 16-bit 565 DirectDraw output. If the screen fails to start, the test
    // stops before any record is made.
    void SetUp() override {
        ScreenOptions o;
        o.output = Output::Dd565;
        ASSERT_TRUE(screen.Start(o));
    }
    // Records are deleted while the screen is still started. The three texture services are then
    // put back to the absent ones, so that a test which installed them does not pass them on to
    // the next test.
    void TearDown() override {
        DeleteAllSurfaceData();
        SurfaceDataEnv.GetTextureFormatIndex = AbsentSurfaceDataServices.GetTextureFormatIndex;
        SurfaceDataEnv.GetTextureFormatSlot = AbsentSurfaceDataServices.GetTextureFormatSlot;
        SurfaceDataEnv.GetTextureColorFormat = AbsentSurfaceDataServices.GetTextureColorFormat;
        screen.Stop();
    }
    ScreenFixture screen;
};

// Each case maps creation flags to a storage. With software 1 the record holds a MEMIMG of the
// given kind and no DirectDraw surface. Otherwise it holds a surface. In every case DrawValid is 1
// and AlphaTestFlag is 0.
TEST_F(SurfaceDataTest, FlagsChooseTheStorage) {
    struct Case {
        const char* name;
        GraphCreateFlags flags;
        uint32_t software;
        int32_t formatIndex;
        uint8_t systemMem;
        int32_t kind;  // MEMIMG kind when software
    } cases[] = {
        {"plain 16", Flags2D(16, 0, 0), 0, SurfaceDataFormatPlain, 0, -1},
        {"plain asks system memory", Flags2D(16, 0, 1), 1, SurfaceDataFormatMemImg16, 1, MemImgRGB565},
        {"alpha 16 in hardware output", Flags2D(16, 1, 0), 1, SurfaceDataFormatMemImg16A, 1, MemImgRGB565},
        {"alpha 32", Flags2D(32, 1, 0), 1, SurfaceDataFormatMemImg32A, 1, MemImgXRGB8888},
        {"32 in system memory", Flags2D(32, 0, 1), 1, SurfaceDataFormatMemImg32, 1, MemImgXRGB8888},
        {"single channel", Flags2D(16, 0, 0, 1), 1, 0, 1, MemImgChannel8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's record is deleted at the end of the loop, so every case starts from the same
        // table.
        const HandleValue h = AddSurfaceData(1, 8, 4, 0, &c.flags);
        ASSERT_NE(h, -1);
        const SurfaceData* sd = GetSurfaceData(h);
        ASSERT_NE(sd, nullptr);
        EXPECT_EQ(sd->SoftwareFlag, c.software);
        EXPECT_EQ(sd->FormatIndex, c.formatIndex);
        EXPECT_EQ(sd->Flags.SystemMemFlag, c.systemMem);
        EXPECT_EQ(sd->Flags.DrawValid, 1);
        EXPECT_EQ(sd->Flags.AlphaTestFlag, 0);
        if (c.software == 1) {
            EXPECT_EQ(sd->Surface, nullptr);
            EXPECT_EQ(sd->Image.Kind, c.kind);
            EXPECT_EQ(sd->Image.Width, 8);
        } else {
            EXPECT_NE(sd->Surface, nullptr);
        }
        EXPECT_EQ(DeleteSurfaceData(h), 0);
    }
}

// A system-memory palette image made with key 0x123456 reports TransColor 0xFFFF. A 16-bit alpha
// texture asking for system memory becomes a hardware surface with SystemMemFlag cleared.
TEST_F(SurfaceDataTest, PaletteImageKeyAndTextureMemory) {
    const GraphCreateFlags pal = Flags2D(16, 0, 1, 0, 1);
    const HandleValue h = AddSurfaceData(1, 4, 4, 0x123456, &pal);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetSurfaceData(h)->Image.TransColor, 0xFFFFu);

    SurfaceDataEnv.GetTextureFormatIndex = TextureIndex;
    SurfaceDataEnv.GetTextureFormatSlot = TextureSlot;
    SurfaceDataEnv.GetTextureColorFormat = TextureFormat;
    GraphCreateFlags tex = Flags2D(16, 1, 1);
    tex.TextureFlag = 1;
    const HandleValue t = AddSurfaceData(1, 8, 8, 0, &tex);
    ASSERT_NE(t, -1);
    const SurfaceData* sd = GetSurfaceData(t);
    EXPECT_EQ(sd->Flags.SystemMemFlag, 0);
    EXPECT_EQ(sd->Flags.AlphaTestFlag, 0);
    EXPECT_EQ(sd->SoftwareFlag, 0u);
    EXPECT_EQ(sd->FormatIndex, 2);

    // Without the Direct3D formats no texture can be made.
    SurfaceDataEnv.GetTextureFormatSlot = AbsentSurfaceDataServices.GetTextureFormatSlot;
    // Count is read before and after the failed add to show that the refusal leaves no record in
    // the table.
    const int32_t before = SurfaceDataTable.Count;
    EXPECT_EQ(AddSurfaceData(1, 8, 8, 0, &tex), -1);
    EXPECT_EQ(SurfaceDataTable.Count, before);
}

TEST_F(SurfaceDataTest, SoftwareRenderingMakesMemImgs) {
    // TearDown does not reset ScreenModeState, so this test puts SoftwareDraw and ColorBitDepth
    // back to 0 and 16 at its end.
    ScreenModeState.SoftwareDraw = 1;
    const GraphCreateFlags f = Flags2D(16, 0, 0);
    const HandleValue h = AddSurfaceData(1, 8, 8, 0, &f);
    ASSERT_NE(h, -1);
    EXPECT_EQ(GetSurfaceData(h)->SoftwareFlag, 1u);
    EXPECT_EQ(GetSurfaceData(h)->FormatIndex, SurfaceDataFormatMemImg16);
    DeleteSurfaceData(h);
    // An 8-bit screen keeps DirectDraw surfaces even in software rendering.
    ScreenModeState.ColorBitDepth = 8;
    const HandleValue p = AddSurfaceData(1, 8, 8, 0, &f);
    ASSERT_NE(p, -1);
    EXPECT_EQ(GetSurfaceData(p)->SoftwareFlag, 0u);
    DeleteSurfaceData(p);
    ScreenModeState.ColorBitDepth = 16;
    ScreenModeState.SoftwareDraw = 0;
}

// Width 200 is wider than the screen, so the record goes straight to system memory. One offscreen
// fault makes the video-memory attempt fail and the record is retried in system memory. Each case
// is checked both through SystemMemFlag and through the surface's DDSCAPS_VIDEOMEMORY bit.
TEST_F(SurfaceDataTest, PlainSurfaceFallsBackToSystemMemory) {
    const GraphCreateFlags f = Flags2D(16, 0, 0);
    struct Case {
        const char* name;
        int32_t width;
        int faults;
        uint8_t systemMem;
    } cases[] = {
        {"fits the screen: video memory", 16, 0, 0},
        {"wider than the screen: system memory at once", 200, 0, 1},
        {"video memory refused: retried in system memory", 16, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.faults) plat::testing::InjectFault("CreateSurface:offscreen", c.faults);
        const HandleValue h = AddSurfaceData(1, c.width, 4, 0, &f);
        ASSERT_NE(h, -1);
        const SurfaceData* sd = GetSurfaceData(h);
        EXPECT_EQ(sd->Flags.SystemMemFlag, c.systemMem);
        plat::DDSCAPS2 caps{};
        sd->Surface->GetCaps(&caps);
        EXPECT_EQ((caps.dwCaps & plat::DDSCAPS_VIDEOMEMORY) != 0, c.systemMem == 0);
        DeleteSurfaceData(h);
        // Faults are cleared after each case, so an unused fault cannot carry into the next case.
        plat::testing::ClearFaults();
    }
    // With two faults both the video-memory attempt and the system-memory retry fail. The add
    // returns -1 and leaves the count unchanged.
    plat::testing::InjectFault("CreateSurface:offscreen", 2);
    const int32_t before = SurfaceDataTable.Count;
    EXPECT_EQ(AddSurfaceData(1, 16, 4, 0, &f), -1);
    EXPECT_EQ(SurfaceDataTable.Count, before);
    EXPECT_EQ(plat::ddraw_testing::GetCounters().liveSurfaces, 3);  // the back screen and the two work surfaces
}

// For both storages, the first lock returns 0 and a pointer to the top-left of rectangle a. A
// second lock with another rectangle returns -2 and hands back the same pointer and pitch.
// LockCount counts both locks.
TEST_F(SurfaceDataTest, NestedLocksShareTheOutermostPointer) {
    for (int systemMem = 0; systemMem <= 1; ++systemMem) {
        SCOPED_TRACE(systemMem ? "MEMIMG" : "surface");
        const GraphCreateFlags f = Flags2D(16, 0, systemMem);
        const HandleValue h = AddSurfaceData(1, 16, 8, 0, &f);
        ASSERT_NE(h, -1);
        const int32_t locksBefore = plat::ddraw_testing::GetCounters().locksHeld;
        plat::RECT a{2, 3, 6, 5};
        plat::RECT b{0, 0, 16, 8};
        int32_t pitch = 0, pitch2 = 0;
        void* px = nullptr;
        void* px2 = nullptr;
        ASSERT_EQ(LockSurfaceData(h, &pitch, &px, 0, &a, nullptr), 0);
        const SurfaceData* sd = GetSurfaceData(h);
        // Worked: row 3, column 2 at 2 bytes per 16-bit pixel gives Pixels + 3 * Pitch + 4.
        if (systemMem) { EXPECT_EQ(px, sd->Image.Pixels + 3 * sd->Image.Pitch + 2 * 2); }
        EXPECT_EQ(LockSurfaceData(h, &pitch2, &px2, 1, &b, nullptr), -2);
        EXPECT_EQ(px2, px);
        EXPECT_EQ(pitch2, pitch);
        EXPECT_EQ(sd->LockCount, 2);
        EXPECT_EQ(UnlockSurfaceData(h, &b), 0);
        // After the inner unlock the surface still holds its one DirectDraw lock. The counter
        // falls back only at the outer unlock, and a further unlock returns -1.
        if (!systemMem) { EXPECT_EQ(plat::ddraw_testing::GetCounters().locksHeld, locksBefore + 1); }
        EXPECT_EQ(UnlockSurfaceData(h, &a), 0);
        EXPECT_EQ(plat::ddraw_testing::GetCounters().locksHeld, locksBefore);
        EXPECT_EQ(UnlockSurfaceData(h, &a), -1);
        // A rectangle outside the record is refused.
        plat::RECT out{10, 0, 20, 4};
        // Columns 10..20 run past the 16-pixel width, so the lock returns -1.
        EXPECT_EQ(LockSurfaceData(h, &pitch, &px, 0, &out, nullptr), -1);
        DeleteSurfaceData(h);
    }
}

TEST_F(SurfaceDataTest, LockFailureLeavesTheRecordUnlocked) {
    const GraphCreateFlags f = Flags2D(16, 0, 0);
    const HandleValue h = AddSurfaceData(1, 16, 8, 0, &f);
    ASSERT_NE(h, -1);
    // The injected Lock fault makes the lock return -1. LockCount stays 0, so a later unlock has
    // nothing to release and also returns -1.
    plat::testing::InjectFault("Lock", 1);
    int32_t pitch = 0;
    void* px = nullptr;
    EXPECT_EQ(LockSurfaceData(h, &pitch, &px, 0, nullptr, nullptr), -1);
    EXPECT_EQ(GetSurfaceData(h)->LockCount, 0);
    EXPECT_EQ(UnlockSurfaceData(h, nullptr), -1);
    DeleteSurfaceData(h);
}

TEST_F(SurfaceDataTest, RestoreReportsLostPixelsOnce) {
    const GraphCreateFlags plain = Flags2D(16, 0, 0);
    const GraphCreateFlags soft = Flags2D(16, 0, 1);
    const HandleValue h = AddSurfaceData(1, 8, 8, 0, &plain);
    const HandleValue m = AddSurfaceData(1, 8, 8, 0, &soft);
    ASSERT_NE(h, -1);
    ASSERT_NE(m, -1);
    EXPECT_EQ(RestoreSurfaceData(h), 0);
    // After the loss the system-memory record restores with 0. The video record reports -1 once
    // for its lost pixels, then 0 on the next restore.
    plat::ddraw_testing::LoseVideoMemorySurfaces();
    EXPECT_EQ(RestoreSurfaceData(m), 0);
    EXPECT_EQ(RestoreSurfaceData(h), -1);
    EXPECT_EQ(RestoreSurfaceData(h), 0);
    DeleteSurfaceData(h);
    DeleteSurfaceData(m);
}

TEST_F(SurfaceDataTest, FillAndColorKeyOnBothStorages) {
    const GraphCreateFlags plain = Flags2D(16, 0, 0);
    const GraphCreateFlags soft = Flags2D(16, 0, 1);
    const HandleValue h = AddSurfaceData(1, 4, 2, 0x00FF00FF, &plain);
    const HandleValue m = AddSurfaceData(1, 4, 2, 0x00FF00FF, &soft);
    ASSERT_NE(h, -1);
    ASSERT_NE(m, -1);
    // From the key 0x00FF00FF the surface record gets a source colour key whose low and high
    // values are both the screen colour of (255, 0, 255). The MEMIMG record accepts
    // SetSurfaceDataColorKey and leaves TransColor as it was.
    plat::DDCOLORKEY key{};
    GetSurfaceData(h)->Surface->GetColorKey(plat::DDCKEY_SRCBLT, &key);
    EXPECT_EQ(key.dwColorSpaceLowValue, ScreenColorFromRGB(255, 0, 255));
    EXPECT_EQ(key.dwColorSpaceHighValue, key.dwColorSpaceLowValue);
    const uint32_t keyBefore = GetSurfaceData(m)->Image.TransColor;
    EXPECT_EQ(SetSurfaceDataColorKey(m), 0);
    EXPECT_EQ(GetSurfaceData(m)->Image.TransColor, keyBefore);

    // A MEMIMG record has no surface to fill through: its pixels are filled.
    for (HandleValue r : {h, m}) {
        EXPECT_EQ(FillSurfaceData(r, 255, 0, 0, 255), 0);
        int32_t pitch = 0;
        void* px = nullptr;
        ASSERT_EQ(LockSurfaceData(r, &pitch, &px, 0, nullptr, nullptr), 0);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(static_cast<uint16_t*>(px)[y * pitch / 2 + x], 0xF800u) << x << "," << y;
        UnlockSurfaceData(r, nullptr);
    }
    DeleteSurfaceData(h);
    DeleteSurfaceData(m);
}

TEST_F(SurfaceDataTest, ReleaseAndCreateRebuildTheSameStorage) {
    for (int systemMem = 0; systemMem <= 1; ++systemMem) {
        const GraphCreateFlags f = Flags2D(16, 0, systemMem);
        const HandleValue h = AddSurfaceData(1, 8, 8, 0, &f);
        ASSERT_NE(h, -1);
        const uint32_t soft = GetSurfaceData(h)->SoftwareFlag;
        const int32_t index = GetSurfaceData(h)->FormatIndex;
        // Release empties both storages: no surface and no MEMIMG pixels. Create rebuilds with the
        // same SoftwareFlag and FormatIndex, so exactly the earlier storage kind comes back.
        EXPECT_EQ(ReleaseSurfaceDataSurface(h), 0);
        EXPECT_EQ(GetSurfaceData(h)->Surface, nullptr);
        EXPECT_EQ(MemImgHasPixels(&GetSurfaceData(h)->Image), 0);
        EXPECT_EQ(CreateSurfaceDataSurface(h), 0);
        EXPECT_EQ(GetSurfaceData(h)->SoftwareFlag, soft);
        EXPECT_EQ(GetSurfaceData(h)->FormatIndex, index);
        EXPECT_TRUE(GetSurfaceData(h)->Surface != nullptr || MemImgHasPixels(&GetSurfaceData(h)->Image));
        DeleteSurfaceData(h);
    }
}

TEST_F(SurfaceDataTest, HandleTableRefusesStaleAndForeignHandles) {
    const GraphCreateFlags f = Flags2D(16, 0, 1);
    const HandleValue a = AddSurfaceData(1, 2, 2, 0, &f);
    const HandleValue b = AddSurfaceData(1, 2, 2, 0, &f);
    const HandleValue c = AddSurfaceData(1, 2, 2, 0, &f);
    ASSERT_NE(c, -1);
    // Three adds fill slots 0 to 2. Deleting the middle record leaves End at 3. Deleting the last
    // one lowers End to 1, and the next add reuses slot 1, which makes b stale.
    EXPECT_EQ(SurfaceDataTable.End, 3);
    EXPECT_EQ(DeleteSurfaceData(b), 0);
    EXPECT_EQ(SurfaceDataTable.End, 3);
    EXPECT_EQ(DeleteSurfaceData(c), 0);
    EXPECT_EQ(SurfaceDataTable.End, 1);  // lowered past the free slot 1
    const HandleValue d = AddSurfaceData(1, 2, 2, 0, &f);
    EXPECT_EQ(HandleSlot(d), 1);
    const uint32_t ua = static_cast<uint32_t>(a);
    const HandleValue bad[] = {
        b,                                                            // stale: slot 1 holds a new record
        static_cast<HandleValue>((ua & ~0x78000000u) | 0x28000000u),  // a piece's type
        static_cast<HandleValue>(ua | 0x80000000u),                   // bit 31
        -1,
    };
    // Every entry point must refuse each bad handle, returning nullptr or -1.
    for (HandleValue h : bad) {
        EXPECT_EQ(GetSurfaceData(h), nullptr) << std::hex << h;
        EXPECT_EQ(IncSurfaceDataRef(h), -1);
        EXPECT_EQ(LockSurfaceData(h, nullptr, nullptr, 0, nullptr, nullptr), -1);
        EXPECT_EQ(FillSurfaceData(h, 0, 0, 0, 0), -1);
        EXPECT_EQ(DeleteSurfaceData(h), -1);
    }
    // A new record starts with one reference: increment returns 2, decrement returns 1. After a
    // and d are deleted, End and Count are both 0.
    EXPECT_EQ(IncSurfaceDataRef(a), 2);
    EXPECT_EQ(DecSurfaceDataRef(a), 1);
    DeleteSurfaceData(a);
    DeleteSurfaceData(d);
    EXPECT_EQ(SurfaceDataTable.End, 0);
    EXPECT_EQ(SurfaceDataTable.Count, 0);
    // Sizes that do not fit the record's 16-bit fields are refused.
    EXPECT_EQ(AddSurfaceData(1, 70000, 2, 0, &f), -1);
    // A zero height is refused as well as an oversized width.
    EXPECT_EQ(AddSurfaceData(1, 2, 0, 0, &f), -1);
}

}  // namespace
