#pragma once
// A growing byte ring: the bytes a framed connection has received and not
// yet handed out, or has been given and not yet sent.
//
// The held bytes start at readIndex and run on, wrapping from the end of the
// block to its start, up to writeIndex. Either index may equal capacity after
// an operation, which stands for 0; every operation wraps them first. A
// zeroed ring is empty and has no block. The ring never shrinks; it grows only
// in ReserveRingBuffer, moving the held bytes to the start of the new block.
// It grows to at least twice its capacity (and at least to what is needed
// plus 1000 bytes), so that a stream of additions makes a number of growths
// logarithmic in the bytes held and moves each byte a bounded number of
// times; doubling stops at the ceiling its owner gives, beyond which the ring
// grows only to exactly what is needed.
#include <cstdint>

struct RingBuffer {
    uint8_t* data;  // tracked block of capacity bytes, or null
    int32_t readIndex;
    int32_t writeIndex;
    int32_t held;
    int32_t capacity;
};

int InitRingBuffer(RingBuffer* ring);  // 0; all fields zero
int FreeRingBuffer(RingBuffer* ring);  // 0; the block freed, all fields zero
// 0 when n more bytes fit (after growing if needed); -1 when the ring cannot
// grow (logged), and then it is left as it was: no held byte is lost.
// ceiling: the capacity doubling may reach at most (0: no ceiling).
int ReserveRingBuffer(RingBuffer* ring, int32_t n, int32_t ceiling = 0);
// 0, or -1 when the ring cannot take the bytes (logged; the ring unchanged).
int AddRingBufferData(RingBuffer* ring, const void* bytes, int32_t n, int32_t ceiling = 0);
// Copies the n oldest bytes out, consuming them unless peek is set; -1 and
// nothing copied when fewer are held.
int ReadRingBufferData(RingBuffer* ring, void* out, int32_t n, int32_t peek);
int32_t GetRingBufferDataLength(const RingBuffer* ring);
int32_t GetRingBufferFreeSize(const RingBuffer* ring);
RingBuffer* WrapRingBufferIndex(RingBuffer* ring);
