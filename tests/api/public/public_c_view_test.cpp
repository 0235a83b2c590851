// The public header used from a C program: the records have the layout the
// C side fills, and a frame runs from start to end.
#include "public_fixture.h"

extern "C" {
int KzCViewFillRecords(unsigned* greenWidth, unsigned* unusedMask, unsigned* ddSize, int* clippedRight);
int KzCViewRunFrame(void);
}

namespace {

TEST(PublicHeaderFromC, RecordsFilledThroughTheCView) {
    unsigned greenWidth = 0, unusedMask = 0, ddSize = 0;
    int clippedRight = 0;
    ASSERT_EQ(KzCViewFillRecords(&greenWidth, &unusedMask, &ddSize, &clippedRight), 0);
    EXPECT_EQ(greenWidth, 5u);
    EXPECT_EQ(unusedMask, 0x8000u);
    EXPECT_EQ(ddSize, 32u);
    EXPECT_EQ(clippedRight, 30);
}

class PublicCViewTest : public kzpublic::PublicLibraryTest {};

TEST_F(PublicCViewTest, AFrameFromStartToEnd) {
    EXPECT_EQ(KzCViewRunFrame(), 0);
}

}  // namespace
