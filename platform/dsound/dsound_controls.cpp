// Test controls of the DirectSound stand-in: the open device, the capture of
// the mixed output and its WAV file, direct mixing, buffer memory, counts.
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/dsound/dsound_internal.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/testing/config.h"
#include "platform/testing/testing.h"

namespace plat {

namespace {

// Ten minutes of 48 kHz output (28,800,000 frames), used when "dsound.capture.limit" is not set.
constexpr int64_t DefaultCaptureLimit = 10 * 60 * 48000;  // frames

struct OpenDevices {
    // The lock order is this lock first, then a device mutex. OpenBackendName and StartCapture
    // take them in that order.
    std::mutex lock;  // taken before any device mutex
    AudioDevice* current = nullptr;
};
OpenDevices& Open() {
    // Allocated once and never destroyed, so it stays usable during static destruction.
    static OpenDevices* open = new OpenDevices;
    return *open;
}

struct CaptureStore {
    // The device mutex is held first, as in StartCapture and in AppendCapture called from
    // rendering.
    std::mutex lock;  // taken inside the device mutex
    bool recording = false;
    uint64_t limitFrames = 0;
    dsound_testing::Capture data;
};
CaptureStore& Store() {
    static CaptureStore* store = new CaptureStore;
    return *store;
}

// Test reset hook. It stops recording and drops the captured samples; StartCapture sets the limit
// afresh each time.
void ResetDsoundControls() {
    CaptureStore& s = Store();
    std::lock_guard<std::mutex> hold(s.lock);
    s.recording = false;
    s.data = {};
}

struct ResetRegistrar {
    ResetRegistrar() { testing::RegisterResetHook(ResetDsoundControls); }
} g_resetRegistrar;

void PutLe16(std::FILE* f, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void PutLe32(std::FILE* f, uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                          static_cast<uint8_t>(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

}  // namespace

// The device most recently noted replaces any earlier one.
void NoteOpenDevice(AudioDevice* device) {
    std::lock_guard<std::mutex> hold(Open().lock);
    Open().current = device;
}

void ForgetOpenDevice(AudioDevice* device) {
    std::lock_guard<std::mutex> hold(Open().lock);
    // Clears the entry only when it is still this device, so closing an older device does not
    // forget a newer one.
    if (Open().current == device) Open().current = nullptr;
}

AudioDevice* CurrentOpenDevice() {
    std::lock_guard<std::mutex> hold(Open().lock);
    AudioDevice* d = Open().current;
    if (d == nullptr || !d->open) return nullptr;
    // The caller receives a retained device and must give that reference back. The result is null
    // when no device is noted or the noted one is not open.
    RetainDevice(d);
    return d;
}

void AppendCapture(const int16_t* samples, uint32_t frames) {
    CaptureStore& s = Store();
    std::lock_guard<std::mutex> hold(s.lock);
    if (!s.recording) return;
    const uint64_t have = s.data.samples.size() / 2;
    if (have >= s.limitFrames) return;
    // Samples are interleaved stereo, two per frame, and frames past the limit are dropped. For
    // example, with a limit of 1000, 900 held and 256 offered, 100 frames are kept.
    const uint64_t take = std::min<uint64_t>(frames, s.limitFrames - have);
    s.data.samples.insert(s.data.samples.end(), samples, samples + take * 2);
}

namespace dsound_testing {

std::string OpenBackendName() {
    std::lock_guard<std::mutex> hold(Open().lock);
    AudioDevice* d = Open().current;
    if (d == nullptr) return "";
    std::lock_guard<std::mutex> device(d->mutex);
    return d->backend != nullptr ? d->backend->name : "";
}

int StartCapture() {
    std::lock_guard<std::mutex> hold(Open().lock);
    AudioDevice* d = Open().current;
    if (d == nullptr) return -1;
    std::lock_guard<std::mutex> device(d->mutex);
    // Only the capture back end feeds AppendCapture. CatchUpOutput first renders the frames
    // already due, so they are not recorded.
    if (d->backend != &CaptureAudioBackend) return -1;
    CatchUpOutput(d);
    CaptureStore& s = Store();
    std::lock_guard<std::mutex> store(s.lock);
    s.recording = true;
    s.limitFrames = static_cast<uint64_t>(testing::GetConfigInt("dsound.capture.limit", DefaultCaptureLimit));
    s.data.samples.clear();
    s.data.rate = d->mixer.rate;
    // Frame k of the output is due at start + k / rate seconds.
    const uint64_t next = d->framesDone;
    // Splits next into whole seconds and a remainder, so next * 1e9, which overflows uint64 past
    // about 1.8e10 frames, is never formed. For example, 100000 frames at 48000 Hz gives 2 s +
    // 4000 * 1e9 / 48000 = 2,083,333,333 ns.
    s.data.startNanoseconds =
        d->startNanoseconds + next / d->mixer.rate * 1000000000u + next % d->mixer.rate * 1000000000u / d->mixer.rate;
    return 0;
}

Capture ReadCapture() {
    {
        std::lock_guard<std::mutex> hold(Open().lock);
        if (AudioDevice* d = Open().current) {
            std::lock_guard<std::mutex> device(d->mutex);
            // Brings the output up to the present so the copy holds every frame due now.
            CatchUpOutput(d);
        }
    }
    CaptureStore& s = Store();
    std::lock_guard<std::mutex> store(s.lock);
    return s.data;
}

int WriteCaptureWav(const char* path) {
    const Capture c = ReadCapture();
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return -1;
    const uint32_t dataBytes = static_cast<uint32_t>(c.samples.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    // Writes the 44-byte PCM header for 16-bit stereo: block align 4, byte rate of rate * 4, and a
    // RIFF size of 36 plus the data bytes.
    PutLe32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    PutLe32(f, 16);
    PutLe16(f, WAVE_FORMAT_PCM);
    PutLe16(f, 2);
    PutLe32(f, c.rate);
    PutLe32(f, c.rate * 4);
    PutLe16(f, 4);
    PutLe16(f, 16);
    std::fwrite("data", 1, 4, f);
    PutLe32(f, dataBytes);
    for (int16_t v : c.samples) PutLe16(f, static_cast<uint16_t>(v));
    const bool ok = std::ferror(f) == 0;
    // Returns -1 when opening, any write or closing the file fails.
    return std::fclose(f) == 0 && ok ? 0 : -1;
}

// Mixes directly under the device mutex, whatever the back end. The out buffer must hold frames *
// 2 samples.
int RenderFrames(IDirectSound* sound, int16_t* out, uint32_t frames) {
    if (sound == nullptr || sound->device == nullptr || !sound->device->initialized) return -1;
    std::lock_guard<std::mutex> hold(sound->device->mutex);
    MixFrames(&sound->device->mixer, out, frames);
    return 0;
}

int GetBufferMemory(IDirectSoundBuffer* buffer, const uint8_t** bytes, uint32_t* size) {
    // The primary buffer has no voice, so it returns -1.
    if (buffer == nullptr || buffer->voice == nullptr) return -1;
    std::lock_guard<std::mutex> hold(buffer->device->mutex);
    // The pointer refers to the voice's memory, which the mutex does not keep alive after this
    // call returns.
    if (bytes != nullptr) *bytes = buffer->voice->memory->bytes;
    if (size != nullptr) *size = buffer->voice->bytes;
    return 0;
}

int LiveDeviceCount() {
    return DsLiveCounters().devices.load();
}

int LiveBufferCount() {
    return DsLiveCounters().buffers.load();
}

}  // namespace dsound_testing

}  // namespace plat
