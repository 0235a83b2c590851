#pragma once
// The joypads behind DirectInput and the multimedia joystick functions: the
// input script's pads (platform/testing), and with the SDL2 back end the game
// controllers and joysticks SDL finds. A pad keeps its instance id while it
// stays attached.
#include <cstdint>

#include "platform/kernel/win_types.h"

namespace plat::pads {

constexpr int MaxPads = 16;

struct PadInfo {
    GUID instance;
    GUID product;
    char name[MAX_PATH];         // the pad's own name
    char productName[MAX_PATH];  // the kind of pad
    int axisCount;               // 2..6
    int buttonCount;             // 0..32
    bool hasHat;
};

// The raw state: axes -32768..32767 (X, Y, Z, Rx, Ry, Rz), the hat in
// hundredths of a degree or -1 when centred, bit n of buttons for button n.
struct PadReading {
    int32_t axes[6];
    int32_t hat;
    uint32_t buttons;
};

// The attached pads, in a fixed order: scripted pads first, then SDL's.
// Returns the count (at most MaxPads) and fills `out` when given.
int ListPads(PadInfo* out, int capacity);
// The state of the pad with this instance id; false once it is gone.
bool ReadPad(const GUID& instance, PadReading* out);
// Runs the pad's motors (0..65535 each; both 0 stops them). False once it is gone.
bool SetPadMotors(const GUID& instance, uint16_t low, uint16_t high);

}  // namespace plat::pads
