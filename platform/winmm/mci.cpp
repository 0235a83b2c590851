/*
 * The device id, message, flags and parameter block are all ignored; nothing is read or written.
 */
#include "platform/winmm/mci.h"

namespace plat {

MCIERROR mciSendCommandA(MCIDEVICEID, UINT, DWORD_PTR, DWORD_PTR) {
    return MCIERR_INVALID_DEVICE_ID;
}

}  // namespace plat
