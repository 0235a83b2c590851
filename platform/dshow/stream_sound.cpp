// A movie's sound track on the DirectSound stand-in: a two-second looping
// buffer on the program's sound output, kept filled half a second ahead of
// its play cursor while the stream runs. The output consumes samples on the
// platform clock, as the stream clock does, so picture and sound stay
// together.
#include <algorithm>
#include <cstring>

#include "platform/dshow/dshow_internal.h"

namespace plat::dshow {

namespace {

constexpr uint32_t BytesPerFrame = 4;  // 16-bit stereo
constexpr uint32_t RingFrames = static_cast<uint32_t>(SoundRate) * 2;
constexpr uint32_t LeadFrames = static_cast<uint32_t>(SoundRate) / 2;

void ClearRing(IDirectSoundBuffer* b) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (b->Lock(0, RingFrames * BytesPerFrame, &p1, &n1, &p2, &n2, 0) != DS_OK) return;
    if (p1 != nullptr) std::memset(p1, 0, n1);
    if (p2 != nullptr) std::memset(p2, 0, n2);
    b->Unlock(p1, n1, p2, n2);
}

}  // namespace

void OpenSoundTrack(MovieStreamRecord* m) {
    if (m->wantSound == 0 || m->source == nullptr || !HasSound(m->source)) return;
    m->sound = OpenSharedDirectSound();
    if (m->sound == nullptr) return;  // no output: the movie plays silent
    WAVEFORMATEX format{WAVE_FORMAT_PCM,
                        2,
                        static_cast<DWORD>(SoundRate),
                        static_cast<DWORD>(SoundRate) * BytesPerFrame,
                        BytesPerFrame,
                        16,
                        0};
    DSBUFFERDESC desc{sizeof(DSBUFFERDESC), DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS,
                      RingFrames * BytesPerFrame, 0, &format};
    if (m->sound->CreateSoundBuffer(&desc, &m->soundBuffer, nullptr) != DS_OK) {
        m->soundBuffer = nullptr;
        m->sound->Release();
        m->sound = nullptr;
        return;
    }
    ClearRing(m->soundBuffer);
}

void CloseSoundTrack(MovieStreamRecord* m) {
    if (m->soundBuffer != nullptr) {
        m->soundBuffer->Stop();
        m->soundBuffer->Release();
        m->soundBuffer = nullptr;
    }
    if (m->sound != nullptr) {
        m->sound->Release();
        m->sound = nullptr;
    }
}

void FeedSound(MovieStreamRecord* m) {
    IDirectSoundBuffer* b = m->soundBuffer;
    if (b == nullptr || m->running == 0) return;
    DWORD play = 0;
    if (b->GetCurrentPosition(&play, nullptr) != DS_OK) return;
    const DWORD ringBytes = RingFrames * BytesPerFrame;
    m->soundPlayed += ((play + ringBytes - m->lastPlayCursor) % ringBytes) / BytesPerFrame;
    m->lastPlayCursor = play;
    // After a stall longer than the ring the old sound is gone; go on from now.
    if (m->soundWritten < m->soundPlayed) m->soundWritten = m->soundPlayed;
    const uint64_t target = m->soundPlayed + LeadFrames;
    while (m->soundWritten < target) {
        const uint32_t at = static_cast<uint32_t>(m->soundWritten % RingFrames);
        const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(target - m->soundWritten, RingFrames - at));
        void* p1 = nullptr;
        void* p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        if (b->Lock(at * BytesPerFrame, frames * BytesPerFrame, &p1, &n1, &p2, &n2, 0) != DS_OK) return;
        auto* out = static_cast<int16_t*>(p1);
        const uint32_t got = TakeSound(m->source, out, frames);
        // After the end of the track the ring plays silence.
        std::memset(out + static_cast<size_t>(got) * 2, 0, static_cast<size_t>(frames - got) * BytesPerFrame);
        b->Unlock(p1, n1, p2, n2);
        m->soundWritten += frames;
    }
}

void StartSound(MovieStreamRecord* m) {
    if (m->soundBuffer == nullptr) return;
    FeedSound(m);
    m->soundBuffer->Play(0, 0, DSBPLAY_LOOPING);
}

void StopSound(MovieStreamRecord* m) {
    if (m->soundBuffer != nullptr) m->soundBuffer->Stop();
}

void RestartSoundAfterSeek(MovieStreamRecord* m) {
    IDirectSoundBuffer* b = m->soundBuffer;
    if (b == nullptr) return;
    b->Stop();
    ClearRing(b);
    b->SetCurrentPosition(0);
    m->soundWritten = 0;
    m->soundPlayed = 0;
    m->lastPlayCursor = 0;
    if (m->running != 0) StartSound(m);
}

}  // namespace plat::dshow
