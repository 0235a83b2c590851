#pragma once
// Path functions on Windows paths: a drive ("C:"), "\" or "/" between
// components, Shift-JIS double-byte characters kept whole (a trail byte 0x5C
// never separates and is never case-changed). Output buffers hold
// FILE_PATH_SIZE bytes; a result that would not fit fails.

// The absolute, upper-cased form of path (null: the upper-cased current
// directory). 0, or -1 for an empty component (two separators in a row), a
// component of 256 bytes or more, or a result that does not fit.
int MakeUpperFullPath(const char* path, char* out);
// The same with every letter's case kept, relative to base (null: the current
// directory as the active file access set's GetDir reports it).
int MakeFullPath(const char* path, char* out, const char* base);
// Splits at the last backslash, slash or colon: fileOut gets what follows it,
// dirOut what precedes it (either may be null). Without a separator fileOut
// gets the whole path and dirOut "". 0, or -1 when a part does not fit.
int SplitPathName(const char* path, char* fileOut, char* dirOut);
