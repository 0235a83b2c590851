#pragma once
// MT19937 with the 1998 seeding (69069 LCG). Outputs come a block of 624 at a
// time; the MMX flag is recorded but both paths give the same numbers.
#include <cstdint>

struct RandomTwisterState {
    int32_t seeded;
    int32_t useMmx;
    int32_t position;  // 0..624; 624 means the block is used up
    uint32_t state[625];
    uint32_t output[624];
};
extern RandomTwisterState RandomTwister;

void SeedRandomTwister(uint32_t seed);
int CheckMmxSupport();
void RefillRandomTwister();
uint32_t NextRandomWord();
// 0..n for n >= 0 (high 32 bits of w x (n + 1)); 0 for n < 0.
int32_t PickRandomInRange(int32_t n);
