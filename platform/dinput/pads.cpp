/*
 * Lists, reads and drives joypads from two sources: the pads of the input script, and the pads SDL
 * reports, but only when the user back end is SDL. Each pad gets an instance GUID whose Data1
 * marks its source and whose Data2 and Data3 carry its script index or its SDL instance id.
 * ReadPad and SetPadMotors use IdOf on that GUID to decide which source to ask. SDL's pads sit in
 * one process-wide table guarded by a mutex. ListPads and ReadPad refresh that table before they
 * use it, while SetPadMotors only looks a pad up in it.
 */
#include "platform/dinput/pads.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/testing/input_script.h"
#include "platform/user/user_controls.h"

namespace plat::pads {

namespace {

// Put in Data1 so that IdOf can tell the two sources apart and can refuse a GUID that came from
// somewhere else.
constexpr uint32_t ScriptedMark = 0x6B7A5000u;
constexpr uint32_t SdlMark = 0x6B7A6000u;

// The 32-bit id is split across Data2 (high half) and Data3 (low half), and IdOf reverses this: id
// 0x00030002 gives Data2 3 and Data3 2.
GUID MakeGuid(uint32_t mark, uint32_t id) {
    GUID g = {};
    g.Data1 = mark;
    g.Data2 = static_cast<uint16_t>(id >> 16);
    g.Data3 = static_cast<uint16_t>(id & 0xFFFF);
    std::memcpy(g.Data4, "KZPAD\0\0", 8);
    return g;
}

// For a GUID with a different mark or Data4 this returns false and leaves *id as it was.
bool IdOf(const GUID& g, uint32_t mark, uint32_t* id) {
    if (g.Data1 != mark || std::memcmp(g.Data4, "KZPAD\0\0", 8) != 0) return false;
    *id = (static_cast<uint32_t>(g.Data2) << 16) | g.Data3;
    return true;
}

// The name is cut to MAX_PATH - 1 characters, and a null name becomes the empty string.
void CopyName(char* out, const char* name) {
    std::snprintf(out, MAX_PATH, "%s", name ? name : "");
}

// SDL's pads, opened while they are attached.
struct SdlPad {
    // Null for a plain joystick; for a game controller, joystick is the controller's own joystick
    // and is closed together with the controller, not on its own.
    SDL_GameController* controller;
    SDL_Joystick* joystick;
};
// tried and usable remember the SDL start-up result; open is keyed by SDL instance id, so the SDL
// pads are listed in ascending id order.
struct SdlPads {
    std::mutex mutex;
    bool tried = false;
    bool usable = false;
    std::map<SDL_JoystickID, SdlPad> open;
};
SdlPads& Sdl() {
    // Never deleted, so the mutex and the open handles outlive static destruction.
    static SdlPads* pads = new SdlPads;  // lives until the process ends
    return *pads;
}

// SDL's pads are looked at only with the SDL back end: tests see the script's.
bool SdlUsable(SdlPads& s) {
    // The decision is made once: if the subsystem fails to start on the first try, it is never
    // tried again. The callers hold the mutex here.
    if (!s.tried) {
        s.tried = true;
        s.usable = std::strcmp(GetUserBackendName(), "sdl") == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    }
    return s.usable;
}

// Opens the pads newly attached and closes those that went away (lock held).
void RefreshSdl(SdlPads& s) {
    // Brings controller state and attached flags up to date before the checks and readings below.
    SDL_GameControllerUpdate();
    for (auto it = s.open.begin(); it != s.open.end();) {
        // A detached pad is removed, so its id is no longer found by ReadPad or SetPadMotors.
        if (!SDL_JoystickGetAttached(it->second.joystick)) {
            if (it->second.controller)
                SDL_GameControllerClose(it->second.controller);
            else
                SDL_JoystickClose(it->second.joystick);
            it = s.open.erase(it);
        } else {
            ++it;
        }
    }
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // A negative id means SDL gave no instance id. Ids that are already open are skipped, so
        // each pad is opened only once.
        if (id < 0 || s.open.count(id)) continue;
        SdlPad pad = {};
        if (SDL_IsGameController(i)) {
            pad.controller = SDL_GameControllerOpen(i);
            pad.joystick = pad.controller ? SDL_GameControllerGetJoystick(pad.controller) : nullptr;
        } else {
            pad.joystick = SDL_JoystickOpen(i);
        }
        // A pad that failed to open is not stored, so the next refresh tries it again.
        if (pad.joystick) s.open[id] = pad;
    }
}

void ReadSdl(const SdlPad& pad, PadReading* out) {
    *out = PadReading{};
    out->hat = -1;
    if (pad.controller) {
        // Slots follow the X, Y, Z, Rx, Ry, Rz order: the right stick's X goes to Z, the triggers
        // to Rx and Ry, and the right stick's Y to Rz.
        static constexpr SDL_GameControllerAxis axes[6] = {
            SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,        SDL_CONTROLLER_AXIS_RIGHTX,
            SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_CONTROLLER_AXIS_RIGHTY};
        for (int a = 0; a < 6; ++a) out->axes[a] = SDL_GameControllerGetAxis(pad.controller, axes[a]);
        // Triggers rest at 0 and reach 32767: as axes they run from one end.
        out->axes[3] = out->axes[3] * 2 - 32768;
        out->axes[4] = out->axes[4] * 2 - 32768;
        static constexpr SDL_GameControllerButton buttons[] = {SDL_CONTROLLER_BUTTON_A,
                                                               SDL_CONTROLLER_BUTTON_B,
                                                               SDL_CONTROLLER_BUTTON_X,
                                                               SDL_CONTROLLER_BUTTON_Y,
                                                               SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                               SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                               SDL_CONTROLLER_BUTTON_BACK,
                                                               SDL_CONTROLLER_BUTTON_START,
                                                               SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                               SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                               SDL_CONTROLLER_BUTTON_GUIDE};
        // buttons[b] sets bit b, so A is bit 0 and Guide is bit 10. That makes 11 buttons, the
        // buttonCount ListPads reports for controllers.
        for (size_t b = 0; b < sizeof buttons / sizeof buttons[0]; ++b)
            if (SDL_GameControllerGetButton(pad.controller, buttons[b])) out->buttons |= 1u << b;
        const bool up = SDL_GameControllerGetButton(pad.controller, SDL_CONTROLLER_BUTTON_DPAD_UP);
        const bool down = SDL_GameControllerGetButton(pad.controller, SDL_CONTROLLER_BUTTON_DPAD_DOWN);
        const bool left = SDL_GameControllerGetButton(pad.controller, SDL_CONTROLLER_BUTTON_DPAD_LEFT);
        const bool right = SDL_GameControllerGetButton(pad.controller, SDL_CONTROLLER_BUTTON_DPAD_RIGHT);
        // Hundredths of a degree, clockwise from up. Up wins over down and right wins over left,
        // so up, left and right held together gives 4500.
        out->hat = up      ? (right  ? 4500
                              : left ? 31500
                                     : 0)
                   : down  ? (right  ? 13500
                              : left ? 22500
                                     : 18000)
                   : right ? 9000
                   : left  ? 27000
                           : -1;
        return;
    }
    // Only the first six axes and the first 32 buttons are read; any beyond those are ignored.
    const int axisCount = SDL_JoystickNumAxes(pad.joystick);
    for (int a = 0; a < 6 && a < axisCount; ++a) out->axes[a] = SDL_JoystickGetAxis(pad.joystick, a);
    const int buttonCount = SDL_JoystickNumButtons(pad.joystick);
    for (int b = 0; b < 32 && b < buttonCount; ++b)
        if (SDL_JoystickGetButton(pad.joystick, b)) out->buttons |= 1u << b;
    // Only hat 0 is read; a centred hat, or any value not listed, leaves -1.
    if (SDL_JoystickNumHats(pad.joystick) > 0) {
        switch (SDL_JoystickGetHat(pad.joystick, 0)) {
        case SDL_HAT_UP:
            out->hat = 0;
            break;
        case SDL_HAT_RIGHTUP:
            out->hat = 4500;
            break;
        case SDL_HAT_RIGHT:
            out->hat = 9000;
            break;
        case SDL_HAT_RIGHTDOWN:
            out->hat = 13500;
            break;
        case SDL_HAT_DOWN:
            out->hat = 18000;
            break;
        case SDL_HAT_LEFTDOWN:
            out->hat = 22500;
            break;
        case SDL_HAT_LEFT:
            out->hat = 27000;
            break;
        case SDL_HAT_LEFTUP:
            out->hat = 31500;
            break;
        default:
            break;
        }
    }
}

}  // namespace

// n keeps counting after capacity is reached but stops at MaxPads: with capacity 2 and three pads
// attached, two are written and 3 is returned.
int ListPads(PadInfo* out, int capacity) {
    int n = 0;
    auto add = [&](const PadInfo& info) {
        if (n >= MaxPads) return;
        if (out && n < capacity) out[n] = info;
        ++n;
    };
    // The script index becomes the id even when earlier pads are detached, so a pad's id does not
    // shift when another pad goes away.
    for (int i = 0; i < testing::ScriptedPadCount; ++i) {
        testing::ScriptedPad p;
        if (!testing::GetScriptedPad(i, &p) || !p.attached) continue;
        PadInfo info = {};
        info.instance = MakeGuid(ScriptedMark, static_cast<uint32_t>(i));
        // Every scripted pad gets the same product id.
        info.product = MakeGuid(ScriptedMark, 0xFFFF);
        CopyName(info.name, p.name.c_str());
        CopyName(info.productName, "KzLib scripted pad");
        info.axisCount = 6;
        info.buttonCount = 32;
        info.hasHat = true;
        add(info);
    }
    SdlPads& s = Sdl();
    // The lock covers only the SDL part; scripted pads are listed without it.
    std::lock_guard<std::mutex> hold(s.mutex);
    // Without SDL, only the scripted count is returned.
    if (!SdlUsable(s)) return n;
    RefreshSdl(s);
    for (const auto& [id, pad] : s.open) {
        PadInfo info = {};
        info.instance = MakeGuid(SdlMark, static_cast<uint32_t>(id));
        SDL_JoystickGUID product = SDL_JoystickGetGUID(pad.joystick);
        // Both types are 16 bytes, so SDL's GUID bytes are copied as they are.
        std::memcpy(&info.product, product.data, sizeof info.product);
        CopyName(info.name, SDL_JoystickName(pad.joystick));
        CopyName(info.productName,
                 pad.controller ? SDL_GameControllerName(pad.controller) : SDL_JoystickName(pad.joystick));
        // Clamped to the 2..6 that PadInfo promises. A one-axis joystick still reports 2 axes, and
        // its second axis reads 0.
        info.axisCount = pad.controller ? 6 : SDL_JoystickNumAxes(pad.joystick);
        if (info.axisCount > 6) info.axisCount = 6;
        if (info.axisCount < 2) info.axisCount = 2;
        info.buttonCount = pad.controller ? 11 : SDL_JoystickNumButtons(pad.joystick);
        if (info.buttonCount > 32) info.buttonCount = 32;
        info.hasHat = pad.controller || SDL_JoystickNumHats(pad.joystick) > 0;
        add(info);
    }
    return n;
}

bool ReadPad(const GUID& instance, PadReading* out) {
    uint32_t id = 0;
    // Scripted pads are read without taking the SDL mutex.
    if (IdOf(instance, ScriptedMark, &id)) {
        testing::ScriptedPad p;
        if (!testing::GetScriptedPad(static_cast<int>(id), &p) || !p.attached) return false;
        if (out) {
            for (int a = 0; a < 6; ++a) out->axes[a] = p.axes[a];
            out->hat = p.hat;
            out->buttons = p.buttons;
        }
        return true;
    }
    if (!IdOf(instance, SdlMark, &id)) return false;
    SdlPads& s = Sdl();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (!SdlUsable(s)) return false;
    RefreshSdl(s);
    auto it = s.open.find(static_cast<SDL_JoystickID>(id));
    if (it == s.open.end()) return false;
    // Read into a local, so a caller may pass a null out only to learn whether the pad is still
    // there.
    PadReading reading;
    ReadSdl(it->second, &reading);
    if (out) *out = reading;
    return true;
}

bool SetPadMotors(const GUID& instance, uint16_t low, uint16_t high) {
    uint32_t id = 0;
    if (IdOf(instance, ScriptedMark, &id)) {
        testing::ScriptedPad p;
        if (!testing::GetScriptedPad(static_cast<int>(id), &p) || !p.attached) return false;
        testing::SetScriptedPadMotors(static_cast<int>(id), low, high);
        return true;
    }
    if (!IdOf(instance, SdlMark, &id)) return false;
    SdlPads& s = Sdl();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (!SdlUsable(s)) return false;
    // There is no refresh here, so the pad is found only if an earlier ListPads or ReadPad opened
    // it.
    auto it = s.open.find(static_cast<SDL_JoystickID>(id));
    if (it == s.open.end()) return false;
    // SDL ends a rumble after the longest time it allows; 0 stops it.
    const Uint32 duration = (low || high) ? 0xFFFFu : 0u;
    SDL_JoystickRumble(it->second.joystick, low, high, duration);
    return true;
}

}  // namespace plat::pads
