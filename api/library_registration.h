#pragma once
// Fills the core's table of subsystem entries, and the tables of the
// graphics floors, with every subsystem of the library. The public
// StartLibrary calls it first, so a program needs nothing else; calling it
// again installs the same entries.
int RegisterLibrarySubsystems();
