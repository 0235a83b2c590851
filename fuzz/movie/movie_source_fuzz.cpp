// Feeds arbitrary bytes to the movie stand-in as a file: what opens is
// decoded for a bounded number of frames and samples, sought back into the
// middle and decoded again, and closed.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dshow/movie_source.h"

namespace {

const std::string& FilePath() {
    static const std::string path = "/tmp/kz_fuzz_movie_" + std::to_string(getpid()) + ".bin";
    return path;
}

void Decode(plat::dshow::MovieSource* source) {
    plat::dshow::VideoFrame frame;
    for (int i = 0; i < 32 && plat::dshow::NextVideoFrame(source, &frame); ++i) {
        if (frame.bgrx.size() != static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4) abort();
    }
    std::vector<int16_t> sound(2 * 4096);
    for (int i = 0; i < 8; ++i) {
        if (plat::dshow::TakeSound(source, sound.data(), 4096) > 4096) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(FilePath().c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    plat::dshow::MovieSource* source = plat::dshow::OpenMovieSource(FilePath().c_str());
    if (source != nullptr) {
        Decode(source);
        plat::dshow::SeekMovieSource(source, plat::dshow::DurationTime(source) / 2);
        Decode(source);
        plat::dshow::CloseMovieSource(source);
    }
    std::remove(FilePath().c_str());
    return 0;
}
