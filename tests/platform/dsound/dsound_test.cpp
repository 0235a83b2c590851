// The DirectSound stand-in through its interfaces: buffer creation, locks,
// duplicates, play state on the clock, controls, the captured output and the
// device enumeration.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/timing.h"
#include "platform/testing/debug_output.h"
#include "tests/fixtures/stderr_capture.h"
#include "tests/platform/dsound/dsound_fixture.h"

namespace plat::test {
namespace {

// The CTRL flags unlock SetVolume, SetPan and SetFrequency. A buffer made without them answers
// DSERR_CONTROLUNAVAIL.
constexpr DWORD ControlFlags =
    DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY | DSBCAPS_STATIC;

// Stereo frames whose left sample is 1 + the frame index and right the negative.
std::vector<int16_t> Ramp(int frames) {
    // Every frame holds a distinct pair, so a slice of the capture shows which frames played and
    // in what order. For example, Ramp(2) is {1, -1, 2, -2}.
    std::vector<int16_t> v(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        v[2 * i] = static_cast<int16_t>(1 + i);
        v[2 * i + 1] = static_cast<int16_t>(-1 - i);
    }
    return v;
}

// An environment variable set for a while, then put back as it was.
class ScopedEnv {
  public:
    // The old value is copied into a std::string because setenv may invalidate the pointer that
    // getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        const char* old = std::getenv(name);
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (had_) {
            setenv(name_, old_.c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    bool had_ = false;
    std::string old_;
};

// Two bytes for each int16_t sample.
DWORD Bytes(const std::vector<int16_t>& v) {
    return static_cast<DWORD>(v.size() * 2);
}

// Frames [first, first + count) of the capture.
std::vector<int16_t> Frames(const dsound_testing::Capture& c, size_t first, size_t count) {
    // A range running past the capture gives an empty vector instead of reading out of bounds, so
    // any comparison against it fails.
    if ((first + count) * 2 > c.samples.size()) return {};
    return std::vector<int16_t>(c.samples.begin() + first * 2, c.samples.begin() + (first + count) * 2);
}

// A range too short for the capture counts as not silent, because the size check fails.
bool Silent(const dsound_testing::Capture& c, size_t first, size_t count) {
    const std::vector<int16_t> f = Frames(c, first, count);
    if (f.size() != count * 2) return false;
    for (int16_t s : f)
        if (s != 0) return false;
    return true;
}

using Buffers = DirectSoundTest;

TEST_F(Buffers, CreationRefusesWhatTheMixerCannotPlay) {
    struct Case {
        const char* name;
        WAVEFORMATEX format;
        DWORD bytes;
        HRESULT expected;
    } cases[] = {
        {"16-bit stereo", PcmFormat(2, 16, 44100), 4, DS_OK},
        {"8-bit mono", PcmFormat(1, 8, 11025), 4, DS_OK},
        {"no bytes per second", {WAVE_FORMAT_PCM, 1, 8000, 0, 2, 16, 0}, 100, DS_OK},
        {"below the least size", PcmFormat(1, 8, 11025), 3, DSERR_INVALIDPARAM},
        {"empty", PcmFormat(2, 16, 44100), 0, DSERR_INVALIDPARAM},
        {"past the largest size", PcmFormat(2, 16, 44100), DSBSIZE_MAX + 1, DSERR_INVALIDPARAM},
        {"smaller than a frame", PcmFormat(2, 16, 44100), 4 - 1, DSERR_INVALIDPARAM},
        {"24-bit", {WAVE_FORMAT_PCM, 2, 44100, 264600, 6, 24, 0}, 600, DSERR_BADFORMAT},
        {"12-bit", {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 12, 0}, 600, DSERR_BADFORMAT},
        {"three channels", {WAVE_FORMAT_PCM, 3, 8000, 48000, 6, 16, 0}, 600, DSERR_BADFORMAT},
        {"no block size", {WAVE_FORMAT_PCM, 2, 8000, 32000, 0, 16, 0}, 600, DSERR_BADFORMAT},
        {"block size unlike a frame", {WAVE_FORMAT_PCM, 1, 8000, 32000, 4, 16, 0}, 600, DSERR_BADFORMAT},
        {"compressed", {2, 1, 8000, 4096, 256, 4, 32}, 600, DSERR_BADFORMAT},
        {"rate too low", PcmFormat(1, 16, 99), 600, DSERR_BADFORMAT},
        {"rate too high", PcmFormat(1, 16, 200001), 600, DSERR_BADFORMAT},
    };
    for (Case& c : cases) {
        DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_STATIC, c.bytes, 0, &c.format};
        // Starts non-null so the check below can see that a refused creation writes nullptr back.
        IDirectSoundBuffer* b = reinterpret_cast<IDirectSoundBuffer*>(1);
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), c.expected) << c.name;
        // Only buffers that were created go into `made`, so TearDown releases each one once.
        if (b != nullptr && c.expected == DS_OK) made.push_back(b);
        if (c.expected != DS_OK) { EXPECT_EQ(b, nullptr) << c.name; }
    }
    // Besides the table, three more creations are refused: one with no format, one with a dwSize
    // short by four bytes, and one with an injected fault on secondary creation.
    DSBUFFERDESC noFormat = {sizeof(DSBUFFERDESC), DSBCAPS_STATIC, 400, 0, nullptr};
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(ds->CreateSoundBuffer(&noFormat, &b, nullptr), DSERR_INVALIDPARAM);
    WAVEFORMATEX f = PcmFormat(2, 16, 44100);
    DSBUFFERDESC shortRecord = {sizeof(DSBUFFERDESC) - 4, DSBCAPS_STATIC, 400, 0, &f};
    EXPECT_EQ(ds->CreateSoundBuffer(&shortRecord, &b, nullptr), DSERR_INVALIDPARAM);
    testing::InjectFault("CreateSoundBuffer:secondary", 1);
    DSBUFFERDESC good = {sizeof(DSBUFFERDESC), DSBCAPS_STATIC, 400, 0, &f};
    EXPECT_NE(ds->CreateSoundBuffer(&good, &b, nullptr), DS_OK);
}

TEST_F(Buffers, PrimaryBufferIsOneAndSetsTheOutputFormat) {
    DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    IDirectSoundBuffer* again = nullptr;
    // Asking for the primary buffer again returns the same object with one more reference, which
    // the Release just below drops.
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &again, nullptr), DS_OK);
    EXPECT_EQ(again, primary);
    again->Release();
    WAVEFORMATEX f = PcmFormat(1, 8, 22050);
    ASSERT_EQ(primary->SetFormat(&f), DS_OK);
    WAVEFORMATEX got{};
    ASSERT_EQ(primary->GetFormat(&got, sizeof(got), nullptr), DS_OK);
    EXPECT_EQ(std::memcmp(&got, &f, sizeof(f)), 0);
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    Wait(100);
    EXPECT_EQ(dsound_testing::ReadCapture().rate, 22050u);
    // 100 ms at 22050 Hz is 2205 frames. The capture still holds two samples a frame with a mono
    // primary format.
    EXPECT_EQ(dsound_testing::ReadCapture().samples.size(), 2205u * 2);
    WAVEFORMATEX odd = {WAVE_FORMAT_PCM, 2, 44100, 0, 6, 24, 0};
    EXPECT_EQ(primary->SetFormat(&odd), DSERR_BADFORMAT);
    const std::vector<int16_t> ramp = Ramp(4);
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    // A secondary buffer keeps the format it was made with.
    EXPECT_EQ(b->SetFormat(&f), DSERR_INVALIDCALL);
}

TEST_F(Buffers, LocksWrapIntoASecondRegionAtTheStart) {
    const std::vector<int16_t> ramp = Ramp(300);  // 1200 bytes
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    const uint8_t* base = nullptr;
    uint32_t size = 0;
    ASSERT_EQ(dsound_testing::GetBufferMemory(b, &base, &size), 0);
    ASSERT_EQ(size, 1200u);
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    // 1000 bytes from offset 600 in a 1200-byte buffer: the first 600 bytes run to the end, and
    // the last 400 wrap to the start.
    ASSERT_EQ(b->Lock(600, 1000, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(p1, base + 600);
    EXPECT_EQ(n1, 600u);
    EXPECT_EQ(p2, base);
    EXPECT_EQ(n2, 400u);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    // A lock that fits has no second region; one without room for a second
    // region ends at the buffer's end.
    ASSERT_EQ(b->Lock(100, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(p2, nullptr);
    EXPECT_EQ(n2, 0u);
    // Without second-region pointers, the lock stops at the buffer's end: 1200 - 1100 = 100 bytes.
    ASSERT_EQ(b->Lock(1100, 400, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    EXPECT_EQ(n1, 100u);
    struct Bad {
        DWORD offset, bytes;
    } bad[] = {{1200, 4}, {0, 1201}, {0, 0}, {0xFFFFFFFF, 4}};
    for (const Bad& c : bad)
        EXPECT_EQ(b->Lock(c.offset, c.bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM) << c.offset << "+" << c.bytes;
    uint8_t elsewhere[8];
    // Each Unlock passes regions no lock could give: memory outside the buffer, a range past its
    // end, and a second region that does not start at the buffer's start.
    EXPECT_EQ(b->Unlock(elsewhere, 8, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(const_cast<uint8_t*>(base) + 1100, 200, nullptr, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Unlock(const_cast<uint8_t*>(base), 4, const_cast<uint8_t*>(base) + 4, 4), DSERR_INVALIDPARAM);
}

TEST_F(Buffers, DuplicatesShareSamplesButNotCursorOrStatus) {
    const std::vector<int16_t> ramp = Ramp(4410);
    IDirectSoundBuffer* original = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    IDirectSoundBuffer* copy = Duplicate(original);
    ASSERT_NE(copy, nullptr);
    const uint8_t *a = nullptr, *b = nullptr;
    ASSERT_EQ(dsound_testing::GetBufferMemory(original, &a, nullptr), 0);
    ASSERT_EQ(dsound_testing::GetBufferMemory(copy, &b, nullptr), 0);
    EXPECT_EQ(a, b);
    // A write through one is seen through the other.
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(copy->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    const int16_t marker[2] = {1234, -1234};
    std::memcpy(p1, marker, 4);
    ASSERT_EQ(copy->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_EQ(original->Lock(0, 4, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(std::memcmp(p1, marker, 4), 0);
    ASSERT_EQ(original->Unlock(p1, n1, p2, n2), DS_OK);

    ASSERT_EQ(original->Play(0, 0, 0), DS_OK);
    Wait(50);
    EXPECT_EQ(Status(original), DSBSTATUS_PLAYING);
    EXPECT_EQ(Status(copy), 0u);
    // 50 ms at 44100 Hz is 2205 frames of 4 bytes, so the cursor is at 8820.
    EXPECT_EQ(PlayCursor(original), 2205u * 4);
    EXPECT_EQ(PlayCursor(copy), 0u);

    // The samples outlive the buffer they were made for.
    original->Stop();
    // The original was the first buffer pushed, so removing it from `made` keeps TearDown from
    // releasing it a second time.
    made.erase(made.begin());
    original->Release();
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    ASSERT_EQ(copy->Play(0, 0, 0), DS_OK);
    Wait(10);
    const std::vector<int16_t> first = Frames(dsound_testing::ReadCapture(), 0, 2);
    // The first frame is the marker written through the copy. The second is frame 1 of the ramp.
    EXPECT_EQ(first, (std::vector<int16_t>{1234, -1234, 2, -2}));
}

TEST_F(Buffers, PlayOnceIsHeardAtItsTimeAndEnds) {
    const std::vector<int16_t> ramp = Ramp(441);  // 10 ms
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    // 100 ms of silence before Play is 4410 frames. The 10 ms ramp follows at frame 4410, and by
    // the end 150 ms, or 6615 frames, have been captured.
    Wait(100);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Wait(9);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    Wait(1);
    EXPECT_EQ(Status(b), 0u) << "a buffer that does not loop ends by itself";
    Wait(40);
    const dsound_testing::Capture c = dsound_testing::ReadCapture();
    EXPECT_EQ(c.rate, 44100u);
    ASSERT_EQ(c.samples.size(), 150u * 441 / 10 * 2);
    EXPECT_TRUE(Silent(c, 0, 4410));
    EXPECT_EQ(Frames(c, 4410, 441), ramp);
    EXPECT_TRUE(Silent(c, 4851, 6615 - 4851));
}

TEST_F(Buffers, LoopingRepeatsUntilStoppedAndStopKeepsThePosition) {
    const std::vector<int16_t> ramp = Ramp(4410);  // 100 ms
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    Wait(250);
    // 250 ms into a 100 ms loop is 50 ms into the buffer: 2205 frames * 4 = 8820 bytes.
    EXPECT_EQ(PlayCursor(b), 2205u * 4);
    ASSERT_EQ(b->Stop(), DS_OK);
    Wait(100);
    EXPECT_EQ(Status(b), 0u);
    EXPECT_EQ(PlayCursor(b), 2205u * 4);
    // Played again without the loop it runs from where it stood to the end.
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Wait(40);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    Wait(10);
    EXPECT_EQ(Status(b), 0u);
    const dsound_testing::Capture c = dsound_testing::ReadCapture();
    for (size_t k = 0; k < 11025; k += 997) {
        // Braces wrap the ramp in a Capture so Frames can index it. Every 997th frame of the first
        // 250 ms must equal ramp frame k mod 4410, which checks the wrap-around.
        EXPECT_EQ(Frames(c, k, 1), Frames({44100, 0, ramp}, k % 4410, 1)) << "frame " << k;
    }
    // The 100 ms after Stop (frames 11025 to 15435) are silent. The unlooped replay then runs from
    // frame 2205 of the ramp to its end.
    EXPECT_TRUE(Silent(c, 11025, 4410));
    EXPECT_EQ(Frames(c, 15435, 2205), Frames({44100, 0, ramp}, 2205, 2205));
    // A position past the playable frames is refused; one inside is taken.
    EXPECT_EQ(b->SetCurrentPosition(Bytes(ramp)), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->SetCurrentPosition(4 * 100 + 3), DS_OK);
    EXPECT_EQ(PlayCursor(b), 400u);
}

TEST_F(Buffers, ControlsNeedTheirFlagAndReachTheMix) {
    const std::vector<int16_t> tone(4410 * 2, 16000);
    IDirectSoundBuffer* plain = MakeBuffer(PcmFormat(2, 16, 44100), tone.data(), Bytes(tone));
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetPan(100), DSERR_CONTROLUNAVAIL);
    EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);

    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), tone.data(), Bytes(tone), ControlFlags);
    // Accepted ranges, going by these refusals: volume from -10000 to 0, pan from -10000 to 10000,
    // and frequency at least 100.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetFrequency(99), DSERR_INVALIDPARAM);
    ASSERT_EQ(b->SetPan(DSBPAN_RIGHT), DS_OK);
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Wait(10);
    // Panned fully right, the left channel is silenced and the right keeps the full 16000. Frame
    // 100 falls inside the first 10 ms, which is 441 frames.
    EXPECT_EQ(Frames(dsound_testing::ReadCapture(), 100, 1), (std::vector<int16_t>{0, 16000}));
    ASSERT_EQ(b->SetPan(0), DS_OK);
    ASSERT_EQ(b->SetVolume(DSBVOLUME_MIN), DS_OK);
    Wait(10);
    // Frame 541 lies in the second 10 ms window, after the change to minimum volume.
    EXPECT_EQ(Frames(dsound_testing::ReadCapture(), 541, 1), (std::vector<int16_t>{0, 0}));
    LONG volume = 0, pan = 1;
    EXPECT_EQ(b->GetVolume(&volume), DS_OK);
    EXPECT_EQ(volume, DSBVOLUME_MIN);
    EXPECT_EQ(b->GetPan(&pan), DS_OK);
    EXPECT_EQ(pan, 0);
    // Half the rate: the 100 ms buffer lasts 200 ms.
    ASSERT_EQ(b->SetFrequency(22050), DS_OK);
    ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
    Wait(190);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    Wait(10);
    EXPECT_EQ(Status(b), 0u);
    DWORD frequency = 0;
    // DSBFREQUENCY_ORIGINAL returns the buffer to its own format's rate.
    ASSERT_EQ(b->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
    EXPECT_EQ(b->GetFrequency(&frequency), DS_OK);
    EXPECT_EQ(frequency, 44100u);
}

TEST_F(Buffers, CaptureIsWrittenAsAWavFile) {
    const std::vector<int16_t> ramp = Ramp(441);
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    Wait(20);
    const std::string path = ::testing::TempDir() + "kz_capture_test.wav";
    ASSERT_EQ(dsound_testing::WriteCaptureWav(path.c_str()), 0);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    // 20 ms at 44100 Hz is 882 frames of 4 bytes after the 44-byte header: the 441 ramp frames,
    // then silence.
    ASSERT_EQ(file.size(), 44u + 882 * 4);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
    uint32_t rate = 0, dataBytes = 0;
    // In the canonical WAV header, the sample rate is at byte 24 and the data chunk's size at byte
    // 40.
    std::memcpy(&rate, &file[24], 4);
    std::memcpy(&dataBytes, &file[40], 4);
    EXPECT_EQ(rate, 44100u);
    EXPECT_EQ(dataBytes, 882u * 4);
    EXPECT_EQ(std::memcmp(&file[44], ramp.data(), Bytes(ramp)), 0);
}

TEST_F(Buffers, DeviceEnumerationIsReachedThroughItsModule) {
    void* module = LoadLibraryA("dsound.dll");
    ASSERT_NE(module, nullptr);
    auto enumerate =
        reinterpret_cast<HRESULT (*)(LPDSENUMCALLBACKA, void*)>(GetProcAddress(module, "DirectSoundEnumerateA"));
    ASSERT_NE(enumerate, nullptr);
    // Only the older entry points are exported. DirectSoundCreate8 resolves to nothing.
    EXPECT_EQ(GetProcAddress(module, "DirectSoundCreate8"), nullptr);
    std::vector<std::string> seen;
    // The enumerator passes a null GUID for the primary driver entry and a GUID for each device,
    // so the prefix shows which one it is.
    auto record = [](GUID* guid, const char* description, const char* module, void* context) -> BOOL {
        static_cast<std::vector<std::string>*>(context)->push_back(std::string(guid ? "device " : "primary ") +
                                                                   description + " / " + module);
        return TRUE;
    };
    ASSERT_EQ(enumerate(record, &seen), DS_OK);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"primary Primary Sound Driver / ", "device KzLib captured output / capture"}));
    EXPECT_EQ(FreeLibrary(module), TRUE);
    // DirectMusic is absent both as a module and as a COM class.
    EXPECT_EQ(LoadLibraryA("DMUSIC.DLL"), nullptr);
    // DirectMusic is not offered.
    void* loader = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_ALL, IID_IDirectMusicLoader8, &loader),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(loader, nullptr);
}

TEST_F(Buffers, BuffersOutlivingTheDeviceStillAnswer) {
    const std::vector<int16_t> ramp = Ramp(441);
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    // The test drops its own references to the primary buffer and the device while the looping
    // buffer still plays.
    primary->Release();
    primary = nullptr;
    ds->Release();
    ds = nullptr;
    // The back end reads as closed once the device interface is released, yet the device object
    // lives on through the buffer's reference.
    EXPECT_EQ(dsound_testing::OpenBackendName(), "");
    EXPECT_EQ(dsound_testing::LiveDeviceCount(), 1) << "the device stays while a buffer holds it";
    Wait(100);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(b->Stop(), DS_OK);
}

class NullOutput : public DirectSoundTest {
    // The "null" output moves buffers with the clock but keeps no capture, so StartCapture returns
    // -1.
    const char* Backend() override { return "null"; }
};

TEST_F(NullOutput, BuffersMoveWithTheClockWithoutACapture) {
    EXPECT_EQ(dsound_testing::OpenBackendName(), "null");
    EXPECT_EQ(dsound_testing::StartCapture(), -1);
    const std::vector<int16_t> ramp = Ramp(22050);  // 500 ms
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), ramp.data(), Bytes(ramp));
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    // An hour of a looping buffer costs nothing to step over.
    IDirectSoundBuffer* loop = Duplicate(b);
    ASSERT_EQ(loop->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
    Wait(490);
    EXPECT_EQ(Status(b), DSBSTATUS_PLAYING);
    Wait(10);
    EXPECT_EQ(Status(b), 0u);
    // Over an hour plus 250 ms, the 500 ms loop ends at its midpoint, because 3600 s is a whole
    // number of loops. That puts the cursor at 11025 frames * 4 bytes.
    testing::AdvanceClock(3600ull * 1000000000ull + 250000000ull);
    EXPECT_EQ(Status(loop), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    EXPECT_EQ(PlayCursor(loop), 11025u * 4);
}

// This test uses no fixture, so it can watch Initialize fail with a back end of "none" and with a
// fault injected into it.
TEST(DirectSoundDevice, RefusedWithoutAnOutputAndWhenAskedTwice) {
    testing::ResetTestControls();
    RegisterDirectSoundClass();
    ASSERT_GE(CoInitialize(nullptr), 0);
    struct Case {
        const char* backend;
        const char* fault;
        HRESULT expected;
    } cases[] = {{"none", nullptr, DSERR_NODRIVER},
                 {"null", "DirectSound::Initialize", DSERR_NODRIVER},
                 {"null", nullptr, DS_OK}};
    for (const Case& c : cases) {
        testing::SetConfigString("dsound.backend", c.backend);
        if (c.fault) testing::InjectFault(c.fault, 1);
        IDirectSound* ds = nullptr;
        ASSERT_EQ(
            CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, reinterpret_cast<void**>(&ds)),
            S_OK);
        EXPECT_EQ(ds->Initialize(nullptr), c.expected) << c.backend;
        DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
        IDirectSoundBuffer* b = nullptr;
        if (c.expected == DS_OK) {
            EXPECT_EQ(ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
            // Before any cooperative level is set, even the primary buffer is refused. A null
            // window is refused as well.
            EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_PRIOLEVELNEEDED) << "no cooperative level yet";
            EXPECT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
            EXPECT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_NORMAL), DS_OK);
            ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
            WAVEFORMATEX f = PcmFormat(2, 16, 48000);
            // DSSCL_NORMAL is enough to get the primary buffer, but changing its format needs the
            // priority level.
            EXPECT_EQ(b->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
            b->Release();
        } else {
            // A device whose Initialize failed refuses buffers as uninitialized.
            EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_UNINITIALIZED);
        }
        ds->Release();
    }
    EXPECT_EQ(dsound_testing::LiveDeviceCount(), 0);
    CoUninitialize();
    testing::ResetTestControls();
}

// A machine without a sound device: SDL opens none, and the buffers go on
// with the clock.
TEST(DirectSoundDevice, WithoutASoundDeviceBuffersFollowTheClock) {
    testing::ResetTestControls();
    testing::UseVirtualClock(1000, 0);
    testing::SetConfigString("dsound.backend", "sdl");
    // An SDL driver name that cannot open makes Initialize still succeed, with the null back end
    // in SDL's place.
    ScopedEnv driver("SDL_AUDIODRIVER", "kz_no_such_driver");
    RegisterDirectSoundClass();
    ASSERT_GE(CoInitialize(nullptr), 0);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, reinterpret_cast<void**>(&ds)),
              S_OK);
    EXPECT_EQ(ds->Initialize(nullptr), DS_OK);
    EXPECT_EQ(dsound_testing::OpenBackendName(), "null");
    ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
    WAVEFORMATEX f = PcmFormat(1, 8, 8000);
    // At 8000 Hz, 8-bit mono, 800 bytes is 800 frames, or 100 ms. The buffer still plays at 99 ms
    // and has stopped by 101 ms.
    DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_STATIC, 800, 0, &f};  // 100 ms
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    plat::Sleep(99);
    DWORD status = 0;
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    plat::Sleep(2);
    EXPECT_EQ(b->GetStatus(&status), DS_OK);
    EXPECT_EQ(status, 0u);
    b->Release();
    ds->Release();
    CoUninitialize();
    testing::ResetTestControls();
}

// SDL's ALSA driver asked for a device that no machine has: the sound
// library's complaints go to the debugger output, never to the console.
TEST(DirectSoundDevice, SoundLibraryMessagesStayOffStandardError) {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    // The test is skipped where the ALSA library cannot be loaded, since SDL's ALSA driver needs
    // it.
    if (alsa == nullptr) GTEST_SKIP() << "no ALSA library on this machine";
    dlclose(alsa);
    testing::ResetTestControls();
    testing::UseVirtualClock(1000, 0);
    testing::SetConfigString("dsound.backend", "sdl");
    ScopedEnv driver("SDL_AUDIODRIVER", "alsa");
    ScopedEnv device("AUDIODEV", "kz_no_such_device");
    testing::StartDebugCapture();
    RegisterDirectSoundClass();
    ASSERT_GE(CoInitialize(nullptr), 0);
    IDirectSound* ds = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, reinterpret_cast<void**>(&ds)),
              S_OK);
    // The capture starts just before Initialize, so only what opening the device writes to
    // standard error is checked.
    stderr_capture::StderrCapture console;
    EXPECT_EQ(ds->Initialize(nullptr), DS_OK);
    EXPECT_EQ(console.Take(), "");
    EXPECT_EQ(dsound_testing::OpenBackendName(), "null");
    // The message naming the missing device reaches the debugger output instead.
    EXPECT_NE(testing::TakeDebugCapture().find("kz_no_such_device"), std::string::npos);
    testing::StopDebugCapture();
    ds->Release();
    CoUninitialize();
    testing::ResetTestControls();
}

// The SDL2 back end on the driver the environment names (CTest runs this
// with SDL's "dummy" and "disk" drivers), paced by SDL's thread on the real
// clock.
class SdlOutput : public DirectSoundTest {
  protected:
    void SetUp() override {
        const char* want = std::getenv("KZ_AUDIO_BACKEND");
        // The test is skipped unless the environment asks for SDL. A skipped SetUp leaves `ds`
        // null.
        if (want == nullptr || std::string(want) != "sdl") GTEST_SKIP() << "run with KZ_AUDIO_BACKEND=sdl";
        DirectSoundTest::SetUp();
        // The real clock is switched on after the base SetUp, because SDL's own thread drains the
        // buffers in real time.
        testing::UseRealClock();
    }
    void TearDown() override {
        // The check on `ds` skips cleanup after a skipped SetUp, and after a test that has already
        // released everything itself.
        if (ds != nullptr) DirectSoundTest::TearDown();
    }
    // The back-end name is empty. PlaysASoundToItsEnd then checks that SDL was the one opened.
    const char* Backend() override { return ""; }
};

TEST_F(SdlOutput, PlaysASoundToItsEnd) {
    ASSERT_EQ(dsound_testing::OpenBackendName(), "sdl");
    std::vector<int16_t> burst = Ramp(2205);  // 50 ms
    IDirectSoundBuffer* b = MakeBuffer(PcmFormat(2, 16, 44100), burst.data(), Bytes(burst));
    const DWORD start = timeGetTime();
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    while (Status(b) != 0 && timeGetTime() - start < 10000) plat::Sleep(5);
    const DWORD took = timeGetTime() - start;
    EXPECT_EQ(Status(b), 0u) << "SDL's thread did not play the buffer";
    EXPECT_GE(took, 40u);
    const char* file = std::getenv("KZ_SDL_DISK_FILE");
    if (file == nullptr) return;
    // The disk driver wrote the mixed output: the burst is in it.
    made.clear();
    b->Release();
    primary->Release();
    primary = nullptr;
    ds->Release();
    ds = nullptr;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first 64 frames of the burst, as raw bytes, can only be found if the output carries the
    // samples unchanged.
    const std::string head(reinterpret_cast<const char*>(burst.data()), 64 * 4);
    EXPECT_NE(bytes.find(head), std::string::npos);
    EXPECT_EQ(dsound_testing::LiveBufferCount(), 0);
    CoUninitialize();
    testing::ResetTestControls();
}

}  // namespace
}  // namespace plat::test
