#pragma once
// Hands the font subsystem to the tables of the core, the screen, the
// restore and the string draws. The program's entry calls it once before
// StartLibrary.
int RegisterFontSubsystem();
