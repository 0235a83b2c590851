#pragma once
// Opening a download's connection.
#include <cstdint>

#include "core/handle_table.h"

// Splits the URL (BuildRequestUrl), looks the host up and opens a raw
// connection of its own without auto-close; the network's mode settings are
// the same afterwards. The out texts take UrlHostSize, UrlPathSize and
// UrlFileNameSize bytes; every out argument may be null. The network handle,
// or -1 (logged).
HandleValue ConnectDownloadHost(const char* url, int32_t useProxy, uint32_t* address, char* host, char* requestPath,
                                char* fileName, int32_t* port);
