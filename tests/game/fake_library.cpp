#include "fake_library.h"

#include <cstdarg>
#include <cstdio>

#include "api/kzlib.h"

namespace fake {

namespace {

// Null until the first Lib call. Reset deletes it, so a Library& taken before a Reset must not be
// used after it.
Library* current = nullptr;

void Record(const char* name, std::vector<int> args, std::string text = {}) {
    Library& l = Lib();
    // Stamps the frame as it is before the function acts, so a PresentScreen call counts in the
    // frame it ends, not the next one.
    l.calls.push_back({name, std::move(args), std::move(text), l.frame});
}

bool Fails(const char* file) {
    return Lib().failingFiles.count(file) != 0;
}

bool Playing(int sound) {
    Library& l = Lib();
    auto it = l.soundEndsAtFrame.find(sound);
    if (it == l.soundEndsAtFrame.end()) return false;
    // An end of -1 (a looped play) never stops on its own. Otherwise, a play started at frame 200
    // with length 8 ends at 208 and counts as playing for frames 200..207.
    return it->second < 0 || l.frame < it->second;
}

}  // namespace

Library& Lib() {
    if (!current) current = new Library();
    return *current;
}

void Reset() {
    delete current;
    current = new Library();
}

std::vector<Call> CallsOf(const std::string& name) {
    std::vector<Call> out;
    for (const Call& c : Lib().calls) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

int CountOf(const std::string& name) {
    return static_cast<int>(CallsOf(name).size());
}

int GraphOf(const std::string& file) {
    int handle = -1;
    // The map runs in ascending handle order and the last match wins. Handles only grow, so this
    // gives the most recent load of the file.
    for (const auto& [h, f] : Lib().graphFiles) {
        if (f == file) handle = h;
    }
    return handle;
}

int SoundOf(const std::string& file) {
    int handle = -1;
    for (const auto& [h, f] : Lib().soundFiles) {
        if (f == file) handle = h;
    }
    return handle;
}

void SetKey(int code, bool down) {
    // Masks the code to its low byte so any code indexes the 256 bytes; codes 256 apart share one
    // key.
    Lib().keys[code & 0xFF] = down ? 1 : 0;
}

int Color565(int r, int g, int b) {
    // Keeps the top 5, 6 and 5 bits. For example, (255, 0, 0) gives 31 << 11 = 63488.
    return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
}

}  // namespace fake

using fake::Lib;
using fake::Record;

int StartLibrary() {
    Record("StartLibrary", {});
    return 0;
}

int EndLibrary() {
    Record("EndLibrary", {});
    return 0;
}

int ProcessMessage() {
    Record("ProcessMessage", {});
    fake::Library& l = Lib();
    // This call is recorded first, so it counts toward callLimit. With endAtFrame 0 the very first
    // call already gives -1.
    return l.frame >= l.endAtFrame || l.calls.size() >= l.callLimit ? -1 : 0;
}

int WaitMilliseconds(int ms) {
    Record("WaitMilliseconds", {ms});
    // The clock moves only through waits, starting from 1000.
    Lib().milliCount += ms;
    return 0;
}

int GetMilliCount(int ignored) {
    Record("GetMilliCount", {ignored});
    return Lib().milliCount;
}

int GetRandomUpTo(int n) {
    fake::Library& l = Lib();
    int value;
    // Sources are tried in order: queued values first, then the hook, then the built-in generator.
    if (!l.randoms.empty()) {
        value = l.randoms.front();
        l.randoms.pop_front();
    } else if (l.random) {
        value = l.random(n);
    } else {
        // A linear congruential step that wraps in 32 bits. With n = 3, (seed >> 8) % 4 gives
        // 0..3. A negative n gives 0, but the seed still advances.
        l.randomSeed = l.randomSeed * 1103515245u + 12345u;
        value = n < 0 ? 0 : static_cast<int>((l.randomSeed >> 8) % static_cast<uint32_t>(n + 1));
    }
    Record("GetRandomUpTo", {n, value});
    return value;
}

int CheckKeyDown(int key) {
    if (Lib().onKeyRead) Lib().onKeyRead();
    // Only a byte of exactly 1 counts as down.
    const int down = Lib().keys[key & 0xFF] == 1 ? 1 : 0;
    Record("CheckKeyDown", {key, down});
    return down;
}

int GetAllKeyStates(char* buffer) {
    if (Lib().onKeyRead) Lib().onKeyRead();
    // The buffer must hold 256 bytes.
    for (int i = 0; i < 256; ++i) buffer[i] = static_cast<char>(Lib().keys[i]);
    Record("GetAllKeyStates", {});
    return 0;
}

int MakeScreenColor(int r, int g, int b) {
    Record("MakeScreenColor", {r, g, b});
    return fake::Color565(r, g, b);
}

int ReadScreenPixel(int x, int y) {
    const int value = Lib().pixel ? Lib().pixel(x, y) : 0;
    Record("ReadScreenPixel", {x, y, value});
    return value;
}

int PresentScreen() {
    Record("PresentScreen", {});
    fake::Library& l = Lib();
    l.frame += 1;
    // The hook sees the new count of presents, and keys it sets are read in the following frame.
    if (l.onPresent) l.onPresent(l.frame);
    return 0;
}

int DeleteAllGraphs(int logFlag) {
    Record("DeleteAllGraphs", {logFlag});
    // nextGraph is not reset, so later loads never reuse a cleared handle.
    Lib().graphFiles.clear();
    return 0;
}

int LoadGraphFile(const char* file, int notUse3D) {
    fake::Library& l = Lib();
    int handle = -1;
    if (!fake::Fails(file)) {
        handle = l.nextGraph++;
        l.graphFiles[handle] = file;
    }
    Record("LoadGraphFile", {notUse3D, handle}, file);
    return handle;
}

int LoadDivGraphFile(const char* file, int count, int xCount, int yCount, int width, int height, int* handles,
                     int notUse3D) {
    fake::Library& l = Lib();
    int result = -1;
    if (!fake::Fails(file)) {
        // handles must have room for count entries. On failure it is left untouched, and the 0
        // returned on success is not a handle.
        for (int i = 0; i < count; ++i) {
            handles[i] = l.nextGraph++;
            l.graphFiles[handles[i]] = file;
        }
        result = 0;
    }
    Record("LoadDivGraphFile", {count, xCount, yCount, width, height, notUse3D, result}, file);
    return result;
}

int ClearTargetScreen() {
    Record("ClearTargetScreen", {});
    return 0;
}

int PutGraph(int x, int y, int graph, int transFlag) {
    const bool valid = Lib().graphFiles.count(graph) != 0;
    Record("PutGraph", {x, y, graph, transFlag}, valid ? Lib().graphFiles[graph] : "");
    return valid ? 0 : -1;
}

int PutLine(int x1, int y1, int x2, int y2, int colour, int thickness) {
    Record("PutLine", {x1, y1, x2, y2, colour, thickness});
    return 0;
}

int PutString(int x, int y, const char* text, int colour, int edgeColour) {
    Record("PutString", {x, y, colour, edgeColour}, text);
    return 0;
}

int PutFormattedString(int x, int y, int colour, const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts the text at 1023 characters, so the record holds at most that.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    Record("PutFormattedString", {x, y, colour}, buffer);
    return 0;
}

int SetBrightnessRGB(int r, int g, int b) {
    Record("SetBrightnessRGB", {r, g, b});
    return 0;
}

int SelectDrawTarget(int target) {
    Record("SelectDrawTarget", {target});
    return 0;
}

int GetDrawScreenGraph(int x1, int y1, int x2, int y2, int graph, int flag) {
    // Like the library's 2D copy: the rectangle must lie on the 640 x 480
    // screen and match the graphic's size (the game's pictures for it are
    // 640 x 480).
    const bool fits = x1 >= 0 && y1 >= 0 && x2 <= 640 && y2 <= 480 && x2 - x1 == 640 && y2 - y1 == 480;
    const bool valid = Lib().graphFiles.count(graph) != 0;
    // The result is recorded as the last argument, after the graph handle and flag.
    const int result = fits && valid ? 0 : -1;
    Record("GetDrawScreenGraph", {x1, y1, x2, y2, graph, flag, result});
    return result;
}

int SetStandardFontSize(int size) {
    Record("SetStandardFontSize", {size});
    return 0;
}

int SetStandardFontName(const char* name, int charset) {
    Record("SetStandardFontName", {charset}, name);
    return 0;
}

int SetStandardFontType(int type) {
    Record("SetStandardFontType", {type});
    return 0;
}

int DeleteAllSounds(int flag) {
    Record("DeleteAllSounds", {flag});
    Lib().soundFiles.clear();
    // Play state goes too, so stale handles never report playing.
    Lib().soundEndsAtFrame.clear();
    return 0;
}

int LoadSoundFile(const char* file, int bufferCount, int shareHandle) {
    fake::Library& l = Lib();
    int handle = -1;
    if (!fake::Fails(file)) {
        handle = l.nextSound++;
        l.soundFiles[handle] = file;
    }
    Record("LoadSoundFile", {bufferCount, shareHandle, handle}, file);
    return handle;
}

int PlaySoundHandle(int sound, int playType, int fromStart) {
    fake::Library& l = Lib();
    const bool valid = l.soundFiles.count(sound) != 0;
    Record("PlaySoundHandle", {sound, playType, fromStart}, valid ? l.soundFiles[sound] : "");
    if (!valid) return -1;
    // Type 3 loops until stopped; type 1 ends after the file's length in soundFrames, or 30 frames
    // when the file is not listed there.
    if (playType == 3) {
        l.soundEndsAtFrame[sound] = -1;
    } else if (playType == 1) {
        auto length = l.soundFrames.find(l.soundFiles[sound]);
        l.soundEndsAtFrame[sound] = l.frame + (length == l.soundFrames.end() ? 30 : length->second);
    } else {
        // Played to its end before the call returns.
        l.soundEndsAtFrame.erase(sound);
    }
    return 0;
}

int StopSoundHandle(int sound) {
    fake::Library& l = Lib();
    const bool valid = l.soundFiles.count(sound) != 0;
    Record("StopSoundHandle", {sound}, valid ? l.soundFiles[sound] : "");
    if (!valid) return -1;
    l.soundEndsAtFrame.erase(sound);
    return 0;
}

int IsSoundHandlePlaying(int sound) {
    fake::Library& l = Lib();
    const bool valid = l.soundFiles.count(sound) != 0;
    // Gives -1 for an unknown handle, otherwise 1 while the play has not reached its end frame and
    // 0 after it.
    const int result = !valid ? -1 : fake::Playing(sound) ? 1 : 0;
    Record("IsSoundHandlePlaying", {sound, result}, valid ? l.soundFiles[sound] : "");
    return result;
}
