#pragma once
// Hands the draw front ends, the mask screen and the restore to the core and
// screen tables. The program's entry calls it once before StartLibrary,
// before RegisterScreenSubsystem.
int RegisterDrawSubsystem();
