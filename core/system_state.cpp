/*
 * Defines the core's global state block and the pump's reentry guard, both starting zeroed.
 */
#include "core/system_state.h"

#include <cstdlib>
#include <cstring>

SystemStateBlock SystemState;
int32_t ProcessMessageReentryGuard;
