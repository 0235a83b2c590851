#pragma once
// Hands the font subsystem to the tables of the core, the screen, the
// restore and the string draws. The registration point calls it
// (RegisterLibrarySubsystems, run by StartLibrary).
int RegisterFontSubsystem();
