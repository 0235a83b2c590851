/*
 * Finishes a capture of the mixed output. It builds a 46-byte WAVE header for 16-bit stereo PCM at
 * 44.1 kHz from the frame count kept in SoundSystem, writes the header over the file's first
 * bytes, closes the file and clears the open flag.
 */
#include "sound/sound_capture_file.h"

#include <cstdint>

#include "core/bytes.h"
#include "platform/kernel/files.h"
#include "platform/kernel/threads.h"
#include "sound/decoder_methods.h"
#include "sound/sound_system.h"

namespace {

void PutLE16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

}  // namespace

int FinishSoundCapture() {
    if (SoundSystem.captureOpen == 0) return -1;
    // Four bytes per frame, from two 16-bit channels: 44100 frames give 176400 data bytes.
    const uint32_t data = 4u * static_cast<uint32_t>(SoundSystem.captureFrames);
    uint8_t h[46];
    CopyBytes(h, "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes: the 38 header bytes after it, plus the data.
    PutSoundLE32(h + 4, 38 + data);
    CopyBytes(h + 8, "WAVEfmt ", 8);
    PutSoundLE32(h + 16, 18);
    PutLE16(h + 20, 1);
    PutLE16(h + 22, 2);
    PutSoundLE32(h + 24, 44100);
    PutSoundLE32(h + 28, 176400);
    PutLE16(h + 32, 4);
    PutLE16(h + 34, 16);
    PutLE16(h + 36, 0);
    CopyBytes(h + 38, "data", 4);
    PutSoundLE32(h + 42, data);
    plat::SetFilePointer(SoundSystem.captureFile, 0, nullptr, 0);
    plat::DWORD written = 0;
    plat::WriteFile(SoundSystem.captureFile, h, sizeof(h), &written, nullptr);
    plat::CloseHandle(SoundSystem.captureFile);
    SoundSystem.captureFile = nullptr;
    SoundSystem.captureOpen = 0;
    return 0;
}
