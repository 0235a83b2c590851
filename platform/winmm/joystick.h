#pragma once
// The multimedia joystick functions over the stand-in's joypads
// (platform/dinput/pads.h): ids 0..15 name the attached pads in order; axes
// run 0..0xFFFF with the centre at 0x7FFF or 0x8000.
#include "platform/kernel/win_types.h"

namespace plat {

using MMRESULT = UINT;
constexpr MMRESULT JOYERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT JOYERR_PARMS = 165;
constexpr MMRESULT JOYERR_UNPLUGGED = 167;

constexpr UINT JOYCAPS_HASZ = 0x1;
constexpr UINT JOYCAPS_HASR = 0x2;
constexpr UINT JOYCAPS_HASU = 0x4;
constexpr UINT JOYCAPS_HASV = 0x8;
constexpr UINT JOYCAPS_HASPOV = 0x10;

struct JOYCAPSA {
    WORD wMid;
    WORD wPid;
    char szPname[32];
    UINT wXmin, wXmax, wYmin, wYmax, wZmin, wZmax;
    UINT wNumButtons;
    UINT wPeriodMin, wPeriodMax;
    UINT wRmin, wRmax, wUmin, wUmax, wVmin, wVmax;
    UINT wCaps;
    UINT wMaxAxes, wNumAxes, wMaxButtons;
};

constexpr DWORD JOY_RETURNX = 0x1;
constexpr DWORD JOY_RETURNY = 0x2;
constexpr DWORD JOY_RETURNZ = 0x4;
constexpr DWORD JOY_RETURNR = 0x8;
constexpr DWORD JOY_RETURNU = 0x10;
constexpr DWORD JOY_RETURNV = 0x20;
constexpr DWORD JOY_RETURNPOV = 0x40;
constexpr DWORD JOY_RETURNBUTTONS = 0x80;
constexpr DWORD JOY_RETURNALL = 0xFF;
constexpr DWORD JOY_POVCENTERED = 0xFFFF;

struct JOYINFOEX {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
    DWORD dwButtons;  // bit n: button n pressed
    DWORD dwButtonNumber;
    DWORD dwPOV;  // hundredths of a degree, JOY_POVCENTERED when centred
    DWORD dwReserved1, dwReserved2;
};

// Capabilities of joystick `id`; MMSYSERR_BADDEVICEID or JOYERR_UNPLUGGED
// when there is none. Fault name: "joyGetDevCapsA".
MMRESULT joyGetDevCapsA(UINT id, JOYCAPSA* caps, UINT size);
// Position of joystick `id`: the values asked for in dwFlags. Fault name: "joyGetPosEx".
MMRESULT joyGetPosEx(UINT id, JOYINFOEX* info);

}  // namespace plat
