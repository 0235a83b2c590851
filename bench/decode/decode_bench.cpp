// Decoding a 60-second piece of music, MP3 (128 kbit/s) and Ogg Vorbis
// (quality 0.4), from memory into one PCM block: our decoder chain (memory
// stream, reader chain, whole-sound decode, as a static sound is loaded)
// against libmpg123 and vorbisfile called directly as their users would
// (mpg123 fed the whole file and read into one block; ov_read in 4096-byte
// steps), and against SDL2_mixer's Mix_LoadWAV_RW. Our output and the raw
// decoders' are checked once to be the same bytes (libmpg123 with the same
// settings as our codec: 16-bit, no gapless trimming, the Info frame decoded
// as a frame); SDL2_mixer's output is checked to be the same bytes too. A
// difference ends the program before anything is timed.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/common/ratio_reporter.h"
#include "bench/decode/bench_music.h"
#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "file/stream_source.h"
#include "sound/sound_decoder.h"

namespace {

using namespace bench_music;

// Our chain: the whole decode of a static sound. Returns the PCM (tracked).
uint8_t* OurDecode(const std::vector<uint8_t>& file, int32_t* size) {
    MemoryStream* ms = MemoryStreamOpen(const_cast<uint8_t*>(file.data()), static_cast<int32_t>(file.size()));
    StreamSource src{*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(ms)};
    SoundDecoder decoder{};
    uint8_t* pcm = nullptr;
    *size = 0;
    if (OpenSoundDecoder(&src, &decoder) == 0) {
        plat::WAVEFORMATEX format;
        if (DecodeWholeSound(&decoder, &format, &pcm, size) != 0) pcm = nullptr;
        CloseSoundDecoder(&decoder);
    }
    MemoryStreamClose(ms);
    return pcm;
}

// The raw decoders write into a block that is not cleared first (as ours).
struct PcmBlock {
    uint8_t* data = nullptr;
    size_t size = 0;
    explicit PcmBlock(size_t capacity) : data(static_cast<uint8_t*>(malloc(capacity))) {}
    ~PcmBlock() { free(data); }
    PcmBlock(const PcmBlock&) = delete;
    PcmBlock& operator=(const PcmBlock&) = delete;
};

std::vector<uint8_t> Bytes(const PcmBlock& b) {
    return std::vector<uint8_t>(b.data, b.data + b.size);
}

void RawMpg123(const std::vector<uint8_t>& file, PcmBlock* out, size_t capacity) {
    mpg123_handle* mh = mpg123_new(nullptr, nullptr);
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0);
    mpg123_format_none(mh);
    mpg123_format(mh, kRate, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    mpg123_feed(mh, file.data(), file.size());
    size_t used = 0;
    for (;;) {
        size_t done = 0;
        const int r = mpg123_read(mh, out->data + used, capacity - used, &done);
        used += done;
        if (r == MPG123_NEW_FORMAT) continue;
        if (r != MPG123_OK || used == capacity) break;
    }
    out->size = used;
    mpg123_delete(mh);
}

struct MemoryFile {
    const uint8_t* data;
    size_t size, at;
};
size_t MemRead(void* out, size_t size, size_t count, void* source) {
    MemoryFile* m = static_cast<MemoryFile*>(source);
    size_t bytes = size * count;
    if (bytes > m->size - m->at) bytes = m->size - m->at;
    memcpy(out, m->data + m->at, bytes);
    m->at += bytes;
    return bytes / size;
}
int MemSeek(void* source, ogg_int64_t offset, int whence) {
    MemoryFile* m = static_cast<MemoryFile*>(source);
    const int64_t base =
        whence == SEEK_SET ? 0 : (whence == SEEK_CUR ? static_cast<int64_t>(m->at) : static_cast<int64_t>(m->size));
    const int64_t to = base + offset;
    if (to < 0 || to > static_cast<int64_t>(m->size)) return -1;
    m->at = static_cast<size_t>(to);
    return 0;
}
long MemTell(void* source) {
    return static_cast<long>(static_cast<MemoryFile*>(source)->at);
}

std::vector<uint8_t> RawVorbisfile(const std::vector<uint8_t>& file, bool keep) {
    MemoryFile m{file.data(), file.size(), 0};
    OggVorbis_File vf;
    const ov_callbacks callbacks = {MemRead, MemSeek, nullptr, MemTell};
    if (ov_open_callbacks(&m, &vf, nullptr, 0, callbacks) != 0) return {};
    const size_t total = static_cast<size_t>(ov_pcm_total(&vf, -1)) * 4;
    PcmBlock out(total);
    int section = 0;
    while (out.size < total) {
        const size_t want = total - out.size < 4096 ? total - out.size : 4096;
        const long got =
            ov_read(&vf, reinterpret_cast<char*>(out.data + out.size), static_cast<int>(want), 0, 2, 1, &section);
        if (got == OV_HOLE) continue;
        if (got <= 0) break;
        out.size += static_cast<size_t>(got);
    }
    benchmark::DoNotOptimize(out.data);
    ov_clear(&vf);
    return keep ? Bytes(out) : std::vector<uint8_t>();
}

constexpr size_t kMp3Room = static_cast<size_t>(kRate) * (kSeconds + 1) * 4;

std::vector<uint8_t> RawMpg123Bytes(const std::vector<uint8_t>& file) {
    PcmBlock out(kMp3Room);
    RawMpg123(file, &out, kMp3Room);
    return Bytes(out);
}

Mix_Chunk* MixerLoad(const std::vector<uint8_t>& file) {
    return Mix_LoadWAV_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
}

void Ours(benchmark::State& state, const std::vector<uint8_t>& file) {
    for (auto _ : state) {
        int32_t size = 0;
        uint8_t* pcm = OurDecode(file, &size);
        if (pcm == nullptr) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pcm);
        TrackedFree(pcm);
    }
}

void BM_Mp3_Ours(benchmark::State& s) {
    Ours(s, MusicMp3());
}
void BM_Mp3_RawMpg123(benchmark::State& s) {
    for (auto _ : s) {
        PcmBlock out(kMp3Room);
        RawMpg123(MusicMp3(), &out, kMp3Room);
        benchmark::DoNotOptimize(out.data);
    }
}
void Mixer(benchmark::State& s, const std::vector<uint8_t>& file) {
    for (auto _ : s) {
        Mix_Chunk* chunk = MixerLoad(file);
        if (chunk == nullptr) s.SkipWithError(Mix_GetError());
        benchmark::DoNotOptimize(chunk);
        Mix_FreeChunk(chunk);
    }
}
void BM_Mp3_SDL2Mixer(benchmark::State& s) {
    Mixer(s, MusicMp3());
}
void BM_Ogg_Ours(benchmark::State& s) {
    Ours(s, MusicOgg());
}
void BM_Ogg_RawVorbisfile(benchmark::State& s) {
    for (auto _ : s) RawVorbisfile(MusicOgg(), false);
}
void BM_Ogg_SDL2Mixer(benchmark::State& s) {
    Mixer(s, MusicOgg());
}

#define DECODE_BENCH(fn) BENCHMARK(fn)->Unit(benchmark::kMillisecond)
DECODE_BENCH(BM_Mp3_Ours);
DECODE_BENCH(BM_Mp3_RawMpg123);
DECODE_BENCH(BM_Mp3_SDL2Mixer);
DECODE_BENCH(BM_Ogg_Ours);
DECODE_BENCH(BM_Ogg_RawVorbisfile);
DECODE_BENCH(BM_Ogg_SDL2Mixer);

// Ours against the raw decoder and against SDL2_mixer's loader, byte for
// byte: a ratio is only printed for sides that give the same sound.
bool CheckOnce(const char* what, const std::vector<uint8_t>& file, const std::vector<uint8_t>& raw) {
    int32_t size = 0;
    uint8_t* pcm = OurDecode(file, &size);
    const bool same =
        pcm != nullptr && static_cast<size_t>(size) == raw.size() && memcmp(pcm, raw.data(), raw.size()) == 0;
    printf("check %s: ours %d bytes, raw decoder %zu bytes: %s\n", what, size, raw.size(),
           same ? "same bytes" : "DIFFERENT");
    Mix_Chunk* chunk = MixerLoad(file);
    const bool sameMixer = chunk != nullptr && pcm != nullptr && chunk->alen == static_cast<Uint32>(size) &&
                           memcmp(pcm, chunk->abuf, chunk->alen) == 0;
    printf("check %s: ours %d bytes, SDL2_mixer %u bytes: %s\n", what, size, chunk != nullptr ? chunk->alen : 0u,
           sameMixer ? "same bytes" : "DIFFERENT");
    Mix_FreeChunk(chunk);
    TrackedFree(pcm);
    return same && sameMixer;
}

}  // namespace

int main(int argc, char** argv) {
    kzbench::Initialize(&argc, argv, "0.5");
    SystemState.NoLogFile = 1;
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (SDL_Init(SDL_INIT_AUDIO) != 0 || Mix_OpenAudio(kRate, AUDIO_S16SYS, 2, 4096) != 0) {
        fprintf(stderr, "SDL2_mixer could not start: %s\n", SDL_GetError());
        return 1;
    }
    Mix_Init(MIX_INIT_MP3 | MIX_INIT_OGG);
    printf("music: %d s, MP3 %zu bytes, Ogg Vorbis %zu bytes\n", kSeconds, MusicMp3().size(), MusicOgg().size());
    const bool mp3Same = CheckOnce("mp3", MusicMp3(), RawMpg123Bytes(MusicMp3()));
    const bool oggSame = CheckOnce("ogg", MusicOgg(), RawVorbisfile(MusicOgg(), true));
    if (!mp3Same || !oggSame) return 1;
    kzbench::RatioReporter reporter(kzbench::Measure::CpuTime, nullptr, kzbench::Key::Function);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("mp3_vs_raw_mpg123", "BM_Mp3_Ours", "BM_Mp3_RawMpg123", 3);
    reporter.PrintRatio("ogg_vs_raw_vorbisfile", "BM_Ogg_Ours", "BM_Ogg_RawVorbisfile", 3);
    reporter.PrintRatio("mp3_vs_sdl2_mixer", "BM_Mp3_Ours", "BM_Mp3_SDL2Mixer", 3);
    reporter.PrintRatio("ogg_vs_sdl2_mixer", "BM_Ogg_Ours", "BM_Ogg_SDL2Mixer", 3);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_Quit();
    kzbench::PrintLoad("end");
    benchmark::Shutdown();
    return 0;
}
