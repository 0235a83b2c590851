#include "core/random.h"

#include "platform/kernel/system_info.h"

// Unseeded at load, with the block used up: the first draw seeds with 4357.
RandomTwisterState RandomTwister = {0, 0, 624, {}, {}};

namespace {
constexpr int N = 624;
constexpr int M = 397;
constexpr uint32_t MatrixA = 0x9908B0DFu;
constexpr uint32_t UpperMask = 0x80000000u;
constexpr uint32_t LowerMask = 0x7FFFFFFFu;

inline uint32_t Twist(uint32_t current, uint32_t next, uint32_t far) {
    uint32_t y = (current & UpperMask) | (next & LowerMask);
    return far ^ (y >> 1) ^ ((next & 1u) ? MatrixA : 0u);
}
}  // namespace

int CheckMmxSupport() {
    return plat::HasMmx() ? 1 : 0;
}

void SeedRandomTwister(uint32_t seed) {
    uint32_t s = seed;
    for (int i = 0; i < N; ++i) {
        uint32_t word = s & 0xFFFF0000u;
        s = 69069u * s + 1u;
        word |= (s & 0xFFFF0000u) >> 16;
        s = 69069u * s + 1u;
        RandomTwister.state[i] = word;
    }
    RandomTwister.useMmx = CheckMmxSupport();
    RandomTwister.seeded = 1;
    RefillRandomTwister();
}

// One refill serves both processor kinds: the MMX form of the recurrence
// gives the same words, so only the flag is kept.
void RefillRandomTwister() {
    uint32_t* mt = RandomTwister.state;
    int i = 0;
    for (; i < N - M; ++i) mt[i] = Twist(mt[i], mt[i + 1], mt[i + M]);
    mt[N] = mt[0];  // word 0's new value, read by the last step
    for (; i < N; ++i) mt[i] = Twist(mt[i], mt[i + 1], mt[i + M - N]);
    for (int k = 0; k < N; ++k) {
        uint32_t y = mt[k];
        y ^= y >> 11;
        y ^= (y << 7) & 0x9D2C5680u;
        y ^= (y << 15) & 0xEFC60000u;
        y ^= y >> 18;
        RandomTwister.output[k] = y;
    }
    RandomTwister.position = 0;
}

uint32_t NextRandomWord() {
    if (RandomTwister.position >= N || RandomTwister.position < 0) {
        if (!RandomTwister.seeded)
            SeedRandomTwister(4357);
        else
            RefillRandomTwister();
    }
    return RandomTwister.output[RandomTwister.position++];
}

int32_t PickRandomInRange(int32_t n) {
    uint32_t w = NextRandomWord();
    if (n < 0) return 0;
    uint64_t range = static_cast<uint64_t>(static_cast<uint32_t>(n)) + 1u;
    return static_cast<int32_t>((static_cast<uint64_t>(w) * range) >> 32);
}
