#pragma once
// Hands the draw front ends, the mask screen and the software-draw bridge to
// the core, screen and blend tables. The program's entry calls it once before
// StartLibrary, before RegisterScreenSubsystem.
int RegisterDrawSubsystem();
