// The sound system inside the whole library: started and ended by the
// library's own sequences, loading through the file layer, a play that
// waits for its end while the message pump runs, and a sound the output
// refuses failing alone. Run on the null output, and by CTest once more on
// SDL's "dummy" and "disk" audio drivers.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/system_state.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/testing/testing.h"
#include "screen_fixture.h"
#include "sound/sound_play.h"
#include "sound/sound_system.h"
#include "sound/static_sound.h"

namespace {

void PutLE(std::string* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>(v >> (8 * i)));
}

// A PCM WAVE file of `frames` frames of a constant level.
void WriteWave(const std::string& path, uint16_t channels, uint16_t bits, uint32_t rate, uint32_t frames) {
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::string f = "RIFF";
    PutLE(&f, 36 + frames * align, 4);
    f += "WAVEfmt ";
    PutLE(&f, 16, 4);
    PutLE(&f, 1, 2);
    PutLE(&f, channels, 2);
    PutLE(&f, rate, 4);
    PutLE(&f, rate * align, 4);
    PutLE(&f, align, 2);
    PutLE(&f, bits, 2);
    f += "data";
    PutLE(&f, frames * align, 4);
    f.append(static_cast<size_t>(frames) * align, '\x10');
    std::ofstream(path, std::ios::binary) << f;
}

class SoundWiringTest : public kztest::ScreenTest {
  protected:
    std::string ReadLogFile() {
        std::ifstream in(dir_ + "/Log.txt", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(SoundWiringTest, StartsPlaysToTheEndAndEndsClean) {
    SystemState.NoSound = 0;
    WriteWave(dir_ + "/shot.wav", 2, 16, 44100, 44100 / 5);  // 200 ms
    WriteWave(dir_ + "/deep.wav", 2, 24, 44100, 100);        // 24-bit: the output refuses it
    ASSERT_EQ(Start(1), 0);
    ASSERT_NE(SoundSystem.directSound, nullptr) << "sound started with the library";
    const std::string output = plat::dsound_testing::OpenBackendName();
    const char* wanted = std::getenv("KZ_AUDIO_BACKEND");
    EXPECT_EQ(output, wanted != nullptr ? wanted : "null");

    const int32_t h = LoadSoundFileImpl("shot.wav", 3, -1);
    ASSERT_NE(h, -1);
    EXPECT_EQ(LoadSoundFileImpl("deep.wav", 3, -1), -1) << "refused, and the program goes on";
    const uint32_t before = static_cast<uint32_t>(plat::testing::ClockPeekNanoseconds() / 1000000);
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayNormal, 1), 0);
    const uint32_t took = static_cast<uint32_t>(plat::testing::ClockPeekNanoseconds() / 1000000) - before;
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 0);
    // The clock-paced output ends the wait at the sound's length on the
    // virtual clock; SDL's thread plays on the real one.
    if (output == "null") {
        EXPECT_GE(took, 200u);
        EXPECT_LE(took, 210u);
    }
    ASSERT_EQ(PlaySoundHandleImpl(h, SoundPlayLoop, 1), 0);
    EXPECT_EQ(IsSoundHandlePlayingImpl(h), 1);
    End();
    EXPECT_EQ(plat::dsound_testing::LiveBufferCount(), 0);
    EXPECT_EQ(plat::dsound_testing::LiveDeviceCount(), 0);

    const std::string log = ReadLogFile();
    const char* steps[] = {"DirectSound の初期化を行います", "DirectSound の初期化は正常に終了しました",
                           "DirectSoundBuffer の作成に失敗しました",
                           "右記の音声ファイルのロードに失敗しました_2：deep.wav",
                           "DirectSound の終了処理は正常に終了しました"};
    size_t at = 0;
    for (const char* step : steps) {
        const size_t found = log.find(step, at);
        EXPECT_NE(found, std::string::npos) << step;
        if (found != std::string::npos) at = found;
    }
    EXPECT_NE(log.find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}

}  // namespace
