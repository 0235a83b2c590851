// Music handles, the pending handle of shut-down and the MCI notification.
#include "sound/music_handles.h"

#include "core/bytes.h"
#include "core/system/main_window.h"
#include "core/system/message_pump.h"
#include "core/tracked_memory.h"
#include "platform/kernel/files.h"
#include "platform/winmm/mci.h"
#include "sound/sound_handles.h"
#include "sound/sound_play.h"
#include "sound/sound_system.h"

namespace {

// Null while DirectSound is not up, so each handle routine below then fails with -1 whatever the
// handle.
MusicData* FindMusicData(int32_t handle) {
    if (SoundSystem.directSound == nullptr) return nullptr;
    return static_cast<MusicData*>(HandleTableFind(&SoundSystem.music, handle));
}

// Deletes only when tempFileDelete is 1 and clears it after, so a second call, as from stop then
// delete, does nothing.
void DeleteTempMusicFile() {
    if (SoundSystem.tempFileDelete != 1) return;
    if (SoundSystem.tempFileName[0] != '\0') plat::DeleteFileA(SoundSystem.tempFileName);
    SoundSystem.tempFileDelete = 0;
}

}  // namespace

int StopMusicHandle(int32_t handle) {
    MusicData* music = FindMusicData(handle);
    if (music == nullptr) return -1;
    // With mciLoop cleared, HandleMciNotify closes the device instead of replaying it.
    SoundSystem.mciLoop = 0;
    // DirectMusic is never up (mode 1 falls back at start-up), so music plays
    // through MCI only.
    HandleMciNotify();
    for (int i = 0; i < 5; ++i) ProcessMessageImpl();
    DeleteTempMusicFile();
    music->playing = 0;
    music->seenPlaying = 0;
    return 0;
}

int DeleteMusicHandle(int32_t handle) {
    MusicData* music = FindMusicData(handle);
    if (music == nullptr) return -1;
    // Stopping first closes the MCI device and deletes the temporary file before the data goes.
    if (music->playing) StopMusicHandle(handle);
    if (music->image != nullptr) {
        // The image is zeroed before it is freed; a size of 0 or less zeroes nothing.
        FillBytes(music->image, 0, static_cast<size_t>(music->imageSize > 0 ? music->imageSize : 0));
        TrackedFree(music->image);
    }
    HandleTableRemove(&SoundSystem.music, handle);
    TrackedFree(music);
    return 0;
}

int IsMusicHandlePlaying(int32_t handle) {
    MusicData* music = FindMusicData(handle);
    if (music == nullptr) return -1;
    // Mode 0 reports the device's flag, shared by all music handles; other modes report the
    // handle's own flag.
    return SoundSystem.mode == 0 ? SoundSystem.mciPlaying : music->playing;
}

int DeleteAllMusicHandles() {
    if (SoundSystem.directSound == nullptr) return -1;
    for (int32_t slot = 0; slot < SoundSystem.music.End; ++slot) {
        const HandleValue h = HandleTableHandleAt(&SoundSystem.music, slot);
        if (h != -1) DeleteMusicHandle(h);
    }
    return 0;
}

int UpdateMusicPlayState() {
    if (SoundSystem.directSound == nullptr) return -1;
    return 0;  // the playing flags come from DirectMusic, which is never up
}

int StopPendingSoundOrMusic() {
    // pendingHandle 0 means none. pendingIsSound 1 sends it to the sound routines, any other value
    // to the music ones; each is stopped before it is deleted.
    if (SoundSystem.pendingHandle != 0) {
        if (SoundSystem.pendingIsSound == 1) {
            StopSoundHandleImpl(SoundSystem.pendingHandle);
            DeleteSoundHandle(SoundSystem.pendingHandle, 0);
        } else {
            StopMusicHandle(SoundSystem.pendingHandle);
            DeleteMusicHandle(SoundSystem.pendingHandle);
        }
        SoundSystem.pendingHandle = 0;
    }
    return 0;
}

int HandleMciNotify() {
    // Replays from 0 with the main window as notify target, so the next end notification comes
    // back here and the music loops.
    if (SoundSystem.mciLoop == 1) {
        plat::MCI_PLAY_PARMS play{};
        play.dwCallback = reinterpret_cast<plat::DWORD_PTR>(GetMainWindow());
        play.dwFrom = 0;
        plat::mciSendCommandA(SoundSystem.mciDevice, plat::MCI_PLAY, plat::MCI_NOTIFY | plat::MCI_FROM,
                              reinterpret_cast<plat::DWORD_PTR>(&play));
        SoundSystem.mciPlaying = 1;
    } else if (SoundSystem.mciPlaying == 1) {
        plat::mciSendCommandA(SoundSystem.mciDevice, plat::MCI_CLOSE, 0, 0);
        SoundSystem.mciPlaying = 0;
    }
    return 0;
}
