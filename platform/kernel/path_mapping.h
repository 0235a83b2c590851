#pragma once
// The mapping between Windows paths and Linux paths that the file stand-in
// uses, for the other stand-ins and the tests (no Windows program has it).
#include <cstddef>

namespace plat {

// Turns a Windows path (absolute, drive-relative or relative to the current
// directory) into the Linux path of the file, resolving each existing component
// case-insensitively; components that do not exist yet are kept as given.
// Returns 0, or -1 (too long, another drive, bad input) with the error set.
int MapWindowsPath(const char* windowsPath, char* posixOut, size_t posixSize);
// Turns a Linux absolute path into its Windows form ("C:\..."). 0 or -1.
int PosixToWindowsPath(const char* posixPath, char* windowsOut, size_t windowsSize);

}  // namespace plat
