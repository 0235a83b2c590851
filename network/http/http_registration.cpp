/*
 * Fills the core subsystem table's download entries with this client's init, end and step
 * functions; returns 0.
 */
#include "network/http/http_registration.h"

#include "core/system/subsystems.h"
#include "network/http/download_system.h"

int RegisterDownloadSubsystem() {
    Subsystems.InitDownloadSystem = InitDownloadSystem;
    Subsystems.EndDownloadSystem = EndDownloadSystem;
    Subsystems.ProcessAllDownloads = ProcessAllDownloads;
    return 0;
}
