// Every sound fixture through the whole reader chain, against the reference
// decodes made beside it (tests/fixtures/sounds/manifest.txt says what each
// file must give and how closely).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "sound/mpeg_audio.h"
#include "tests/sound/decoder_test_support.h"

namespace {

// One parsed manifest line: the fixture name, what it must do (decode, refuse, nopcm or return),
// the output format, rate and channels, the reference's and our sample-frame counts, the silent
// lead frames in front of the reference, the tolerance as text, and the note after '#'.
struct FixtureLine {
    std::string name, expect, format;
    int rate = 0, channels = 0;
    long ref = -1, ours = -1, lead = 0;
    std::string tol;
    std::string note;
};

// A dash gives -1; any other text goes through strtol, so an empty or non-numeric field gives 0.
long Number(const std::string& field) {
    return field == "-" ? -1 : std::strtol(field.c_str(), nullptr, 10);
}

// Empty lines and lines starting with '#' are skipped, and text after the first '#' of a line
// becomes the note. The rest is split on whitespace into nine fields in fixed order. A missing
// manifest gives an empty list, which the caller's size check then fails.
std::vector<FixtureLine> ReadManifest() {
    std::ifstream in(std::string(KZ_SOUND_FIXTURES) + "/manifest.txt");
    std::vector<FixtureLine> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        FixtureLine f;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) f.note = line.substr(hash + 1);
        std::istringstream fields(line.substr(0, hash));
        std::string rate, channels, ref, ours, lead;
        fields >> f.name >> f.expect >> f.format >> rate >> channels >> ref >> ours >> lead >> f.tol;
        f.rate = static_cast<int>(Number(rate));
        f.channels = static_cast<int>(Number(channels));
        f.ref = Number(ref);
        f.ours = Number(ours);
        f.lead = Number(lead);
        out.push_back(f);
    }
    return out;
}

// Largest |a[i] - b[i]| over the first count samples.
int LargestDifference(const std::vector<int16_t>& a, size_t aFrom, const std::vector<int16_t>& b, size_t count) {
    // a is read from aFrom on, so the lead frames of ours are skipped; the caller keeps aFrom +
    // count within a and count within b.
    int most = 0;
    for (size_t i = 0; i < count; ++i) most = std::max(most, std::abs(a[aFrom + i] - b[i]));
    return most;
}

void CheckAgainstReference(const FixtureLine& f, const std::vector<uint8_t>& pcm, const plat::WAVEFORMATEX& format) {
    const bool eightBit = f.format == "pcm_u8";
    EXPECT_EQ(static_cast<int>(format.nSamplesPerSec), f.rate);
    EXPECT_EQ(format.nChannels, f.channels);
    EXPECT_EQ(format.wBitsPerSample, eightBit ? 8 : 16);
    const size_t frameBytes = static_cast<size_t>(f.channels) * (eightBit ? 1 : 2);
    ASSERT_EQ(pcm.size() % frameBytes, 0u);
    EXPECT_EQ(static_cast<long>(pcm.size() / frameBytes), f.ours) << "sample frames";

    const std::vector<int16_t> ref = ReadSoundReference(f.name + ".s16le");
    ASSERT_EQ(static_cast<long>(ref.size()), f.ref * f.channels);
    std::vector<int16_t> ours;
    if (eightBit) {
        // The reference widens each byte: (u8 - 128) << 8.
        for (uint8_t v : pcm) ours.push_back(static_cast<int16_t>((v - 128) * 256));
    } else {
        ours = SamplesOf(pcm.data(), pcm.size());
    }
    // lead counts sample frames, so stereo with lead 1152 skips 2304 samples.
    const size_t lead = static_cast<size_t>(f.lead * f.channels);
    ASSERT_LE(lead, ours.size());
    // Only the overlap is compared, so either side may be longer; an empty overlap fails.
    const size_t count = std::min(ours.size() - lead, ref.size());
    ASSERT_GT(count, 0u);
    // The frames in front of the reference (the Info frame) are silence.
    for (size_t i = 0; i < lead; ++i) ASSERT_EQ(ours[i], 0) << "lead sample " << i;
    const int tol = eightBit ? 0 : std::atoi(f.tol.c_str());
    const int fromFfmpeg = LargestDifference(ours, lead, ref, count);
    if (SoundFixtureExists(f.name + ".sox.s16le")) {
        // The two reference decoders round differently: ours equals one of them
        // and lies within the tolerance of the other.
        const std::vector<int16_t> sox = ReadSoundReference(f.name + ".sox.s16le");
        const int fromSox = LargestDifference(ours, lead, sox, std::min(count, sox.size()));
        EXPECT_TRUE(fromFfmpeg == 0 || fromSox == 0) << "ffmpeg " << fromFfmpeg << ", sox " << fromSox;
        EXPECT_LE(std::max(fromFfmpeg, fromSox), tol);
    } else {
        EXPECT_LE(fromFfmpeg, tol);
    }
}

// Every manifest line is opened and, if it opens, decoded whole before its expectation is checked;
// "return" accepts either outcome, and a failed open must leave a log line.
TEST(DecoderFixtures, EveryFileDecodesOrFailsAsTheManifestSays) {
    const std::vector<FixtureLine> lines = ReadManifest();
    ASSERT_GT(lines.size(), 40u);
    for (const FixtureLine& f : lines) {
        SCOPED_TRACE(f.name + " (" + f.expect + ")");
        SoundLogCapture log;
        const int32_t before = LiveTrackedBlocks();
        {
            MemoryDecoder d(ReadSoundFixture(f.name));
            const int opened = d.Open();
            std::vector<uint8_t> pcm;
            plat::WAVEFORMATEX format{};
            // The whole decode runs for every file that opens, whatever its expectation, so nopcm
            // and return files also go through it.
            if (opened == 0) { ASSERT_TRUE(d.DecodeAll(&pcm, &format)); }
            if (f.expect == "decode") {
                ASSERT_EQ(opened, 0) << log.Take();
                CheckAgainstReference(f, pcm, format);
            } else if (f.expect == "refuse") {
                EXPECT_EQ(opened, -1);
                EXPECT_NE(log.Take(), "") << "a refusal says so in the log";
            } else if (f.expect == "nopcm") {
                ASSERT_EQ(opened, 0);
                EXPECT_EQ(pcm.size(), 0u);
            } else {
                // Any other expectation text fails here rather than passing unchecked.
                ASSERT_EQ(f.expect, "return");
                if (opened == 0)
                    CheckAgainstReference(f, pcm, format);
                else
                    EXPECT_NE(log.Take(), "");
            }
        }
        // Checked after the inner block, once the MemoryDecoder destructor has closed its decoder
        // and stream.
        EXPECT_EQ(LiveTrackedBlocks(), before) << "blocks left behind";
    }
}

// The manifest's notes give the frame scan's findings for the MPEG files.
TEST(DecoderFixtures, MpegScanFindsTheFramesTheManifestNames) {
    // found captures four numbers: first-frame offset, data bytes, frames and samples; none
    // matches notes of files the scan must refuse.
    const std::regex found(R"(\[scan: first frame (\d+), data (\d+) bytes, (\d+) frames, (\d+) samples\])");
    const std::regex none(R"(\[(MPEG )?scan: (no frame|reserved field|free-format))");
    int checked = 0;
    for (const FixtureLine& f : ReadManifest()) {
        std::smatch m;
        const bool hasFrames = std::regex_search(f.note, m, found);
        const bool hasNone = std::regex_search(f.note, none);
        // Lines whose note names no scan finding are not checked.
        if (!hasFrames && !hasNone) continue;
        SCOPED_TRACE(f.name);
        SoundLogCapture log;
        std::vector<uint8_t> bytes = ReadSoundFixture(f.name);
        MemoryStream* ms = MemoryStreamOpen(bytes.data(), static_cast<int32_t>(bytes.size()));
        StreamSource src{*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(ms)};
        MpegScanResult scan;
        const int result = ScanMpegAudio(&src, &scan);
        // The stream is closed before any assertion, so an early return leaves none open.
        MemoryStreamClose(ms);
        ++checked;
        if (hasNone) {
            EXPECT_EQ(result, -1);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(scan.firstFrame, std::stol(m[1]));
        // dataEnd is an offset, so the data length is dataEnd minus firstFrame.
        EXPECT_EQ(scan.dataEnd - scan.firstFrame, std::stol(m[2]));
        EXPECT_EQ(scan.frames, std::stol(m[3]));
        EXPECT_EQ(scan.totalSamples, std::stol(m[4]));
    }
    // Fails if the notes or the patterns drift so that few lines match and the loop checks almost
    // nothing.
    EXPECT_GT(checked, 20);
}

}  // namespace
