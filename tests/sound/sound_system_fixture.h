#pragma once
// The sound system started as the library starts it, on the capture output
// and the virtual clock, with no window (so the message pump runs only its
// services), loose-file access and the log captured.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/system/subsystems.h"
#include "platform/dsound/dsound_testing.h"
#include "sound/sound_system.h"
#include "tests/platform/kernel/temp_dir.h"
#include "tests/sound/decoder_test_support.h"

namespace kztest {

// A PCM WAVE file image of 16-bit samples (interleaved when stereo).
std::vector<uint8_t> Pcm16Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples);
// An 8-bit PCM WAVE file image.
std::vector<uint8_t> Pcm8Wave(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples);
// A log text as the log writer hands it on: line ends as CR LF.
std::string Crlf(const std::string& text);
// n samples counting up from `first` (wrapping at the 16-bit limits).
std::vector<int16_t> Counting(size_t n, int16_t first);
// The bytes of 16-bit samples.
std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples);

class SoundSystemTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The output back end the test runs on.
    virtual const char* Backend() { return "capture"; }
    // Whether SetUp starts the sound system.
    virtual bool StartSound() { return true; }

    // Writes a file into the test's directory; returns its Windows path.
    std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
    // Moves the virtual clock as the program's sleeps do.
    static void Wait(uint32_t ms);
    // The capture's frames [first, first + count) as interleaved stereo.
    static std::vector<int16_t> Captured(size_t first, size_t count);
    // The left samples of captured frames [first, first + count).
    static std::vector<int16_t> CapturedLeft(size_t first, size_t count);
    std::string TakeLog() { return log_->Take(); }

    TempDir dir_;
    std::unique_ptr<SoundLogCapture> log_;
    int32_t blocksAtStart_ = 0;

  private:
    SubsystemEntries savedEntries_{};
    int32_t savedNoWindow_ = 0;
};

}  // namespace kztest
