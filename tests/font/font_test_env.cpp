/*
 * Starts the draw library with synthetic glyphs and debug-log capture for each font test, and
 * tears it down after deleting every font Make created and zeroing the two font cache settings.
 */
#include "tests/font/font_test_env.h"

#include "font/font_handles.h"
#include "platform/testing/testing.h"

namespace fonttest {

void FontLibraryTest::Start(drawtest::Output output, const char* direct3DProfile) {
    ASSERT_TRUE(drawtest::StartDrawLibrary(output, direct3DProfile));
    UseSyntheticGlyphs();
    plat::testing::StartDebugCapture();
}

void FontLibraryTest::TearDown() {
    for (HandleValue h : made_) DeleteFontHandle(h);
    FontSystem.FontCacheCellCount = 0;
    FontSystem.NoFontTextureCache = 0;
    drawtest::EndDrawLibrary();
}

std::string FontLibraryTest::TakeLog() {
    return plat::testing::TakeDebugCapture();
}

HandleValue FontLibraryTest::Make(int32_t size, int32_t type, int32_t edge, const char* face) {
    const HandleValue h = CreateFontToHandle(face, size, -1, type, -1, edge, 0, -1, -1);
    // A failed creation returns -1 and is not recorded, so TearDown never deletes it.
    if (h != -1) made_.push_back(h);
    return h;
}

}  // namespace fonttest
