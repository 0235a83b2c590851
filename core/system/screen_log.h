#pragma once
// The on-screen log: up to 80 lines of text drawn over the picture.
#include <cstdint>

int InitScreenLog();  // 0, or -1 before DirectDraw and the main window exist
int EndScreenLog();   // 0
int ScreenLogPrint(const char* text);
int ScreenLogClear();
int DrawScreenLog();
int IsScreenLogDrawn();
int EnsureScreenLogFont();
int ScreenLogNewLine();
int ScreenLogAddChar(const char* p);  // bytes taken (1 or 2); 0 when not initialised
