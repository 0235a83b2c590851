/*
 * Helpers shared by the image reader tests: a fixture file is read whole from the
 * KZ_IMAGE_FIXTURES directory, its bytes are wrapped in a memory stream that one reader or the
 * whole reader chain decodes, and the tracked allocator's live-block count is exposed for leak
 * checks. The built-in readers are listed once under the names the manifest uses.
 */
#include "image_test_support.h"

#include <fstream>
#include <iterator>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "graphics/manager/bgra_reader.h"
#include "graphics/manager/bmp_reader.h"
#include "graphics/manager/dds_reader.h"
#include "graphics/manager/jpeg_reader.h"
#include "graphics/manager/png_reader.h"
#include "graphics/manager/tga_reader.h"

std::vector<uint8_t> ReadFixture(const std::string& name) {
    std::ifstream in(std::string(KZ_IMAGE_FIXTURES) + "/" + name, std::ios::binary);
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

MemorySource::MemorySource(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
    source_.Functions = *GetMemoryStreamSet();
    // An empty vector passes a null pointer rather than data() of an empty vector.
    source_.Data = reinterpret_cast<uintptr_t>(
        MemoryStreamOpen(bytes_.empty() ? nullptr : bytes_.data(), static_cast<int32_t>(bytes_.size())));
}

MemorySource::~MemorySource() {
    if (source_.Data != 0) source_.Functions.Close(source_.Data);
}

int DecodeBytes(ImageReader reader, const std::vector<uint8_t>& bytes, GraphImage* image) {
    MemorySource src(bytes);
    // -2 marks a stream that could not be opened, apart from any result a reader returns.
    if (src.Get()->Data == 0) return -2;
    return reader != nullptr ? reader(src.Get(), image) : RunImageReaders(src.Get(), image);
}

int32_t LiveTrackedBlocks() {
    return SystemState.AllocCount;
}

const std::vector<ReaderName>& BuiltInReaders() {
    static const std::vector<ReaderName> readers = {
        {"bmp", DecodeBmpToGraphImage},   {"jpeg", DecodeJpegToGraphImage}, {"png", DecodePngToGraphImage},
        {"bgra", DecodeBgraToGraphImage}, {"tga", DecodeTgaToGraphImage},   {"dds", DecodeDdsToGraphImage},
    };
    return readers;
}

ImageReader ReaderByName(const std::string& name) {
    for (const ReaderName& r : BuiltInReaders()) {
        if (name == r.Name) return r.Reader;
    }
    return nullptr;
}
