/*
 * Holds the scripted event queue, the presented-frame counter, the callback and the joypads in one
 * process-wide state under a single mutex. Tests queue events and set pads. The caller takes due
 * events in order with PeekDueScriptedInput followed by DropScriptedInput. NoteFramePresented
 * advances the frame, NoteKeyboardRead marks a read, and both run the callback. Every pad function
 * ignores an index outside 0..15.
 */
#include "platform/testing/input_script.h"

#include <deque>
#include <mutex>

namespace plat::testing {

namespace {

struct ScriptState {
    std::mutex mutex;
    std::deque<ScriptedInputEvent> queue;
    uint64_t frame = 0;
    ScriptCallback callback = nullptr;
    void* callbackData = nullptr;
    ScriptedPad pads[ScriptedPadCount] = {};
};

ScriptState& Script() {
    static ScriptState state;
    return state;
}

bool ValidPad(int index) {
    return index >= 0 && index < ScriptedPadCount;
}

// Copies the callback, its data and the frame under the lock, so the frame passed is the one
// current when the moment happened.
void Callback(ScriptMoment moment) {
    ScriptCallback callback;
    void* data;
    uint64_t frame;
    {
        ScriptState& s = Script();
        std::lock_guard<std::mutex> hold(s.mutex);
        callback = s.callback;
        data = s.callbackData;
        frame = s.frame;
    }
    // Outside the lock: the callback may queue events or change pads.
    if (callback) callback(moment, frame, data);
}

}  // namespace

void ScriptInput(const ScriptedInputEvent& event) {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.queue.push_back(event);
}

void ScriptKey(uint64_t frame, int32_t dikCode, bool down) {
    ScriptInput({frame, ScriptedInputKind::Key, dikCode, down ? 1 : 0, {}, {}});
}

void ScriptText(uint64_t frame, const char* utf8) {
    ScriptInput({frame, ScriptedInputKind::Text, 0, 0, utf8 ? utf8 : "", {}});
}

void ScriptTextEditing(uint64_t frame, const char* utf8, int32_t cursor, const std::vector<std::string>& candidates) {
    ScriptInput({frame, ScriptedInputKind::TextEditing, 0, cursor, utf8 ? utf8 : "", candidates});
}

int PendingScriptedInput() {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    return static_cast<int>(s.queue.size());
}

bool PeekDueScriptedInput(ScriptedInputEvent* out) {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    // An event is due when its frame is not above the counter: frame 0 is due at once, and an
    // event for frame 2 becomes due after the second NoteFramePresented. Only the front is
    // checked, so an event queued behind one that is not yet due waits, even when its own frame
    // has come.
    if (s.queue.empty() || s.queue.front().frame > s.frame) return false;
    if (out) *out = s.queue.front();
    return true;
}

void DropScriptedInput() {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    // Pops the front whether or not it is due, so it belongs right after a successful peek.
    if (!s.queue.empty()) s.queue.pop_front();
}

uint64_t ScriptFrame() {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    return s.frame;
}

void SetScriptCallback(ScriptCallback callback, void* data) {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.callback = callback;
    s.callbackData = data;
}

void NoteFramePresented() {
    {
        ScriptState& s = Script();
        std::lock_guard<std::mutex> hold(s.mutex);
        // Counted before the callback runs, so the callback already sees the new frame number.
        ++s.frame;
    }
    Callback(ScriptMoment::FramePresented);
}

void NoteKeyboardRead(ScriptMoment moment) {
    Callback(moment);
}

void AttachScriptedPad(int index, const char* name) {
    if (!ValidPad(index)) return;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    ScriptedPad& p = s.pads[index];
    // Resets every field first, so nothing from an earlier pad at this index survives.
    p = ScriptedPad{};
    p.attached = true;
    p.name = name ? name : "";
    // -1 is the centred hat.
    p.hat = -1;
}

void DetachScriptedPad(int index) {
    if (!ValidPad(index)) return;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.pads[index] = ScriptedPad{};
}

bool GetScriptedPad(int index, ScriptedPad* out) {
    if (!ValidPad(index) || !out) return false;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    *out = s.pads[index];
    return true;
}

void SetScriptedPadAxis(int index, int axis, int32_t value) {
    if (!ValidPad(index) || axis < 0 || axis >= 6) return;
    // Clamps into the signed 16-bit range, so 40000 becomes 32767.
    if (value < -32768) value = -32768;
    if (value > 32767) value = 32767;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.pads[index].axes[axis] = value;
}

void SetScriptedPadButton(int index, int button, bool down) {
    if (!ValidPad(index) || button < 0 || button >= 32) return;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    // The check above keeps button below 32, so the shift stays inside uint32_t.
    const uint32_t bit = 1u << button;
    s.pads[index].buttons = down ? (s.pads[index].buttons | bit) : (s.pads[index].buttons & ~bit);
}

void SetScriptedPadHat(int index, int32_t hat) {
    if (!ValidPad(index)) return;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.pads[index].hat = hat;
}

void SetScriptedPadMotors(int index, uint16_t low, uint16_t high) {
    if (!ValidPad(index)) return;
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    ScriptedPad& p = s.pads[index];
    // Counts only real changes: setting the same strengths again leaves motorChanges as it was.
    if (p.lowMotor != low || p.highMotor != high) ++p.motorChanges;
    p.lowMotor = low;
    p.highMotor = high;
}

void ClearInputScript() {
    ScriptState& s = Script();
    std::lock_guard<std::mutex> hold(s.mutex);
    s.queue.clear();
    s.frame = 0;
    s.callback = nullptr;
    s.callbackData = nullptr;
    // Value-initializing each pad clears attached, the name, axes, buttons, motors and change
    // count, and sets hat to 0.
    for (ScriptedPad& p : s.pads) p = ScriptedPad{};
}

}  // namespace plat::testing
