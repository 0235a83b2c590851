#pragma once
// Puts the sound system's entry points into the core's subsystem table and
// makes the DirectSound class known. Called once by the library's
// registration point.
int RegisterSoundSubsystem();
