// MPEG audio frame headers and the frame scan, on hand-made frames.
#include <gtest/gtest.h>

#include "sound/mpeg_audio.h"
#include "tests/sound/decoder_test_support.h"

namespace {

// Result 0 parses; as the cases show, -2 is for bytes the parser takes as no sync (a first byte
// other than 0xFF, or the MPEG 2.5 pattern), and -1 is for a synced header with a reserved field.
// layer counts from 0, so 2 is Layer III, and lsf is 1 for MPEG-2. First case: byte 0x90 is
// bit-rate index 9 (128 kbit/s) and rate index 0 (44100), length 144000 x 128 / 44100 = 417.96,
// truncated to 417; padding makes 418.
TEST(MpegFrameHeader, ParsedFields) {
    struct Case {
        const char* name;
        uint8_t bytes[4];
        int result;
        int layer, lsf, bitrate, rate, padding, channels, length, samples;
    };
    // More worked lengths: MPEG-2 L3 72000 x 64 / 22050 = 208; MPEG-2 L2 144000 x 144 / 16000 =
    // 1296; L1 at 48000 is (12000 x 32 / 48000 + 1) x 4 = 36.
    const Case cases[] = {
        {"MPEG-1 L3 128k 44100", {0xFF, 0xFB, 0x90, 0x00}, 0, 2, 0, 128, 44100, 0, 2, 417, 1152},
        {"the same with padding", {0xFF, 0xFB, 0x92, 0x00}, 0, 2, 0, 128, 44100, 1, 2, 418, 1152},
        {"mono", {0xFF, 0xFB, 0x90, 0xC0}, 0, 2, 0, 128, 44100, 0, 1, 417, 1152},
        {"MPEG-2 L3 64k 22050", {0xFF, 0xF3, 0x80, 0xC0}, 0, 2, 1, 64, 22050, 0, 1, 208, 576},
        {"MPEG-2 L3 index 13", {0xFF, 0xF3, 0xD4, 0x00}, 0, 2, 1, 144, 24000, 0, 2, 432, 576},
        {"MPEG-2 L2 index 13 (shares the L3 table)", {0xFF, 0xF5, 0xD8, 0x00}, 0, 1, 1, 144, 16000, 0, 2, 1296, 1152},
        {"MPEG-2 L1 index 13", {0xFF, 0xF7, 0xD8, 0x00}, 0, 0, 1, 224, 16000, 0, 2, 672, 384},
        {"MPEG-1 L1 32k 48000 with padding", {0xFF, 0xFF, 0x16, 0x00}, 0, 0, 0, 32, 48000, 1, 2, 36, 384},
        {"MPEG-1 L2 192k 32000", {0xFF, 0xFD, 0xA8, 0x00}, 0, 1, 0, 192, 32000, 0, 2, 864, 1152},
        {"free format", {0xFF, 0xFB, 0x00, 0x00}, 0, 2, 0, 0, 44100, 0, 2, 0, 1152},
        {"first byte not 0xFF", {0xFE, 0xFB, 0x90, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0, 0},
        {"MPEG 2.5 sync", {0xFF, 0xE3, 0x90, 0x00}, -2, 0, 0, 0, 0, 0, 0, 0, 0},
        {"reserved layer", {0xFF, 0xF9, 0x90, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"bit-rate index 15", {0xFF, 0xFB, 0xF0, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
        {"rate index 3", {0xFF, 0xFB, 0x9C, 0x00}, -1, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    // Fields are compared only when parsing succeeds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpegFrameHeader h;
        ASSERT_EQ(ParseMpegAudioHeader(c.bytes, &h), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(h.layer, c.layer);
        EXPECT_EQ(h.lsf, c.lsf);
        EXPECT_EQ(h.bitrate, c.bitrate);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.padding, c.padding);
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.frameLength, c.length);
        EXPECT_EQ(h.frameSamples, c.samples);
    }
}

// Builds a header from each combination of layer, bit-rate index 1..14, rate index and padding
// bit, and checks the parse against the standard formulas.
TEST(MpegFrameHeader, EveryBitRateOfEveryTable) {
    // kbit/s by index 1..14 (ISO/IEC 11172-3 and 13818-3); index 0 is free
    // format (no rate).
    struct Table {
        const char* name;
        bool mpeg1;
        std::vector<int> layers;  // 1, 2, 3
        int kbits[14];
    };
    // kbits is indexed by bit-rate index minus 1; the MPEG-2 Layer II and III row serves both
    // layers.
    const Table tables[] = {
        {"MPEG-1 Layer I", true, {1}, {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}},
        {"MPEG-1 Layer II", true, {2}, {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384}},
        {"MPEG-1 Layer III", true, {3}, {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {"MPEG-2 Layer I", false, {1}, {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256}},
        {"MPEG-2 Layers II and III", false, {2, 3}, {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
    };
    // Row 0 holds the MPEG-2 rates and row 1 the MPEG-1 rates, indexed by the version bit.
    const int rates[2][3] = {{22050, 24000, 16000}, {44100, 48000, 32000}};
    // Byte 1 for MPEG-1 Layer III: 0xF0 | 0x08 | (1 << 1) | 1 = 0xFB, as in the hand-written
    // cases.
    for (const Table& t : tables) {
        for (int layer : t.layers) {
            for (int index = 1; index <= 14; ++index) {
                for (int rateIndex = 0; rateIndex < 3; ++rateIndex) {
                    for (int padding = 0; padding < 2; ++padding) {
                        // Sync, the version bit, layer bits 4 - layer (Layer I is 3), no CRC.
                        const uint8_t bytes[4] = {
                            0xFF, static_cast<uint8_t>(0xF0 | (t.mpeg1 ? 0x08 : 0) | ((4 - layer) << 1) | 1),
                            static_cast<uint8_t>(index << 4 | rateIndex << 2 | padding << 1), 0x00};
                        const int kbit = t.kbits[index - 1];
                        const int rate = rates[t.mpeg1][rateIndex];
                        const int length = layer == 1              ? (12000 * kbit / rate + padding) * 4
                                           : layer == 2 || t.mpeg1 ? 144000 * kbit / rate + padding
                                                                   : 72000 * kbit / rate + padding;
                        // Samples per frame: 384 for Layer I, 1152 for Layer II and for MPEG-1
                        // Layer III, 576 for MPEG-2 Layer III.
                        const int samples = layer == 1 ? 384 : (layer == 2 || t.mpeg1 ? 1152 : 576);
                        SCOPED_TRACE(::testing::Message() << t.name << " layer " << layer << " index " << index
                                                          << " rate " << rate << " padding " << padding);
                        MpegFrameHeader h;
                        ASSERT_EQ(ParseMpegAudioHeader(bytes, &h), 0);
                        EXPECT_EQ(h.layer, layer - 1);
                        EXPECT_EQ(h.lsf, t.mpeg1 ? 0 : 1);
                        EXPECT_EQ(h.bitrateIndex, index);
                        EXPECT_EQ(h.bitrate, kbit);
                        EXPECT_EQ(h.sampleRate, rate);
                        EXPECT_EQ(h.frameLength, length);
                        EXPECT_EQ(h.frameSamples, samples);
                    }
                }
            }
        }
    }
    // One worked by hand: FF FD D8 00 is MPEG-1 Layer II, index 13, 32 kHz:
    // 320 kbit/s, 144000 x 320 / 32000 = 1440 bytes.
    const uint8_t layer2[4] = {0xFF, 0xFD, 0xD8, 0x00};
    MpegFrameHeader h;
    ASSERT_EQ(ParseMpegAudioHeader(layer2, &h), 0);
    EXPECT_EQ(h.bitrate, 320);
    EXPECT_EQ(h.sampleRate, 32000);
    EXPECT_EQ(h.frameLength, 1440);
}

// Frames of MPEG-2 Layer III, 64 kbit/s, 22050 Hz mono: 208 bytes, 576
// samples each, the body filled with a byte that is no sync.
std::vector<uint8_t> Frames(int count) {
    // 204 body bytes plus the 4-byte header make the 208 the header implies; no 0x11 byte can
    // begin a sync.
    return MpegFrames({0xFF, 0xF3, 0x80, 0xC0}, 204, 0x11, count);
}

// "ID3", version, revision 0, flags, then four 7-bit size bytes of which only the low two are
// written, so bodySize stays below 16384. 100 gives 0x00 0x64; 200 gives 0x01 0x48.
std::vector<uint8_t> Id3v2(uint8_t version, uint8_t flags, int bodySize) {
    std::vector<uint8_t> out = {'I',
                                'D',
                                '3',
                                version,
                                0,
                                flags,
                                0,
                                0,
                                static_cast<uint8_t>((bodySize >> 7) & 0x7F),
                                static_cast<uint8_t>(bodySize & 0x7F)};
    out.insert(out.end(), static_cast<size_t>(bodySize), 0);
    // Only version 4 with flag 0x10 gets the 10-byte footer "3DI" with the same size bytes, which
    // is why that case's first frame is at 120.
    if (version == 4 && (flags & 0x10)) {
        const uint8_t footer[10] = {'3', 'D', 'I', 4, 0, flags, 0, 0, out[8], out[9]};
        out.insert(out.end(), footer, footer + 10);
    }
    return out;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The memory stream reads a copy that lives for the whole call and is closed before returning.
int Scan(const std::vector<uint8_t>& file, MpegScanResult* r) {
    std::vector<uint8_t> copy = file;
    MemoryStream* ms = MemoryStreamOpen(copy.data(), static_cast<int32_t>(copy.size()));
    StreamSource src{*GetMemoryStreamSet(), reinterpret_cast<uintptr_t>(ms)};
    const int result = ScanMpegAudio(&src, r);
    MemoryStreamClose(ms);
    return result;
}

// Every frame here is MPEG-2 Layer III, so totalSamples is checked as 576 per frame.
TEST(MpegScan, TagsFramesAndEnds) {
    std::vector<uint8_t> tag128 = {'T', 'A', 'G'};
    tag128.resize(128, 0x20);
    std::vector<uint8_t> otherTail(128, 0x20);
    // Three 208-byte frames less 100 bytes: 524 bytes, the last frame holding 108 of its 208.
    const std::vector<uint8_t> cut = [] {
        std::vector<uint8_t> f = Frames(3);
        f.resize(f.size() - 100);
        return f;
    }();
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        int result;
        int32_t first, dataBytes, frames;
    };
    // ID3v2.3 puts the first frame at 10 + 100 = 110. With a 128-byte tail that is no tag the file
    // holds 652 bytes, so the cut frame runs to its full 624; before a TAG tail the data stops at
    // 524, where the tag begins. One bad header fails the whole scan despite the good frames
    // before it.
    const Case cases[] = {
        {"frames only", Frames(4), 0, 0, 4 * 208, 4},
        {"ID3v2.3", Join({Id3v2(3, 0, 100), Frames(2)}), 0, 110, 416, 2},
        {"ID3v2.4 without footer flag", Join({Id3v2(4, 0, 100), Frames(2)}), 0, 110, 416, 2},
        {"ID3v2.4 with footer: 10 bytes further", Join({Id3v2(4, 0x10, 100), Frames(2)}), 0, 120, 416, 2},
        // Only version 4 has a footer: flag 0x10 of an ID3v2.3 tag adds nothing.
        {"ID3v2.3 of size 0 with flag 0x10: no footer", Join({Id3v2(3, 0x10, 0), Frames(2)}), 0, 10, 416, 2},
        {"ID3v1 tag left out", Join({Frames(3), tag128}), 0, 0, 624, 3},
        // The cut frame runs on into a tail that is no tag, to its full length.
        {"a tail that is no tag is data", Join({cut, otherTail}), 0, 0, 624, 3},
        {"last frame cut at the end", cut, 0, 0, 524, 3},
        {"last frame cut at the ID3v1 tag", Join({cut, tag128}), 0, 0, 524, 3},
        {"junk before the first frame", Join({std::vector<uint8_t>(37, 0x42), Frames(2)}), 0, 37, 416, 2},
        {"no frame", std::vector<uint8_t>(500, 0x42), -1, 0, 0, 0},
        {"empty", {}, -1, 0, 0, 0},
        {"a tag and nothing else", Id3v2(3, 0, 200), -1, 0, 0, 0},
        {"bad header after good frames", Join({Frames(2), {0xFF, 0xFB, 0xF0, 0x00}, Frames(1)}), -1, 0, 0, 0},
        {"free format", Join({{0xFF, 0xFB, 0x00, 0x00}, std::vector<uint8_t>(300, 0x11), Frames(1)}), -1, 0, 0, 0},
        {"MPEG 2.5 sync is passed over", Join({{0xFF, 0xE3, 0x90, 0x00}, Frames(1)}), 0, 4, 208, 1},
        {"header cut by the end", Join({Frames(1), {0xFF, 0xF3}}), 0, 0, 208, 1},
    };
    // The MPEG 2.5 header is skipped and the next frame found at 4; the two trailing bytes of a
    // cut header add no frame.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLogCapture log;
        MpegScanResult r;
        ASSERT_EQ(Scan(c.file, &r), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(r.firstFrame, c.first);
        EXPECT_EQ(r.dataEnd - r.firstFrame, c.dataBytes);
        EXPECT_EQ(r.frames, c.frames);
        EXPECT_EQ(r.totalSamples, 576 * c.frames);
    }
}

// The log must name the offset of the refused header: two frames in, 2 x 208 = 416, or one frame
// in, 208.
TEST(MpegScan, RefusalsSayWhyInTheLog) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* offset;  // the offset the log line names
    };
    const Case cases[] = {
        {"bad header", Join({Frames(2), {0xFF, 0xFB, 0x9C, 0x00}}), "416"},
        {"free format", Join({Frames(1), {0xFF, 0xFB, 0x00, 0x00}, std::vector<uint8_t>(50, 0x11)}), "208"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundLogCapture log;
        MpegScanResult r;
        EXPECT_EQ(Scan(c.file, &r), -1);
        EXPECT_NE(log.Take().find(c.offset), std::string::npos);
    }
}

TEST(MpegScan, LayerOneFramesWithEmptyBodies) {
    // MPEG-1 Layer I, 32 kbit/s, 48 kHz: (12000 x 32 / 48000) x 4 = 32 bytes.
    const std::vector<uint8_t> file = MpegFrames({0xFF, 0xFF, 0x14, 0xC0}, 28, 0, 5);
    MpegScanResult r;
    ASSERT_EQ(Scan(file, &r), 0);
    EXPECT_EQ(r.frames, 5);
    EXPECT_EQ(r.totalSamples, 5 * 384);
    // The first frame is at 0, so dataEnd equals the data length, 5 x 32 = 160.
    EXPECT_EQ(r.dataEnd, 160);
}

}  // namespace
