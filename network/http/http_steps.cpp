// GET, POST and HEAD: the request, the status line, the headers and the body.
#include "network/http/http_steps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/clocks.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "network/connection_io.h"
#include "network/http/download_start.h"
#include "network/http/download_system.h"
#include "network/http/response_lines.h"
#include "network/network_system.h"
#include "platform/kernel/kernel.h"

namespace {

constexpr int32_t BodyPieceSize = 4096;
// File bodies of GET and of POST pass through these, within one step.
uint8_t GetReceiveBuffer[BodyPieceSize];
uint8_t PostReceiveBuffer[BodyPieceSize];

// A growing memory block starts this large and at least doubles.
constexpr int32_t FirstGrowingBlock = 64 * 1024;

enum StepResult { StepWait, StepGoOn, StepEnded };

void NoteActivity(DownloadData* d) {
    d->lastActivity = GetMilliCountImpl(0);
}

StepResult Fail(int32_t index, int32_t detail) {
    FinishDownload(index, DownloadFailed, detail);
    return StepEnded;
}

// Formats the request once; later steps send what the socket did not take.
void FormatRequest(DownloadData* d) {
    int n;
    switch (d->method) {
    case DownloadMethodPost:
        n = std::snprintf(d->request, sizeof d->request,
                          "POST %s HTTP/1.0\r\nHost: %s:%d\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                          "Content-Length: %d\r\nConnection: close\r\n\r\n",
                          d->path, d->host, d->port, d->postLength);
        break;
    case DownloadMethodHead:
        n = std::snprintf(d->request, sizeof d->request, "HEAD %s HTTP/1.0\r\nHost: %s:%d\r\nConnection: close\r\n\r\n",
                          d->path, d->host, d->port);
        break;
    default:
        n = std::snprintf(d->request, sizeof d->request, "GET %s HTTP/1.0\r\nHost: %s:%d\r\nConnection: close\r\n\r\n",
                          d->path, d->host, d->port);
        break;
    }
    // The texts that go in are bounded so that the request always fits.
    d->requestLength = n > 0 ? std::min<int32_t>(n, sizeof d->request - 1) : 0;
}

// Sends what is left of the request and the POST body: StepGoOn once all of
// it is gone, StepWait while the socket takes no more. A server that answers
// before it has the whole request (an error it sends before closing) reads
// no more of it: its answer is read instead.
StepResult SendRequest(DownloadData* d) {
    if (d->requestLength == 0) FormatRequest(d);
    if (d->answerWaiting) return StepGoOn;
    while (d->requestSent < d->requestLength) {
        const int n = NetWorkSend(d->handle, d->request + d->requestSent, d->requestLength - d->requestSent);
        if (n <= 0) return d->peerClosed ? StepGoOn : StepWait;
        d->requestSent += n;
        NoteActivity(d);
    }
    while (d->method == DownloadMethodPost && d->postSent < d->postLength) {
        const int n =
            NetWorkSend(d->handle, static_cast<const uint8_t*>(d->postBody) + d->postSent, d->postLength - d->postSent);
        if (n <= 0) return d->peerClosed ? StepGoOn : StepWait;
        d->postSent += n;
        NoteActivity(d);
    }
    return StepGoOn;
}

// Counts response bytes taken: StepEnded when the headers went over their limit.
StepResult CountHeaderBytes(int32_t index, DownloadData* d, int32_t bytes) {
    NoteActivity(d);
    d->headerBytes += bytes;
    if (d->headerBytes <= DownloadLimits.HeaderLimit) return StepGoOn;
    WriteLogFormat("HTTP の応答ヘッダが %d byte を超えました", DownloadLimits.HeaderLimit);
    return Fail(index, DownloadDetailBadResponse);
}

// One response line into line: StepGoOn with a line, StepWait without one,
// StepEnded when the download failed over it. A line too long to be read is
// passed over (failLongLine false) or fails the download (true).
StepResult TakeLine(int32_t index, DownloadData* d, char* line, bool failLongLine) {
    while (d->skippingLine) {
        int32_t ended = 0;
        const int n = SkipNetWorkLine(d->handle, &ended);
        if (n < 0) return d->peerClosed ? Fail(index, DownloadDetailCutShort) : StepWait;
        if (CountHeaderBytes(index, d, n) != StepGoOn) return StepEnded;
        if (ended) d->skippingLine = 0;
    }
    int32_t tooLong = 0, taken = 0;
    if (ReadNetWorkLine(d->handle, line, &tooLong, &taken) != 0) {
        if (tooLong) {
            if (failLongLine) {
                WriteLogFormat("HTTP の応答行が %d byte を超えました", ResponseLineSize - 2);
                return Fail(index, DownloadDetailBadResponse);
            }
            d->skippingLine = 1;
            return StepWait;
        }
        // After the peer's close nothing more comes: the line stays cut.
        return d->peerClosed ? Fail(index, DownloadDetailCutShort) : StepWait;
    }
    // A NUL inside a line would end its text early (a line of NULs would
    // read as the empty line that ends the headers): it reads as a blank.
    for (int32_t i = 0; i + 1 < taken; ++i)
        if (line[i] == '\0') line[i] = ' ';
    return CountHeaderBytes(index, d, taken);
}

StepResult ReadStatus(int32_t index, DownloadData* d, bool logStatus) {
    char line[ResponseLineSize];
    const StepResult r = TakeLine(index, d, line, true);
    if (r != StepGoOn) return r;
    const int status = GetNumberAfterSpace(line);
    if (status == 200) return StepGoOn;
    if (logStatus) WriteLogFormat("接続に失敗しました (戻り値:%d)", status);
    return Fail(index, status == 404 ? DownloadDetailNotFound : DownloadDetailOtherStatus);
}

// A Content-Length header: StepGoOn when it is taken (a memory target's
// block is made), StepEnded when it fails the download.
StepResult TakeContentLength(int32_t index, DownloadData* d, int kind, int32_t length) {
    if (kind == HeaderLineBadLength) {
        WriteLog("HTTP の応答の Content-Length が不正です\n");
        return Fail(index, DownloadDetailBadResponse);
    }
    if (d->contentLength != -1) {
        if (d->contentLength == length) return StepGoOn;
        WriteLog("HTTP の応答に食い違う Content-Length があります\n");
        return Fail(index, DownloadDetailBadResponse);
    }
    if (d->target == DownloadTargetMemory && d->method != DownloadMethodHead) {
        if (length > DownloadLimits.MemoryBodyLimit) {
            WriteLogFormat("HTTP の応答のデータサイズ %d byte がメモリへのダウンロードの上限 %d byte を超えています",
                           length, DownloadLimits.MemoryBodyLimit);
            return Fail(index, DownloadDetailBadResponse);
        }
        d->bufferPtr = TrackedAlloc(length, "", 0);
        if (!d->bufferPtr) return Fail(index, DownloadDetailNoMemory);
        d->bufferSize = length;
    }
    d->contentLength = length;
    return StepGoOn;
}

// Room in a memory block whose size no header gave: RoomReady, RoomWait,
// RoomEnd (full at the limit and the peer has closed) or RoomFailed.
enum RoomResult { RoomReady, RoomWait, RoomEnd, RoomFailed };
RoomResult MakeRoom(int32_t index, DownloadData* d) {
    if (d->bufferSize - d->received >= BodyPieceSize) return RoomReady;
    const int32_t limit = DownloadLimits.MemoryBodyLimit;
    if (d->bufferSize < limit) {
        const int64_t size = std::min<int64_t>(limit, std::max<int64_t>(FirstGrowingBlock, int64_t{d->bufferSize} * 2));
        void* block = TrackedAlloc(static_cast<int32_t>(size), "", 0);
        if (!block) {
            Fail(index, DownloadDetailNoMemory);
            return RoomFailed;
        }
        if (d->received > 0) std::memcpy(block, d->bufferPtr, static_cast<size_t>(d->received));
        TrackedFree(d->bufferPtr);
        d->bufferPtr = block;
        d->bufferSize = static_cast<int32_t>(size);
        return RoomReady;
    }
    if (d->received < d->bufferSize) return RoomReady;
    // Full at the limit: only the end of the body may follow.
    uint8_t probe;
    const int n = NetWorkRecvToPeek(d->handle, &probe, 1);
    if (n < 0) return RoomWait;
    if (n == 0) return RoomEnd;
    WriteLogFormat("HTTP の応答のデータがメモリへのダウンロードの上限 %d byte を超えました", limit);
    Fail(index, DownloadDetailBadResponse);
    return RoomFailed;
}

// The peer's close ends a body without a length, unless it was a reset.
StepResult EndOfBody(int32_t index, DownloadData* d) {
    const SocketData* sd = GetSocketData(d->handle);
    if (d->contentLength == -1 && sd && !sd->closedInError) return StepGoOn;
    return Fail(index, DownloadDetailCutShort);
}

// The body loop: as many pieces as wait (POST without a length: one per call).
StepResult ReceiveBody(int32_t index, DownloadData* d) {
    for (;;) {
        if (d->contentLength >= 0 && d->received >= d->contentLength) return StepGoOn;
        int n;
        if (d->target == DownloadTargetFile) {
            uint8_t* piece = d->method == DownloadMethodPost ? PostReceiveBuffer : GetReceiveBuffer;
            // Never past the announced length; and a count stays a 32-bit number.
            int32_t want = d->contentLength >= 0 ? std::min(BodyPieceSize, d->contentLength - d->received)
                                                 : std::min(BodyPieceSize, 0x7FFFFFFF - d->received);
            if (want == 0) {
                WriteLog("HTTP の応答のデータが大きすぎます\n");
                return Fail(index, DownloadDetailBadResponse);
            }
            n = NetWorkRecv(d->handle, piece, want);
            if (n > 0) {
                plat::DWORD written = 0;
                if (!plat::WriteFile(d->file, piece, static_cast<plat::DWORD>(n), &written, nullptr) ||
                    written != static_cast<plat::DWORD>(n)) {
                    WriteLog("ダウンロードしたデータをファイルに書き込めませんでした\n");
                    return Fail(index, DownloadDetailWriteFailed);
                }
            }
        } else {
            if (d->contentLength < 0) {
                switch (MakeRoom(index, d)) {
                case RoomWait:
                    return StepWait;
                case RoomEnd:
                    return EndOfBody(index, d);
                case RoomFailed:
                    return StepEnded;
                default:
                    break;
                }
            }
            const int32_t want = d->contentLength >= 0 ? d->contentLength - d->received : d->bufferSize - d->received;
            n = NetWorkRecv(d->handle, static_cast<uint8_t*>(d->bufferPtr) + d->received, want);
        }
        if (n < 0) return StepWait;
        if (n == 0) return EndOfBody(index, d);
        d->received += n;
        NoteActivity(d);
        if (d->method == DownloadMethodPost && d->contentLength == -1) return StepWait;
    }
}

// Steps 0 and 1 of every method, the request and the status line: true
// once the headers are due.
bool SendAndReadStatus(int32_t index, DownloadData* d, bool logStatus) {
    if (d->step == 0) {
        if (SendRequest(d) != StepGoOn) return false;
        d->step = 1;
    }
    if (d->step == 1) {
        if (ReadStatus(index, d, logStatus) != StepGoOn) return false;
        // A body is coming: only now is its file made (or emptied).
        if (d->target == DownloadTargetFile && d->method != DownloadMethodHead && OpenDownloadFile(d) != 0) {
            Fail(index, DownloadDetailWriteFailed);
            return false;
        }
        d->step = 2;
    }
    return true;
}

// GET and POST.
int ProcessGetOrPost(int32_t index, bool logStatus) {
    DownloadData* d = GetDownloadData(index);
    if (!d) return -1;
    if (d->step < 2 && !SendAndReadStatus(index, d, logStatus)) return 0;
    if (d->step == 2) {
        char line[ResponseLineSize];
        if (TakeLine(index, d, line, false) != StepGoOn) return 0;
        int32_t length = 0;
        const int kind = ClassifyHeaderLine(line, &length);
        if (kind != HeaderLineEnd) {
            // One header line per call.
            if (kind == HeaderLineLength || kind == HeaderLineBadLength) TakeContentLength(index, d, kind, length);
            return 0;
        }
        d->step = 3;
    }
    if (d->step == 3) {
        if (ReceiveBody(index, d) != StepGoOn) return 0;
        d->step = 4;
    }
    if (d->step == 4) FinishDownload(index, DownloadDone, DownloadDetailNone);
    return 0;
}

}  // namespace

int ProcessHttpGet(int32_t index) {
    return ProcessGetOrPost(index, true);
}

int ProcessHttpPost(int32_t index) {
    return ProcessGetOrPost(index, false);
}

int ProcessHttpHead(int32_t index) {
    DownloadData* d = GetDownloadData(index);
    if (!d) return -1;
    if (d->step < 2 && !SendAndReadStatus(index, d, false)) return 0;
    if (d->step == 2) {
        char line[ResponseLineSize];
        if (TakeLine(index, d, line, false) != StepGoOn) return 0;
        int32_t length = 0;
        const int kind = ClassifyHeaderLine(line, &length);
        if (kind != HeaderLineLength && kind != HeaderLineBadLength) return 0;
        if (TakeContentLength(index, d, kind, length) != StepGoOn) return 0;
        d->step = 3;
    }
    if (d->step == 3) FinishDownload(index, DownloadDone, DownloadDetailNone);
    return 0;
}
