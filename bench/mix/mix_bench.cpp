// Mixing, side by side in one run: 32 looping voices of 44.1 kHz 16-bit
// stereo game sounds mixed into 10 s of 44.1 kHz stereo output
//  - by the DirectSound stand-in's mixer, as its back end's thread runs it;
//  - by SDL2_mixer, through the mixing callback it gives SDL's audio device
//    (the device opened on SDL's "dummy" driver and paused, so only this
//    thread mixes).
// Both mix in blocks of 4096 frames, SDL2_mixer's chunks are raw PCM already
// in the device format (what Mix_LoadWAV makes of a WAV), at full volume. The
// voices stay below clipping, so both outputs must be the same bytes; that
// is checked once before the timing.
#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/common/ratio_reporter.h"
#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/testing/clock.h"
#include "platform/testing/config.h"
#include "platform/user/user.h"

namespace {

constexpr int kVoices = 32;
constexpr int kRate = 44100;
constexpr int kBlockFrames = 4096;
constexpr int kSeconds = 10;
constexpr int kOutputFrames = kRate * kSeconds;

// SDL2_mixer's callback and device, caught as it opens its device.
SDL_AudioCallback g_sdlCallback = nullptr;
void* g_sdlUserdata = nullptr;
SDL_AudioDeviceID g_sdlDevice = 0;

// Game-like sounds: decaying tones and noisy bursts of 0.15 to 1.7 s, a
// different one per voice, each below 1/32 of the full scale.
std::vector<int16_t> MakeVoice(int index) {
    const int frames = kRate * (15 + (index * 37) % 156) / 100;
    std::vector<int16_t> v(static_cast<size_t>(frames) * 2);
    const double pitch = 110.0 * std::pow(2.0, (index % 24) / 12.0);
    uint32_t noise = 0x9E3779B9u * static_cast<uint32_t>(index + 1);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double envelope = std::exp(-3.0 * t / (static_cast<double>(frames) / kRate));
        double s = std::sin(2 * M_PI * pitch * t);
        if (index % 4 == 3) {
            noise = noise * 1664525u + 1013904223u;
            s = 0.5 * s + 0.5 * (static_cast<int32_t>(noise) / 2147483648.0);
        }
        const double pan = (index % 7) / 6.0;
        v[2 * i] = static_cast<int16_t>(1000.0 * envelope * s * (1.0 - 0.5 * pan));
        v[2 * i + 1] = static_cast<int16_t>(1000.0 * envelope * s * (0.5 + 0.5 * pan));
    }
    return v;
}

std::vector<std::vector<int16_t>> g_voices;

// ---- ours ------------------------------------------------------------------
struct OursSetup {
    plat::IDirectSound* ds = nullptr;
    std::vector<plat::IDirectSoundBuffer*> buffers;
};

bool OpenOurs(OursSetup* s) {
    // No thread of its own, and a clock that stands still: only the benchmark
    // moves the voices, all from their first frame.
    plat::testing::SetConfigString("dsound.backend", "null");
    plat::testing::UseVirtualClock(1000, 0);
    plat::RegisterDirectSoundClass();
    plat::CoInitialize(nullptr);
    if (plat::CoCreateInstance(plat::CLSID_DirectSound, nullptr, plat::CLSCTX_ALL, plat::IID_IDirectSound,
                               reinterpret_cast<void**>(&s->ds)) != plat::S_OK ||
        s->ds->Initialize(nullptr) != plat::DS_OK ||
        s->ds->SetCooperativeLevel(plat::GetDesktopWindow(), plat::DSSCL_PRIORITY) != plat::DS_OK)
        return false;
    plat::WAVEFORMATEX f = {plat::WAVE_FORMAT_PCM, 2, kRate, kRate * 4, 4, 16, 0};
    for (const std::vector<int16_t>& v : g_voices) {
        const plat::DWORD bytes = static_cast<plat::DWORD>(v.size() * 2);
        plat::DSBUFFERDESC d = {sizeof(plat::DSBUFFERDESC), 0x80E2, bytes, 0, &f};
        plat::IDirectSoundBuffer* b = nullptr;
        if (s->ds->CreateSoundBuffer(&d, &b, nullptr) != plat::DS_OK) return false;
        void *p1, *p2;
        plat::DWORD n1, n2;
        b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0);
        std::memcpy(p1, v.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        b->Play(0, 0, plat::DSBPLAY_LOOPING);
        s->buffers.push_back(b);
    }
    return true;
}

void CloseOurs(OursSetup* s) {
    for (plat::IDirectSoundBuffer* b : s->buffers) b->Release();
    if (s->ds) s->ds->Release();
    *s = {};
}

void MixOurs(const OursSetup& s, int16_t* out) {
    for (int done = 0; done < kOutputFrames; done += kBlockFrames) {
        const int n = std::min(kBlockFrames, kOutputFrames - done);
        plat::dsound_testing::RenderFrames(s.ds, out + 2 * done, static_cast<uint32_t>(n));
    }
}

// ---- SDL2_mixer ------------------------------------------------------------
std::vector<Mix_Chunk*> g_chunks;

bool OpenSdlMixer() {
    if (SDL_Init(SDL_INIT_AUDIO) != 0) return false;
    if (Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, kBlockFrames) != 0 || g_sdlCallback == nullptr) return false;
    SDL_PauseAudioDevice(g_sdlDevice, 1);  // from here on only this thread mixes
    int rate = 0, channels = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&rate, &format, &channels) == 0 || rate != kRate || format != AUDIO_S16SYS || channels != 2)
        return false;
    Mix_AllocateChannels(kVoices);
    for (int i = 0; i < kVoices; ++i) {
        std::vector<int16_t>& v = g_voices[static_cast<size_t>(i)];
        Mix_Chunk* c = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(v.data()), static_cast<Uint32>(v.size() * 2));
        if (c == nullptr || Mix_PlayChannel(i, c, -1) != i) return false;
        g_chunks.push_back(c);
    }
    return true;
}

void CloseSdlMixer() {
    Mix_HaltChannel(-1);
    for (Mix_Chunk* c : g_chunks) Mix_FreeChunk(c);
    g_chunks.clear();
    Mix_CloseAudio();
    SDL_Quit();
}

void MixSdl(int16_t* out) {
    for (int done = 0; done < kOutputFrames; done += kBlockFrames) {
        const int n = std::min(kBlockFrames, kOutputFrames - done);
        g_sdlCallback(g_sdlUserdata, reinterpret_cast<Uint8*>(out + 2 * done), n * 4);
    }
}

OursSetup g_ours;
std::vector<int16_t> g_out(static_cast<size_t>(kOutputFrames) * 2);

void Ours(benchmark::State& state) {
    for (auto _ : state) {
        MixOurs(g_ours, g_out.data());
        benchmark::DoNotOptimize(g_out.data());
    }
}

void Sdl2Mixer(benchmark::State& state) {
    for (auto _ : state) {
        MixSdl(g_out.data());
        benchmark::DoNotOptimize(g_out.data());
    }
}

BENCHMARK(Ours)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();
BENCHMARK(Sdl2Mixer)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

// SDL2_mixer opens its device here; the callback it hands SDL is what SDL's
// audio thread would call, and what the benchmark calls instead.
extern "C" SDL_AudioDeviceID SDL_OpenAudioDevice(const char* device, int iscapture, const SDL_AudioSpec* desired,
                                                 SDL_AudioSpec* obtained, int allowed_changes) {
    using Open = SDL_AudioDeviceID (*)(const char*, int, const SDL_AudioSpec*, SDL_AudioSpec*, int);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "SDL_OpenAudioDevice"));
    const SDL_AudioDeviceID id = real(device, iscapture, desired, obtained, allowed_changes);
    if (id != 0 && desired != nullptr) {
        g_sdlCallback = desired->callback;
        g_sdlUserdata = desired->userdata;
        g_sdlDevice = id;
    }
    return id;
}

int main(int argc, char** argv) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    kzbench::Initialize(&argc, argv, "0.5");
    for (int i = 0; i < kVoices; ++i) g_voices.push_back(MakeVoice(i));

    // Both from the start of every voice: the same 10 s of output, byte for byte.
    if (!OpenSdlMixer()) {
        std::fprintf(stderr, "SDL2_mixer could not be set up: %s\n", SDL_GetError());
        return 1;
    }
    std::vector<int16_t> theirs(g_out.size());
    MixSdl(theirs.data());
    if (!OpenOurs(&g_ours)) {
        std::fprintf(stderr, "the DirectSound stand-in could not be set up\n");
        return 1;
    }
    std::vector<int16_t> ours(g_out.size());
    MixOurs(g_ours, ours.data());
    size_t loud = 0;
    for (int16_t s : ours) loud += s != 0;
    if (ours != theirs || loud < ours.size() / 2) {
        std::fprintf(stderr, "the two mixes differ (or are silent): not comparable\n");
        return 1;
    }
    std::printf("check: %d frames of stereo output, identical on both sides\n", kOutputFrames);

    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("mix_vs_sdl2_mixer", "Ours", "Sdl2Mixer", 2);
    CloseOurs(&g_ours);
    CloseSdlMixer();
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
