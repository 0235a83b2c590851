/*
 * Decodes JPEG data with libjpeg, feeding it from a StreamSource through a custom source manager.
 * A fatal libjpeg error longjmps back to the decoder, which destroys the decompressor, frees any
 * pixel block and returns -1. Data that is not a JPEG at all is declined without logging. Output
 * is 8-bit grey or 24-bit blue-first, with tightly packed rows and the top row first.
 */
#include "graphics/manager/jpeg_reader.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <jpeglib.h>
// jerror.h after jpeglib.h, which it needs.
#include <jerror.h>

#include "core/bytes.h"
#include "core/log.h"
#include "core/tracked_memory.h"
#include "graphics/manager/image_reader_io.h"

namespace {

// libjpeg's source manager followed by the stream it refills from.
struct JpegStreamSourceManager {
    // pub must stay the first member, because cinfo->src is cast back to this struct.
    jpeg_source_mgr pub;
    JOCTET* Buffer;  // JpegInputBufferSize bytes from the permanent pool
    int StartOfFile;
    StreamSource* Stream;
    // This is zero when the stream cannot report its size, and every fill then finds nothing to
    // read.
    int64_t Size;  // absolute offset of the end of the stream
};

struct JpegErrorManager {
    // pub must stay first here too, because cinfo->err is cast back to this struct.
    jpeg_error_mgr pub;
    jmp_buf Jump;
};

void InitJpegSourceStream(j_decompress_ptr cinfo);
boolean FillJpegSourceStream(j_decompress_ptr cinfo);
void SkipJpegSourceStream(j_decompress_ptr cinfo, long count);
void TermJpegSourceStream(j_decompress_ptr cinfo);

void SetupJpegSourceStream(j_decompress_ptr cinfo, StreamSource* src) {
    // The manager and its buffer are allocated once per decompressor in the permanent pool and
    // freed by jpeg_destroy_decompress. A repeated setup only rewires the callbacks and the
    // stream.
    if (cinfo->src == nullptr) {
        auto* mgr = static_cast<JpegStreamSourceManager*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegStreamSourceManager)));
        mgr->Buffer = static_cast<JOCTET*>(
            (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, JpegInputBufferSize));
        cinfo->src = &mgr->pub;
    }
    auto* mgr = reinterpret_cast<JpegStreamSourceManager*>(cinfo->src);
    mgr->pub.init_source = InitJpegSourceStream;
    mgr->pub.fill_input_buffer = FillJpegSourceStream;
    mgr->pub.skip_input_data = SkipJpegSourceStream;
    mgr->pub.resync_to_restart = jpeg_resync_to_restart;
    mgr->pub.term_source = TermJpegSourceStream;
    mgr->Stream = src;
    const int64_t rest = MeasureStreamRest(src);
    const int32_t here = src->Functions.Tell(src->Data);
    // Example: here 100 and rest 5000 give Size 5100, the absolute end offset.
    mgr->Size = rest < 0 || here < 0 ? 0 : here + rest;
    mgr->pub.bytes_in_buffer = 0;
    mgr->pub.next_input_byte = nullptr;
}

void InitJpegSourceStream(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegStreamSourceManager*>(cinfo->src)->StartOfFile = 1;
}

boolean FillJpegSourceStream(j_decompress_ptr cinfo) {
    auto* mgr = reinterpret_cast<JpegStreamSourceManager*>(cinfo->src);
    StreamSource* src = mgr->Stream;
    // Each fill reads up to JpegInputBufferSize bytes but never past Size.
    int64_t left = mgr->Size - src->Functions.Tell(src->Data);
    if (left < 0) left = 0;
    int32_t n = left >= JpegInputBufferSize ? JpegInputBufferSize : static_cast<int32_t>(left);
    if (n > 0) {
        n = src->Functions.Read(mgr->Buffer, 1, static_cast<uint32_t>(n), src->Data);
        if (n < 0) n = 0;
    }
    if (n == 0) {
        // No data at the very start is fatal. ERREXIT ends in ExitJpegOnError, which jumps away,
        // and JERR_INPUT_EMPTY is declined without a log entry.
        if (mgr->StartOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        // A cut-off file still gives a picture: end it here.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        // A two-byte end-of-image marker is supplied in place of the missing data.
        mgr->Buffer[0] = 0xFF;
        mgr->Buffer[1] = JPEG_EOI;
        n = 2;
    }
    mgr->pub.next_input_byte = mgr->Buffer;
    mgr->pub.bytes_in_buffer = static_cast<size_t>(n);
    mgr->StartOfFile = 0;
    return TRUE;
}

void SkipJpegSourceStream(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* pub = cinfo->src;
    // The buffer is refilled until the rest of the skip fits in it. At the end of the data, each
    // fill supplies the two marker bytes, so the remaining count keeps shrinking.
    while (count > static_cast<long>(pub->bytes_in_buffer)) {
        count -= static_cast<long>(pub->bytes_in_buffer);
        FillJpegSourceStream(cinfo);
    }
    pub->next_input_byte += count;
    pub->bytes_in_buffer -= static_cast<size_t>(count);
}

// There is nothing to release: the stream belongs to the caller.
void TermJpegSourceStream(j_decompress_ptr) {}

// libjpeg's messages go to the library's log, never to the console.
void LogJpegMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    WriteLogFormat("libjpeg: %s", text);
}

// Every reader of the chain is offered every picture: data that is not a JPEG
// at all is declined without a word.
bool IsJpegDecline(int code) {
    return code == JERR_NO_SOI || code == JERR_INPUT_EMPTY;
}

[[noreturn]] void ExitJpegOnError(j_common_ptr cinfo) {
    // Decline codes are not logged; any other error is logged before the jump.
    if (!IsJpegDecline(cinfo->err->msg_code)) (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->Jump, 1);
}

}  // namespace

int DecodeJpegToGraphImage(StreamSource* src, GraphImage* image) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    // cinfo is zeroed before anything else, because the error path calls jpeg_destroy_decompress
    // on it wherever the failure happened.
    FillBytes(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = ExitJpegOnError;
    err.pub.output_message = LogJpegMessage;
    // volatile keeps a value assigned after setjmp visible after the longjmp. The pointer stays
    // null until the block is allocated.
    uint8_t* volatile pixels = nullptr;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&cinfo);
        TrackedFree(pixels);
        return -1;
    }
    jpeg_create_decompress(&cinfo);
    SetupJpegSourceStream(&cinfo, src);
    // Errors while reading the header, including data that is not a JPEG, come back through setjmp
    // as -1.
    jpeg_read_header(&cinfo, TRUE);
    // Four-component (CMYK, YCCK) data has no picture in the two output
    // formats; refuse it rather than mislabel it.
    const int grey = cinfo.out_color_space == JCS_GRAYSCALE;
    if (!grey && cinfo.out_color_space != JCS_RGB) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    if (!IsImageSideUsable(cinfo.image_width) || !IsImageSideUsable(cinfo.image_height)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    // Blue first straight from the colour converter: the same values as
    // swapping red and blue afterwards, without a second pass.
    if (!grey) cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // Example: a 640-pixel-wide colour image gives a stride of 640 * 3 = 1920 bytes.
    const int64_t stride = static_cast<int64_t>(cinfo.output_width) * cinfo.output_components;
    const int64_t size = ImageBlockSize(stride, cinfo.output_height);
    // The component count must match the one or three bytes per pixel that the stride and the two
    // output formats assume.
    if (size < 0 || cinfo.output_components != (grey ? 1 : 3)) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    pixels = AllocImageBlock(size);
    if (pixels == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        return -1;
    }
    // Up to four rows are read per call into the packed block. For example, 10 rows are read as 4,
    // 4 and then 2.
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row[4];
        JDIMENSION want = cinfo.output_height - cinfo.output_scanline;
        if (want > 4) want = 4;
        for (JDIMENSION i = 0; i < want; ++i) row[i] = pixels + (cinfo.output_scanline + i) * stride;
        // A call that delivers no row ends the decode, so the loop cannot spin forever.
        if (jpeg_read_scanlines(&cinfo, row, want) == 0) {
            jpeg_destroy_decompress(&cinfo);
            TrackedFree(pixels);
            return -1;
        }
    }
    jpeg_finish_decompress(&cinfo);
    // The format is cleared before one of the two setups fills it in.
    FillBytes(&image->Format, 0, sizeof(image->Format));
    if (grey) {
        SetupGrayPalette8Format(&image->Format);
    } else {
        SetupRGB24Format(&image->Format);
    }
    image->Width = static_cast<int32_t>(cinfo.output_width);
    image->Height = static_cast<int32_t>(cinfo.output_height);
    image->Pitch = static_cast<int32_t>(stride);
    image->Pixels = pixels;
    // The image is filled only on success; the pixel block passes to the caller, and only the
    // decompressor is destroyed.
    jpeg_destroy_decompress(&cinfo);
    return 0;
}
