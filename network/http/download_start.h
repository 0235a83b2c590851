#pragma once
// Starting a download and asking after it.
#include <cstdint>

struct DownloadRequest {
    const char* url;  // "http://host[:port]/path"
    int32_t method;   // DownloadMethodGet, DownloadMethodPost or DownloadMethodHead
    int32_t target;   // DownloadTargetFile or DownloadTargetMemory
    // File target: the folder the file is created in, and the file's name
    // there (a plain name); without a name the URL's file name, reduced to a
    // plain name, is taken, so the file never lands outside the folder.
    const char* saveDirectory;
    const char* saveName;
    const void* postBody;  // POST: copied
    int32_t postLength;
    int32_t useProxy;  // 1: through the proxy of the download block
};

// Checks the request and opens the connection (waiting up to the connect
// time-out); the download then runs from the message pump. A file target's
// folder must exist; the file itself is made only when the server answers
// 200 (OpenDownloadFile). The slot index, or -1 (logged).
int StartDownload(const DownloadRequest* request);

struct DownloadData;
// A GET or POST file target's file, created or truncated for the body once
// the status 200 has been read: 0, or -1 when it cannot be made (logged).
int OpenDownloadFile(DownloadData* d);

struct DownloadState {
    int32_t result;  // DownloadRunning, DownloadDone or DownloadFailed
    int32_t detail;
    int32_t contentLength;  // -1 when the response gave none
    int32_t received;
};
// 0, or -1 for an empty slot.
int GetDownloadState(int32_t index, DownloadState* state);
// Hands a done memory download's body block to the caller, who frees it with
// TrackedFree; *size (may be null) takes its byte count. Null when the slot
// is empty, the download is not done, or the block was taken already.
void* TakeDownloadBuffer(int32_t index, int32_t* size);
