/*
 * Keeps the growing byte ring: Reserve grows the block through the tracked allocator and lays the
 * held bytes out from index 0; Add reserves, then copies in one or two pieces around the block's
 * end; Read copies out the same way. Each call wraps the indexes first, so an index a copy left at
 * capacity counts as 0.
 */
#include "network/ring_buffer.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/tracked_memory.h"

namespace {

// The largest block the tracked allocator is asked for.
constexpr int64_t RingCapacityMax = 0x7FFFFF00;
// Extra bytes added on a growth, so that small additions to a small ring do not regrow it every
// time.
constexpr int64_t RingGrowthSlack = 1000;

}  // namespace

int InitRingBuffer(RingBuffer* ring) {
    *ring = RingBuffer{};
    return 0;
}

int FreeRingBuffer(RingBuffer* ring) {
    if (ring->data) TrackedFree(ring->data);
    *ring = RingBuffer{};
    return 0;
}

RingBuffer* WrapRingBufferIndex(RingBuffer* ring) {
    if (ring->readIndex == ring->capacity) ring->readIndex = 0;
    if (ring->writeIndex == ring->capacity) ring->writeIndex = 0;
    return ring;
}

int ReserveRingBuffer(RingBuffer* ring, int32_t n, int32_t ceiling) {
    WrapRingBufferIndex(ring);
    if (n < 0) return -1;
    // Counted in 64 bits: a count near 2 GiB must not wrap into a small block.
    const int64_t need = static_cast<int64_t>(ring->held) + n;
    if (need <= ring->capacity) return 0;
    // Example: held 900, capacity 1000 and n 200 give need 1100 and wanted max(2100, 2000) = 2100;
    // with ceiling 1500 it becomes max(1100, 1500) = 1500.
    int64_t wanted = std::max(need + RingGrowthSlack, static_cast<int64_t>(ring->capacity) * 2);
    if (ceiling > 0 && wanted > ceiling) wanted = std::max<int64_t>(need, ceiling);
    // Clamped to the allocator's limit only when the need itself fits; otherwise wanted stays
    // above it, nothing is allocated and the call fails.
    if (wanted > RingCapacityMax && need <= RingCapacityMax) wanted = RingCapacityMax;
    uint8_t* block = nullptr;
    if (wanted <= RingCapacityMax) block = static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(wanted), "", 0));
    if (!block) {
        // The old block and its bytes stay: only the addition fails.
        WriteLogFormat("リングバッファの再確保に失敗しました(確保しようとしたサイズ %lld byte)",
                       static_cast<long long>(wanted));
        return -1;
    }
    // Copies the held bytes into the new block in order: one piece when they do not wrap, else the
    // run up to the old end, then the rest from the old start.
    if (ring->held > 0) {
        const int32_t tail = ring->capacity - ring->readIndex;
        if (ring->held <= tail) {
            std::memcpy(block, ring->data + ring->readIndex, ring->held);
        } else {
            std::memcpy(block, ring->data + ring->readIndex, tail);
            std::memcpy(block + tail, ring->data, ring->held - tail);
        }
    }
    if (ring->data) TrackedFree(ring->data);
    ring->data = block;
    ring->capacity = static_cast<int32_t>(wanted);
    ring->readIndex = 0;
    ring->writeIndex = ring->held;
    return 0;
}

int AddRingBufferData(RingBuffer* ring, const void* bytes, int32_t n, int32_t ceiling) {
    WrapRingBufferIndex(ring);
    if (n < 0 || ReserveRingBuffer(ring, n, ceiling) != 0) {
        WriteLogFormat("リングバッファへのデータの追加に失敗しました(追加する長さ %d byte)", n);
        return -1;
    }
    if (n == 0) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(bytes);
    const int32_t tail = ring->capacity - ring->writeIndex;
    // Bytes past the block's end go on at index 0; the reserve made room, so they stop short of
    // readIndex.
    if (n > tail) {
        std::memcpy(ring->data + ring->writeIndex, src, tail);
        std::memcpy(ring->data, src + tail, n - tail);
        ring->writeIndex = n - tail;
    } else {
        std::memcpy(ring->data + ring->writeIndex, src, n);
        ring->writeIndex += n;
    }
    ring->held += n;
    return 0;
}

int ReadRingBufferData(RingBuffer* ring, void* out, int32_t n, int32_t peek) {
    if (n < 0 || n > ring->held) return -1;
    WrapRingBufferIndex(ring);
    if (n == 0) return 0;
    uint8_t* dst = static_cast<uint8_t*>(out);
    const int32_t tail = ring->capacity - ring->readIndex;
    int32_t next;
    if (n > tail) {
        std::memcpy(dst, ring->data + ring->readIndex, tail);
        std::memcpy(dst + tail, ring->data, n - tail);
        next = n - tail;
    } else {
        std::memcpy(dst, ring->data + ring->readIndex, n);
        next = ring->readIndex + n;
    }
    if (!peek) {
        ring->readIndex = next;
        ring->held -= n;
    }
    return 0;
}

int32_t GetRingBufferDataLength(const RingBuffer* ring) {
    return ring->held;
}

int32_t GetRingBufferFreeSize(const RingBuffer* ring) {
    return ring->capacity - ring->held;
}
