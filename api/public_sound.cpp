// The public sound functions.
#include "api/public_api.h"
#include "core/library_lock.h"
#include "sound/sound_handles.h"
#include "sound/sound_play.h"
#include "sound/static_sound.h"

namespace kzpub {

int DeleteAllSounds(int flag) {
    return CallUnderLibraryLock(DeleteAllSoundsImpl, flag);
}

// shareHandle goes on unchanged: -1 gives the sound data of its own, and another sound's handle
// shares that sound's data.
HandleValue LoadSoundFile(const char* file, int bufferCount, int shareHandle) {
    return CallUnderLibraryLock(LoadSoundFileImpl, file, bufferCount, shareHandle);
}

// playType 0 waits for the sound to end while the library lock is held, so other threads' calls
// wait along with it.
int PlaySoundHandle(int sound, int playType, int fromStart) {
    return CallUnderLibraryLock(PlaySoundHandleImpl, sound, playType, fromStart);
}

int StopSoundHandle(int sound) {
    return CallUnderLibraryLock(StopSoundHandleImpl, sound);
}

int IsSoundHandlePlaying(int sound) {
    return CallUnderLibraryLock(IsSoundHandlePlayingImpl, sound);
}

}  // namespace kzpub
