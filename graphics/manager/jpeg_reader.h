#pragma once
// JPEG pictures through libjpeg, fed from a StreamSource.
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"

constexpr int JpegInputBufferSize = 4096;

// libjpeg's source manager followed by the stream it refills from.
struct JpegStreamSourceManager {
    jpeg_source_mgr pub;
    JOCTET* Buffer;  // JpegInputBufferSize bytes from the permanent pool
    int StartOfFile;
    StreamSource* Stream;
    int64_t Size;  // absolute offset of the end of the stream
};

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf Jump;
};

void SetupJpegSourceStream(j_decompress_ptr cinfo, StreamSource* src);
void InitJpegSourceStream(j_decompress_ptr cinfo);
boolean FillJpegSourceStream(j_decompress_ptr cinfo);
void SkipJpegSourceStream(j_decompress_ptr cinfo, long count);
void TermJpegSourceStream(j_decompress_ptr cinfo);
[[noreturn]] void ExitJpegOnError(j_common_ptr cinfo);

int DecodeJpegToGraphImage(StreamSource* src, GraphImage* image);
