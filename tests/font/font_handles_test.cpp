// Font handles: the table's limits and check numbers, the creation defaults
// and metrics, the face fall-backs and refusals, re-creation after a display
// loss, the standard font's lazy refresh and the lead-byte test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/system_state.h"
#include "font/font_handles.h"
#include "font/font_system.h"
#include "font/string_render.h"
#include "graphics/draw/draw_string.h"
#include "graphics/manager/restore.h"
#include "graphics/screen/ddraw_device.h"
#include "graphics/screen/screen_mode.h"
#include "platform/gdi/gdi_controls.h"
#include "platform/testing/testing.h"
#include "tests/font/font_test_env.h"

using namespace fonttest;

namespace {

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

TEST_F(FontLibraryTest, TheFortyFirstFontIsRefusedAndFreedSlotsAreTakenLowestFirst) {
    const int32_t used = FontSystem.Table.Count;  // the standard font and the on-screen log's
    EXPECT_EQ(used, 2);
    // Fills every slot left after the two that are already taken.
    for (int32_t i = used; i < FontTableSize; ++i) ASSERT_NE(Make(), -1) << i;
    TakeLog();
    EXPECT_EQ(Make(), -1);
    EXPECT_TRUE(Contains(TakeLog(), "作成できるフォントハンドル数 40 の限界を超えました")) << "the limit is named";

    const HandleValue gone = made_[5], alsoGone = made_[9];
    // Two freed slots, released in the reverse of slot order; the next creations still take the
    // lower slot first.
    DeleteFontHandle(alsoGone);
    DeleteFontHandle(gone);
    const HandleValue again = Make();
    EXPECT_EQ(HandleSlot(again), HandleSlot(gone)) << "the lowest free slot";
    EXPECT_EQ(IsValidFontHandle(gone), 0) << "a new check number";
    EXPECT_EQ(IsValidFontHandle(again), 1);
    EXPECT_EQ(HandleSlot(Make()), HandleSlot(alsoGone));

    // A slot asked for that is taken: refused without a log line.
    TakeLog();
    // The eighth argument asks for a particular slot. A taken slot is refused without a log line,
    // and FontTableSize is one past the last slot.
    EXPECT_EQ(CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, HandleSlot(again), -1), -1);
    EXPECT_EQ(TakeLog(), "");
    EXPECT_EQ(CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, FontTableSize, -1), -1) << "no such slot";
}

TEST_F(FontLibraryTest, CheckNumbersRunToTwoThousandFortySevenAndWrap) {
    FontSystem.Table.CheckCounter = 2046;
    const HandleValue a = Make(), b = Make(), c = Make();
    // The counter is given to the next handle and then advances; after 2047 it wraps to 0, so
    // check numbers fit in 11 bits.
    EXPECT_EQ(HandleCheck(a), 2046);
    EXPECT_EQ(HandleCheck(b), 2047);
    EXPECT_EQ(HandleCheck(c), 0);
    // Bits 27 to 30 hold the handle type: 4 << 27 = 0x20000000.
    EXPECT_EQ(static_cast<uint32_t>(c) & 0x78000000u, 0x20000000u) << "type 4";
    // A given check is taken as it is and leaves the counter alone.
    const HandleValue d = CreateFontToHandle(nullptr, 16, -1, 0, -1, -1, 0, 30, 700);
    made_.push_back(d);
    EXPECT_EQ(HandleCheck(d), 700);
    EXPECT_EQ(HandleSlot(d), 30);
    // A given check leaves the counter alone, so the counter goes on from 0 after c and the next
    // handle gets 1.
    EXPECT_EQ(HandleCheck(Make()), 1);
}

TEST_F(FontLibraryTest, CreationDefaults) {
    struct Case {
        int32_t type, edge, charset, depth, codePage;
        int32_t wantType, wantEdge, wantCharset;
        const char* what;
    } cases[] = {
        {0, 3, -1, 16, 932, 1, 3, 1, "an edge above 1 makes the font edged"},
        {1, -1, -1, 16, 932, 1, 1, 1, "an edged font without a size has edge 1"},
        {-1, -1, -1, 16, 932, 0, 1, 1, "all defaults"},
        {2, 1, 0, 16, 932, 2, 1, 0, "anti-aliased, default character set"},
        {2, -1, -1, 8, 932, 0, 1, 1, "no anti-aliasing on 8-bit screens"},
        {3, -1, -1, 8, 932, 1, 1, 1, "edged anti-aliased on 8 bits keeps the edge"},
        {0, -1, -1, 16, 949, 0, 1, 2, "the Korean code page"},
        {0, -1, 7, 16, 932, 0, 1, 1, "an index outside the table takes the default"},
        {5, -4, -1, 16, 932, 1, 1, 1, "types are masked, a negative edge is 1"},
    };
    for (const Case& c : cases) {
        // The code page and depth are put back right after creation, before any ASSERT can end the
        // test, so later cases and tests are not affected.
        plat::testing::SetCodePage(static_cast<unsigned>(c.codePage));
        ScreenModeState.SoftImageDepth = c.depth;
        const HandleValue h = CreateFontToHandle(nullptr, 16, -1, c.type, c.charset, c.edge, 0, -1, -1);
        ScreenModeState.SoftImageDepth = 16;
        plat::testing::SetCodePage(932);
        ASSERT_NE(h, -1) << c.what;
        made_.push_back(h);
        const FontData* f = GetFontData(h);
        EXPECT_EQ(f->typeFlags, c.wantType) << c.what;
        EXPECT_EQ(f->edgeSize, c.wantEdge) << c.what;
        EXPECT_EQ(f->charSetIndex, c.wantCharset) << c.what;
        // The memory-cache path is expected because no Direct3D device is in use.
        EXPECT_EQ(f->textureCache, 0) << "no Direct3D: memory caches";
    }
}

TEST_F(FontLibraryTest, CellAndTextHeightFromTheTextMetrics) {
    struct Case {
        int32_t maxWidth, height, edge;
        int32_t cell, textHeight;
    } cases[] = {
        {16, 16, 0, 16, 16}, {16, 16, 1, 24, 18}, {16, 17, 0, 16, 18}, {16, 17, 1, 24, 20},
        {9, 12, 0, 16, 12},  {1, 16, 3, 8, 22},   {33, 31, 2, 40, 36},
    };
    for (const auto& c : cases) {
        Synthetic().metrics.maxCharWidth = c.maxWidth;
        Synthetic().metrics.height = c.height;
        const HandleValue h = Make(c.height, c.edge > 0 ? 1 : 0, c.edge > 0 ? c.edge : -1);
        ASSERT_NE(h, -1);
        EXPECT_EQ(GetFontData(h)->cellSize, c.cell) << c.maxWidth << " edge " << c.edge;
        EXPECT_EQ(GetFontData(h)->textHeight, c.textHeight) << c.height << " edge " << c.edge;
    }
}

TEST_F(FontLibraryTest, FaceFallBacksAndTheirMessages) {
    // No face: the default face, reported as an empty name.
    const HandleValue plain = Make();
    char face[FontFaceNameSize] = "x";
    int32_t size = 0, thickness = 0;
    ASSERT_EQ(GetFontInfo(face, &size, &thickness, plain), 0);
    EXPECT_STREQ(face, "");
    EXPECT_EQ(size, 16);
    // With no face given, the font reports size 16 and thickness 6.
    EXPECT_EQ(thickness, 6);

    struct Case {
        const char* face;
        int faults;
        bool made;
        const char* message;
    } cases[] = {
        {"Named", 2, true, nullptr},  // the third character set is taken
        {"Named", 3, false, "指定のフォントの作成に失敗しました"},
        {nullptr, 2, true, nullptr},  // no face at all, with the default set
        {nullptr, 3, false, "フォントの作成に失敗しました"},
    };
    for (const Case& c : cases) {
        const int32_t before = FontSystem.Table.Count;
        TakeLog();
        // Failing CreateFontA twice still leaves a font made, while failing it three times
        // refuses; creation tries three times in all.
        plat::testing::InjectFault("CreateFontA", c.faults);
        const HandleValue h = Make(16, 0, -1, c.face);
        plat::testing::ClearFaults();
        EXPECT_EQ(h != -1, c.made) << c.faults;
        const std::string log = TakeLog();
        if (!c.made) {
            EXPECT_TRUE(Contains(log, c.message)) << log;
            // A refused creation leaves the table count as it was.
            EXPECT_EQ(FontSystem.Table.Count, before) << "the slot is empty again";
        }
    }
    char longName[600];
    std::fill(longName, longName + 599, 'F');
    longName[599] = '\0';
    const HandleValue longFace = Make(16, 0, -1, longName);
    ASSERT_NE(longFace, -1);
    // A 599-character face is cut to the buffer size less one, so the stored name keeps its
    // terminating zero.
    EXPECT_EQ(std::string(GetFontData(longFace)->faceName).size(), FontFaceNameSize - 1u) << "cut, not overrun";
}

TEST_F(FontLibraryTest, DamagedOrMissingFontFilesGiveTheCreationError) {
    plat::SetGlyphSource(nullptr);  // FreeType
    const std::filesystem::path dir = drawtest::WorkDir();
    // 2000 bytes of 0x11, which the font loader cannot read as a font.
    std::ofstream(dir / "broken.ttf", std::ios::binary) << std::string(2000, '\x11');
    plat::SetFontFileForFace("Broken", (dir / "broken.ttf").c_str());
    plat::SetFontFileForFace("Missing", (dir / "missing.ttf").c_str());
    for (const char* face : {"Broken", "Missing"}) {
        TakeLog();
        EXPECT_EQ(Make(16, 0, -1, face), -1) << face;
        EXPECT_TRUE(Contains(TakeLog(), "指定のフォントの作成に失敗しました")) << face;
    }
    // As the standard font: strings are refused with the invalid-handle message.
    const int32_t before = FontSystem.Table.Count;
    // A standard font that cannot be made leaves no standard handle, so string drawing then fails
    // with the invalid-handle message.
    SetStandardFontNameImpl("Broken", -1);
    EXPECT_EQ(GetStandardFontHandle(), -1);
    TakeLog();
    EXPECT_EQ(PutStringImpl(0, 0, "abc", 0xFFFF, 0), -1);
    EXPECT_TRUE(Contains(TakeLog(), "フォントハンドル値が異常です"));
    // The old standard font was deleted before the new one failed, so the count drops by one.
    EXPECT_EQ(FontSystem.Table.Count, before - 1) << "the old standard font went, nothing leaked";
    SetStandardFontNameImpl(nullptr, -1);
    EXPECT_EQ(IsValidFontHandle(GetStandardFontHandle()), 1);
}

TEST_F(FontLibraryTest, RecreationAfterALossKeepsHandlesSpacingAndOwners) {
    const HandleValue a = Make(16), b = Make(20, 1, 2);
    SetFontCharSpacing(3, b);
    int32_t flagA = 7, flagB = 7;
    SetFontDeleteFlagPtr(a, &flagA);
    SetFontDeleteFlagPtr(b, &flagB);
    // Registering a flag sets it to 0 at once.
    EXPECT_EQ(flagA, 0);
    const int32_t count = FontSystem.Table.Count;
    const int64_t created = plat::GetFontCreateCount();
    ASSERT_EQ(RecreateAllFonts(), 0);
    // Each font in the table is created once more.
    EXPECT_EQ(plat::GetFontCreateCount() - created, count) << "every font made again";
    EXPECT_EQ(FontSystem.Table.Count, count);
    EXPECT_EQ(IsValidFontHandle(a), 1);
    EXPECT_EQ(IsValidFontHandle(b), 1);
    EXPECT_EQ(GetFontData(b)->charSpacing, 3);
    EXPECT_EQ(GetFontData(b)->edgeSize, 2);
    EXPECT_EQ(GetFontSize(b), 20);
    // The owners hold valid handles: they are not told to make new fonts.
    EXPECT_EQ(flagA, 0);
    EXPECT_EQ(flagB, 0);
    DeleteFontHandle(b);
    // Deleting a handle sets its registered flag to 1.
    EXPECT_EQ(flagB, 1) << "the flag is still registered";

    // A font that cannot be made again is gone, and its owner is told.
    plat::testing::InjectFault("CreateFontA", 1000);
    RecreateAllFonts();
    plat::testing::ClearFaults();
    EXPECT_EQ(IsValidFontHandle(a), 0);
    EXPECT_EQ(flagA, 1);
}

TEST_F(FontLibraryTest, TheStandardFontIsRemadeOnlyWhenItsSettingsChange) {
    ASSERT_EQ(SetStandardFontSizeImpl(16), 0);
    const HandleValue before = GetStandardFontHandle();
    const int64_t created = plat::GetFontCreateCount();
    RefreshStandardFont();
    // -1 keeps the size in force, so nothing is created again.
    SetStandardFontSizeImpl(-1);  // the value in force: 16
    EXPECT_EQ(plat::GetFontCreateCount(), created);
    EXPECT_EQ(GetStandardFontHandle(), before);

    SetStandardFontTypeImpl(1);
    // A changed type creates exactly one new font and invalidates the old handle.
    EXPECT_EQ(plat::GetFontCreateCount(), created + 1);
    EXPECT_EQ(GetFontData(GetStandardFontHandle())->typeFlags, 1);
    EXPECT_EQ(IsValidFontHandle(before), 0);

    // A setting creation adjusts never compares equal: remade every time.
    GraphSystemState.StandardFont.EdgeSize = 3;
    SetStandardFontTypeImpl(0);
    const int64_t adjusted = plat::GetFontCreateCount();
    RefreshStandardFont();
    RefreshStandardFont();
    EXPECT_EQ(plat::GetFontCreateCount(), adjusted + 2);
    GraphSystemState.StandardFont.EdgeSize = 1;

    // Long names are cut the same way in the setting and the record.
    char longName[400];
    std::fill(longName, longName + 399, 'N');
    longName[399] = '\0';
    SetStandardFontNameImpl(longName, -1);
    const int64_t named = plat::GetFontCreateCount();
    RefreshStandardFont();
    // The setting and the record are cut the same way, so the refresh finds them equal and creates
    // nothing.
    EXPECT_EQ(plat::GetFontCreateCount(), named);
}

TEST_F(FontLibraryTest, WithoutTheDirectDrawObjectFontsRefuseSilently) {
    // The fixture is torn down and started again with DirectDraw565 output for this test.
    TearDown();
    made_.clear();
    Start(drawtest::Output::DirectDraw565);
    const HandleValue h = Make();
    ASSERT_NE(h, -1);
    plat::IDirectDraw7* saved = DirectDrawState.DirectDraw;
    // With the DirectDraw object cleared, each call below returns -1 without a log line; restoring
    // the object makes measuring work again.
    DirectDrawState.DirectDraw = nullptr;
    TakeLog();
    EXPECT_EQ(Make(), -1);
    EXPECT_EQ(InitFontSystem(), -1);
    EXPECT_EQ(SetStandardFontSizeThickness(nullptr, 20, 4), -1);
    EXPECT_EQ(GetFontStringWidth("abc", -1, h, 0), -1);
    EXPECT_EQ(TakeLog(), "");
    DirectDrawState.DirectDraw = saved;
    EXPECT_GT(GetFontStringWidth("abc", -1, h, 0), 0);
}

TEST(IsLeadByteTest, ByCharacterSetIndex) {
    // Each range is probed on both sides of its bounds: 0x80/0x81, 0x9F/0xA0, 0xDF/0xE0 and
    // 0xFC/0xFD.
    const unsigned char bytes[] = {0x41, 0x80, 0x81, 0x9F, 0xA0, 0xDF, 0xE0, 0xFC, 0xFD, 0xFF};
    // Lead bytes for indices 0, 1 (Shift-JIS ranges) and 2 (any byte from 0x80).
    const int shiftJis[] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0};
    const int hangeul[] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    for (size_t i = 0; i < sizeof bytes; ++i) {
        const char c[2] = {static_cast<char>(bytes[i]), 0};
        EXPECT_EQ(IsLeadByte(c, 0), shiftJis[i]) << std::hex << int(bytes[i]);
        // Index 1 must give the same answers as index 0.
        EXPECT_EQ(IsLeadByte(c, 1), shiftJis[i]) << std::hex << int(bytes[i]);
        EXPECT_EQ(IsLeadByte(c, 2), hangeul[i]) << std::hex << int(bytes[i]);
    }
}

}  // namespace
