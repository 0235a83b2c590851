#pragma once
// Hands the image loading and graphic creation entries to the core (the
// table Subsystems: start-up warm-up, window shape, toolbar, inactive-window
// picture) and to the restore after a device loss. The program's entry calls
// it once before StartLibrary, beside the screen's registration.
int RegisterGraphLoadSubsystem();
