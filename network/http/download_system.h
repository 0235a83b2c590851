#pragma once
// The HTTP/1.0 download client: a table of 100 downloads, each with a raw
// connection of its own, stepped from the message pump and never waiting
// for the network. A body goes into a file or into a memory block that the
// download owns until the caller takes it.
#include <cstdint>

#include "core/handle_table.h"
#include "network/http/url_parsing.h"
#include "platform/kernel/win_types.h"

constexpr int32_t DownloadSlotCount = 100;

// `method`
constexpr int32_t DownloadMethodGet = 0;
constexpr int32_t DownloadMethodPost = 1;
constexpr int32_t DownloadMethodHead = 2;
// `target`
constexpr int32_t DownloadTargetFile = 0;
constexpr int32_t DownloadTargetMemory = 1;
// `result`
constexpr int32_t DownloadRunning = -1;
constexpr int32_t DownloadDone = 0;
constexpr int32_t DownloadFailed = 2;
// `detail`: why a download ended.
constexpr int32_t DownloadDetailNone = -1;
constexpr int32_t DownloadDetailOtherStatus = 0;  // the status was neither 200 nor 404
constexpr int32_t DownloadDetailNotFound = 1;     // 404
constexpr int32_t DownloadDetailNoMemory = 2;     // no block for the body
constexpr int32_t DownloadDetailCutShort = 3;     // the connection ended before the download was complete
constexpr int32_t DownloadDetailBadResponse = 4;  // a response line, header or length beyond what is taken
constexpr int32_t DownloadDetailTimedOut = 5;     // the server stayed silent for the time-out
constexpr int32_t DownloadDetailWriteFailed = 6;  // the file could not be made or did not take the body

// Limits that keep a server from holding a slot or memory without bound.
// Settings: InitDownloadSystem leaves them alone.
struct DownloadLimitsBlock {
    // A memory body (announced or growing) larger than this fails the download.
    int32_t MemoryBodyLimit;
    // Status line and headers together; beyond this the download fails.
    int32_t HeaderLimit;
    // Milliseconds without a byte sent or received before a running download
    // fails; 0 waits for ever.
    int32_t ResponseTimeout;
};
constexpr DownloadLimitsBlock DefaultDownloadLimits = {256 << 20, 64 << 10, 30000};
extern DownloadLimitsBlock DownloadLimits;

constexpr int32_t ResponseLineSize = 256;  // a response line of up to 254 bytes and its LF
constexpr int32_t RequestTextSize = UrlPathSize + UrlHostSize + 256;

struct DownloadData {
    int32_t method;
    int32_t step;
    int32_t result;
    int32_t detail;
    HandleValue handle;  // -1 none
    int32_t target;
    plat::HANDLE file;  // file target: open once a 200 status has been read; null none
    // File target: the file's path, and where its name starts in it. The file
    // is created (or truncated) only when the server answers 200, so a HEAD
    // or a failed request leaves whatever stands there as it was.
    char savePath[plat::MAX_PATH];
    int32_t saveNameAt;
    void* bufferPtr;        // memory target: the body block, the download's until taken; null none
    int32_t bufferSize;     // bytes the block holds room for
    int32_t contentLength;  // -1 while not given
    int32_t received;
    char host[UrlHostSize];
    char path[UrlPathSize];
    void* postBody;  // tracked; the download's
    int32_t postLength;
    int32_t port;
    // The request as it goes out, over as many steps as the socket needs.
    char request[RequestTextSize];
    int32_t requestLength;
    int32_t requestSent;
    int32_t postSent;
    // Response lines: bytes taken so far, and a line too long to be read
    // that is being passed over up to its LF.
    int32_t headerBytes;
    int32_t skippingLine;
    int32_t peerClosed;     // the peer has closed: what is waiting is all there is
    int32_t answerWaiting;  // bytes of the response wait to be read
    int32_t lastActivity;   // the platform clock's ms at the last byte sent or taken
};

struct DownloadSystemBlock {
    DownloadData* downloads[DownloadSlotCount];
    int32_t count;
    char proxyHost[256];
    int32_t proxyPort;
};
extern DownloadSystemBlock DownloadSystem;

int InitDownloadSystem();  // 0
int EndDownloadSystem();   // 0
// The lowest free slot with a new, zeroed record (not stepped until its
// result is set to -1), or -1 (logged).
int AddDownloadData();
// Frees the slot's record and the body block it still holds. Closes nothing. 0.
int FreeDownloadData(int32_t index);
// Ends a download: closes its connection and file and frees the POST body;
// the first result and detail stand; a failed download's block is freed.
// 0, or -1 for an empty slot.
int FinishDownload(int32_t index, int32_t result, int32_t detail);
int ProcessDownload(int32_t index);  // -1 for an empty slot, else 0
int ProcessAllDownloads();           // 0
// Finishes a download (as done, if it was running) and frees it. 0, or -1
// for an index outside 0..99 or an empty slot.
int CloseDownload(int32_t index);
int CloseAllDownloads();  // 0
// The record in a slot, or null.
DownloadData* GetDownloadData(int32_t index);
