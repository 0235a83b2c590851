#pragma once
// Test controls of the DirectSound stand-in: the back end, the device's
// capabilities, the captured output, the sample memory of a buffer and the
// live object counts. ResetTestControls (platform/testing) clears the capture
// and the settings.
//
// Settings (platform/testing/config.h), read when a device opens or reports:
//   "dsound.backend"  "sdl", "null", "capture" or "none" (see audio_backend.h)
//   "dsound.caps.flags", "dsound.caps.minrate", "dsound.caps.maxrate",
//   "dsound.caps.totalmem", "dsound.caps.freemem"  what GetCaps reports
//   "dsound.capture.limit"  frames the capture keeps at most (default 10 min)
// Fault names asked at each call ("name" and "name:kind"):
//   "DirectSound::Initialize", "SetCooperativeLevel",
//   "CreateSoundBuffer" with kinds primary and secondary,
//   "DuplicateSoundBuffer", "Lock", "Unlock", "GetStatus", "SetFormat", "Play".
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dsound/dsound.h"

namespace plat::dsound_testing {

// The name of the back end of the open device, or "" when none is open.
std::string OpenBackendName();

// The capture back end keeps every mixed frame from StartCapture on, as
// interleaved signed 16-bit stereo at the output rate. StartCapture first
// brings the output up to the clock, so frame 0 is the first frame due after
// the call. Returns 0, or -1 when no capture device is open.
int StartCapture();
struct Capture {
    uint32_t rate;                 // output frames per second
    uint64_t startNanoseconds;     // platform clock of frame 0
    std::vector<int16_t> samples;  // left, right, left, right ...
};
// Brings the output up to the clock and copies what was captured.
Capture ReadCapture();
// Writes the capture as a 16-bit stereo PCM WAV file. 0 or -1.
int WriteCaptureWav(const char* path);

// Mixes frames straight from the device's voices into out (stereo 16-bit),
// as a back end's thread does; for measurements with no back end in the way.
// Returns 0, or -1 for a device that is not initialised.
int RenderFrames(IDirectSound* sound, int16_t* out, uint32_t frames);

// The sample memory behind a secondary buffer (shared with its duplicates).
// 0, or -1 for the primary buffer.
int GetBufferMemory(IDirectSoundBuffer* buffer, const uint8_t** bytes, uint32_t* size);

// DirectSound objects and buffers alive.
int LiveDeviceCount();
int LiveBufferCount();

}  // namespace plat::dsound_testing
