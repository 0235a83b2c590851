/*
 * Fills the core's subsystem table with the network's end and pump entries, and sends socket
 * events that reach the main window on to the network's handler as socket notify messages.
 */
#include "network/network_registration.h"

#include "core/system/main_window.h"
#include "core/system/subsystems.h"
#include "network/network_system.h"

namespace {

// Socket events that reach the main window.
plat::LRESULT MainWindowSocketEvent(plat::WPARAM wParam, plat::LPARAM lParam) {
    return HandleNetWorkEvent(GetMainWindow(), SocketNotifyMessage, wParam, lParam);
}

}  // namespace

int RegisterNetWorkSubsystem() {
    Subsystems.EndNetWorkSystem = EndNetWorkSystem;
    Subsystems.ProcessNetWorkMessage = ProcessNetWorkMessage;
    Subsystems.HandleNetWorkEvent = MainWindowSocketEvent;
    return 0;
}
