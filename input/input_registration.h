#pragma once
// Puts the input subsystem's entry points into the core's subsystem table.
int RegisterInputSubsystem();
