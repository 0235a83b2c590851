#pragma once
// Hands the file layer's entries (archive manager, access-set choice, the
// current directory, stream function sets) to the core's table Subsystems.
// The registration point calls it (RegisterLibrarySubsystems, run by StartLibrary).
int RegisterFileSubsystem();
