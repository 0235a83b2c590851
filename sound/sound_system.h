#pragma once
// The sound subsystem's global block, the sound and music records, and the
// start and end of the sound system. Every routine of the subsystem runs
// under the library lock and returns -1 at once while sound is off
// (SoundSystem.directSound null).
#include <cstdint>

#include "core/handle_table.h"
#include "core/node_list.h"
#include "file/stream_source.h"
#include "platform/dsound/dsound.h"
#include "sound/playback_buffer.h"
#include "sound/sound_decoder.h"

// How a play returns.
enum SoundPlayType : int32_t {
    SoundPlayNormal = 0,  // returns when the sound has ended
    SoundPlayBack = 1,    // returns at once
    SoundPlayLoop = 3,    // returns at once; repeats until stopped
};

constexpr int32_t SoundTableSize = 4096;
constexpr int32_t MusicTableSize = 256;
constexpr int32_t SoundBufferMax = 10;
constexpr int32_t StreamSourceMax = 3;

// One source of a stream sound.
struct StreamSoundSource {
    int8_t playCount;  // plays after the first; -1 for ever
    int32_t kind;      // 0 decoded at add time, 2 file image, 3 the caller's stream
    uint8_t* image;    // kind 0: wave image, kind 2: file image (tracked); kind 3: null
    int32_t imageSize;
    StreamSource stream;  // kinds 0 and 2: a memory stream over image; kind 3: empty
    int32_t loopStart;    // block where a repeat starts; nothing sets it
    SoundDecoder decoder;
};

struct SoundData {
    int32_t check;
    PlaybackBuffer buffers[SoundBufferMax];
    plat::WAVEFORMATEX format;
    int32_t kind;  // 0 static, 1 stream
    int32_t playType;
    int32_t playStart;
    // Stream sounds (stream_sound.h).
    int32_t parent;
    int32_t children;
    int32_t playingChild;
    int32_t deletePending;
    int32_t ringSize;
    int32_t writeCursor;  // -800 before the first fill
    int32_t safeCursor;
    StreamSoundSource sources[StreamSourceMax + 1];
    uint8_t closeStream[StreamSourceMax + 1];
    int32_t sourceCount;
    int32_t currentSource;
    int32_t playsDone;
    int32_t bytesRead;
    int32_t totalBlocks;
    int32_t playedBytes;
    int32_t lastPlayCursor;
    uint8_t active;
    uint8_t ending;
    uint8_t looped;
    uint8_t lastSource;
    int32_t endMark;
    int32_t endCursor;
    int32_t loopMark;
    ListNode listNode;
    // Static sounds.
    int32_t pcmSize;
    uint8_t* pcm;  // tracked, freed with the record
    int32_t skip[SoundBufferMax];
    int32_t bufferCount;
    int32_t nextBuffer;
};

// Music records (handle type 11); nothing in this program makes one.
struct MusicData {
    int32_t check;
    int32_t playing;
    int32_t seenPlaying;
    uint8_t* image;
    int32_t imageSize;
    void* segment;  // a DirectMusic segment; never made, since DirectMusic is refused
};

struct SoundSystemBlock {
    void* loader;                     // DirectMusic (mode 1 only; never made)
    void* performance;                // DirectMusic (mode 1 only; never made)
    plat::IDirectSound* directSound;  // null: sound is off
    plat::IDirectSoundBuffer* primaryBuffer;
    ListNode streamHead, streamTail;  // every stream sound
    plat::IDirectSoundBuffer* silenceBuffer;
    int32_t mode;  // 0 DirectSound, 1 DirectMusic with DirectSound
    HandleTable sounds;
    uint32_t masterVolume;
    int32_t softwareBuffers;  // 1: buffers in the library's memory, mixed by the library
    int32_t captureOpen;
    int32_t captureFrames;
    plat::HANDLE captureFile;
    int32_t createType;  // 0: loaded files become static sounds; else the stream source kind
    HandleTable music;
    int32_t mciPlaying;
    char tempFileName[260];
    uint32_t mciDevice;
    int32_t mciLoop;
    int32_t tempFileDelete;
    int32_t pendingHandle;  // stopped and deleted at shut-down; nothing sets it
    int32_t pendingIsSound;
};
extern SoundSystemBlock SoundSystem;

// 0 when DirectSound is up; -1 when it was already up or could not start
// (sound then stays off).
int InitSoundSystem();
// Releases everything; 0, or -1 when sound is off.
int EndSoundSystem();
plat::BOOL EnumSoundDeviceCallback(plat::GUID* guid, const char* description, const char* module, void* context);

// The record of a live sound handle, or null (sound off, bad handle).
SoundData* FindSoundData(int32_t handle);
