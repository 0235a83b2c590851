#pragma once
// The media control interface as the library calls it. This platform has no
// music device: no device can be opened, so every command to a device fails
// with MCIERR_INVALID_DEVICE_ID.
#include "platform/kernel/win_types.h"

namespace plat {

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
using DWORD_PTR = uintptr_t;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr DWORD MCI_NOTIFY = 0x1;
constexpr DWORD MCI_FROM = 0x4;

struct MCI_PLAY_PARMS {
    DWORD_PTR dwCallback;  // the window told when the play ends
    DWORD dwFrom;
    DWORD dwTo;
};

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);

}  // namespace plat
