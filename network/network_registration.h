#pragma once
// Puts the network's entries into the core's subsystem table.
int RegisterNetWorkSubsystem();
