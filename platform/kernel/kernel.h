#pragma once
// The kernel services of the platform stand-in (namespace plat).
#include "platform/kernel/com.h"
#include "platform/kernel/files.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/threads.h"
#include "platform/kernel/timing.h"
#include "platform/kernel/win_types.h"
