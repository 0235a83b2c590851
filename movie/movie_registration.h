#pragma once
// Puts the movie subsystem's entries into the tables of the core and the
// graphics floors that call it.
int RegisterMovieSubsystem();
