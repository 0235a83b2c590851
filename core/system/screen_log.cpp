// The on-screen log. Nothing in this program prints to it; it is offered and
// kept in step with start-up, shut-down and presentation.
#include "core/system/screen_log.h"

#include "core/bytes.h"
#include "core/strings.h"
#include "core/system/subsystems.h"
#include "core/system_state.h"

namespace {

constexpr int32_t LineCount = ScreenLogLineCount;
constexpr int32_t LineBytes = ScreenLogLineBytes;

ScreenLogState& Log() {
    return SystemState.ScreenLog;
}

// Takes the screen height, starting from DefaultScreenHeight, and divides it by the font size (16
// when unset or not positive, so the division is never by zero), capping the result at the
// buffer's line count; a 480-pixel screen at size 16 gives 30 lines.
int32_t VisibleLines() {
    int32_t sh = DefaultScreenHeight;
    GetScreenSize(nullptr, &sh);
    const int32_t size = Log().fontSize > 0 ? Log().fontSize : 16;
    const int32_t n = sh / size;
    return n > LineCount ? LineCount : n;
}

// Every operation but the end first makes sure the console and its font exist.
bool Ready() {
    // Initialises lazily, so printing before InitScreenLog works once the window and DirectDraw
    // object exist; until then every caller returns at once.
    if (!Log().initialised && InitScreenLog() != 0) return false;
    // Rebuilds the font whenever fontNeedsCreating reads 1 again, since its address is registered
    // with the font handle in EnsureScreenLogFont.
    EnsureScreenLogFont();
    return true;
}

}  // namespace

int InitScreenLog() {
    // Repeated calls return 0; until the DirectDraw object and main window exist it returns -1 and
    // leaves the state untouched.
    if (Log().initialised) return 0;
    if (!Subsystems.HasDirectDrawObject() || !SystemState.MainWindow) return -1;
    ScreenLogState& s = Log();
    s.initialised = 1;
    s.fontSize = 16;
    s.fontHandle = -1;
    s.fontNeedsCreating = 1;
    EnsureScreenLogFont();
    s.drawFlag = 0;
    s.tabWidth = 4;
    s.currentLine = 0;
    s.charsInLine = 0;
    s.lineWidthPixels = 0;
    FillBytes(s.lines, 0, sizeof s.lines);
    return 0;
}

int EnsureScreenLogFont() {
    ScreenLogState& s = Log();
    // Does nothing unless the flag asks for a font, so every operation can call it cheaply.
    if (s.fontNeedsCreating != 1) return 0;
    s.fontHandle = Subsystems.CreateFontToHandle(nullptr, s.fontSize, 4, 1, -1, -1, 0, -1, -1);
    s.fontNeedsCreating = 0;
    Subsystems.SetFontDeleteFlagPtr(s.fontHandle, &s.fontNeedsCreating);
    return 0;
}

int EndScreenLog() {
    ScreenLogState& s = Log();
    if (!s.initialised) return 0;
    if (s.fontHandle != -1) Subsystems.DeleteFontHandle(s.fontHandle);
    // Setting the flag back to 1 makes a later InitScreenLog build a fresh font.
    s.fontNeedsCreating = 1;
    s.fontHandle = -1;
    s.initialised = 0;
    return 0;
}

int ScreenLogNewLine() {
    if (!Ready()) return 0;
    ScreenLogState& s = Log();
    if (VisibleLines() > s.currentLine + 1) {
        ++s.currentLine;
    } else if (s.currentLine > 0) {
        // Source and destination overlap by all but one line.
        MoveBytes(s.lines[0], s.lines[1], static_cast<size_t>(s.currentLine) * LineBytes);
    }
    // Keeps the index inside the buffer whatever VisibleLines returned.
    if (s.currentLine >= LineCount) s.currentLine = LineCount - 1;
    FillBytes(s.lines[s.currentLine], 0, LineBytes);
    s.lineWidthPixels = 0;
    s.charsInLine = 0;
    return 0;
}

int ScreenLogAddChar(const char* p) {
    if (!Ready() || !p) return 0;
    ScreenLogState& s = Log();
    // A lead byte followed by a non-NUL byte is taken with it as one two-byte character; a lead
    // byte at the end of the string is taken alone, so the read never passes the terminator.
    const int32_t n = (p[1] != '\0' && Subsystems.IsLeadByte(p, SystemState.CharSetIndex)) ? 2 : 1;
    const int32_t width = Subsystems.GetFontStringWidth(p, n, s.fontHandle);
    int32_t sw = DefaultScreenWidth;
    GetScreenSize(&sw, nullptr);
    // Wraps first when the bytes would fill the line (one byte stays for the terminator) or the
    // pixels would reach the screen width: with LineBytes 8, charsInLine 6 and n 2, 8 >= 8 starts
    // a new line.
    if (s.charsInLine + n >= LineBytes || s.lineWidthPixels + width >= sw) ScreenLogNewLine();
    s.lineWidthPixels += width;
    char* line = s.lines[s.currentLine];
    CopyBytes(line + s.charsInLine, p, static_cast<size_t>(n));
    s.charsInLine += n;
    line[s.charsInLine] = '\0';
    return n;
}

int ScreenLogPrint(const char* text) {
    if (!Ready() || !text) return 0;
    for (const char* p = text; *p;) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\n') {
            ScreenLogNewLine();
            ++p;
        } else if (c == '\t') {
            // A tab becomes tabWidth spaces, not a jump to a tab stop.
            for (int32_t i = 0; i < Log().tabWidth; ++i) ScreenLogAddChar(" ");
            ++p;
        } else if (c == 7 || c == 8 || c == 11 || c == 12 || c == 13) {
            ++p;
        } else {
            // Advances by the bytes taken so two-byte characters are never split; any result but 2
            // advances one byte.
            p += ScreenLogAddChar(p) == 2 ? 2 : 1;
        }
    }
    return 0;
}

int ScreenLogClear() {
    if (!Ready()) return 0;
    ScreenLogState& s = Log();
    FillBytes(s.lines, 0, sizeof s.lines);
    s.currentLine = 0;
    s.charsInLine = 0;
    s.lineWidthPixels = 0;
    return 0;
}

int DrawScreenLog() {
    if (!Ready()) return 0;
    ScreenLogState& s = Log();
    const uint32_t white = Subsystems.ScreenColorFromRGB(255, 255, 255);
    const uint32_t black = Subsystems.ScreenColorFromRGB(0, 0, 0);
    const int32_t lines = VisibleLines();
    // Draws every visible row from the top, fontSize pixels apart, empty rows included, white on
    // black.
    for (int32_t i = 0; i < lines; ++i)
        Subsystems.PutStringWithFont(0, i * s.fontSize, s.lines[i], white, s.fontHandle, black);
    return 0;
}

int IsScreenLogDrawn() {
    return Log().drawFlag;
}
