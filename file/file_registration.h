#pragma once
// Hands the file layer's entries (archive manager, access-set choice, the
// current directory, stream function sets) to the core's table Subsystems.
// The program's entry calls it once before StartLibrary.
int RegisterFileSubsystem();
