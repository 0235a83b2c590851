// The mixer: per-format kernels over runs of source frames, a resampling
// path with linear interpolation, and one saturation pass at the end.
#include "platform/dsound/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// Frames mixed per pass. The accumulator holds one pass of 32-bit stereo sums.
constexpr uint32_t ChunkFrames = 4096;
// 1.0 in the 32.32 fixed point of positions and steps.
constexpr uint64_t OneFrame = uint64_t{1} << 32;

// One sample as a signed 16-bit value: 8-bit data is unsigned around 128.
template <int Bits>
inline int32_t SampleAt(const uint8_t* p) {
    if constexpr (Bits == 8) {
        // 128 maps to 0, 0 to -32768 and 255 to 32512.
        return (static_cast<int32_t>(*p) - 128) * 256;
    } else {
        int16_t v;
        // memcpy reads the sample with no alignment demand on p.
        std::memcpy(&v, p, 2);
        return v;
    }
}

// Mono data feeds the same sample to both sides.
template <int Bits, int Channels>
inline void FrameAt(const uint8_t* base, uint32_t index, int32_t* left, int32_t* right) {
    constexpr uint32_t bytes = Bits / 8 * Channels;
    const uint8_t* p = base + static_cast<size_t>(index) * bytes;
    *left = SampleAt<Bits>(p);
    *right = Channels == 2 ? SampleAt<Bits>(p + Bits / 8) : *left;
}

// Adds `count` whole source frames starting at `first` to acc, one per output
// frame (the voice plays at the output rate).
template <int Bits, int Channels, bool Unity>
void MixRun(int32_t* acc, const uint8_t* base, uint32_t first, uint32_t count, int32_t gainLeft, int32_t gainRight) {
    // Only 16-bit stereo at unity gain takes the plain add loop. Unity voices of other formats use
    // the general loop and skip the scaling.
    if constexpr (Bits == 16 && Channels == 2 && Unity) {
        // The common case kept simple enough for the compiler to vectorise.
        const auto* s = reinterpret_cast<const int16_t*>(base) + static_cast<size_t>(first) * 2;
        const uint32_t n = count * 2;
        for (uint32_t i = 0; i < n; ++i) acc[i] += s[i];
    } else {
        for (uint32_t i = 0; i < count; ++i) {
            int32_t l, r;
            FrameAt<Bits, Channels>(base, first + i, &l, &r);
            if constexpr (!Unity) {
                // Gains are 16.16 fixed point: 32768 halves a sample and 65536 leaves it
                // unchanged.
                l = static_cast<int32_t>((static_cast<int64_t>(l) * gainLeft) >> 16);
                r = static_cast<int32_t>((static_cast<int64_t>(r) * gainRight) >> 16);
            }
            acc[2 * i] += l;
            acc[2 * i + 1] += r;
        }
    }
}

// Ends or wraps a voice whose position has reached its end. False when the
// voice stopped.
inline bool WrapVoice(Voice* v) {
    const uint64_t end = static_cast<uint64_t>(v->frames) << 32;
    if (v->position < end) return true;
    if (v->looping) {
        // A looping voice wraps by the remainder, which keeps the fractional part of the position.
        v->position %= end;
        return true;
    }
    v->playing = false;
    v->position = 0;
    return false;
}

template <int Bits, int Channels>
void MixVoiceAs(Voice* v, int32_t* acc, uint32_t frames, uint64_t step) {
    const uint8_t* base = v->memory->bytes;
    const bool unity = v->gainLeft == UnityGain && v->gainRight == UnityGain;
    uint32_t done = 0;
    while (done < frames && v->playing) {
        const uint32_t index = static_cast<uint32_t>(v->position >> 32);
        // Whole-frame runs happen only at a step of exactly one frame from a frame boundary. count
        // stops at the buffer's end, so a run never reads past the last frame.
        if (step == OneFrame && (v->position & 0xFFFFFFFFu) == 0) {
            const uint32_t count = std::min(frames - done, v->frames - index);
            if (unity)
                MixRun<Bits, Channels, true>(acc + 2 * done, base, index, count, UnityGain, UnityGain);
            else
                MixRun<Bits, Channels, false>(acc + 2 * done, base, index, count, v->gainLeft, v->gainRight);
            v->position += static_cast<uint64_t>(count) << 32;
            done += count;
            // The result is not needed here: the while condition sees playing turn false.
            WrapVoice(v);
            continue;
        }
        // Another rate: each output frame lies between two source frames.
        for (; done < frames; ++done) {
            const uint32_t i = static_cast<uint32_t>(v->position >> 32);
            uint32_t j = i + 1;
            // Past the last frame, the next frame is frame 0 when looping; otherwise the last
            // frame repeats.
            if (j >= v->frames) j = v->looping ? 0 : i;
            // The top 16 bits of the fraction weight the second frame; a fraction of 0x80000000
            // gives t = 32768, halfway.
            const int64_t t = static_cast<int64_t>((v->position & 0xFFFFFFFFu) >> 16);  // 0..65535
            int32_t l0, r0, l1, r1;
            FrameAt<Bits, Channels>(base, i, &l0, &r0);
            FrameAt<Bits, Channels>(base, j, &l1, &r1);
            // With l0 = 0, l1 = 1000 and t = 32768, l = 0 + (1000 * 32768 >> 16) = 500.
            int32_t l = l0 + static_cast<int32_t>(((l1 - l0) * t) >> 16);
            int32_t r = r0 + static_cast<int32_t>(((r1 - r0) * t) >> 16);
            if (!unity) {
                l = static_cast<int32_t>((static_cast<int64_t>(l) * v->gainLeft) >> 16);
                r = static_cast<int32_t>((static_cast<int64_t>(r) * v->gainRight) >> 16);
            }
            acc[2 * done] += l;
            acc[2 * done + 1] += r;
            v->position += step;
            if (!WrapVoice(v)) {
                // The frame just added still counts before the loop is left.
                ++done;
                break;
            }
        }
    }
}

using MixVoiceFunction = void (*)(Voice*, int32_t*, uint32_t, uint64_t);

MixVoiceFunction MixFunctionFor(const Voice* v) {
    // Anything not 16-bit is read as 8-bit, and anything not stereo as mono. CreateSoundBuffer
    // lets only 8 or 16 bits and 1 or 2 channels through.
    if (v->bits == 16) return v->channels == 2 ? MixVoiceAs<16, 2> : MixVoiceAs<16, 1>;
    return v->channels == 2 ? MixVoiceAs<8, 2> : MixVoiceAs<8, 1>;
}

// Turns an attenuation in 1/100 dB into a 16.16 amplitude. There is no boost above unity, and -100
// dB or below is silent.
int32_t GainFromHundredthsOfDecibel(int32_t attenuation) {
    if (attenuation >= 0) return UnityGain;
    if (attenuation <= -10000) return 0;
    // An amplitude ratio is 10 to the dB over 20, here hundredths over 2000: -600 gives 65536 *
    // 10^-0.3, about 32845.
    return static_cast<int32_t>(std::lround(UnityGain * std::pow(10.0, attenuation / 2000.0)));
}

}  // namespace

void SetVoiceGains(Voice* voice) {
    const int32_t base = GainFromHundredthsOfDecibel(voice->volume);
    // A pan to the right lowers the left side, and the other way round.
    const int32_t left = GainFromHundredthsOfDecibel(voice->pan > 0 ? -voice->pan : 0);
    const int32_t right = GainFromHundredthsOfDecibel(voice->pan < 0 ? voice->pan : 0);
    // Volume and pan gains multiply in 16.16. Volume 0 with pan +600 gives left 32845 and right
    // 65536.
    voice->gainLeft = static_cast<int32_t>((static_cast<int64_t>(base) * left) >> 16);
    voice->gainRight = static_cast<int32_t>((static_cast<int64_t>(base) * right) >> 16);
}

uint64_t VoiceStep(const Voice* voice, uint32_t outputRate) {
    const uint64_t rate = voice->frequency != 0 ? voice->frequency : voice->formatRate;
    if (outputRate == 0) return OneFrame;
    // 22050 Hz played at an output of 44100 gives 2^31, half a source frame per output frame.
    return (rate << 32) / outputRate;
}

void MixFrames(Mixer* mixer, int16_t* out, uint32_t frames) {
    // Grown once to a full pass and then reused; it is never shrunk.
    if (mixer->accumulator.size() < ChunkFrames * 2) mixer->accumulator.resize(ChunkFrames * 2);
    int32_t* acc = mixer->accumulator.data();
    while (frames > 0) {
        const uint32_t n = std::min(frames, ChunkFrames);
        std::fill(acc, acc + 2 * n, 0);
        // Every playing voice adds into the same sums, with its step recomputed each pass from its
        // current frequency.
        for (Voice* v : mixer->voices) {
            if (!v->playing) continue;
            MixFunctionFor(v)(v, acc, n, VoiceStep(v, mixer->rate));
        }
        // Saturation happens once, after all voices are summed, so sums beyond 16 bits clip
        // instead of wrapping.
        for (uint32_t i = 0; i < 2 * n; ++i) out[i] = static_cast<int16_t>(std::clamp(acc[i], -32768, 32767));
        out += 2 * n;
        frames -= n;
    }
}

void AdvanceVoices(Mixer* mixer, uint64_t frames) {
    for (Voice* v : mixer->voices) {
        if (!v->playing) continue;
        // The 128-bit product keeps a large frame count times a 32.32 step from overflowing.
        const unsigned __int128 moved = static_cast<unsigned __int128>(VoiceStep(v, mixer->rate)) * frames;
        const unsigned __int128 end = static_cast<unsigned __int128>(v->frames) << 32;
        const unsigned __int128 target = v->position + moved;
        if (target < end) {
            v->position = static_cast<uint64_t>(target);
        } else if (v->looping) {
            v->position = static_cast<uint64_t>(target % end);
        } else {
            v->playing = false;
            v->position = 0;
        }
    }
}

}  // namespace plat
