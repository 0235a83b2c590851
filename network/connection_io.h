#pragma once
// What a connection is doing and the bytes through it, and the two modes
// that new connections take. Each operation first pumps the network's window
// so that queued socket events are seen.
#include <cstdint>

#include "core/handle_table.h"

// 1 connected, 0 not (the loss is then taken as seen), -1.
int GetNetWorkAcceptState(HandleValue handle);
// Framed: the bytes received and not yet taken. Raw: 1 bytes wait, 0 the
// peer has closed and nothing is left, -1 nothing now. -1 on failure.
int GetNetWorkDataLength(HandleValue handle);
// Raw: recv's result. Framed: 0 and exactly size bytes, or -1 and nothing
// when fewer are held.
int NetWorkRecv(HandleValue handle, void* buffer, int32_t size);
int NetWorkRecvToPeek(HandleValue handle, void* buffer, int32_t size);
// Raw: send's result. Framed: 0 once queued (what the socket does not take
// now goes later), or -1.
int NetWorkSend(HandleValue handle, const void* data, int32_t length);
// Flags in the sense of their names; the getters answer in the opposite sense.
int SetNetWorkPacketMode(int32_t framed);  // 0
int GetNetWorkRawMode();
int SetNetWorkAutoClose(int32_t on);  // 0
int GetNetWorkNoAutoClose();
