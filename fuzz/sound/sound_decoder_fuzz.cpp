// Feeds arbitrary bytes to the sound readers through a memory stream. An
// opened decoder is read whole, read in pieces with seeks back and forth,
// sought past its end and back to the start, and closed; every block it took
// must be back afterwards, no read may give more than was asked for, nothing
// is read past the end, and the start read again is the start of the whole
// decode.
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "file/stream_source.h"
#include "sound/decoder_methods.h"
#include "sound/mpeg_audio.h"
#include "sound/sound_decoder.h"

namespace {

#if defined(KZ_FUZZ_SOUND_WAVE)
const SoundReader kReaders[] = {OpenWavePcmDecoder, OpenWaveAcmDecoder};
#elif defined(KZ_FUZZ_SOUND_MPEG)
const SoundReader kReaders[] = {OpenMp3AcmDecoder};
#elif defined(KZ_FUZZ_SOUND_OGG)
const SoundReader kReaders[] = {OpenOggDecoder};
#else
const SoundReader kReaders[] = {OpenWavePcmDecoder, OpenWaveAcmDecoder, OpenOggDecoder, OpenMp3AcmDecoder};
#endif

#if defined(KZ_FUZZ_SOUND_OGG)
// Ogg pages carry a CRC, so nearly every mutation would be thrown away at the
// page layer. The checksums of the whole pages in the input are rewritten,
// so that the mutations reach the Vorbis packets and the decoder's loop.
uint32_t OggCrc(const uint8_t* p, size_t n) {
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int b = 0; b < 8; ++b) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

void FixOggChecksums(uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + 27 <= size) {
        if (data[at] != 'O' || data[at + 1] != 'g' || data[at + 2] != 'g' || data[at + 3] != 'S') {
            ++at;
            continue;
        }
        const size_t segments = data[at + 26];
        if (at + 27 + segments > size) break;
        size_t length = 27 + segments;
        for (size_t i = 0; i < segments; ++i) length += data[at + 27 + i];
        if (at + length > size) break;
        for (int i = 22; i < 26; ++i) data[at + i] = 0;
        const uint32_t crc = OggCrc(data + at, length);
        for (int i = 0; i < 4; ++i) data[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += length;
    }
}
#endif

void Exercise(SoundDecoder* decoder, uint32_t seed) {
    plat::WAVEFORMATEX format;
    uint8_t* pcm = nullptr;
    int32_t size = -1;
    const int32_t most = GetSoundDecoderSize(decoder);
    if (DecodeWholeSound(decoder, &format, &pcm, &size) != 0) {
        pcm = nullptr;
        size = 0;
    } else if (size < 0 || size > (most > 0 ? most : 0)) {
        abort();
    }
    uint8_t piece[5000];
    for (int i = 0; i < 6; ++i) {
        const int32_t want = static_cast<int32_t>((seed >> (i * 5)) % sizeof(piece)) + 1;
        const int32_t got = ReadSoundDecoder(decoder, piece, want);
        if (got < 0 || got > want) abort();
        SeekSoundDecoder(decoder, static_cast<int32_t>((seed >> i) % 20000));
    }
    // Past the end, where the byte offsets pass 31 and 32 bits (no input here
    // decodes to that much): the sound is over until the next seek.
    const int32_t pastEnd[] = {1 << 29, 1 << 30, INT32_MAX};
    SeekSoundDecoder(decoder, pastEnd[seed % 3]);
    if (ReadSoundDecoder(decoder, piece, sizeof(piece)) != 0) abort();
    // Block 0 starts it again (unless the end lies within the 16 bytes a
    // seek leaves alone); the PCM and codec-manager methods give the same
    // bytes as the whole decode.
    if (decoder->position >= 16) {
        SeekSoundDecoder(decoder, 0);
        if (decoder->position != 0) abort();
        const int32_t got = ReadSoundDecoder(decoder, piece, sizeof(piece));
        const int32_t expected =
            size < static_cast<int32_t>(sizeof(piece)) ? size : static_cast<int32_t>(sizeof(piece));
        if (decoder->method != SoundDecoderMethodOgg && pcm != nullptr &&
            (got < expected || memcmp(piece, pcm, static_cast<size_t>(expected)) != 0))
            abort();
    }
    if (pcm != nullptr) TrackedFree(pcm);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    SystemState.NoLogFile = 1;
    const int32_t before = SystemState.AllocCount;
#if defined(KZ_FUZZ_SOUND_MPEG)
    {
        // The scan on its own, as the reader runs it.
        MemoryStream* ms = MemoryStreamOpen(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
        if (ms == nullptr) return 0;
        StreamSource src{*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(ms)};
        MpegScanResult scan;
        if (ScanMpegAudio(&src, &scan) == 0 &&
            (scan.firstFrame < 0 || scan.dataEnd < scan.firstFrame || scan.dataEnd > static_cast<int64_t>(size)))
            abort();
        MemoryStreamClose(ms);
    }
#endif
#if defined(KZ_FUZZ_SOUND_OGG)
    uint8_t* copy = static_cast<uint8_t*>(malloc(size > 0 ? size : 1));
    memcpy(copy, data, size);
    FixOggChecksums(copy, size);
    data = copy;
#else
    uint8_t* copy = nullptr;
#endif
    MemoryStream* stream = MemoryStreamOpen(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    if (stream == nullptr) {
        free(copy);
        return 0;
    }
    StreamSource src{*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(stream)};
    SoundDecoder* decoder = static_cast<SoundDecoder*>(calloc(1, sizeof(SoundDecoder)));
    if (OpenSoundDecoderWith(&src, decoder, kReaders, static_cast<int>(sizeof(kReaders) / sizeof(kReaders[0]))) == 0) {
        uint32_t seed = 0;
        for (size_t i = 0; i < size && i < 16; ++i) seed = seed * 31 + data[i];
        Exercise(decoder, seed);
        CloseSoundDecoder(decoder);
    }
    free(decoder);
    MemoryStreamClose(stream);
    free(copy);
    if (SystemState.AllocCount != before) abort();
    return 0;
}
