#pragma once
// Hands graphics management's entries to the core (graphics start and end,
// blank graphics for the core, the restore after a display loss) and to the
// screen (graphics management restarted around a screen-mode change). The
// registration point calls it (RegisterLibrarySubsystems, run by
// StartLibrary), beside the screen's registration.
int RegisterGraphicsManager();
