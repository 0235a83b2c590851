#pragma once
// Puts the download client's entries into the core's subsystem table.
int RegisterDownloadSubsystem();
