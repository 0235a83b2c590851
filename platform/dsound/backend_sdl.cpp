// The SDL2 audio back end: SDL's audio thread asks for frames and the mixer
// fills them under the device mutex. SDL converts the 16-bit stereo output
// to whatever its driver takes (a sound card, "dummy", "disk" ...).
#include <SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/dsound/dsound_internal.h"
#include "platform/kernel/system_info.h"
#include "platform/testing/clock.h"

namespace plat {

namespace {

constexpr Uint16 CallbackFrames = 1024;

void FillFromMixer(void* userdata, Uint8* stream, int length) {
    auto* device = static_cast<AudioDevice*>(userdata);
    std::lock_guard<std::mutex> hold(device->mutex);
    MixFrames(&device->mixer, reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(length) / 4);
}

SDL_AudioDeviceID DeviceOf(const AudioDevice* device) {
    return static_cast<SDL_AudioDeviceID>(reinterpret_cast<uintptr_t>(device->backendState));
}

int OpenOutput(AudioDevice* device) {
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(device->mixer.rate);
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = CallbackFrames;
    want.callback = FillFromMixer;
    want.userdata = device;
    SDL_AudioSpec have{};
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) return -1;
    device->backendState = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
    SDL_PauseAudioDevice(id, 0);
    return 0;
}

// ALSA, which SDL loads for its default driver, prints every complaint on
// standard error (a machine without a sound card gets a screenful when the
// device is opened). Its messages go to the debugger output instead.
void AlsaMessageToDebugOutput(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[1024];
    int n = std::snprintf(text, sizeof text, "ALSA lib %s:%d:(%s) ", file != nullptr ? file : "", line,
                          function != nullptr ? function : "");
    if (n < 0 || n >= static_cast<int>(sizeof text)) n = 0;
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + n, sizeof text - static_cast<size_t>(n), format != nullptr ? format : "", args);
    va_end(args);
    OutputDebugStringA(text);
    if (err != 0) {
        std::snprintf(text, sizeof text, " (error %d)", err);
        OutputDebugStringA(text);
    }
    OutputDebugStringA("\n");
}

// Installs the handler in the ALSA library SDL will use (the same shared
// object: it stays loaded for the rest of the process). Nothing happens on a
// machine without ALSA.
void QuietAlsaMessages() {
    static std::once_flag once;
    std::call_once(once, [] {
        using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
        using SetHandler = int (*)(Handler);
        void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (alsa == nullptr) return;
        auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
        if (set != nullptr) set(AlsaMessageToDebugOutput);
    });
}

int OpenSdl(AudioDevice* device) {
    QuietAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return -1;
    if (OpenOutput(device) != 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return -1;
    }
    return 0;
}

void CloseSdl(AudioDevice* device) {
    const SDL_AudioDeviceID id = DeviceOf(device);
    if (id != 0) SDL_CloseAudioDevice(id);  // returns once the audio thread has ended
    device->backendState = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void RenderNothing(AudioDevice*, uint64_t) {}

// SDL devices keep their rate: open a new one at the new rate. When that is
// refused the buffers go on with the clock, so that nothing waits for ever on
// a sound that no thread plays.
void ReopenSdl(AudioDevice* device) {
    const SDL_AudioDeviceID id = DeviceOf(device);
    if (id != 0) SDL_CloseAudioDevice(id);
    device->backendState = nullptr;
    if (OpenOutput(device) == 0) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard<std::mutex> hold(device->mutex);
    device->backend = &NullAudioBackend;
    device->startNanoseconds = testing::ClockPeekNanoseconds();
    device->framesDone = 0;
}

}  // namespace

const AudioBackend SdlAudioBackend = {
    .name = "sdl",
    .description = "SDL2 audio output",
    .module = "SDL2",
    .ownThread = true,
    .Open = OpenSdl,
    .Close = CloseSdl,
    .Render = RenderNothing,
    .RateChanged = ReopenSdl,
};

}  // namespace plat
