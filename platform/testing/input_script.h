#pragma once
// The input script: key, text, text-editing and mouse events that the
// stand-in delivers as if a user made them, each at a set frame (a frame is one
// presented picture) or at once; a callback that runs at every presentation
// and every keyboard read, so a test can react to what the program does; and
// scripted joypads, whose state tests set and whose motors the stand-in drives.
//
// Events are delivered in order by the window stand-in's pump on the thread
// that owns the focus window; key events also by every keyboard read, so a key
// pressed from the callback is seen by the read that ran it.
#include <cstdint>
#include <string>
#include <vector>

namespace plat::testing {

enum class ScriptedInputKind {
    Key,          // code: DirectInput key code; value: 1 down, 0 up
    Text,         // text: UTF-8, typed or committed by the input method
    TextEditing,  // text: UTF-8 composition (empty ends it); value: cursor in characters;
                  // candidates: the candidate list (empty: none)
    MouseMove,    // code, value: x, y in the focus window's client area
    MouseButton,  // code: 0 left, 1 right, 2 middle; value: 1 down, 0 up
    MouseWheel,   // value: wheel steps, positive away from the user
};

struct ScriptedInputEvent {
    uint64_t frame;  // due once this many pictures were presented (0: at once)
    ScriptedInputKind kind;
    int32_t code;
    int32_t value;
    std::string text;
    std::vector<std::string> candidates;
};

// Queues an event behind those already queued.
void ScriptInput(const ScriptedInputEvent& event);
// Shorthands: a key going down or up, typed text, a composition.
void ScriptKey(uint64_t frame, int32_t dikCode, bool down);
void ScriptText(uint64_t frame, const char* utf8);
void ScriptTextEditing(uint64_t frame, const char* utf8, int32_t cursor,
                       const std::vector<std::string>& candidates = {});
// Events queued and not yet delivered.
int PendingScriptedInput();
// The next event when it is due (its frame has come), without taking it.
bool PeekDueScriptedInput(ScriptedInputEvent* out);
// Drops the event PeekDueScriptedInput gave.
void DropScriptedInput();

// Pictures presented since the script was last cleared.
uint64_t ScriptFrame();

// The moments the callback runs at.
enum class ScriptMoment {
    FramePresented,      // a picture was presented (ScriptFrame already counts it)
    KeyboardDeviceRead,  // a keyboard device's state is read
    KeyboardStateRead,   // the window system's key states are read
};
using ScriptCallback = void (*)(ScriptMoment moment, uint64_t frame, void* data);
void SetScriptCallback(ScriptCallback callback, void* data);

// Called by the stand-in: a picture was presented; a keyboard is read.
void NoteFramePresented();
void NoteKeyboardRead(ScriptMoment moment);

// Scripted joypads (at most 16). Axes: -32768..32767 in the order X, Y, Z, Rx,
// Ry, Rz; hat: -1 centred, else hundredths of a degree clockwise from up.
constexpr int ScriptedPadCount = 16;
struct ScriptedPad {
    bool attached;
    std::string name;
    int32_t axes[6];
    int32_t hat;
    uint32_t buttons;  // bit n: button n pressed
    // Written by the stand-in: the motors' strength, 0..65535.
    uint16_t lowMotor;
    uint16_t highMotor;
    int32_t motorChanges;
};
// Attaches a pad with every axis centred and nothing pressed (its motors idle).
void AttachScriptedPad(int index, const char* name);
void DetachScriptedPad(int index);
// Copies of the pad's state; false for an index out of range.
bool GetScriptedPad(int index, ScriptedPad* out);
void SetScriptedPadAxis(int index, int axis, int32_t value);
void SetScriptedPadButton(int index, int button, bool down);
void SetScriptedPadHat(int index, int32_t hat);
void SetScriptedPadMotors(int index, uint16_t low, uint16_t high);

// Empties the queue, clears the callback, counts frames from 0 and detaches
// every pad (also done by ResetTestControls).
void ClearInputScript();

}  // namespace plat::testing
