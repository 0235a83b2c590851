#pragma once
// The test controls of the platform stand-in.
#include "platform/testing/clock.h"
#include "platform/testing/config.h"
#include "platform/testing/debug_output.h"
#include "platform/testing/faults.h"
#include "platform/testing/input_script.h"

namespace plat::testing {

// Stand-ins register a function that puts their own test state back
// (journals, captures, knobs); ResetTestControls calls every one of them after
// resetting the clock (real), faults, debug capture and kernel knobs.
using ResetHook = void (*)();
void RegisterResetHook(ResetHook hook);
void ResetTestControls();

}  // namespace plat::testing
