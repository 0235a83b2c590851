#pragma once
// Making and ending connections: host look-up, connect, listen, accept and
// close. Each look-up or connect starts the network system when it is off.
#include <cstdint>

#include "core/handle_table.h"

// The host's IPv4 address (network order) in out: 0; -1 not found; -2 the
// host has no IPv4 address. A dotted address is taken as it stands.
int ResolveHostIPv4(const char* name, uint8_t out[4]);
// A new connection to the address (its four bytes in memory order, as
// ResolveHostIPv4 writes them) and port (-1: 10001), in the mode and with the
// auto-close setting in force now. Waits up to the connect time-out, pumping
// the network's window. The handle, or -1.
HandleValue OpenNetWorkConnection(uint32_t address, int32_t port);
// Listens on the address and port (-1: 10001; 0: any free port) with the
// one listening connection (slot 4096), whose accepts become connections in
// the mode in force then. The listening connection's handle, or -1.
HandleValue OpenNetWorkListener(uint32_t address, int32_t port);
// Takes one waiting connection from the listening connection: 1, or -1.
int AcceptNetWork();
// Sends what is queued (up to 1000 ms), closes the socket and frees the
// connection. 0, or -1 for an invalid handle.
int CloseNetWorkConnection(HandleValue handle);
