/* The public header compiled as C, and used from C: records filled, and a
 * frame drawn and read back between start and end. */
#include "api/kzlib.h"

int KzCViewFillRecords(unsigned* greenWidth, unsigned* unusedMask, unsigned* ddSize, int* clippedRight) {
    PixelFormatDesc desc;
    DDPIXELFORMAT format;
    RECT rect = {30, 40, 10, 20};
    const RECT clip = {0, 0, 640, 480};
    if (FillColorFormat(&desc, 16, 0x7C00, 0x03E0, 0x001F, 0) != 0) return -1;
    if (FillDDPixelFormat(&format, 16, 0xF800, 0x07E0, 0x001F, 0) != 0) return -1;
    if (ClipRect(&rect, &clip) != 0) return -1;
    *greenWidth = desc.GW;
    *unusedMask = desc.NM;
    *ddSize = format.dwSize;
    *clippedRight = rect.right;
    return 0;
}

/* 0 when every step did what it should; else the number of the failed step. */
int KzCViewRunFrame(void) {
    int red, score;
    if (StartLibrary() != 0) return 1;
    if (SelectDrawTarget(-2) != 0) return 2;
    if (ClearTargetScreen() != 0) return 3;
    red = MakeScreenColor(255, 0, 0);
    if (PutLine(0, 10, 100, 10, red, 1) != 0) return 4;
    if (ReadScreenPixel(50, 10) != red || ReadScreenPixel(50, 11) == red) return 5;
    score = 1234;
    if (PutFormattedString(0, 20, red, "SCORE %05d", score) != 0) return 6;
    if (PresentScreen() != 0) return 7;
    if (ProcessMessage() != 0) return 8;
    if (EndLibrary() != 0) return 9;
    return 0;
}
