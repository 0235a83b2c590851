#pragma once
// The name of the file that holds a picture's alpha channel: "_a" goes
// before the extension of the file's own name ("Data\player.png" gives
// "Data\player_a.png"), or after the name when it has no extension.
#include <cstddef>

// Size of the buffer the loaders build the name in.
constexpr size_t AlphaFileNameSize = 264;

// 0, or -1 (out then empty) when the name does not fit in outSize bytes.
int MakeAlphaFileName(const char* name, char* out, size_t outSize);
