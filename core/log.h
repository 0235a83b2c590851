#pragma once
// The log writer ("Log.txt" in the start directory, mirrored to the debugger
// output) and the fatal exit.

int CreateLogFile();             // always 1
int WriteLog(const char* text);  // always -1
// Formats into 1024 bytes (longer results are cut), adds LF. Always -1.
int WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int IncreaseLogIndent();
int DecreaseLogIndent();  // stays at 0

// The fatal exit: logs the text and "\n", runs the shut-down sequence (through
// the function set with SetFatalShutdownFunction; it is skipped when a
// shut-down is already running or the caller is not the main thread, where it
// could never finish), writes the allocation dump when no shut-down ran (none
// set, or null, is a shut-down that only writes the dump), destroys the
// library lock and ends the process with -1 (255).
[[noreturn]] void ExitWithFatalError(const char* text);
[[noreturn]] void ExitWithFatalErrorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

using FatalShutdownFunction = int (*)();
void SetFatalShutdownFunction(FatalShutdownFunction function);
