#pragma once
// A stand-in for the library's public functions, linked with the game's logic
// in place of the library. It records every call with its arguments and the
// frame it came in (a frame ends with each PresentScreen), and serves what the
// tests script: key bytes, random numbers, the millisecond clock, screen
// pixels, files that fail to load and how long sounds play.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct Call {
    std::string name;
    std::vector<int> args;
    std::string text;  // the file name, or the drawn text after formatting
    int frame;
};

struct Library {
    std::vector<Call> calls;
    int frame = 0;                     // PresentScreen calls so far
    uint8_t keys[256] = {};            // 1: the key is down
    int milliCount = 1000;             // GetMilliCount's answer
    std::deque<int> randoms;           // served first by GetRandomUpTo
    std::function<int(int n)> random;  // then this, when set
    uint32_t randomSeed = 12345;
    // ProcessMessage gives -1 from this frame on, or once this many calls were
    // made, so that no test can loop for ever.
    int endAtFrame = 1000000;
    size_t callLimit = 20000000;
    std::set<std::string> failingFiles;        // loads of these give -1
    std::map<std::string, int> soundFrames;    // play length by file; default 30
    std::function<int(int x, int y)> pixel;    // ReadScreenPixel; default 0
    std::function<void(int frame)> onPresent;  // after a present is counted
    std::function<void()> onKeyRead;           // before a key query answers
    // Handles made so far and what they were loaded from.
    std::map<int, std::string> graphFiles;
    std::map<int, std::string> soundFiles;
    std::map<int, int> soundEndsAtFrame;  // -1: looping until stopped
    int nextGraph = 0x10000;
    int nextSound = 0x20000;
};

Library& Lib();
// A fresh stand-in with the defaults above.
void Reset();

// Calls of one function, or of all, in order.
std::vector<Call> CallsOf(const std::string& name);
int CountOf(const std::string& name);
// The graph or sound handle a file was last loaded as (-1: never).
int GraphOf(const std::string& file);
int SoundOf(const std::string& file);
// Presses or releases a key.
void SetKey(int code, bool down);

// The 16-bit screen colour the stand-in makes for r, g, b.
int Color565(int r, int g, int b);

}  // namespace fake
