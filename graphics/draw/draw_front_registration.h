#pragma once
// Hands the draw front ends, the mask screen and the software-draw bridge to
// the core, screen and blend tables. The registration point calls it
// (RegisterLibrarySubsystems, run by StartLibrary) before RegisterScreenSubsystem.
int RegisterDrawSubsystem();
