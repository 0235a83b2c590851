#pragma once
// Helpers for the image reader tests: fixtures, memory streams and the
// tracked allocator's live-block count.
#include <cstdint>
#include <string>
#include <vector>

#include "file/stream_source.h"
#include "graphics/image/pixel_format.h"
#include "graphics/manager/image_reader_chain.h"

std::vector<uint8_t> ReadFixture(const std::string& name);

// A StreamSource over a copy of the bytes; closes its stream on destruction.
class MemorySource {
  public:
    explicit MemorySource(std::vector<uint8_t> bytes);
    ~MemorySource();
    MemorySource(const MemorySource&) = delete;
    MemorySource& operator=(const MemorySource&) = delete;
    StreamSource* Get() { return &source_; }

  private:
    std::vector<uint8_t> bytes_;
    StreamSource source_{};
};

// Runs one reader (or the chain when reader is null) over the bytes.
int DecodeBytes(ImageReader reader, const std::vector<uint8_t>& bytes, GraphImage* image);

int32_t LiveTrackedBlocks();

struct ReaderName {
    const char* Name;
    ImageReader Reader;
};
// The six built-in readers by the names the manifest uses.
const std::vector<ReaderName>& BuiltInReaders();
ImageReader ReaderByName(const std::string& name);
