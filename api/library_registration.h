#pragma once
// Fills the core's table of subsystem entries with every subsystem of the
// library. The program calls it once, before StartLibrary.
int RegisterLibrarySubsystems();
