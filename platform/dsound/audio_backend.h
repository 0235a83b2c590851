#pragma once
// Back ends of the DirectSound stand-in, a table chosen when a device opens:
//  - "sdl": SDL2 audio; SDL's thread pulls mixed frames (any SDL driver,
//    dummy and disk included);
//  - "null": no sound card; the buffers move on with the platform clock
//    (virtual or real), so a sound played to its end does end;
//  - "capture": as null, and the mixed output is kept for the tests
//    (dsound_testing.h);
//  - "none": no device; Initialize fails as on a machine without sound.
#include <cstdint>

namespace plat {

struct AudioDevice;

struct AudioBackend {
    const char* name;
    const char* description;  // as the device enumeration reports it
    const char* module;
    // True when the back end mixes on its own thread; false when the output
    // follows the platform clock and is brought up to date on every call.
    bool ownThread;
    // 0, or -1 when no output can be opened. Called without the device mutex.
    int (*Open)(AudioDevice* device);
    // Stops the output; the back end's thread has ended when it returns.
    // Called without the device mutex.
    void (*Close)(AudioDevice* device);
    // Clock-paced back ends: `frames` output frames are due; mix them (or
    // only advance the voices). Called with the device mutex held.
    void (*Render)(AudioDevice* device, uint64_t frames);
    // The output rate changed. Called without the device mutex.
    void (*RateChanged)(AudioDevice* device);
};

extern const AudioBackend NullAudioBackend;
extern const AudioBackend CaptureAudioBackend;
extern const AudioBackend NoAudioBackend;
extern const AudioBackend SdlAudioBackend;

// The back end a new device uses: the test setting "dsound.backend" when set,
// else KZ_AUDIO_BACKEND from the environment, else null when KZ_BACKEND is
// "null", else SDL2 audio.
const AudioBackend* ChooseAudioBackend();

}  // namespace plat
