#pragma once
// The debugger output sink behind OutputDebugStringA: dropped by default,
// written to stderr when enabled (or KZ_DEBUG_OUTPUT=stderr), and appended to a
// capture buffer while a test captures it.
#include <string>

namespace plat::testing {

void SetDebugOutputToStderr(bool on);
void StartDebugCapture();
void StopDebugCapture();
// The captured bytes since the start or the last take; the buffer is emptied.
std::string TakeDebugCapture();
// The sink itself (called by OutputDebugStringA).
void WriteDebugOutput(const char* text);

}  // namespace plat::testing
