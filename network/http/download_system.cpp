// The download table: records, finishing and closing, and the stepping of
// every download from the message pump.
#include "network/http/download_system.h"

#include <cstring>

#include "core/clocks.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "network/connection_io.h"
#include "network/connections.h"
#include "network/http/http_steps.h"
#include "network/network_system.h"
#include "platform/kernel/kernel.h"

DownloadLimitsBlock DownloadLimits = DefaultDownloadLimits;
DownloadSystemBlock DownloadSystem;

// An index out of range and an empty slot both give null.
DownloadData* GetDownloadData(int32_t index) {
    if (index < 0 || index >= DownloadSlotCount) return nullptr;
    return DownloadSystem.downloads[index];
}

int InitDownloadSystem() {
    // The table is reset without freeing any record it held.
    DownloadSystem = DownloadSystemBlock{};
    return 0;
}

int EndDownloadSystem() {
    CloseAllDownloads();
    return 0;
}

int AddDownloadData() {
    // The count is checked first so that a full table is logged. If the scan still finds no free
    // slot, it returns -1 without a log.
    if (DownloadSystem.count >= DownloadSlotCount) {
        return WriteLog("同時にダウンロードしているファイルが限界に達していたためダウンロードを開始できませんでした\n");
    }
    int32_t index = 0;
    while (index < DownloadSlotCount && DownloadSystem.downloads[index]) ++index;
    if (index == DownloadSlotCount) return -1;
    DownloadData* d = static_cast<DownloadData*>(TrackedAllocZeroed(sizeof(DownloadData), "", 0));
    if (!d) return WriteLog("ダウンロード処理用データ領域の確保に失敗しました\n");
    // A zeroed record would hold handle 0, so -1 keeps FinishDownload from closing a connection
    // that is not its own.
    d->handle = -1;
    DownloadSystem.downloads[index] = d;
    DownloadSystem.count += 1;
    return index;
}

int FreeDownloadData(int32_t index) {
    DownloadData* d = GetDownloadData(index);
    if (!d) return 0;
    // An untaken body block is freed along with the record.
    TrackedFree(d->bufferPtr);
    TrackedFree(d);
    DownloadSystem.downloads[index] = nullptr;
    DownloadSystem.count -= 1;
    return 0;
}

// Can be called more than once: the first result and detail stick, and later calls only close what
// is still open. A memory buffer survives only a Done result.
int FinishDownload(int32_t index, int32_t result, int32_t detail) {
    DownloadData* d = GetDownloadData(index);
    if (!d) return -1;
    if (d->handle != -1) CloseNetWorkConnection(d->handle);
    d->handle = -1;
    TrackedFree(d->postBody);
    d->postBody = nullptr;
    if (d->file) plat::CloseHandle(d->file);
    d->file = nullptr;
    if (d->result == DownloadRunning) d->result = result;
    if (d->detail == DownloadDetailNone) d->detail = detail;
    if (d->bufferPtr && d->result != DownloadDone) {
        TrackedFree(d->bufferPtr);
        d->bufferPtr = nullptr;
        d->bufferSize = 0;
    }
    return 0;
}

int ProcessDownload(int32_t index) {
    DownloadData* d = GetDownloadData(index);
    if (!d) return -1;
    if (d->result != DownloadRunning) return 0;
    // A state of 0 means the peer has closed and -1 means the connection is gone; waiting at 0 or
    // below means nothing is left to read.
    const int state = GetNetWorkAcceptState(d->handle);
    const int waiting = GetNetWorkDataLength(d->handle);
    // The peer has closed and everything is taken, the connection was reset
    // (closed with nothing to read, not even the end), or it is gone. Only an
    // orderly close ends a body that has no length.
    if ((state == 0 && waiting <= 0) || state == -1) {
        const SocketData* sd = GetSocketData(d->handle);
        const bool orderly = state == 0 && waiting == 0 && sd && !sd->closedInError;
        // The body counts as complete only for a GET or POST at step 3. With no length it needs an
        // orderly close; with a length, enough bytes must have arrived, so 1000 of 1000 counts as
        // Done even after a reset.
        const bool bodyComplete =
            d->method != DownloadMethodHead && d->step == 3 &&
            ((orderly && d->contentLength == -1) || (d->contentLength >= 0 && d->received >= d->contentLength));
        if (bodyComplete)
            FinishDownload(index, DownloadDone, DownloadDetailNone);
        else
            FinishDownload(index, DownloadFailed, DownloadDetailCutShort);
        return 0;
    }
    // These flags are left for the method's step function to read.
    d->peerClosed = state == 0 ? 1 : 0;
    d->answerWaiting = waiting == 1 ? 1 : 0;
    const int32_t now = GetMilliCountImpl(0);
    // A time-out of 0 or less turns the check off; otherwise the time counts from lastActivity.
    if (DownloadLimits.ResponseTimeout > 0 && MilliWaitElapsed(d->lastActivity, now, DownloadLimits.ResponseTimeout)) {
        WriteLogFormat("ダウンロード先ホスト %s から %d ミリ秒の間応答がありませんでした", d->host,
                       DownloadLimits.ResponseTimeout);
        FinishDownload(index, DownloadFailed, DownloadDetailTimedOut);
        return 0;
    }
    switch (d->method) {
    case DownloadMethodGet:
        return ProcessHttpGet(index);
    case DownloadMethodPost:
        return ProcessHttpPost(index);
    case DownloadMethodHead:
        return ProcessHttpHead(index);
    default:
        return 0;
    }
}

namespace {

// Visits the occupied slots from 0 upward, as many as were occupied when it
// began.
void ForEachDownload(int (*visit)(int32_t index)) {
    // A slot freed during the walk is skipped by the null check. The walk stops once it has
    // visited as many slots as were occupied at the start.
    int32_t left = DownloadSystem.count;
    for (int32_t index = 0; index < DownloadSlotCount && left > 0; ++index) {
        if (!DownloadSystem.downloads[index]) continue;
        --left;
        visit(index);
    }
}

}  // namespace

int ProcessAllDownloads() {
    ForEachDownload(ProcessDownload);
    return 0;
}

int CloseDownload(int32_t index) {
    if (!GetDownloadData(index)) return -1;
    // Finishing as Done changes only a running download's result. The record is then freed,
    // together with any body block not yet taken.
    FinishDownload(index, DownloadDone, DownloadDetailNone);
    FreeDownloadData(index);
    return 0;
}

int CloseAllDownloads() {
    ForEachDownload(CloseDownload);
    return 0;
}
