#pragma once
// The state machines of the three request methods. Each steps the download
// in the slot as far as the connection allows: -1 for an empty slot, else 0.
#include <cstdint>

int ProcessHttpGet(int32_t index);
int ProcessHttpPost(int32_t index);
int ProcessHttpHead(int32_t index);
