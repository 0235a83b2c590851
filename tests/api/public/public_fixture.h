#pragma once
// A program's view of the library for the public-function tests: a fresh
// working directory with the files a program would ship, the virtual clock,
// and the library ended after each test. Files are written here, so the
// tests need no fixture files.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

namespace kzpublic {

// 0xRRGGBB of the pixel (x, y).
using PixelFn = std::function<uint32_t(int32_t x, int32_t y)>;
// A bottom-up 24-bit BMP file.
void WriteBmp24(const std::string& path, int32_t width, int32_t height, const PixelFn& rgb);
// A 16-bit mono PCM WAV file of `frames` samples of a square wave.
void WritePcmWav(const std::string& path, int32_t rate, int32_t frames);

// The colours of the test pictures: exact in a 16-bit screen format.
constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Blue = 0x0000FF, White = 0xFFFFFF, Yellow = 0xFFFF00,
                   Cyan = 0x00FFFF;

class PublicLibraryTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // StartLibrary, remembered so TearDown ends it.
    int Start();
    void End();
    // "Data/picture.bmp" (32 x 16: red left half, blue right half),
    // "Data/sheet.bmp" (3 x 2 cells of 16 x 16 in the six colours, row by row)
    // and "Data/tone.wav" (one second).
    void WriteData();
    std::string dir_;
    bool started_ = false;

  private:
    std::string oldDir_;
};

// Calls pred until it holds, letting other threads run; false when it did not
// within about ten seconds of real time.
bool WaitUntil(const std::function<bool()>& pred);

}  // namespace kzpublic
