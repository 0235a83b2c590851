// Start and end of the sound system: the device bring-up with its log, each
// step's refusal, the primary format chosen from the capabilities and the
// silence buffer.
#include <string>

#include "platform/testing/testing.h"
#include "sound/music_handles.h"
#include "sound/sound_capture_file.h"
#include "sound/sound_play.h"
#include "sound/static_sound.h"
#include "sound/stream_sound.h"
#include "tests/sound/sound_system_fixture.h"

namespace kztest {
namespace {

// Returning false from StartSound leaves sound down when each test begins, so every test here
// brings it up with InitSoundSystem itself and takes it down again before the next case starts it.
class SoundStartTest : public SoundSystemTest {
  protected:
    bool StartSound() override { return false; }
};

TEST_F(SoundStartTest, StartsLogsTheDeviceAndKeepsTheOutputBusy) {
    // The first bring-up must return 0; the same call returns -1 while the system is up, as
    // checked below.
    ASSERT_EQ(InitSoundSystem(), 0);
    const std::string log = TakeLog();
    const char* expected[] = {
        "DirectSound の初期化を行います\n",
        "DirectSound インターフェースの取得を行います....  成功\n",
        "引き続きインターフェースの初期化処理...  成功\n",
        "DirectSound デバイスを列挙します\n",
        "モジュール名:                 ドライバ記述:Primary Sound Driver モジュール名:        capture  "
        "ドライバ記述:KzLib "
        "captured output ",
        "最大サンプリングレート:200.00KHz 最小サンプリングレート:0.10KHz 総サウンドメモリ領域:0.00KB "
        "空きサウンドメモリ領域:0.00KB \n",
        "利用可能サンプリング精度\n",
        " プライマリ １６bit = OK  ８bit = OK  セカンダリ １６bit = OK  ８bit = OK \n",
        "利用可能チャンネル\n",
        " プライマリ MONO = OK  STEREO = OK  セカンダリ MONO = OK  STEREO = OK \n",
        "DirectSound の初期化は正常に終了しました\n",
    };
    // Each expected text is searched from where the previous one was found, so the log must hold
    // them in this order; a text that is missing or comes before its predecessor fails, with the
    // whole log printed.
    size_t at = 0;
    for (const char* text : expected) {
        const size_t found = log.find(Crlf(text), at);
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << text << "\nlog:\n" << log;
        at = found;
    }
    // A failure message in the log would mean a step of the bring-up was refused even though
    // InitSoundSystem returned 0.
    EXPECT_EQ(log.find("失敗"), std::string::npos);
    EXPECT_EQ(InitSoundSystem(), -1) << "already up";

    // The capabilities logged above allow 16-bit stereo up to 200 kHz, so the primary buffer must
    // be set to 44100 Hz, two channels and 16 bits.
    plat::WAVEFORMATEX primary{};
    ASSERT_EQ(SoundSystem.primaryBuffer->GetFormat(&primary, sizeof(primary), nullptr), plat::DS_OK);
    EXPECT_EQ(primary.nSamplesPerSec, 44100u);
    EXPECT_EQ(primary.nChannels, 2);
    EXPECT_EQ(primary.wBitsPerSample, 16);
    ASSERT_NE(SoundSystem.silenceBuffer, nullptr);
    // A second later on the virtual clock, the silence buffer must still report playing and
    // looping, which keeps the output running with nothing loaded.
    Wait(1000);
    plat::DWORD status = 0;
    ASSERT_EQ(SoundSystem.silenceBuffer->GetStatus(&status), plat::DS_OK);
    EXPECT_EQ(status, plat::DSBSTATUS_PLAYING | plat::DSBSTATUS_LOOPING);

    // Teardown logs its completion, refuses a second call with -1 and leaves no buffer alive.
    ASSERT_EQ(EndSoundSystem(), 0);
    EXPECT_NE(TakeLog().find(Crlf("DirectSound の終了処理は正常に終了しました\n")), std::string::npos);
    EXPECT_EQ(EndSoundSystem(), -1) << "already off";
    EXPECT_EQ(plat::dsound_testing::LiveBufferCount(), 0);
}

TEST_F(SoundStartTest, EachRefusedStepLeavesSoundOff) {
    struct Case {
        const char* fault;
        const char* message;
    } cases[] = {
        {"CoCreateInstance:DirectSound", "DirectSoundインターフェースの作成に失敗しました\n"},
        {"DirectSound::Initialize", "初期化に失敗しました\n"},
        {"SetCooperativeLevel", "DirectSoundの協調レベルの設定に失敗しました\n"},
        {"CreateSoundBuffer:primary", "DirectSoundのプライマリサウンドバッファの作成に失敗しました\n"},
    };
    // The wave file is written once; each case only uses it to show that loading is refused while
    // sound is off.
    const std::string wave = WriteFile("a.wav", Pcm16Wave(1, 22050, Counting(100, 1)));
    for (const Case& c : cases) {
        // The named platform call is made to fail, so InitSoundSystem stops at that step and logs
        // its message. It must also release what the earlier steps made, leaving no DirectSound
        // object and no live device.
        plat::testing::InjectFault(c.fault, 1);
        EXPECT_EQ(InitSoundSystem(), -1) << c.fault;
        EXPECT_NE(TakeLog().find(Crlf(c.message)), std::string::npos) << c.fault;
        EXPECT_EQ(SoundSystem.directSound, nullptr) << c.fault;
        EXPECT_EQ(plat::dsound_testing::LiveDeviceCount(), 0) << c.fault;
        // Sound off: every routine refuses, and loading says nothing.
        EXPECT_EQ(LoadSoundFileImpl(wave.c_str(), 1, -1), -1);
        EXPECT_EQ(UpdateAllStreamSounds(), -1);
        EXPECT_EQ(UpdateMusicPlayState(), -1);
        EXPECT_EQ(TakeLog(), "");
    }
    // The output device is missing altogether.
    plat::testing::SetConfigString("dsound.backend", "none");
    EXPECT_EQ(InitSoundSystem(), -1);
    EXPECT_NE(TakeLog().find(Crlf("初期化に失敗しました\n")), std::string::npos);
}

// These steps come after the device and primary buffer exist, so their refusals are only logged
// and InitSoundSystem still returns 0. A failed SetFormat still leaves a silence buffer; a failed
// secondary buffer or Lock leaves none, and EndSoundSystem must cope with both.
TEST_F(SoundStartTest, SilenceAndFormatFailuresAreOnlyLogged) {
    struct Case {
        const char* fault;
        const char* message;
        bool silence;
    } cases[] = {
        {"SetFormat", "DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n", true},
        {"CreateSoundBuffer:secondary", "無音バッファの作成に失敗しました", false},
        {"Lock", "無音バッファのロックに失敗しました", false},
    };
    for (const Case& c : cases) {
        plat::testing::InjectFault(c.fault, 1);
        ASSERT_EQ(InitSoundSystem(), 0) << c.fault;
        EXPECT_NE(TakeLog().find(Crlf(c.message)), std::string::npos) << c.fault;
        EXPECT_EQ(SoundSystem.silenceBuffer != nullptr, c.silence) << c.fault;
        ASSERT_EQ(EndSoundSystem(), 0);
        EXPECT_EQ(plat::dsound_testing::LiveBufferCount(), 0) << c.fault;
    }
}

// The capability flags and maximum rate are set before each bring-up. The expected rate is 44100
// unless the device maximum is lower, in which case it is that maximum. Stereo and 16 bits are
// expected only when their flag is set.
TEST_F(SoundStartTest, PrimaryFormatFollowsTheDeviceCapabilities) {
    using plat::DSCAPS_PRIMARY16BIT;
    using plat::DSCAPS_PRIMARY8BIT;
    using plat::DSCAPS_PRIMARYMONO;
    using plat::DSCAPS_PRIMARYSTEREO;
    struct Case {
        int64_t flags, maxRate;
        uint32_t rate;
        uint16_t channels, bits;
    } cases[] = {
        {DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, 48000, 44100, 2, 16},
        {DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY16BIT, 44100, 44100, 2, 16},
        {DSCAPS_PRIMARYMONO | DSCAPS_PRIMARY8BIT, 22050, 22050, 1, 8},
        {DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT, 32000, 32000, 2, 8},
    };
    for (const Case& c : cases) {
        plat::testing::SetConfigInt("dsound.caps.flags", c.flags);
        plat::testing::SetConfigInt("dsound.caps.maxrate", c.maxRate);
        ASSERT_EQ(InitSoundSystem(), 0);
        plat::WAVEFORMATEX f{};
        ASSERT_EQ(SoundSystem.primaryBuffer->GetFormat(&f, sizeof(f), nullptr), plat::DS_OK);
        EXPECT_EQ(f.nSamplesPerSec, c.rate);
        EXPECT_EQ(f.nChannels, c.channels);
        EXPECT_EQ(f.wBitsPerSample, c.bits);
        // In the last case, 2 channels of 8 bits give a block of 2 bytes and 32000 * 2 = 64000
        // bytes a second; the first case gives 4 and 176400.
        EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, c.rate * f.nBlockAlign);
        // Taking the system down lets the next case's settings apply at a fresh InitSoundSystem.
        ASSERT_EQ(EndSoundSystem(), 0);
    }
}

// In mode 1 the bring-up first tries DirectSound8 and a DirectMusic loader. When the loader cannot
// be made, it logs the change, runs the plain DirectSound bring-up and leaves mode at 0 with a
// DirectSound object.
TEST_F(SoundStartTest, DirectMusicModeFallsBackToDirectSound) {
    SoundSystem.mode = 1;
    ASSERT_EQ(InitSoundSystem(), 0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(Crlf("DirectSound8 の初期化を行います\nDirectMusicLoader8 オブジェクトの作成に失敗しました\n"
                            "前バージョンでの初期化処理に移ります\nDirectSound の初期化を行います\n")),
              std::string::npos)
        << log;
    EXPECT_EQ(SoundSystem.mode, 0);
    EXPECT_NE(SoundSystem.directSound, nullptr);
}

using SoundShutDownTest = SoundSystemTest;

// This fixture starts sound as usual. The pending fields are set by hand, so
// StopPendingSoundOrMusic must stop the looping sound, delete its handle and clear pendingHandle
// to 0.
TEST_F(SoundShutDownTest, PendingSoundIsStoppedAndDeleted) {
    const std::string wave = WriteFile("a.wav", Pcm16Wave(2, 44100, Counting(44100 * 2, 1)));
    const int32_t h = LoadSoundFileImpl(wave.c_str(), 1, -1);
    ASSERT_NE(h, -1);
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayLoop, 1), 0);
    SoundSystem.pendingHandle = h;
    SoundSystem.pendingIsSound = 1;
    EXPECT_EQ(StopPendingSoundOrMusic(), 0);
    EXPECT_EQ(SoundSystem.pendingHandle, 0);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), -1) << "deleted";
    // Nothing else is pending: the music side finds nothing.
    EXPECT_EQ(StopPendingSoundOrMusic(), 0);
    // With no capture running, FinishSoundCapture refuses with -1; after DeleteAllMusicHandles, a
    // music handle query gives -1.
    EXPECT_EQ(FinishSoundCapture(), -1);
    EXPECT_EQ(DeleteAllMusicHandles(), 0);
    EXPECT_EQ(IsMusicHandlePlaying(0x58000000), -1);
}

}  // namespace
}  // namespace kztest
