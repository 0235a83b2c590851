// A program written against kzlib.h alone that walks through the library
// once and checks what it sees: start, a picture and a sheet of cells drawn
// and read back, a line and text, a presented frame, keys, time, a sound
// played and stopped, a missing file refused, end. It prints one line per
// step and exits with 0 when every step did what it should.
//
// Run it in a directory that holds Data/ (the build copies it beside the
// program); KZ_BACKEND=null runs it without a display or sound card.
#include <kzlib.h>

#include <cstdio>

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what);
    if (!ok) ++failures;
}

int Colour(int r, int g, int b) {
    return MakeScreenColor(r, g, b);
}

int CountPixels(int x0, int y0, int w, int h, int colour) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += ReadScreenPixel(x, y) == colour;
    return n;
}

}  // namespace

int main() {
    if (StartLibrary() != 0) {
        std::printf("FAIL start (see Log.txt)\n");
        return 1;
    }
    Check(true, "start");
    const int red = Colour(255, 0, 0), green = Colour(0, 255, 0), blue = Colour(0, 0, 255);
    const int white = Colour(255, 255, 255), black = Colour(0, 0, 0);

    Check(SelectDrawTarget(-2) == 0 && ClearTargetScreen() == 0, "back screen cleared");
    Check(ReadScreenPixel(320, 240) == black, "cleared to black");

    const int picture = LoadGraphFile("Data/picture.png", 0);
    Check(picture >= 0, "picture loaded");
    Check(PutGraph(100, 100, picture, 0) == 0, "picture drawn");
    Check(ReadScreenPixel(100, 100) == white && ReadScreenPixel(110, 110) == red && ReadScreenPixel(150, 110) == blue,
          "picture read back: frame, red half, blue half");

    int cells[3] = {-1, -1, -1};
    Check(LoadDivGraphFile("Data/cells.png", 3, 3, 1, 32, 32, cells, 0) == 0, "sheet cut into 3 cells");
    const int cellColours[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k) PutGraph(300 + 40 * k, 100, cells[k], 1);
    bool cellsOk = true;
    for (int k = 0; k < 3; ++k) {
        // The black corner is the transparent colour: the screen shows through.
        cellsOk = cellsOk && ReadScreenPixel(300 + 40 * k + 20, 120) == cellColours[k];
        cellsOk = cellsOk && ReadScreenPixel(300 + 40 * k + 2, 102) == black;
    }
    Check(cellsOk, "cells drawn with their transparent corners");

    Check(PutLine(0, 300, 639, 300, green, 1) == 0, "line drawn");
    Check(ReadScreenPixel(320, 300) == green && ReadScreenPixel(320, 301) == black, "line read back");

    Check(PutFormattedString(10, 10, white, "SCORE %d", 42) == 0, "text drawn");
    Check(CountPixels(10, 10, 120, 20, white) > 20, "text lit pixels");
    Check(ReadScreenPixel(-1, 0) == -1 && ReadScreenPixel(640, 480) == -1, "pixels outside the screen refused");
    Check(PresentScreen() == 0, "frame presented");

    char keys[256];
    Check(GetAllKeyStates(keys) == 0 && CheckKeyDown(0x01) == 0, "keys read (none down)");

    const int before = GetMilliCount(0);
    Check(WaitMilliseconds(50) == 0 && GetMilliCount(0) - before >= 50, "50 ms waited");
    Check(ProcessMessage() == 0, "messages served");

    const int tone = LoadSoundFile("Data/tone.wav", 1, -1);
    Check(tone >= 0, "sound loaded");
    Check(PlaySoundHandle(tone, 1, 1) == 0 && IsSoundHandlePlaying(tone) == 1, "sound playing");
    Check(StopSoundHandle(tone) == 0 && IsSoundHandlePlaying(tone) == 0, "sound stopped");

    int untouched[2] = {7, 7};
    Check(LoadGraphFile("Data/missing.png", 0) == -1, "missing picture refused");
    Check(LoadDivGraphFile("Data/missing.png", 2, 2, 1, 8, 8, untouched, 0) == -1 && untouched[0] == 7,
          "missing sheet refused, handles untouched");
    Check(LoadSoundFile("Data/missing.wav", 1, -1) == -1, "missing sound refused");

    Check(EndLibrary() == 0, "end");
    std::printf("%s\n", failures ? "walkthrough FAILED" : "walkthrough passed");
    return failures ? 1 : 0;
}
