#pragma once
// The public header as the library's own sources and tests see it: inside
// the namespace kzpub, so that its records (RECT, DDPIXELFORMAT,
// PixelFormatDesc) do not meet the library's records of the same names. The
// functions keep their C names, so kzpub::StartLibrary is the public
// StartLibrary. A source includes either this or kzlib.h, never both.
#include <stdint.h>

namespace kzpub {
#include "api/kzlib.h"
}  // namespace kzpub
