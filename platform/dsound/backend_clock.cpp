// The back ends without a thread of their own: null and capture follow the
// platform clock (the device brings them up to date on every call), "none"
// has no device at all. Also the choice of back end.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dsound/dsound_internal.h"
#include "platform/testing/config.h"

namespace plat {

namespace {

int OpenClockPaced(AudioDevice*) {
    return 0;
}
void CloseClockPaced(AudioDevice*) {}
void RateUnchanged(AudioDevice*) {}

// No one listens: the voices only move on.
void RenderNowhere(AudioDevice* device, uint64_t frames) {
    AdvanceVoices(&device->mixer, frames);
}

void RenderIntoCapture(AudioDevice* device, uint64_t frames) {
    constexpr uint32_t block = 4096;
    static thread_local std::vector<int16_t> scratch;
    scratch.resize(block * 2);
    while (frames > 0) {
        const uint32_t n = frames < block ? static_cast<uint32_t>(frames) : block;
        MixFrames(&device->mixer, scratch.data(), n);
        AppendCapture(scratch.data(), n);
        frames -= n;
    }
}

int OpenNothing(AudioDevice*) {
    return -1;
}

const AudioBackend* BackendNamed(const std::string& name) {
    if (name == "null") return &NullAudioBackend;
    if (name == "capture") return &CaptureAudioBackend;
    if (name == "none") return &NoAudioBackend;
    if (name == "sdl") return &SdlAudioBackend;
    return nullptr;
}

}  // namespace

const AudioBackend NullAudioBackend = {
    .name = "null",
    .description = "KzLib silent output",
    .module = "null",
    .ownThread = false,
    .Open = OpenClockPaced,
    .Close = CloseClockPaced,
    .Render = RenderNowhere,
    .RateChanged = RateUnchanged,
};

const AudioBackend CaptureAudioBackend = {
    .name = "capture",
    .description = "KzLib captured output",
    .module = "capture",
    .ownThread = false,
    .Open = OpenClockPaced,
    .Close = CloseClockPaced,
    .Render = RenderIntoCapture,
    .RateChanged = RateUnchanged,
};

const AudioBackend NoAudioBackend = {
    .name = "none",
    .description = "",
    .module = "",
    .ownThread = false,
    .Open = OpenNothing,
    .Close = CloseClockPaced,
    .Render = RenderNowhere,
    .RateChanged = RateUnchanged,
};

const AudioBackend* ChooseAudioBackend() {
    if (const AudioBackend* b = BackendNamed(testing::GetConfigString("dsound.backend", ""))) return b;
    if (const char* env = std::getenv("KZ_AUDIO_BACKEND"))
        if (const AudioBackend* b = BackendNamed(env)) return b;
    if (const char* env = std::getenv("KZ_BACKEND"))
        if (std::strcmp(env, "null") == 0) return &NullAudioBackend;
    return &SdlAudioBackend;
}

}  // namespace plat
