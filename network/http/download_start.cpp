// The start of a download and what a caller may ask of it.
#include "network/http/download_start.h"

#include <cstdio>
#include <cstring>

#include "core/clocks.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "network/http/download_connect.h"
#include "network/http/download_system.h"
#include "platform/kernel/kernel.h"

namespace {

// A name the caller gives for the saved file must name a file in the folder.
bool IsPlainFileName(const char* name) {
    // An empty name, "." or ".." would name the folder itself or its parent rather than a file in
    // it.
    if (!name[0] || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    // Control bytes, DEL, path separators and reserved characters are refused, so "a/b" fails on
    // '/'; bytes above 0x7F pass.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        if (*p < 0x20 || *p == 0x7F || std::strchr("/\\:<>\"|?*", *p)) return false;
    return true;
}

// The download is marked failed, which closes its connection and frees its POST copy and buffer,
// and then its slot is freed. Callers return the -1 straight on.
int Abandon(int32_t index) {
    FinishDownload(index, DownloadFailed, DownloadDetailNone);
    FreeDownloadData(index);
    return -1;
}

}  // namespace

int StartDownload(const DownloadRequest* request) {
    // The method must lie in the Get..Head range, and a positive POST length needs a body.
    if (!request || !request->url || request->method < DownloadMethodGet || request->method > DownloadMethodHead ||
        request->postLength < 0 || (request->postLength > 0 && !request->postBody)) {
        return WriteLog("HTTP のパラメータ解析に失敗しました\n");
    }
    const bool toFile = request->target == DownloadTargetFile;
    // The target must be a file or memory. A file target needs a folder, and a non-empty name must
    // be plain; an empty name falls back to the URL's file name.
    if ((!toFile && request->target != DownloadTargetMemory) ||
        (toFile && (!request->saveDirectory ||
                    (request->saveName && request->saveName[0] && !IsPlainFileName(request->saveName))))) {
        return WriteLog("保存先の指定が不正なためダウンロード出来ません\n");
    }

    const int32_t index = AddDownloadData();
    if (index < 0) return -1;
    DownloadData* d = GetDownloadData(index);
    d->method = request->method;
    d->target = request->target;
    d->result = DownloadRunning;
    d->detail = DownloadDetailNone;
    d->contentLength = -1;
    // Only a POST with a length copies its body; any other method ignores postBody.
    if (request->method == DownloadMethodPost && request->postLength > 0) {
        d->postBody = TrackedAlloc(request->postLength, "", 0);
        // The result is still Running here, so Abandon's FinishDownload records it as Failed.
        if (!d->postBody) return Abandon(index);
        std::memcpy(d->postBody, request->postBody, static_cast<size_t>(request->postLength));
        d->postLength = request->postLength;
    }

    char fileName[UrlFileNameSize];
    d->handle = ConnectDownloadHost(request->url, request->useProxy, nullptr, d->host, d->path, fileName, &d->port);
    if (d->handle == -1) {
        WriteLog("HTTP ホストへの接続に失敗しました\n");
        return Abandon(index);
    }
    // Only the path is fixed now: the file is made when the server answers
    // 200, so a HEAD or a refused request never empties a file standing there.
    if (toFile) {
        const char* name = request->saveName && request->saveName[0] ? request->saveName : fileName;
        const size_t dirLength = std::strlen(request->saveDirectory);
        // A separator goes in only when the folder lacks one: "dl" and "x.bin" give "dl\x.bin",
        // while "dl/" gives "dl/x.bin". An empty folder leaves the bare name.
        const bool separated = dirLength == 0 || request->saveDirectory[dirLength - 1] == '\\' ||
                               request->saveDirectory[dirLength - 1] == '/';
        const int n = std::snprintf(d->savePath, sizeof d->savePath, "%s%s%s", request->saveDirectory,
                                    separated ? "" : "\\", name);
        // An empty folder counts as a folder without asking the file system.
        const plat::DWORD folder =
            dirLength == 0 ? plat::FILE_ATTRIBUTE_DIRECTORY : plat::GetFileAttributesA(request->saveDirectory);
        // When n reaches the buffer size, snprintf has cut the path short, so the download is
        // dropped.
        if (n <= 0 || static_cast<size_t>(n) >= sizeof d->savePath || folder == plat::INVALID_FILE_ATTRIBUTES ||
            !(folder & plat::FILE_ATTRIBUTE_DIRECTORY)) {
            WriteLogFormat("ダウンロードしたファイルを保存するファイル %s を開けませんでした\n", name);
            return Abandon(index);
        }
        // This is the offset of the name inside savePath, which OpenDownloadFile uses to log only
        // the name: for "dl\x.bin", n is 8 and the name is 5 bytes, so it is 3.
        d->saveNameAt = n - static_cast<int32_t>(std::strlen(name));
    }
    // The response time-out in ProcessDownload counts from this moment.
    d->lastActivity = GetMilliCountImpl(0);
    return index;
}

int OpenDownloadFile(DownloadData* d) {
    // CREATE_ALWAYS truncates a file that already stands there, and share mode 0 keeps it
    // exclusive. FILE_FLAG_OPEN_REPARSE_POINT opens a reparse point itself instead of its target.
    const plat::HANDLE file =
        plat::CreateFileA(d->savePath, plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_ALWAYS,
                          plat::FILE_ATTRIBUTE_NORMAL | plat::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == plat::INVALID_HANDLE_VALUE || !file) {
        return WriteLogFormat("ダウンロードしたファイルを保存するファイル %s を開けませんでした\n",
                              d->savePath + d->saveNameAt);
    }
    d->file = file;
    return 0;
}

int GetDownloadState(int32_t index, DownloadState* state) {
    const DownloadData* d = GetDownloadData(index);
    if (!d || !state) return -1;
    state->result = d->result;
    state->detail = d->detail;
    state->contentLength = d->contentLength;
    state->received = d->received;
    return 0;
}

void* TakeDownloadBuffer(int32_t index, int32_t* size) {
    DownloadData* d = GetDownloadData(index);
    if (!d || d->result != DownloadDone || !d->bufferPtr) return nullptr;
    void* block = d->bufferPtr;
    if (size) *size = d->received;
    // The caller now owns the block. With the pointer cleared, FreeDownloadData leaves it alone
    // and a second call returns null.
    d->bufferPtr = nullptr;
    d->bufferSize = 0;
    return block;
}
