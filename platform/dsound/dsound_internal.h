#pragma once
// The stand-in's own records behind the DirectSound interfaces: sample memory
// shared by duplicates, the per-buffer play state the mixer reads (Voice),
// the device with its mixer and back end.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/dsound/audio_backend.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/mixer.h"

namespace plat {

struct AudioDevice {
    // The DirectSound object and each of its buffers hold one reference.
    std::atomic<int> refs{1};
    // Guards the voices, their memory counts and the back end's output state;
    // the back end's thread mixes under it. Never the library's lock.
    std::mutex mutex;
    Mixer mixer;
    const AudioBackend* backend = nullptr;
    void* backendState = nullptr;
    bool initialized = false;  // Initialize succeeded
    bool open = false;         // the back end plays (closed with the object)
    DWORD cooperativeLevel = 0;
    IDirectSoundBuffer* primary = nullptr;  // not counted in refs of its own
    WAVEFORMATEX primaryFormat{};
    // Clock-paced back ends: the clock when output frame 0 was due, and the
    // frames mixed since.
    uint64_t startNanoseconds = 0;
    uint64_t framesDone = 0;
};

// Takes a reference; the last release frees the device.
void RetainDevice(AudioDevice* device);
void ReleaseDevice(AudioDevice* device);
// Brings the clock-paced output up to the platform clock (no-op for a back end
// with its own thread). Caller holds device->mutex.
void CatchUpOutput(AudioDevice* device);
// Changes the output rate, keeping what was mixed so far. Caller holds the
// mutex, and tells the back end (RateChanged) once it has let go of it.
void SetOutputRate(AudioDevice* device, DWORD rate);

// The device whose output the test controls read: the last one opened and
// not yet closed.
void NoteOpenDevice(AudioDevice* device);
void ForgetOpenDevice(AudioDevice* device);
// The device opened last and still open, with a reference added; or null.
AudioDevice* CurrentOpenDevice();
// The capture back end hands every mixed block here (device mutex held).
void AppendCapture(const int16_t* samples, uint32_t frames);

// Live object counts for the test controls.
struct DsCounters {
    std::atomic<int> devices{0};
    std::atomic<int> buffers{0};
};
DsCounters& DsLiveCounters();

}  // namespace plat
