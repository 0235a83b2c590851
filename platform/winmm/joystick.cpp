/*
 * Answers the multimedia joystick calls from the pad listing. Each call takes an injected test
 * fault first, then checks its arguments and the id. It then finds the pad as the id-th entry of a
 * fresh listing and fills the caller's structure. Nothing is kept between calls, so a pad's id
 * changes when a pad listed before it goes away.
 */
#include "platform/winmm/joystick.h"

#include <cstdio>
#include <cstring>

#include "platform/dinput/pads.h"
#include "platform/testing/faults.h"

namespace plat {

namespace {

// Ids from 16 up fail as bad ids before any listing is made; a smaller id past the listed pads
// fails as unplugged.
constexpr UINT MaxJoysticks = 16;

bool PadOf(UINT id, pads::PadInfo* out) {
    pads::PadInfo list[pads::MaxPads];
    const int n = pads::ListPads(list, pads::MaxPads);
    if (id >= static_cast<UINT>(n)) return false;
    *out = list[id];
    return true;
}

// Shifts a signed reading up by 32768: -32768 gives 0, 0 gives 0x8000 and 32767 gives 0xFFFF.
DWORD Position(int32_t raw) {
    return static_cast<DWORD>(raw + 32768);
}

}  // namespace

MMRESULT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT size) {
    // The fault check comes before the argument checks, so an armed fault is taken even by a call
    // with bad arguments.
    if (testing::ConsumeFault("joyGetDevCapsA")) return JOYERR_PARMS;
    if (!caps || size < sizeof(JOYCAPSA)) return MMSYSERR_INVALPARAM;
    if (id >= MaxJoysticks) return MMSYSERR_BADDEVICEID;
    pads::PadInfo pad;
    if (!PadOf(id, &pad)) return JOYERR_UNPLUGGED;
    // Zeroes every minimum, wCaps and the name's last byte, which the copy below never writes, so
    // the name always ends in a terminator.
    std::memset(caps, 0, sizeof *caps);
    caps->wMid = 0x4B5A;
    caps->wPid = static_cast<WORD>(id);
    std::memcpy(caps->szPname, pad.name, sizeof caps->szPname - 1);  // a long name is cut
    caps->wXmax = caps->wYmax = caps->wZmax = caps->wRmax = caps->wUmax = caps->wVmax = 0xFFFF;
    caps->wNumButtons = static_cast<UINT>(pad.buttonCount);
    caps->wMaxButtons = 32;
    caps->wPeriodMin = 10;
    caps->wPeriodMax = 1000;
    caps->wNumAxes = static_cast<UINT>(pad.axisCount);
    caps->wMaxAxes = 6;
    static constexpr UINT axisCaps[6] = {0, 0, JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV};
    // Bits follow the pad's axis count: with 4 axes, entries 2 and 3 give JOYCAPS_HASZ |
    // JOYCAPS_HASR.
    for (int a = 2; a < pad.axisCount; ++a) caps->wCaps |= axisCaps[a];
    if (pad.hasHat) caps->wCaps |= JOYCAPS_HASPOV;
    return JOYERR_NOERROR;
}

MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info) {
    if (testing::ConsumeFault("joyGetPosEx")) return JOYERR_PARMS;
    if (!info || info->dwSize < sizeof(JOYINFOEX)) return MMSYSERR_INVALPARAM;
    if (id >= MaxJoysticks) return MMSYSERR_BADDEVICEID;
    pads::PadInfo pad;
    pads::PadReading raw;
    if (!PadOf(id, &pad) || !pads::ReadPad(pad.instance, &raw)) return JOYERR_UNPLUGGED;
    const DWORD flags = info->dwFlags;
    // The axes in the joystick functions' order: X, Y, Z, then the rudder
    // (the pad's Rz), U and V (Rx and Ry).
    DWORD* fields[6] = {&info->dwXpos, &info->dwYpos, &info->dwZpos, &info->dwRpos, &info->dwUpos, &info->dwVpos};
    static constexpr DWORD wanted[6] = {JOY_RETURNX, JOY_RETURNY, JOY_RETURNZ, JOY_RETURNR, JOY_RETURNU, JOY_RETURNV};
    // Field i reads pad axis axisOf[i]; a field whose axis the pad lacks gets the centre 0x7FFF,
    // and a field not asked for keeps the caller's value.
    static constexpr int axisOf[6] = {0, 1, 2, 5, 3, 4};
    for (int i = 0; i < 6; ++i)
        if (flags & wanted[i]) *fields[i] = axisOf[i] < pad.axisCount ? Position(raw.axes[axisOf[i]]) : 0x7FFF;
    if (flags & JOY_RETURNBUTTONS) {
        // Keeps only the buttons the pad has: 10 buttons give 0x3FF; from 32 up all bits pass,
        // since shifting by 32 is undefined.
        const uint32_t mask = pad.buttonCount >= 32 ? 0xFFFFFFFFu : ((1u << pad.buttonCount) - 1);
        info->dwButtons = raw.buttons & mask;
        info->dwButtonNumber = 0;
        // Counts set bits by clearing the lowest one each pass: 0b1011 counts 3.
        for (uint32_t b = info->dwButtons; b; b &= b - 1) ++info->dwButtonNumber;
    }
    if (flags & JOY_RETURNPOV) info->dwPOV = pad.hasHat && raw.hat >= 0 ? static_cast<DWORD>(raw.hat) : JOY_POVCENTERED;
    return JOYERR_NOERROR;
}

}  // namespace plat
