#pragma once
// The log writer ("Log.txt" in the start directory, mirrored to the debugger
// output) and the fatal exit.

int CreateLogFile();
int WriteLog(const char* text);  // always -1
int WriteLogFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));  // always -1
int IncreaseLogIndent();
int DecreaseLogIndent();
[[noreturn]] void ExitWithFatalError(const char* text);
[[noreturn]] void ExitWithFatalErrorFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
