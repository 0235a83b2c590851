// DirectSound buffers: the primary buffer (the output format) and secondary
// buffers whose play state the mixer reads under the device mutex.
#include <algorithm>
#include <cstdlib>

#include "platform/dsound/dsound_internal.h"
#include "platform/testing/faults.h"

namespace plat {

namespace {

using Guard = std::lock_guard<std::mutex>;

// Bytes the write cursor runs ahead of the play cursor while playing: about
// 10 ms, at least one frame.
DWORD WriteLead(const Voice* v) {
    // 22050 Hz gives 220 frames; at 1-byte frames that is a lead of 220 bytes.
    const DWORD frames = std::max<DWORD>(1, v->formatRate / 100);
    return frames * v->blockAlign;
}

// Bytes of whole frames: the span the cursors move in.
DWORD PlayableBytes(const Voice* v) {
    // Excludes any trailing partial frame.
    return v->frames * v->blockAlign;
}

bool Within(const uint8_t* base, DWORD size, const void* p, DWORD bytes) {
    const auto* q = static_cast<const uint8_t*>(p);
    // p may sit exactly at base + size only when bytes is 0.
    if (q < base || q > base + size) return false;
    return bytes <= static_cast<DWORD>(base + size - q);
}

}  // namespace

HRESULT IDirectSoundBuffer::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (iid == IID_IDirectSoundBuffer) {
        AddRef();
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG IDirectSoundBuffer::AddRef() {
    return ++refs;
}

ULONG IDirectSoundBuffer::Release() {
    if (refs == 0) return 0;
    if (--refs != 0) return refs;
    {
        // The guard ends before ReleaseDevice, which may delete the device and its mutex.
        Guard hold(device->mutex);
        if (voice != nullptr) {
            std::vector<Voice*>& voices = device->mixer.voices;
            // Removal happens under the mutex, so the back end's thread never mixes a voice after
            // it is deleted.
            voices.erase(std::remove(voices.begin(), voices.end(), voice), voices.end());
            // The samples are freed only by the last buffer sharing them; duplicates keep them
            // alive.
            if (--voice->memory->users == 0) {
                std::free(voice->memory->bytes);
                delete voice->memory;
            }
            delete voice;
        } else if (device->primary == this) {
            // Clearing this lets the next primary request create a new object instead of reusing a
            // freed one.
            device->primary = nullptr;
        }
    }
    --DsLiveCounters().buffers;
    ReleaseDevice(device);
    delete this;
    return 0;
}

HRESULT IDirectSoundBuffer::Play(DWORD reserved, DWORD priority, DWORD flags) {
    // DSBPLAY_LOOPING is the only flag accepted.
    if (reserved != 0 || priority != 0 || (flags & ~DSBPLAY_LOOPING) != 0) return DSERR_INVALIDPARAM;
    if (testing::ConsumeFault("Play")) return DSERR_GENERIC;
    if (voice == nullptr) return DS_OK;  // the primary buffer plays whenever the device does
    Guard hold(device->mutex);
    // Catching up first makes frames due before this call use the old state. Play resumes from the
    // current position, not from frame 0.
    CatchUpOutput(device);
    voice->playing = true;
    voice->looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Stop() {
    if (voice == nullptr) return DS_OK;
    Guard hold(device->mutex);
    CatchUpOutput(device);
    // Stop keeps the position, so a later Play continues from it.
    voice->playing = false;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetStatus(DWORD* status) {
    if (status == nullptr) return DSERR_INVALIDPARAM;
    if (testing::ConsumeFault("GetStatus")) return DSERR_GENERIC;
    Guard hold(device->mutex);
    CatchUpOutput(device);
    *status = 0;
    if (voice == nullptr) {
        // The primary buffer reports playing while any secondary voice plays.
        for (const Voice* v : device->mixer.voices)
            if (v->playing) *status = DSBSTATUS_PLAYING | DSBSTATUS_LOOPING;
        return DS_OK;
    }
    if (voice->playing) *status = DSBSTATUS_PLAYING | (voice->looping ? DSBSTATUS_LOOPING : 0);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2,
                                 DWORD flags) {
    if (audio1 == nullptr || bytes1 == nullptr) return DSERR_INVALIDPARAM;
    *audio1 = nullptr;
    *bytes1 = 0;
    if (audio2 != nullptr) *audio2 = nullptr;
    if (bytes2 != nullptr) *bytes2 = 0;
    if (voice == nullptr) return DSERR_PRIOLEVELNEEDED;
    const DWORD size = voice->bytes;
    // offset must fall inside the buffer, and bytes may be anything up to the whole buffer.
    if (flags != 0 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    if (testing::ConsumeFault("Lock")) return DSERR_GENERIC;
    // The caller writes through these pointers without the device mutex, as
    // into the platform's own buffers: callers write only where the play
    // cursor is not, so the mixer never reads a sample being written.
    uint8_t* base = voice->memory->bytes;
    // With size 1000, offset 900 and bytes 300, the first region is 100 bytes at 900 and the
    // second is 200 bytes at the start.
    const DWORD first = std::min(bytes, size - offset);
    *audio1 = base + offset;
    *bytes1 = first;
    // Without room for a second region the lock ends at the buffer's end.
    if (bytes > first && audio2 != nullptr && bytes2 != nullptr) {
        *audio2 = base;
        *bytes2 = bytes - first;
    }
    return DS_OK;
}

HRESULT IDirectSoundBuffer::Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2) {
    if (voice == nullptr) return DSERR_PRIOLEVELNEEDED;
    const uint8_t* base = voice->memory->bytes;
    // Unlock only checks the pointers; the data was written straight into the sample memory, so
    // nothing is copied.
    if (audio1 == nullptr || !Within(base, voice->bytes, audio1, bytes1)) return DSERR_INVALIDPARAM;
    // A second region must start at the buffer's beginning and fit inside it.
    if (audio2 == nullptr ? bytes2 != 0 : (audio2 != base || bytes2 > voice->bytes)) return DSERR_INVALIDPARAM;
    if (testing::ConsumeFault("Unlock")) return DSERR_GENERIC;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetCurrentPosition(DWORD* play, DWORD* write) {
    if (voice == nullptr) {
        if (play != nullptr) *play = 0;
        if (write != nullptr) *write = 0;
        return DS_OK;
    }
    Guard hold(device->mutex);
    CatchUpOutput(device);
    // The play cursor is the start of the current whole frame; the fraction is dropped.
    const DWORD at = static_cast<DWORD>(voice->position >> 32) * voice->blockAlign;
    if (play != nullptr) *play = at;
    // A playing write cursor wraps over whole frames. With 1000 playable bytes, play 900 and a
    // lead of 220, write is 120; a stopped buffer reports write equal to play.
    if (write != nullptr) *write = voice->playing ? (at + WriteLead(voice)) % PlayableBytes(voice) : at;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetCurrentPosition(DWORD position) {
    if (voice == nullptr) return DSERR_INVALIDCALL;
    if (position >= PlayableBytes(voice)) return DSERR_INVALIDPARAM;
    Guard hold(device->mutex);
    CatchUpOutput(device);
    // Rounds down to a frame start and clears the fraction.
    voice->position = static_cast<uint64_t>(position / voice->blockAlign) << 32;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFormat(const WAVEFORMATEX* format) {
    // Only the primary buffer takes a format.
    if (voice != nullptr) return DSERR_INVALIDCALL;
    if (format == nullptr) return DSERR_INVALIDPARAM;
    // Compares the level numerically, so normal fails and priority passes.
    if (device->cooperativeLevel < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    const WAVEFORMATEX f = *format;
    if (f.wFormatTag != WAVE_FORMAT_PCM || (f.nChannels != 1 && f.nChannels != 2) ||
        (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) || f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8 ||
        f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX)
        return DSERR_BADFORMAT;
    if (testing::ConsumeFault("SetFormat")) return DSERR_GENERIC;
    bool rateChanged = false;
    {
        Guard hold(device->mutex);
        // The output is mixed in 16-bit stereo at the format's rate; the back
        // end hands it on in whatever its device takes.
        device->primaryFormat = f;
        device->primaryFormat.cbSize = 0;
        // Taken before SetOutputRate changes mixer.rate.
        rateChanged = device->mixer.rate != f.nSamplesPerSec;
        SetOutputRate(device, f.nSamplesPerSec);
    }
    // RateChanged is called only after the guard is released, as SetOutputRate requires.
    if (rateChanged && device->open) device->backend->RateChanged(device);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written) {
    WAVEFORMATEX f{};
    if (voice == nullptr) {
        f = device->primaryFormat;
    } else {
        // Bytes per second are computed from rate and block size, not stored.
        f = {WAVE_FORMAT_PCM,
             voice->channels,
             voice->formatRate,
             voice->formatRate * voice->blockAlign,
             voice->blockAlign,
             voice->bits,
             0};
    }
    // A null format asks only for the size needed.
    if (format == nullptr) {
        if (written == nullptr) return DSERR_INVALIDPARAM;
        *written = sizeof(WAVEFORMATEX);
        return DS_OK;
    }
    if (size < sizeof(WAVEFORMATEX)) return DSERR_INVALIDPARAM;
    *format = f;
    if (written != nullptr) *written = sizeof(WAVEFORMATEX);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetFrequency(DWORD frequency) {
    if (voice == nullptr || !(voice->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    // DSBFREQUENCY_ORIGINAL (0 in DirectSound) is stored as is, and VoiceStep plays a frequency of
    // 0 at formatRate.
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
        return DSERR_INVALIDPARAM;
    Guard hold(device->mutex);
    CatchUpOutput(device);
    voice->frequency = frequency;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetFrequency(DWORD* frequency) {
    if (frequency == nullptr) return DSERR_INVALIDPARAM;
    if (voice == nullptr || !(voice->flags & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
    Guard hold(device->mutex);
    *frequency = voice->frequency != 0 ? voice->frequency : voice->formatRate;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetPan(LONG pan) {
    if (voice == nullptr || !(voice->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    Guard hold(device->mutex);
    // Catching up first mixes frames already due with the old gains.
    CatchUpOutput(device);
    voice->pan = pan;
    SetVoiceGains(voice);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetPan(LONG* pan) {
    if (pan == nullptr) return DSERR_INVALIDPARAM;
    if (voice == nullptr || !(voice->flags & DSBCAPS_CTRLPAN)) return DSERR_CONTROLUNAVAIL;
    Guard hold(device->mutex);
    *pan = voice->pan;
    return DS_OK;
}

HRESULT IDirectSoundBuffer::SetVolume(LONG volume) {
    if (voice == nullptr || !(voice->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    Guard hold(device->mutex);
    // Catching up first mixes frames already due with the old gains.
    CatchUpOutput(device);
    voice->volume = volume;
    SetVoiceGains(voice);
    return DS_OK;
}

HRESULT IDirectSoundBuffer::GetVolume(LONG* volume) {
    if (volume == nullptr) return DSERR_INVALIDPARAM;
    if (voice == nullptr || !(voice->flags & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
    Guard hold(device->mutex);
    *volume = voice->volume;
    return DS_OK;
}

}  // namespace plat
