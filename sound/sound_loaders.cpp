// Whole files and streams into memory, and a RIFF/WAVE image around PCM.
#include <climits>
#include <cstring>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "sound/decoder_methods.h"
#include "sound/sound_decoder.h"

int LoadWholeFile(const char* path, uint8_t** image, int32_t* size) {
    const FileHandle file = FileAccessOpen(path, 0, 1);
    if (file == 0) {
        WriteLogFormat("右記のファイルのオープンに失敗しました：%s", path);
        return -1;
    }
    FileAccessSeek(file, 0, 2);
    const int32_t bytes = FileAccessTell(file);
    FileAccessSeek(file, 0, 0);
    // A negative tell is handled like a failed allocation. An empty file still gets a one-byte
    // block, and *size is 0.
    uint8_t* block = bytes >= 0 ? static_cast<uint8_t*>(TrackedAlloc(bytes > 0 ? bytes : 1, "", 0)) : nullptr;
    if (block == nullptr) {
        WriteLogFormat("右記のファイルのロードに必要なメモリの確保に失敗しました：%s", path);
        FileAccessClose(file);
        return -1;
    }
    // One element of the whole size; a file that shrank since it was measured
    // leaves the rest zero rather than stale heap bytes.
    memset(block, 0, static_cast<size_t>(bytes));
    if (bytes > 0) FileAccessRead(block, static_cast<uint32_t>(bytes), 1, file);
    FileAccessClose(file);
    *image = block;
    *size = bytes;
    return 0;
}

int ReadWholeStream(const StreamSource* stream, uint8_t** image, int32_t* size) {
    const int64_t bytes = MeasureSoundStream(stream);
    // The stream's size must fit in int32. MeasureSoundStream leaves the stream at its start, so
    // the read below takes everything.
    uint8_t* block = bytes >= 0 && bytes <= INT32_MAX
                         ? static_cast<uint8_t*>(TrackedAllocZeroed(bytes > 0 ? static_cast<int32_t>(bytes) : 1, "", 0))
                         : nullptr;
    if (block == nullptr) {
        WriteLogFormat("ストリームの読み込みに必要なメモリの確保に失敗しました");
        return -1;
    }
    // The allocation is zeroed, so a short read leaves zeros behind it.
    if (bytes > 0) stream->Functions.Read(block, static_cast<uint32_t>(bytes), 1, stream->Data);
    *image = block;
    *size = static_cast<int32_t>(bytes);
    return 0;
}

int BuildWaveImage(uint8_t** image, int32_t* size, const void* format, int32_t formatSize, const void* pcm,
                   int32_t pcmSize) {
    // Negative sizes are refused, and the int64 total catches a sum beyond int32.
    if (formatSize < 0 || pcmSize < 0) return -1;
    // Adds 28 bytes of chunk headers around the format and the PCM: a 16-byte format and 1000 PCM
    // bytes give 1044.
    const int64_t total = 28 + static_cast<int64_t>(formatSize) + pcmSize;
    if (total > INT32_MAX) return -1;
    uint8_t* p = static_cast<uint8_t*>(TrackedAlloc(static_cast<int32_t>(total), "", 0));
    if (p == nullptr) return -1;
    CopyBytes(p, "RIFF", 4);
    // The RIFF size leaves out its own 8-byte header: 1036 for that example.
    PutSoundLE32(p + 4, static_cast<uint32_t>(total - 8));
    CopyBytes(p + 8, "WAVEfmt ", 8);
    PutSoundLE32(p + 16, static_cast<uint32_t>(formatSize));
    CopyBytes(p + 20, format, static_cast<size_t>(formatSize));
    // The data chunk follows the format directly. With 16 format bytes, its tag is at 36, its size
    // at 40 and the PCM at 44.
    CopyBytes(p + 20 + formatSize, "data", 4);
    PutSoundLE32(p + 24 + formatSize, static_cast<uint32_t>(pcmSize));
    memcpy(p + 28 + formatSize, pcm, static_cast<size_t>(pcmSize));
    *image = p;
    *size = static_cast<int32_t>(total);
    return 0;
}
