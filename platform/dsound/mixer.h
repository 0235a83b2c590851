#pragma once
// The mixer behind the DirectSound stand-in: every playing secondary buffer
// (a Voice) is resampled to the output rate, widened from 8 to 16 bits,
// spread from mono to both sides, scaled by its volume and pan, added up in
// 32 bits and saturated to signed 16-bit stereo frames. The callers hold the
// device's mutex; nothing here locks.
#include <cstdint>
#include <vector>

namespace plat {

// Sample memory of a buffer, shared by its duplicates.
struct SampleMemory {
    uint8_t* bytes;
    uint32_t size;
    int32_t users;  // buffers over it
};

struct Voice {
    SampleMemory* memory;
    uint32_t bytes;   // the buffer's size
    uint32_t frames;  // whole frames in it (at least 1)
    uint16_t blockAlign, channels, bits;
    uint32_t formatRate;
    uint32_t flags;  // DSBCAPS_* given at creation
    bool playing, looping;
    uint64_t position;            // frames, 32.32 fixed point
    uint32_t frequency;           // Hz; 0 plays at formatRate
    int32_t volume, pan;          // 1/100 dB as set
    int32_t gainLeft, gainRight;  // from volume and pan, 65536 = unity
};

struct Mixer {
    uint32_t rate = 44100;  // output frames per second
    std::vector<Voice*> voices;
    std::vector<int32_t> accumulator;
};

constexpr int32_t UnityGain = 65536;

// Gains of each side from the voice's volume and pan (1/100 dB; a pan to one
// side lowers the other).
void SetVoiceGains(Voice* voice);
// Source frames per output frame, 32.32.
uint64_t VoiceStep(const Voice* voice, uint32_t outputRate);
// Writes `frames` stereo frames (left, right) into out, advancing every
// playing voice; a voice that does not loop stops at its end with its
// position back at 0.
void MixFrames(Mixer* mixer, int16_t* out, uint32_t frames);
// Advances the voices as MixFrames would, without producing output.
void AdvanceVoices(Mixer* mixer, uint64_t frames);

}  // namespace plat
