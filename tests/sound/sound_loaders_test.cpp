// Loading whole files and streams, and decoders over file streams of the
// file access layer.
#include <gtest/gtest.h>

#include <fstream>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "file/file_access.h"
#include "tests/platform/kernel/temp_dir.h"
#include "tests/sound/decoder_test_support.h"

namespace {

// Before each test, the plain file access is selected and the stream function sets are filled;
// `TearDown` clears the selection.
class SoundFiles : public ::testing::Test {
  protected:
    kztest::TempDir dir;
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        SelectFileAccessSet(GetPlainFileAccessSet());
        FillStreamFunctionSets();
    }
    void TearDown() override { SelectFileAccessSet(nullptr); }
    // Writes under the temporary directory but returns the Windows-style path that the loaders are
    // given.
    std::string Put(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(dir.path + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return dir.Windows() + "\\" + name;
    }
};

// 70000 bytes are more than a 16-bit size can hold. An empty file still loads with result 0 and
// size 0, and whatever image comes back is freed.
TEST_F(SoundFiles, LoadWholeFileGivesTheBytes) {
    const std::vector<uint8_t> bytes = RampBytes(70000);
    const std::string path = Put("a.wav", bytes);
    uint8_t* image = nullptr;
    int32_t size = 0;
    ASSERT_EQ(LoadWholeFile(path.c_str(), &image, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(image, image + size), bytes);
    TrackedFree(image);
    const std::string empty = Put("empty.wav", {});
    ASSERT_EQ(LoadWholeFile(empty.c_str(), &image, &size), 0);
    EXPECT_EQ(size, 0);
    TrackedFree(image);
}

// The failure log must carry both the file name and the fixed open-failure text.
TEST_F(SoundFiles, LoadWholeFileOfAMissingFileSaysSo) {
    SoundLogCapture log;
    uint8_t* image = nullptr;
    int32_t size = 0;
    const std::string path = dir.Windows() + "\\missing.wav";
    EXPECT_EQ(LoadWholeFile(path.c_str(), &image, &size), -1);
    const std::string text = log.Take();
    EXPECT_NE(text.find("missing.wav"), std::string::npos) << text;
    EXPECT_NE(text.find("右記のファイルのオープンに失敗しました"), std::string::npos);
}

// A seek succeeding after the read shows the reader left the file open; closing it is the caller's
// job.
TEST_F(SoundFiles, ReadWholeStreamLeavesTheStreamOpen) {
    const std::vector<uint8_t> bytes = RampBytes(5000);
    const FileHandle file = FileAccessOpen(Put("b.ogg", bytes).c_str(), 0, 1);
    ASSERT_NE(file, 0u);
    StreamSource src{*GetFileStreamSet(), file};
    uint8_t* image = nullptr;
    int32_t size = 0;
    ASSERT_EQ(ReadWholeStream(&src, &image, &size), 0);
    EXPECT_EQ(std::vector<uint8_t>(image, image + size), bytes);
    TrackedFree(image);
    EXPECT_EQ(src.Functions.Seek(src.Data, 10, 0), 0);
    EXPECT_EQ(FileAccessClose(file), 0);
}

// Each fixture is decoded from memory and again from a file stream. The open results must match,
// including the failure on the WAVE file without data, and on success the PCM must be identical
// byte for byte.
TEST_F(SoundFiles, DecodersOverFileStreamsMatchMemoryStreams) {
    for (const char* name :
         {"pcm_s16_stereo_44100.wav", "ms_adpcm_stereo_22050_ffmpeg.wav", "mp3_mpeg1_l3_cbr128_stereo_44100.mp3",
          "ogg_vorbis_stereo_44100.ogg", "bad_wav_no_data.wav"}) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = ReadSoundFixture(name);
        MemoryDecoder m(bytes);
        const int memoryOpen = m.Open();
        std::vector<uint8_t> fromMemory;
        plat::WAVEFORMATEX f;
        if (memoryOpen == 0) { ASSERT_TRUE(m.DecodeAll(&fromMemory, &f)); }

        const FileHandle file = FileAccessOpen(Put(name, bytes).c_str(), 0, 1);
        ASSERT_NE(file, 0u);
        StreamSource src{*GetFileStreamSet(), file};
        SoundDecoder d{};
        SoundLogCapture log;
        ASSERT_EQ(OpenSoundDecoder(&src, &d), memoryOpen);
        if (memoryOpen == 0) {
            uint8_t* pcm = nullptr;
            int32_t size = 0;
            ASSERT_EQ(DecodeWholeSound(&d, &f, &pcm, &size), 0);
            EXPECT_TRUE(std::vector<uint8_t>(pcm, pcm + size) == fromMemory);
            TrackedFree(pcm);
            CloseSoundDecoder(&d);
        }
        FileAccessClose(file);
    }
}

}  // namespace
