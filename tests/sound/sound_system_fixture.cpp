/*
 * Builds small WAVE file images from sample lists and runs the `SoundSystemTest` fixture around
 * each test. `SetUp` resets the platform's test controls, puts the clock under test control,
 * selects the output back end, and forces the no-window state. It then swaps in the sound
 * subsystem, records the live tracked-block count, and, unless `StartSound` says otherwise, starts
 * the sound system and the capture. `TearDown` ends the system, checks that no buffers, devices or
 * tracked blocks outlived the test, and then restores the saved subsystem table and window flag.
 * `Captured` and `CapturedLeft` cut frame ranges out of what the capture back end recorded.
 */
#include "tests/sound/sound_system_fixture.h"

#include <fstream>

#include "core/system_state.h"
#include "file/file_access.h"
#include "platform/kernel/com.h"
#include "platform/kernel/threads.h"
#include "platform/testing/testing.h"
#include "sound/sound_registration.h"

namespace kztest {

namespace {

// Low byte first, so 0x1234 appends 0x34 then 0x12.
void PutLE16(std::vector<uint8_t>* v, uint16_t x) {
    v->push_back(static_cast<uint8_t>(x));
    v->push_back(static_cast<uint8_t>(x >> 8));
}

}  // namespace

// The cast to `uint16_t` keeps the two's-complement bits, so -1 becomes the bytes 0xFF, 0xFF.
std::vector<uint8_t> BytesOf(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> out;
    out.reserve(samples.size() * 2);
    for (int16_t s : samples) PutLE16(&out, static_cast<uint16_t>(s));
    return out;
}

// One frame is two bytes per channel, so stereo at 44100 gives align 4 and 176400 bytes per
// second.
std::vector<uint8_t> Pcm16Wave(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
    const uint16_t align = static_cast<uint16_t>(channels * 2);
    return BuildRiff({{"fmt ", FmtBody(1, channels, rate, rate * align, align, 16)}, {"data", BytesOf(samples)}});
}

std::vector<uint8_t> Pcm8Wave(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples) {
    return BuildRiff({{"fmt ", FmtBody(1, channels, rate, rate * channels, channels, 8)}, {"data", samples}});
}

// Every `\n` gains a `\r` in front, even one that already had it, so `"\r\n"` becomes `"\r\r\n"`.
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// The sum is cast through `uint16_t` so it wraps instead of overflowing. For example, `Counting(3,
// 32766)` gives 32766, 32767, -32768.
std::vector<int16_t> Counting(size_t n, int16_t first) {
    std::vector<int16_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(static_cast<uint16_t>(first + i));
    return v;
}

void SoundSystemTest::SetUp() {
    ASSERT_FALSE(dir_.path.empty());
    plat::testing::ResetTestControls();
    plat::testing::UseVirtualClock(1000, 0);
    plat::testing::SetConfigString("dsound.backend", Backend());
    savedNoWindow_ = SystemState.NoWindow;
    SystemState.NoWindow = 1;
    SystemState.EndFlag = 0;
    SelectFileAccessSet(GetPlainFileAccessSet());
    ASSERT_GE(plat::CoInitialize(nullptr), 0);
    savedEntries_ = Subsystems;
    RegisterSoundSubsystem();
    log_ = std::make_unique<SoundLogCapture>();
    // Counted after the subsystem and log capture exist but before the sound system starts, so
    // `TearDown` only passes if everything the sound system allocates is freed again.
    blocksAtStart_ = LiveTrackedBlocks();
    // A fixture that overrides `StartSound` to return false leaves starting the sound system to
    // the test itself.
    if (!StartSound()) return;
    ASSERT_EQ(InitSoundSystem(), 0);
    if (std::string(Backend()) == "capture") { ASSERT_EQ(plat::dsound_testing::StartCapture(), 0); }
    // Discards the startup messages so that `TakeLog` returns only what the test itself caused.
    log_->Take();
}

// These fields are reset here because `SetUp` does not touch them; without this, a test that
// switches to software buffers would leave the next test on that branch.
void SoundSystemTest::TearDown() {
    if (SoundSystem.directSound != nullptr) EndSoundSystem();
    SoundSystem.createType = 0;
    SoundSystem.softwareBuffers = 0;
    SoundSystem.mode = 0;
    SoundSystem.pendingHandle = 0;
    EXPECT_EQ(plat::dsound_testing::LiveBufferCount(), 0);
    EXPECT_EQ(plat::dsound_testing::LiveDeviceCount(), 0);
    EXPECT_EQ(LiveTrackedBlocks(), blocksAtStart_) << "tracked blocks left alive";
    log_.reset();
    Subsystems = savedEntries_;
    SystemState.NoWindow = savedNoWindow_;
    SystemState.EndFlag = 0;
    plat::CoUninitialize();
    plat::testing::ResetTestControls();
}

std::string SoundSystemTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(dir_.path + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return dir_.Windows() + "\\" + name;
}

void SoundSystemTest::Wait(uint32_t ms) {
    plat::Sleep(ms);
}

std::vector<int16_t> SoundSystemTest::Captured(size_t first, size_t count) {
    const plat::dsound_testing::Capture c = plat::dsound_testing::ReadCapture();
    // Two samples per stereo frame. A range reaching past the recording gives an empty vector, not
    // a partial one.
    if ((first + count) * 2 > c.samples.size()) return {};
    return std::vector<int16_t>(c.samples.begin() + static_cast<long>(first * 2),
                                c.samples.begin() + static_cast<long>((first + count) * 2));
}

// Even indices of the interleaved frames are the left side.
std::vector<int16_t> SoundSystemTest::CapturedLeft(size_t first, size_t count) {
    const std::vector<int16_t> both = Captured(first, count);
    std::vector<int16_t> left;
    for (size_t i = 0; i < both.size(); i += 2) left.push_back(both[i]);
    return left;
}

}  // namespace kztest
