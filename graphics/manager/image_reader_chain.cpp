/*
 * Decodes a stream with the first reader that accepts it. User readers are tried in slot order,
 * then the built-in table up to its null terminator. The stream is rewound to offset 0 before
 * every attempt, so bytes consumed by a reader that declined do not affect the next one.
 */
#include "graphics/manager/image_reader_chain.h"

#include "graphics/manager/bgra_reader.h"
#include "graphics/manager/bmp_reader.h"
#include "graphics/manager/dds_reader.h"
#include "graphics/manager/jpeg_reader.h"
#include "graphics/manager/png_reader.h"
#include "graphics/manager/tga_reader.h"

ImageReader UserImageReaders[UserImageReaderSlots];
int32_t UserImageReaderCount = 0;

const ImageReader ImageReaderTable[] = {
    DecodeBmpToGraphImage,
    DecodeJpegToGraphImage,
    DecodePngToGraphImage,
    DecodeBgraToGraphImage,
    DecodeTgaToGraphImage,
    DecodeDdsToGraphImage,
    nullptr,
};

int RunImageReaders(StreamSource* src, GraphImage* image) {
    // The count is clamped to 0 through UserImageReaderSlots, so a bad count cannot index past the
    // array, and null slots are skipped.
    int count = UserImageReaderCount;
    if (count < 0) count = 0;
    if (count > UserImageReaderSlots) count = UserImageReaderSlots;
    for (int i = 0; i < count; ++i) {
        if (UserImageReaders[i] == nullptr) continue;
        src->Functions.Seek(src->Data, 0, 0);
        if (UserImageReaders[i](src, image) == 0) return 0;
    }
    for (int i = 0; ImageReaderTable[i] != nullptr; ++i) {
        src->Functions.Seek(src->Data, 0, 0);
        if (ImageReaderTable[i](src, image) == 0) return 0;
    }
    return -1;
}
