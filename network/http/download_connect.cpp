// The connection of a download.
#include "network/http/download_connect.h"

#include <cstring>

#include "core/log.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/http/url_parsing.h"

// Splits the URL, resolves the host and opens the connection with packet mode and auto-close
// switched off, then puts both settings back. The out arguments are written only after the
// connection opens, so on any failure the caller's buffers keep what they held.
HandleValue ConnectDownloadHost(const char* url, int32_t useProxy, uint32_t* address, char* host, char* requestPath,
                                char* fileName, int32_t* port) {
    char hostText[UrlHostSize], pathText[UrlPathSize], nameText[UrlFileNameSize];
    int32_t portValue = 0;
    if (BuildRequestUrl(url, useProxy, hostText, pathText, nameText, &portValue) != 0) {
        // The URL may carry a password or a token: only its masked form is logged.
        char shown[256];
        MaskUrlForLog(url, shown, sizeof shown);
        if (HasForeignUrlScheme(url))
            WriteLog("http 以外の方式の URL には対応していません (https も暗号化せずに送ることはしません)\n");
        return WriteLogFormat("ＵＲＬ %s の解析に失敗しました\n", shown);
    }
    // A host without an IPv4 address leaves no address to connect to.
    uint8_t bytes[4] = {};
    if (ResolveHostIPv4(hostText, bytes) != 0)
        return WriteLogFormat("ダウンロード先ホスト %s が見つかりませんでした", hostText);
    uint32_t addressValue;
    // The four address bytes go over in memory order, which is the form OpenNetWorkConnection
    // takes.
    std::memcpy(&addressValue, bytes, 4);

    const int32_t raw = GetNetWorkRawMode();
    const int32_t noAutoClose = GetNetWorkNoAutoClose();
    SetNetWorkPacketMode(0);
    SetNetWorkAutoClose(0);
    const HandleValue handle = OpenNetWorkConnection(addressValue, portValue);
    // The getters report raw mode and no-auto-close, but the setters take the opposite sense, so
    // each value is flipped when it is put back: raw 1 becomes packet mode 0.
    SetNetWorkPacketMode(raw ? 0 : 1);
    SetNetWorkAutoClose(noAutoClose ? 0 : 1);
    if (handle == -1) return WriteLogFormat("ダウンロード先ホスト %s への接続に失敗しました", hostText);

    // Each copy includes the terminator and relies on the buffer sizes the header names.
    if (host) std::memcpy(host, hostText, std::strlen(hostText) + 1);
    if (requestPath) std::memcpy(requestPath, pathText, std::strlen(pathText) + 1);
    if (fileName) std::memcpy(fileName, nameText, std::strlen(nameText) + 1);
    if (port) *port = portValue;
    if (address) *address = addressValue;
    return handle;
}
