// Playback buffers: thin calls of a DirectSound secondary buffer, or (with
// software buffers) memory and a play state that MixPlaybackBuffer mixes.
#include "sound/playback_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/bytes.h"
#include "core/numbers.h"
#include "core/tracked_memory.h"
#include "sound/sound_system.h"

namespace {

// Read on every call, not kept in the buffer.
bool Software() {
    return SoundSystem.softwareBuffers != 0;
}

// State of a software buffer after create or duplicate.
void ResetSoftState(PlaybackBuffer* pb, int32_t length, const plat::WAVEFORMATEX& format) {
    pb->playing = 0;
    pb->position = 0;
    pb->loop = 0;
    pb->pan = 0;
    // The mixer scales only when volume is not 255, so a fresh buffer plays unscaled; -1 is also
    // what SetPlaybackBufferFrequency stores for a rate of 0.
    pb->volume = 255;
    pb->frequency = -1;
    pb->length = length;
    pb->format = format;
}

// A software buffer needs whole blocks: at least one, and a block size to
// count them with.
int32_t SoftLength(uint32_t bytes, const plat::WAVEFORMATEX& format) {
    // Length in blocks, or 0, which callers refuse: a zero block size, fewer bytes than one block,
    // or a length whose bytes would pass INT32_MAX. 1000 bytes of 4-byte blocks give 250; bytes of
    // a partial block are dropped.
    if (format.nBlockAlign == 0) return 0;
    const uint32_t length = bytes / format.nBlockAlign;
    return length > 0x7FFFFFFFu / format.nBlockAlign ? 0 : static_cast<int32_t>(length);
}

int32_t SoftBytes(const PlaybackBuffer* pb) {
    // Fits int32, as SoftLength checked length times block size.
    return pb->length * pb->format.nBlockAlign;
}

// A sample of a software buffer as a signed 16-bit value.
int32_t SoftSample(const uint8_t* p, int bits) {
    // 8-bit samples are unsigned and spread over the 16-bit range: 0 gives -32768, 128 gives 128,
    // 255 gives 32767. memcpy reads 16-bit samples at any alignment.
    if (bits == 8) return *p * 65535 / 255 - 32768;
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

void SoftFrame(const PlaybackBuffer* pb, int32_t index, int32_t* left, int32_t* right) {
    const int bits = pb->format.wBitsPerSample;
    // Mono gives the same sample to both sides; in stereo the right sample follows the left, bits
    // / 8 bytes on.
    const uint8_t* p = pb->softMemory + static_cast<size_t>(index) * pb->format.nBlockAlign;
    *left = SoftSample(p, bits);
    *right = pb->format.nChannels == 2 ? SoftSample(p + bits / 8, bits) : *left;
}

int16_t Saturate(int32_t v) {
    // Mixed sums are clamped to the int16 range instead of wrapping.
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

int CreatePlaybackBuffer(PlaybackBuffer* pb, const plat::DSBUFFERDESC* desc) {
    // A valid buffer must be released before it is created again.
    if (pb->valid) return -1;
    if (!Software()) {
        if (SoundSystem.directSound == nullptr) return -1;
        plat::IDirectSoundBuffer* b = nullptr;
        if (SoundSystem.directSound->CreateSoundBuffer(desc, &b, nullptr) != plat::DS_OK) return -1;
        pb->buffer = b;
        pb->valid = 1;
        return 0;
    }
    // The format is copied, so the caller's description need not outlive the call.
    if (desc->lpwfxFormat == nullptr) return -1;
    const plat::WAVEFORMATEX format = *desc->lpwfxFormat;
    const int32_t length = SoftLength(desc->dwBufferBytes, format);
    if (length <= 0) return -1;
    // Zeroed memory mixes as silence until it is filled.
    auto* memory = static_cast<uint8_t*>(TrackedAllocZeroed(length * format.nBlockAlign, "", 0));
    if (memory == nullptr) return -1;
    pb->softMemory = memory;
    ResetSoftState(pb, length, format);
    pb->valid = 1;
    return 0;
}

int DuplicatePlaybackBuffer(PlaybackBuffer* pb, PlaybackBuffer* source) {
    if (pb->valid || !source->valid) return -1;
    if (!Software()) {
        plat::IDirectSoundBuffer* b = nullptr;
        if (SoundSystem.directSound == nullptr ||
            SoundSystem.directSound->DuplicateSoundBuffer(source->buffer, &b) != plat::DS_OK)
            return -1;
        pb->buffer = b;
        pb->valid = 1;
        return 0;
    }
    // Software buffers share nothing: new memory of the same size, not copied.
    auto* memory = static_cast<uint8_t*>(TrackedAllocZeroed(SoftBytes(source), "", 0));
    if (memory == nullptr) return -1;
    pb->softMemory = memory;
    ResetSoftState(pb, source->length, source->format);
    pb->valid = 1;
    return 0;
}

int ReleasePlaybackBuffer(PlaybackBuffer* pb) {
    if (!pb->valid) return -1;
    // Either handle may be held; both are dropped and valid cleared so the struct can be created
    // again.
    if (pb->buffer != nullptr) pb->buffer->Release();
    pb->buffer = nullptr;
    if (pb->softMemory != nullptr) TrackedFree(pb->softMemory);
    pb->softMemory = nullptr;
    pb->valid = 0;
    return 0;
}

int StartPlaybackBuffer(PlaybackBuffer* pb, int32_t loop) {
    if (!pb->valid) return -1;
    if (!Software()) {
        pb->buffer->Play(0, 0, loop != 0 ? plat::DSBPLAY_LOOPING : 0);
        return 0;
    }
    // Start and stop only set flags; the position stays, so a stop then a start resumes where it
    // left off.
    pb->playing = 1;
    pb->loop = loop;
    return 0;
}

int StopPlaybackBuffer(PlaybackBuffer* pb) {
    if (!pb->valid) return -1;
    if (!Software()) {
        pb->buffer->Stop();
        return 0;
    }
    pb->playing = 0;
    return 0;
}

int GetPlaybackBufferStatus(PlaybackBuffer* pb, uint32_t* status) {
    if (!pb->valid) return -1;
    if (!Software()) {
        plat::DWORD s = 0;
        if (pb->buffer->GetStatus(&s) != plat::DS_OK) return -1;
        if (status != nullptr) *status = s;
        return 0;
    }
    // 1 while playing, else 0; MixPlaybackBuffer clears playing when a buffer without loop reaches
    // its end.
    if (status != nullptr) *status = pb->playing ? 1 : 0;
    return 0;
}

int LockPlaybackBuffer(PlaybackBuffer* pb, int32_t offset, int32_t bytes, void** pointer1, uint32_t* size1,
                       void** pointer2, uint32_t* size2) {
    if (!pb->valid) return -1;
    if (!Software()) {
        plat::DWORD n1 = 0, n2 = 0;
        if (offset < 0 || bytes < 0 ||
            pb->buffer->Lock(static_cast<plat::DWORD>(offset), static_cast<plat::DWORD>(bytes), pointer1, &n1, pointer2,
                             &n2, 0) != plat::DS_OK)
            return -1;
        *size1 = n1;
        if (size2 != nullptr) *size2 = n2;
        return 0;
    }
    // A lock larger than the memory, or starting past it, is refused: its
    // second region would run past the block.
    const int32_t align = pb->format.nBlockAlign;
    const int32_t whole = SoftBytes(pb);
    if (offset < 0 || bytes < 0 || offset >= whole || bytes > whole) return -1;
    // Wraps in whole blocks. With 100 blocks of 4 bytes (400), offset 360 and 80 bytes: b0 90, bn
    // 20, 110 passes the end, so the first region is 40 bytes at 360 and the second 40 bytes at
    // the start.
    const int32_t b0 = offset / align, bn = bytes / align;
    if (b0 + bn > pb->length) {
        *pointer1 = pb->softMemory + offset;
        *size1 = static_cast<uint32_t>(std::min((pb->length - b0) * align, whole - offset));
        if (pointer2 != nullptr) *pointer2 = pb->softMemory;
        if (size2 != nullptr) *size2 = static_cast<uint32_t>((b0 + bn - pb->length) * align);
    } else {
        *pointer1 = pb->softMemory + offset;
        *size1 = static_cast<uint32_t>(std::min(bytes, whole - offset));
        if (pointer2 != nullptr) *pointer2 = nullptr;
        if (size2 != nullptr) *size2 = 0;
    }
    return 0;
}

int UnlockPlaybackBuffer(PlaybackBuffer* pb, void* pointer1, uint32_t size1, void* pointer2, uint32_t size2) {
    if (!pb->valid) return -1;
    if (!Software()) return pb->buffer->Unlock(pointer1, size1, pointer2, size2) == plat::DS_OK ? 0 : -1;
    return 0;
}

int SetPlaybackBufferFrequency(PlaybackBuffer* pb, int32_t rate) {
    if (!pb->valid) return -1;
    if (!Software()) {
        pb->buffer->SetFrequency(static_cast<plat::DWORD>(rate));
        return 0;
    }
    // 0 becomes -1, the value a fresh buffer holds; other rates are kept as given.
    pb->frequency = rate == 0 ? -1 : rate;
    return 0;
}

// Pan in 1/100 dB as DirectSound takes it: towards the right lowers the left
// side. Stored as the mixer's attenuation of one side, 256 for silence.
int SetPlaybackBufferPan(PlaybackBuffer* pb, int32_t pan) {
    if (!pb->valid) return -1;
    if (!Software()) {
        pb->buffer->SetPan(pan);
        return 0;
    }
    // At ±10000 the weaker side's factor in the mixer, 256 minus 256, is 0, silencing it.
    if (pan >= 10000) {
        pb->pan = -256;
    } else if (pan <= -10000) {
        pb->pan = 256;
    } else if (pan == 0) {
        pb->pan = 0;
    } else {
        // Pan 2000 (20 dB right): weaker is about 256 × 0.1 = 25.6, cut about 230, stored as -230,
        // and the mixer scales the left side by (256 - 230) / 256.
        const int32_t weaker = DoubleToInt(256.0 * std::pow(10.0, -std::abs(pan) / 2000.0) / 0.9999999999);
        const int32_t cut = 256 - std::min(weaker, 256);
        pb->pan = pan > 0 ? -cut : cut;
    }
    return 0;
}

// Volume in 1/100 dB: the amplitude is 10^(v / 2000).
int SetPlaybackBufferVolume(PlaybackBuffer* pb, int32_t volume) {
    if (!pb->valid) return -1;
    if (!Software()) {
        pb->buffer->SetVolume(volume);
        return 0;
    }
    // Clamped to -100 dB..0 dB. -600 gives about 256 × 10^-0.3 ≈ 128, half the amplitude.
    volume = std::clamp(volume, -10000, 0);
    if (volume == -10000) {
        pb->volume = 0;
    } else if (volume == 0) {
        pb->volume = 256;
    } else {
        pb->volume = DoubleToInt(256.0 * std::pow(10.0, volume / 2000.0) / 0.9999999999);
    }
    return 0;
}

int GetPlaybackBufferVolume(PlaybackBuffer* pb, int32_t* volume) {
    if (!pb->valid) return -1;
    if (!Software()) {
        plat::LONG v = 0;
        if (pb->buffer->GetVolume(&v) != plat::DS_OK) return -1;
        *volume = v;
        return 0;
    }
    // Reverses SetPlaybackBufferVolume: a stored 128 reads back as about 2000 × log10(0.5) ≈ -602,
    // so a value read back can differ a little from the one set.
    if (pb->volume <= 0) {
        *volume = -10000;
    } else if (pb->volume == 256) {
        *volume = 0;
    } else {
        *volume = DoubleToInt(2000.0 * std::log10(pb->volume / 256.0));
    }
    return 0;
}

int GetPlaybackBufferPosition(PlaybackBuffer* pb, int32_t* play, int32_t* write) {
    if (!pb->valid) return -1;
    if (!Software()) {
        plat::DWORD p = 0, w = 0;
        pb->buffer->GetCurrentPosition(&p, &w);
        if (play != nullptr) *play = static_cast<int32_t>(p);
        if (write != nullptr) *write = static_cast<int32_t>(w);
        return 0;
    }
    // Play and write positions are one byte offset, the block position times the block size.
    const int32_t at = pb->position * pb->format.nBlockAlign;
    if (play != nullptr) *play = at;
    if (write != nullptr) *write = at;
    return 0;
}

int SetPlaybackBufferPosition(PlaybackBuffer* pb, int32_t bytes) {
    if (!pb->valid) return -1;
    if (!Software()) {
        return bytes >= 0 && pb->buffer->SetCurrentPosition(static_cast<plat::DWORD>(bytes)) == plat::DS_OK ? 0 : -1;
    }
    // Bytes become whole blocks, a partial block dropped: 10 bytes of 4-byte blocks give block 2.
    pb->position = static_cast<int32_t>(static_cast<uint32_t>(bytes) / pb->format.nBlockAlign);
    return 0;
}

int MixPlaybackBuffer(PlaybackBuffer* pb, int32_t frames, int16_t* out) {
    if (!pb->valid) return -1;
    if (!Software() || frames <= 0) return 0;
    const plat::WAVEFORMATEX& f = pb->format;
    // Only 44100 Hz and 22050 Hz sources of 8 or 16 bits and one or two channels mix, into
    // interleaved stereo int16 at the 44100 rate. Other formats mix nothing yet still move the
    // position below.
    const bool half = f.nSamplesPerSec == 22050;
    const bool mixable = out != nullptr && (f.nSamplesPerSec == 44100 || half) &&
                         (f.wBitsPerSample == 16 || f.wBitsPerSample == 8) && (f.nChannels == 1 || f.nChannels == 2);
    if (mixable) {
        // A position the caller set past the end starts over (looping) or mixes nothing.
        int32_t i = pb->position;
        // The phase follows the position's parity: an odd position starts on the averaged half of
        // a 22050 Hz frame.
        bool midpoint = half && (pb->position & 1) != 0;
        for (int32_t k = 0; k < frames; ++k) {
            if (i >= pb->length) {
                if (!pb->loop) break;
                i %= pb->length;
            }
            int32_t l, r;
            SoftFrame(pb, i, &l, &r);
            if (half) {
                if (midpoint) {
                    // The last frame of a buffer that does not loop has no
                    // next frame: it stands for itself.
                    const int32_t next = i + 1 < pb->length ? i + 1 : (pb->loop ? 0 : i);
                    int32_t l2, r2;
                    SoftFrame(pb, next, &l2, &r2);
                    // Halfway by half the difference: l 1000 and l2 2000 give 1500.
                    l += (l2 - l) / 2;
                    r += (r2 - r) / 2;
                    ++i;
                }
                midpoint = !midpoint;
            } else {
                ++i;
            }
            // 256 scales by 256 >> 8, leaving the sample as is; 255 skips scaling.
            if (pb->volume != 255) {
                l = (l * pb->volume) >> 8;
                r = (r * pb->volume) >> 8;
            }
            // Positive pan lowers the right side by pan / 256, negative pan the left.
            if (pb->pan > 0) r = (r * (256 - pb->pan)) >> 8;
            if (pb->pan < 0) l = (l * (256 + pb->pan)) >> 8;
            // Adds onto what out holds, so several buffers mix into one output by successive
            // calls.
            out[2 * k] = Saturate(out[2 * k] + l);
            out[2 * k + 1] = Saturate(out[2 * k + 1] + r);
        }
    }
    // Moves by source frames: half of frames at 22050 Hz, rounded down, all of them at 44100 Hz. 4
    // frames at 22050 Hz from position 10 give 12.
    const int64_t moved = half ? (frames >> 1) : frames;
    const int64_t next = static_cast<int64_t>(pb->position) + moved;
    if (next < pb->length) {
        pb->position = static_cast<int32_t>(next);
    } else if (pb->loop) {
        // Length 100, position 95, 10 frames moved: 105 wraps to 5. Without loop the position
        // stops at length and playing clears.
        pb->position = static_cast<int32_t>((next - pb->length) % pb->length);
    } else {
        pb->position = pb->length;
        pb->playing = 0;
    }
    return 0;
}

int32_t AlignToFormatBlock(int32_t bytes, const plat::WAVEFORMATEX* format) {
    const int32_t align = format->nBlockAlign;
    // Rounds down to whole blocks: 1000 bytes of 6-byte blocks give 996; a zero block size leaves
    // the count as it is.
    if (align == 0) return bytes;
    return bytes / align * align;
}

int32_t AlignToBlock(int32_t bytes, const SoundData* sound) {
    return AlignToFormatBlock(bytes, &sound->format);
}
