/*
 * Builds the surroundings every public-function test runs in. SetUp resets the test controls,
 * switches to the virtual clock, makes a temporary directory with a Data folder, moves into it and
 * points the instance lock there; TearDown ends the library if Start succeeded, moves back, clears
 * the lock directory and deletes the tree. Test files are produced as bytes here, BMPs through
 * file_bytes::Bmp24 and a WAV built field by field. WaitUntil polls in real time for the threaded
 * tests.
 */
#include "public_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "api/kzlib.h"
#include "platform/testing/testing.h"
#include "platform/user/user_controls.h"
#include "tests/fixtures/file_bytes.h"

namespace kzpublic {

namespace {

// ASSERT_NE here returns from this helper only, so the test goes on and fails later when the file
// is read.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
}

}  // namespace

void WriteBmp24(const std::string& path, int32_t width, int32_t height, const PixelFn& rgb) {
    WriteBytes(path, file_bytes::Bmp24(width, height, rgb));
}

void WritePcmWav(const std::string& path, int32_t rate, int32_t frames) {
    // 16-bit mono, so 2 bytes per frame: 8000 frames give 16000 data bytes and a RIFF size of 36 +
    // 16000 = 16036.
    const uint32_t dataBytes = static_cast<uint32_t>(frames) * 2;
    std::vector<uint8_t> v = {'R', 'I', 'F', 'F'};
    file_bytes::Put32(&v, 36 + dataBytes);
    for (char c : std::string("WAVEfmt ")) v.push_back(static_cast<uint8_t>(c));
    file_bytes::Put32(&v, 16);
    file_bytes::Put16(&v, 1);  // PCM
    file_bytes::Put16(&v, 1);  // mono
    file_bytes::Put32(&v, static_cast<uint32_t>(rate));
    file_bytes::Put32(&v, static_cast<uint32_t>(rate) * 2);
    file_bytes::Put16(&v, 2);
    file_bytes::Put16(&v, 16);
    for (char c : std::string("data")) v.push_back(static_cast<uint8_t>(c));
    file_bytes::Put32(&v, dataBytes);
    // The sample flips every 20 frames, a 40-frame period; at 8000 Hz that is a 200 Hz square
    // wave.
    for (int32_t i = 0; i < frames; ++i) file_bytes::Put16(&v, (i / 20) % 2 ? 0x2000u : 0xE000u);
    WriteBytes(path, v);
}

void PublicLibraryTest::SetUp() {
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock();
    char dir[] = "/tmp/kzpublicXXXXXX";
    // mkdtemp fills the XXXXXX in place, so dir holds the real path afterwards.
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    oldDir_ = old;
    // A program reads its files relative to its working directory.
    ASSERT_EQ(chdir(dir), 0);
    ASSERT_EQ(mkdir("Data", 0700), 0);
    // Test programs running side by side must not see each other's window.
    plat::SetInstanceLockDirectory(dir);
}

void PublicLibraryTest::TearDown() {
    End();
    ASSERT_EQ(chdir(oldDir_.c_str()), 0);
    plat::SetInstanceLockDirectory(nullptr);
    const std::string cleanup = "rm -rf " + dir_;
    (void)!std::system(cleanup.c_str());
    plat::testing::ResetTestControls();
}

// started_ is set only on success, so a failed start is never ended in TearDown.
int PublicLibraryTest::Start() {
    const int r = StartLibrary();
    started_ = r == 0;
    return r;
}

void PublicLibraryTest::End() {
    if (!started_) return;
    started_ = false;
    EXPECT_EQ(EndLibrary(), 0);
}

void PublicLibraryTest::WriteData() {
    WriteBmp24("Data/picture.bmp", 32, 16, [](int32_t x, int32_t) { return x < 16 ? Red : Blue; });
    const uint32_t cells[6] = {Red, Green, Blue, White, Yellow, Cyan};
    WriteBmp24("Data/sheet.bmp", 48, 32, [&](int32_t x, int32_t y) { return cells[(y / 16) * 3 + x / 16]; });
    WritePcmWav("Data/tone.wav", 8000, 8000);
}

bool WaitUntil(const std::function<bool()>& pred) {
    // Real time, whatever clock the library runs on: 100000 looks 100 us apart.
    for (int i = 0; i < 100000; ++i) {
        if (pred()) return true;
        usleep(100);
    }
    // One last check after the loop: 100000 passes of 100 us make the ten-second limit.
    return pred();
}

}  // namespace kzpublic
