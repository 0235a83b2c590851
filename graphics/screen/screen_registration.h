#pragma once
// Hands the screen's entries to the core (the table Subsystems), to the
// surface data records and to the screen colour functions. Start-up reaches the screen only after this
// ran; the registration point calls it (RegisterLibrarySubsystems, run by
// StartLibrary).
int RegisterScreenSubsystem();
