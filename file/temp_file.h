#pragma once
// A private temporary file, used to copy an archived file out to disk for
// services that need a real file (movies).
#include "platform/kernel/win_types.h"

// Creates a new empty file in the temporary directory (mode 0600, never
// through a link), open for writing. Its absolute name goes to nameOut (when
// not null; FILE_PATH_SIZE bytes). Returns the system handle, or 0.
plat::HANDLE CreateTempFile(char* nameOut);
