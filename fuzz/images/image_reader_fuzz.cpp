// Feeds arbitrary bytes to one image reader through a memory stream. A
// decoded picture must lie inside its block, and every block the reader
// took must be back when it returns.
#include <cstdint>
#include <cstdlib>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "file/stream_source.h"
#include "graphics/manager/bgra_reader.h"
#include "graphics/manager/bmp_reader.h"
#include "graphics/manager/dds_reader.h"
#include "graphics/manager/image_reader_chain.h"
#include "graphics/manager/jpeg_reader.h"
#include "graphics/manager/png_reader.h"
#include "graphics/manager/tga_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const int32_t before = SystemState.AllocCount;
    MemoryStream* stream = MemoryStreamOpen(const_cast<uint8_t*>(data), static_cast<int32_t>(size));
    if (stream == nullptr) return 0;
    StreamSource src;
    src.Functions = *GetMemoryStreamSet();
    src.Data = reinterpret_cast<uintptr_t>(stream);
    GraphImage image{};
    if (KZ_FUZZ_READER(&src, &image) == 0) {
        if (image.Width <= 0 || image.Height <= 0 || image.Pitch < image.Width * image.Format.PixelByte ||
            image.Pixels == nullptr)
            abort();
        // Touch the first and the last byte of every row.
        const uint8_t* p = static_cast<const uint8_t*>(image.Pixels);
        volatile uint32_t sum = 0;
        const int64_t rowBytes = static_cast<int64_t>(image.Width) * image.Format.PixelByte;
        for (int32_t y = 0; y < image.Height; ++y) {
            sum = sum + p[static_cast<int64_t>(y) * image.Pitch] +
                  p[static_cast<int64_t>(y) * image.Pitch + rowBytes - 1];
        }
        TrackedFree(image.Pixels);
    }
    MemoryStreamClose(stream);
    if (SystemState.AllocCount != before) abort();
    return 0;
}
