#pragma once
// Hands the image loading and graphic creation entries to the core (the
// table Subsystems: start-up warm-up, window shape, toolbar, inactive-window
// picture) and to the restore after a device loss. The registration point
// calls it (RegisterLibrarySubsystems, run by StartLibrary), beside the
// screen's registration.
int RegisterGraphLoadSubsystem();
