// Stream sounds while they play: the claim of the shared ring, play, stop and
// query, the played position, and the refill that keeps the ring ahead of the
// play cursor through the sources and then into the ending silence.
#include "sound/stream_sound.h"

#include <algorithm>

#include "core/bytes.h"
#include "core/clocks.h"
#include "core/system/message_pump.h"
#include "sound/decoder_methods.h"
#include "sound/sound_system.h"

namespace {

// A first fill is due: the write cursor before any data was written.
constexpr int32_t NoWriteYet = -800;
// Lead of the refill in 1/128 seconds: three seconds.
constexpr uint32_t WantedLead = 384;
// Consecutive source ends that delivered nothing before a refill gives up on
// the sources for this call and writes silence.
constexpr int32_t EmptyPassLimit = StreamSourceMax + 1;

// This byte count for one second of the sound's PCM is the unit for every fill size and lead
// below.
int32_t OneSecond(const SoundData* sound) {
    return OneSecondOfPcm(&sound->format);
}

// The play cursor lies in the window from the safe cursor S forward to the
// write cursor W, wrapping when S > W.
bool InsideWindow(int32_t s, int32_t w, int32_t p) {
    if (s < w) return s <= p && p <= w;
    return !(w < p && p < s);
}

// The ring position where the next byte of the lock goes.
int32_t LockWritePosition(const StreamLockRegions& r) {
    // While the first region still has room, the position is start plus the bytes done in it:
    // start 5000, size1 1000, left1 400 gives 5600. Otherwise it is the bytes done in the second
    // region, which begins at ring offset 0.
    return r.left1 != 0 ? r.start + r.size1 - r.left1 : r.size2 - r.left2;
}

// The cursor has gone past the end mark as seen from where it stood when the
// end was reached (in ring order C -> E -> P).
bool PassedEnd(int32_t c, int32_t e, int32_t p) {
    // The three terms are the three rotations of C < E < P around the ring. With C=100 and E=300,
    // a cursor of 500 has passed and 200 has not. Equal positions never count as passed.
    return (c < e && e < p) || (e < p && p < c) || (p < c && c < e);
}

// Clearing active lets the next PrepareStreamSound rewind the ring and seek the first source from
// its start. The cursors themselves are reset there, not here.
void StartOver(SoundData* sound) {
    sound->lastSource = 0;
    sound->bytesRead = 0;
    sound->playedBytes = 0;
    sound->looped = 0;
    sound->playsDone = 0;
    sound->currentSource = 0;
    sound->active = 0;
}

// A null result means the sequence has run past its last source; the refill then writes silence.
SoundDecoder* CurrentDecoder(SoundData* sound) {
    if (sound->currentSource < 0 || sound->currentSource >= sound->sourceCount) return nullptr;
    return &sound->sources[sound->currentSource].decoder;
}

}  // namespace

// A static sound always gets its own first buffer. A child stream plays in its parent's ring, and
// only the one recorded in playingChild may use it.
int ClaimStreamSoundBuffer(int32_t handle, SoundData* sound, PlaybackBuffer** out, int32_t force) {
    if (sound->kind != 1) {
        *out = &sound->buffers[0];
        return 0;
    }
    SoundData* holder = sound;
    if (sound->parent != -1) {
        holder = FindSoundData(sound->parent);
        if (holder == nullptr) return -1;
    }
    *out = &holder->buffers[0];
    // Another child holds the ring: without force the claim fails, and with force that child is
    // stopped and the ring taken.
    if (holder->playingChild != -1 && holder->playingChild != handle) {
        if (!force) return -1;
        StopStreamSound(holder->playingChild);
    }
    holder->playingChild = handle;
    return 0;
}

int PrepareStreamSound(int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->kind != 1) return 0;
    PlaybackBuffer* ring = nullptr;
    // Nothing is reset when the sound is already playing, when another child holds the ring, or
    // when it is still active.
    if (IsStreamSoundPlaying(handle) == 1 || ClaimStreamSoundBuffer(handle, sound, &ring, 0) != 0 || sound->active)
        return 0;
    // The rewind and the -800 write cursor make the refill below do a four-second first fill from
    // ring offset 0.
    SetPlaybackBufferPosition(ring, 0);
    sound->writeCursor = NoWriteYet;
    sound->safeCursor = -1;
    sound->ending = 0;
    if (SoundDecoder* decoder = CurrentDecoder(sound))
        SeekSoundDecoder(decoder, sound->format.nBlockAlign ? sound->bytesRead / sound->format.nBlockAlign : 0);
    sound->active = 1;
    RefillStreamSound(handle);
    return 0;
}

int PlayStreamSound(int32_t handle, int32_t type, int32_t fromStart) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    PlaybackBuffer* ring = nullptr;
    if (ClaimStreamSoundBuffer(handle, sound, &ring, 1) != 0) return -1;
    // Without fromStart, a sound that is already playing just keeps playing.
    if (fromStart == 0 && IsStreamSoundPlaying(handle) == 1) return 0;
    StopStreamSound(handle);
    // The XOR has bit 2 set only when one type is the loop and the other is not; for example 1 to
    // 3 gives 1^3 = 2. Such a switch restarts a sequence that has already reached its last source.
    if (type != sound->playType && ((type ^ sound->playType) & 2) != 0 && sound->lastSource == 1) StartOver(sound);
    if (fromStart == 1) {
        sound->lastSource = 0;
        // With fromStart, the sequence restarts only if something has been played.
        if (sound->playedBytes != 0) StartOver(sound);
    }
    // A sequence that ended has no source left to read: it starts over.
    if (sound->currentSource >= sound->sourceCount) StartOver(sound);
    sound->playType = type;
    PrepareStreamSound(handle);
    StartPlaybackBuffer(ring, 1);
    sound->playStart = GetMilliCountImpl(0);
    if (type == SoundPlayNormal) {
        // A normal play blocks here, pumping messages, until the ring stops or the message pump
        // returns non-zero.
        while (ProcessMessageImpl() == 0 && IsStreamSoundPlaying(handle) == 1) {}
    }
    return 0;
}

int IsStreamSoundPlaying(int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    PlaybackBuffer* ring = nullptr;
    // A child whose parent's ring is held by another child reports not playing.
    if (ClaimStreamSoundBuffer(handle, sound, &ring, 0) != 0) return 0;
    uint32_t status = 0;
    if (GetPlaybackBufferStatus(ring, &status) != 0) return 0;
    return (status & plat::DSBSTATUS_PLAYING) ? 1 : 0;
}

int StopStreamSound(int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    // The played position is brought up to date before the ring stops, so it counts everything
    // heard.
    TrackStreamSoundPosition(handle, -1);
    PlaybackBuffer* ring = nullptr;
    if (ClaimStreamSoundBuffer(handle, sound, &ring, 0) != 0) return 0;
    // Stopping a child frees the parent's ring for other children. active stays set, so a later
    // PrepareStreamSound leaves the ring and cursors as they are.
    if (sound->parent != -1) {
        if (SoundData* parent = FindSoundData(sound->parent)) parent->playingChild = -1;
    }
    uint32_t status = 0;
    if (GetPlaybackBufferStatus(ring, &status) != 0) return -1;
    if (status & plat::DSBSTATUS_PLAYING) StopPlaybackBuffer(ring);
    return 0;
}

int TrackStreamSoundPosition(int32_t handle, int32_t cursor) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->kind != 1 || !sound->active) return 0;
    PlaybackBuffer* ring = nullptr;
    if (ClaimStreamSoundBuffer(handle, sound, &ring, 0) != 0) return 0;
    int32_t c = cursor;
    // A cursor of -1 means the ring's current play cursor is read here.
    if (c == -1) GetPlaybackBufferPosition(ring, &c, nullptr);
    const int32_t l = sound->lastPlayCursor, m = sound->loopMark;
    if (c == l) return 0;
    bool moved = false;
    // After a loop, once the cursor crosses loopMark, playedBytes restarts as the distance from
    // that mark. With a ring of 1000, l=900, c=100 and m=950, playedBytes becomes 1000 - 950 + 100
    // = 150.
    if (sound->looped) {
        if (l < c && l < m && m <= c) {
            sound->playedBytes = c - m;
            moved = true;
        } else if (l >= c && m > l) {
            sound->playedBytes = sound->ringSize - m + c;
            moved = true;
        } else if (l >= c && m < c) {
            sound->playedBytes = c - m;
            moved = true;
        }
        if (moved) sound->looped = 0;
    }
    // Otherwise the distance moved is added, with a wrap: in a ring of 1000, going from 900 to 100
    // adds 200.
    if (!moved) sound->playedBytes += c > l ? c - l : sound->ringSize - l + c;
    sound->lastPlayCursor = c;
    return 0;
}

int RefillStreamSound(int32_t handle) {
    SoundData* sound = FindSoundData(handle);
    if (sound == nullptr) return -1;
    if (sound->kind != 1) return 0;
    PlaybackBuffer* ring = nullptr;
    if (ClaimStreamSoundBuffer(handle, sound, &ring, 0) != 0 || !sound->active) return 0;
    const int32_t s = OneSecond(sound);
    const int32_t ringSize = sound->ringSize;
    TrackStreamSoundPosition(handle, -1);

    int32_t p = 0;
    int32_t n = 0;
    bool firstFill = false;
    bool silenceOnly = false;
    // Once the sources are exhausted, only eighth-second blocks of silence are written until the
    // cursor passes the end mark, and then the ring stops.
    if (sound->ending) {
        GetPlaybackBufferPosition(ring, &p, nullptr);
        if (PassedEnd(sound->endCursor, sound->endMark, p)) {
            StopPlaybackBuffer(ring);
            sound->ending = 0;
            return 0;
        }
        n = AlignToBlock(s / 8, sound);
        // A cursor outside the window has overtaken the written data; the refill returns -1 and
        // writes nothing.
        if (!InsideWindow(sound->safeCursor, sound->writeCursor, p)) return -1;
        silenceOnly = true;
    } else {
        uint32_t status = 0;
        GetPlaybackBufferStatus(ring, &status);
        // A stopped ring is filled only when no write has been made yet. That first fill is four
        // seconds from offset 0.
        if (!(status & plat::DSBSTATUS_PLAYING)) {
            if (sound->writeCursor != NoWriteYet) return 0;
            firstFill = true;
            n = AlignToBlock(4 * s, sound);
            GetPlaybackBufferPosition(ring, &p, nullptr);
        } else {
            n = AlignToBlock(s / 8, sound);
            GetPlaybackBufferPosition(ring, &p, nullptr);
            if (!InsideWindow(sound->safeCursor, sound->writeCursor, p)) return -1;
            int64_t w = sound->writeCursor, at = p;
            // When the window wraps, W and P are unwrapped by adding the ring size, so W - P is
            // the lead in bytes.
            if (sound->safeCursor > sound->writeCursor) {
                w += ringSize;
                if (at < sound->writeCursor) at += ringSize;
            }
            // The lead is measured in 1/128 seconds. At 176400 bytes a second and a gap of 88200
            // bytes, the lead is 64, so (384 - 64) * 176400 >> 7 = 441000 bytes are written to get
            // back to three seconds.
            const uint32_t lead = static_cast<uint32_t>(static_cast<uint64_t>(w - at) * 128 / static_cast<uint32_t>(s));
            if (lead < WantedLead)
                n = AlignToBlock(static_cast<int32_t>(static_cast<int64_t>(WantedLead - lead) * s >> 7), sound);
            p = static_cast<int32_t>(at);
        }
    }

    const int32_t at = firstFill ? 0 : sound->writeCursor;
    if (n > 0) {
        StreamLockRegions r{};
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        // If the lock fails, the cursors stay unchanged, so the next call retries the same range.
        if (LockPlaybackBuffer(ring, at, n, &p1, &n1, &p2, &n2) != 0) return -1;
        r.start = at;
        r.pointer1 = static_cast<uint8_t*>(p1);
        r.pointer2 = static_cast<uint8_t*>(p2);
        r.size1 = r.left1 = static_cast<int32_t>(n1);
        r.size2 = r.left2 = p2 != nullptr ? static_cast<int32_t>(n2) : 0;
        if (silenceOnly) {
            FillStreamSilence(sound, &r, n);
        } else {
            // The end cursor is a ring position, whatever the lead arithmetic added.
            const int32_t cursor = p % ringSize;
            int32_t empty = 0;
            // Reading goes on until the lock is full or a source sequence sets ending. Advancing
            // to an ending writes an eighth second of silence, which stops this loop.
            while (r.left1 + r.left2 > 0 && r.done1 + r.done2 < n && !sound->ending) {
                SoundDecoder* decoder = CurrentDecoder(sound);
                if (decoder == nullptr) {
                    FillStreamSilence(sound, &r, n - r.done1 - r.done2);
                    break;
                }
                const int32_t got = ReadStreamSoundPcm(&r, decoder, n - r.done1 - r.done2);
                // bytesRead follows the decoder position, which PrepareStreamSound seeks back to
                // when it restarts reading.
                sound->bytesRead += got;
                if (got > 0) {
                    empty = 0;
                    continue;
                }
                // Sources that deliver nothing, repeated for ever, would never
                // fill the lock: the rest of it stays silent this time.
                if (++empty > EmptyPassLimit) {
                    FillStreamSilence(sound, &r, n - r.done1 - r.done2);
                    break;
                }
                // A short read means the current source has ended. The sequence moves to the
                // source's next play or to the next source; reading that source may again deliver
                // nothing.
                AdvanceStreamSource(sound, &r, cursor);
            }
        }
        UnlockPlaybackBuffer(ring, p1, n1, p2, n2);
    }

    if (firstFill) {
        // After the first fill, the write cursor sits four seconds in and the safe cursor at 0.
        sound->writeCursor = AlignToBlock(4 * s, sound) % ringSize;
        sound->safeCursor = 0;
    } else {
        sound->writeCursor += n;
        if (sound->writeCursor >= ringSize) sound->writeCursor -= ringSize;
        // The safe cursor trails the write cursor by four seconds. With 176400 bytes a second, a
        // six-second ring of 1058400 bytes and a write cursor of 200000, it is 200000 - 705600 +
        // 1058400 = 552800.
        sound->safeCursor = sound->writeCursor - 4 * s;
        if (sound->safeCursor < 0) sound->safeCursor += ringSize;
    }
    return 0;
}

int UpdateAllStreamSounds() {
    if (SoundSystem.directSound == nullptr) return -1;
    // The walk stops at the node with no next, so the tail node itself is never refilled. Each
    // node's value is the handle that CreateSoundDataBuffers linked.
    for (ListNode* node = SoundSystem.streamHead.next; node != nullptr && node->next != nullptr; node = node->next)
        RefillStreamSound(node->value);
    return 0;
}

// The first region is filled before the second. A read that returns nothing or comes up short ends
// the call, and the caller takes that as the source's end.
int32_t ReadStreamSoundPcm(StreamLockRegions* r, SoundDecoder* decoder, int32_t count) {
    int32_t written = 0;
    while (count > 0) {
        uint8_t* to = nullptr;
        int32_t room = 0;
        if (r->left1 > 0) {
            to = r->pointer1 + r->done1;
            room = r->left1;
        } else if (r->left2 > 0) {
            to = r->pointer2 + r->done2;
            room = r->left2;
        } else {
            break;
        }
        const int32_t want = std::min(room, count);
        const int32_t got = ReadSoundDecoder(decoder, to, want);
        if (got <= 0) break;
        if (r->left1 > 0) {
            r->done1 += got;
            r->left1 -= got;
        } else {
            r->done2 += got;
            r->left2 -= got;
        }
        written += got;
        count -= got;
        if (got < want) break;
    }
    return written;
}

int32_t FillStreamSilence(const SoundData* sound, StreamLockRegions* r, int32_t count) {
    // 8-bit PCM is unsigned; its silence byte here is 127.
    const int value = sound->format.wBitsPerSample == 8 ? 127 : 0;
    int32_t written = 0;
    // A negative count writes nothing. What does not fit in the first region goes on into the
    // second, as far as it has room.
    const int32_t first = std::min(std::max(count, 0), r->left1);
    FillBytes(r->pointer1 + r->done1, value, static_cast<size_t>(first));
    r->done1 += first;
    r->left1 -= first;
    written += first;
    const int32_t second = std::min(count - first, r->left2);
    if (second > 0) {
        FillBytes(r->pointer2 + r->done2, value, static_cast<size_t>(second));
        r->done2 += second;
        r->left2 -= second;
        written += second;
    }
    return written;
}

int AdvanceStreamSource(SoundData* sound, StreamLockRegions* r, int32_t playCursor) {
    ++sound->playsDone;
    StreamSoundSource* src = &sound->sources[sound->currentSource];
    // A playCount of -1 repeats for ever. Otherwise a playCount of 2 replays after the first and
    // second ends, and moves on when playsDone reaches 3.
    if (!(src->playCount == -1 || src->playCount >= sound->playsDone)) {
        sound->playsDone = 0;
        ++sound->currentSource;
        if (sound->currentSource >= sound->sourceCount) {
            sound->lastSource = 1;
            // A loop play goes back to the first source and records loopMark, which
            // TrackStreamSoundPosition uses to restart the played count.
            if (sound->playType == SoundPlayLoop) {
                sound->currentSource = 0;
                sound->looped = 1;
                sound->loopMark = LockWritePosition(*r);
            } else {
                // Any other play marks where the data ends and where the cursor stood, which
                // PassedEnd uses to decide when to stop. It then returns -1 after an eighth second
                // of silence.
                sound->ending = 1;
                sound->endMark = LockWritePosition(*r);
                sound->endCursor = playCursor;
                FillStreamSilence(sound, r, AlignToBlock(OneSecond(sound) / 8, sound));
                return -1;
            }
        }
        src = &sound->sources[sound->currentSource];
    }
    const int32_t align = sound->format.nBlockAlign;
    // A repeat starts at the source's loopStart block, and a new source starts at 0. The decoder
    // is sought to that position in blocks.
    sound->bytesRead = sound->playsDone > 0 ? src->loopStart * align : 0;
    SeekSoundDecoder(&src->decoder, align ? sound->bytesRead / align : 0);
    return 0;
}
