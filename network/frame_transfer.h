#pragma once
// Length framing of framed connections. On the wire each frame is a signed
// 32-bit little-endian length L and then L payload bytes, nothing else. A
// frame carries what the send ring held when it started; the receiver keeps
// no frame boundaries and hands out payload bytes as they arrive. Raw
// connections pass through both steps untouched.
#include "core/handle_table.h"

// Takes complete and partial frames off the socket into the receive ring.
// 0, or -1: not running, invalid handle, busy (a nested call), or the
// connection refused or put in error (a negative length, no room).
int RecvSocket(HandleValue handle);
// Receive steps one after another until one takes nothing off the socket
// (it is empty, the ring is at its limit, or the connection failed). For a
// socket whose peer has closed, which can hold no more than its buffer. 0 or -1.
int RecvSocketUntilDrained(HandleValue handle);
// True when the last transfer step was a receive step for this handle that
// ended because its socket had nothing waiting.
bool ReceiveStepLeftSocketEmpty(HandleValue handle);
// Puts the send ring's bytes on the socket as frames. 0, or -1: not running,
// invalid handle, busy, or the connection refused.
int SendSocket(HandleValue handle);
// NetWorkSend's way for bytes that would start a frame of their own: with
// nothing queued, no frame under way and no pump of the step able to
// dispatch anything, the frame goes out from the caller's buffer as the send
// step would send it from the ring, and only what the socket does not take
// is queued. 1 sent that way; 0 not taken (the caller queues the bytes and
// runs the send step); -1 the ring has no room for them (logged as a failed
// addition to the ring).
int SendFrameFromCaller(HandleValue handle, const void* data, int32_t length);
// The length field of a frame.
void EncodeFrameLength(int32_t length, uint8_t out[4]);
int32_t DecodeFrameLength(const uint8_t in[4]);
