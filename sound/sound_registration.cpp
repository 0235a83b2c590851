/*
 * Wires sound into the core. It makes the DirectSound class known, then stores the init, end,
 * pending-stop, stream-update and music-state routines and an MCI notification adapter in the
 * subsystem table.
 */
#include "sound/sound_registration.h"

#include "core/system/subsystems.h"
#include "platform/dsound/dsound.h"
#include "sound/music_handles.h"
#include "sound/sound_system.h"
#include "sound/stream_sound.h"

namespace {

int MciNotified(plat::WPARAM, plat::LPARAM) {
    return HandleMciNotify();
}

}  // namespace

int RegisterSoundSubsystem() {
    plat::RegisterDirectSoundClass();
    Subsystems.InitSoundSystem = InitSoundSystem;
    Subsystems.EndSoundSystem = EndSoundSystem;
    Subsystems.StopPendingSoundOrMusic = StopPendingSoundOrMusic;
    Subsystems.UpdateAllStreamSounds = UpdateAllStreamSounds;
    Subsystems.UpdateMusicPlayState = UpdateMusicPlayState;
    Subsystems.HandleMciNotify = MciNotified;
    return 0;
}
