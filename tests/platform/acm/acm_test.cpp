// The codec manager stand-in: which formats it converts, whole-block
// conversion, size estimates, held-back MPEG output and dead handles.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/acm/acm.h"
#include "platform/testing/testing.h"

using namespace plat;

namespace {

// Reads the whole fixture. A missing file only records a failure and yields an empty vector, so
// the calling test goes on with no bytes.
std::vector<uint8_t> Fixture(const char* name) {
    std::ifstream in(std::string(KZ_SOUND_FIXTURES) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A source format record followed by its codec bytes.
std::vector<uint8_t> SourceFormat(WORD tag, WORD channels, DWORD rate, WORD align, WORD bits,
                                  const std::vector<uint8_t>& extra = {}) {
    // nAvgBytesPerSec is taken as rate times block align, and cbSize counts the codec bytes
    // appended after the record.
    WAVEFORMATEX f = {tag, channels, rate, rate * align, align, bits, static_cast<WORD>(extra.size())};
    std::vector<uint8_t> out(sizeof(f));
    memcpy(out.data(), &f, sizeof(f));
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}
// The pointer aliases the vector's storage, so the vector must outlive every use of it.
const WAVEFORMATEX* AsFormat(const std::vector<uint8_t>& bytes) {
    return reinterpret_cast<const WAVEFORMATEX*>(bytes.data());
}

// The seven standard coefficient pairs, as encoders write them.
std::vector<uint8_t> MsExtra(uint16_t samplesPerBlock) {
    const int16_t pairs[7][2] = {{256, 0}, {512, -256}, {0, 0}, {192, 64}, {240, 0}, {460, -208}, {392, -232}};
    // The extra bytes, little-endian: samples per block, the coefficient count 7, then the 14
    // coefficients, 32 bytes in all.
    std::vector<uint8_t> out = {static_cast<uint8_t>(samplesPerBlock), static_cast<uint8_t>(samplesPerBlock >> 8), 7,
                                0};
    for (auto& p : pairs)
        for (int16_t v : p) {
            out.push_back(static_cast<uint8_t>(v));
            // Casting to unsigned before shifting gives the two's-complement high byte: -256
            // becomes 0xFF00 and is written as 0x00, 0xFF.
            out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
        }
    return out;
}

// An MPEG layer 3 record with fixed block size, frames per block and codec delay; callers vary
// only channels and rate.
std::vector<uint8_t> Mp3Format(WORD channels, DWORD rate) {
    MPEGLAYER3WAVEFORMAT m{};
    m.wfx = {WAVE_FORMAT_MPEGLAYER3, channels, rate, 8000, 1, 0, MPEGLAYER3_WFX_EXTRA_BYTES};
    m.wID = MPEGLAYER3_ID_MPEG;
    m.nBlockSize = 208;
    m.nFramesPerBlock = 1;
    m.nCodecDelay = 700;
    std::vector<uint8_t> out(sizeof(m));
    memcpy(out.data(), &m, sizeof(m));
    return out;
}

MMRESULT Suggest(const std::vector<uint8_t>& src, WAVEFORMATEX* dst) {
    // Zeroing first leaves only the tag set, and the tag flag asks for a suggestion of that tag,
    // so channels, rate and sizes must come from the source.
    memset(dst, 0, sizeof(*dst));
    dst->wFormatTag = WAVE_FORMAT_PCM;
    return acmFormatSuggest(nullptr, AsFormat(src), dst, sizeof(*dst), ACM_FORMATSUGGESTF_WFORMATTAG);
}

struct Converted {
    DWORD srcUsed = 0, dstUsed = 0;
    MMRESULT result = 0;
};
// Runs one prepare, convert, unprepare cycle on a fresh header and reports how much source and
// room were used. The convert result is returned, not checked, so callers can expect failures.
Converted Convert(HACMSTREAM s, const uint8_t* src, DWORD srcLength, uint8_t* dst, DWORD dstLength) {
    ACMSTREAMHEADER h{};
    h.cbStruct = 84;  // the 32-bit size callers pass: not checked
    h.pbSrc = const_cast<uint8_t*>(src);
    h.cbSrcLength = srcLength;
    h.pbDst = dst;
    h.cbDstLength = dstLength;
    Converted c;
    EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_NOERROR);
    // With block alignment only whole source blocks are taken, which AcmBlocks below depends on.
    c.result = acmStreamConvert(s, &h, ACM_STREAMCONVERTF_BLOCKALIGN);
    EXPECT_EQ(acmStreamUnprepareHeader(s, &h, 0), MMSYSERR_NOERROR);
    // The counts are read only after unprepare, so the values checked are those left in the header
    // once the whole cycle ends.
    c.srcUsed = h.cbSrcLengthUsed;
    c.dstUsed = h.cbDstLengthUsed;
    return c;
}

TEST(AcmFormats, WhatIsConvertedAndWhatIsRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> src;
        bool converts;
    };
    // Worked refusals: a stereo IMA block of 260 leaves 252 after two 4-byte headers, not whole
    // 8-byte groups; a mono block of 4 is header only; the MS ADPCM case without coefficients
    // carries only the samples-per-block bytes; mu-law stereo at 8 bits needs a block of 2, not 3.
    // The IMA extra {0xF9, 0x01} is 505 samples: 1 + (256 - 4) x 2.
    const Case cases[] = {
        {"IMA mono", SourceFormat(WAVE_FORMAT_IMA_ADPCM, 1, 22050, 256, 4, {0xF9, 0x01}), true},
        {"IMA stereo", SourceFormat(WAVE_FORMAT_IMA_ADPCM, 2, 44100, 2048, 4, {0xF9, 0x07}), true},
        {"IMA zero channels", SourceFormat(WAVE_FORMAT_IMA_ADPCM, 0, 22050, 256, 4), false},
        {"IMA three channels", SourceFormat(WAVE_FORMAT_IMA_ADPCM, 3, 22050, 384, 4), false},
        {"IMA block not whole groups", SourceFormat(WAVE_FORMAT_IMA_ADPCM, 2, 22050, 260, 4), false},
        {"IMA block of header only", SourceFormat(WAVE_FORMAT_IMA_ADPCM, 1, 22050, 4, 4), false},
        {"MS ADPCM with coefficients", SourceFormat(WAVE_FORMAT_ADPCM, 1, 22050, 256, 4, MsExtra(500)), true},
        {"MS ADPCM without coefficients", SourceFormat(WAVE_FORMAT_ADPCM, 1, 22050, 256, 4, {0xF4, 0x01}), false},
        {"MS ADPCM block smaller than its header", SourceFormat(WAVE_FORMAT_ADPCM, 2, 22050, 14, 4, MsExtra(2)), false},
        {"A-law", SourceFormat(WAVE_FORMAT_ALAW, 1, 8000, 1, 8), true},
        {"mu-law stereo", SourceFormat(WAVE_FORMAT_MULAW, 2, 8000, 2, 8), true},
        {"mu-law with a wrong block", SourceFormat(WAVE_FORMAT_MULAW, 2, 8000, 3, 8), false},
        {"MPEG audio 22050 stereo", Mp3Format(2, 22050), true},
        {"MPEG audio at a rate MPEG has not", Mp3Format(1, 44000), false},
        {"PCM (no converter of its own)", SourceFormat(WAVE_FORMAT_PCM, 1, 8000, 2, 16), false},
        {"IEEE float", SourceFormat(3, 1, 8000, 4, 32), false},
        {"GSM 6.10", SourceFormat(0x31, 1, 8000, 65, 0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX pcm;
        const MMRESULT r = Suggest(c.src, &pcm);
        HACMSTREAM s = nullptr;
        WAVEFORMATEX wanted = pcm;
        if (!c.converts) {
            EXPECT_NE(r, MMSYSERR_NOERROR);
            // For a refused source, a plain 16-bit PCM target with the same channels and rate is
            // built by hand, so the open fails on the source rather than on the target.
            wanted = {WAVE_FORMAT_PCM, AsFormat(c.src)->nChannels, AsFormat(c.src)->nSamplesPerSec, 0, 0, 16, 0};
            wanted.nBlockAlign = static_cast<WORD>(2 * wanted.nChannels);
            EXPECT_NE(acmStreamOpen(&s, nullptr, AsFormat(c.src), &wanted, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_EQ(r, MMSYSERR_NOERROR);
        const WAVEFORMATEX* src = AsFormat(c.src);
        EXPECT_EQ(pcm.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(pcm.nChannels, src->nChannels);
        EXPECT_EQ(pcm.nSamplesPerSec, src->nSamplesPerSec);
        EXPECT_EQ(pcm.wBitsPerSample, 16);
        EXPECT_EQ(pcm.nBlockAlign, 2 * src->nChannels);
        EXPECT_EQ(pcm.nAvgBytesPerSec, pcm.nBlockAlign * src->nSamplesPerSec);
        EXPECT_EQ(pcm.cbSize, 0);
        ASSERT_EQ(acmStreamOpen(&s, nullptr, src, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), MMSYSERR_NOERROR);
        // Only the suggested output is taken.
        WAVEFORMATEX eightBit = pcm;
        eightBit.wBitsPerSample = 8;
        eightBit.nBlockAlign = src->nChannels;
        HACMSTREAM other = nullptr;
        EXPECT_NE(acmStreamOpen(&other, nullptr, src, &eightBit, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);
    }
}

TEST(AcmFormats, SuggestNeedsPcmAskedForByTag) {
    // Each of the three calls changes one thing and is refused: a non-PCM tag (2), no tag flag,
    // and a size of 8 that is smaller than the record.
    const std::vector<uint8_t> src = SourceFormat(WAVE_FORMAT_ALAW, 1, 8000, 1, 8);
    WAVEFORMATEX dst{};
    dst.wFormatTag = 2;
    EXPECT_NE(acmFormatSuggest(nullptr, AsFormat(src), &dst, sizeof(dst), ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
    dst.wFormatTag = WAVE_FORMAT_PCM;
    EXPECT_NE(acmFormatSuggest(nullptr, AsFormat(src), &dst, sizeof(dst), 0), 0u);
    EXPECT_NE(acmFormatSuggest(nullptr, AsFormat(src), &dst, 8, ACM_FORMATSUGGESTF_WFORMATTAG), 0u);
}

TEST(AcmG711, ExpansionOfKnownCodes) {
    struct Case {
        WORD tag;
        uint8_t code;
        int16_t value;
    };
    // By the G.711 rules, mu-law 0x80 complemented is 0x7F: sign clear, exponent 7, mantissa 15,
    // so ((15 << 3) + 132) << 7 - 132 = 32124. 0xF0 gives 120 at exponent 0. A-law 0xD5 xor 0x55
    // is 0x80: sign set meaning positive, giving 8. 0xFF and 0x7F are mu-law's two zeros.
    const Case cases[] = {
        {WAVE_FORMAT_MULAW, 0xFF, 0},     {WAVE_FORMAT_MULAW, 0x7F, 0},    {WAVE_FORMAT_MULAW, 0x00, -32124},
        {WAVE_FORMAT_MULAW, 0x80, 32124}, {WAVE_FORMAT_MULAW, 0xF0, 120},  {WAVE_FORMAT_ALAW, 0xD5, 8},
        {WAVE_FORMAT_ALAW, 0x55, -8},     {WAVE_FORMAT_ALAW, 0xAA, 32256}, {WAVE_FORMAT_ALAW, 0x2A, -32256},
        {WAVE_FORMAT_ALAW, 0xC5, 264},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tag " << c.tag << " code " << int(c.code));
        const std::vector<uint8_t> src = SourceFormat(c.tag, 1, 8000, 1, 8);
        WAVEFORMATEX pcm;
        ASSERT_EQ(Suggest(src, &pcm), MMSYSERR_NOERROR);
        HACMSTREAM s = nullptr;
        ASSERT_EQ(acmStreamOpen(&s, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
        uint8_t out[2];
        // One code byte of input must fill exactly one 16-bit sample.
        const Converted r = Convert(s, &c.code, 1, out, 2);
        EXPECT_EQ(r.srcUsed, 1u);
        ASSERT_EQ(r.dstUsed, 2u);
        // Samples come back little-endian.
        EXPECT_EQ(static_cast<int16_t>(out[0] | out[1] << 8), c.value);
        acmStreamClose(s, 0);
    }
}

// Opens a stream for src, converts one source block and returns its samples.
std::vector<int16_t> DecodeOneBlock(const std::vector<uint8_t>& src, const std::vector<uint8_t>& block) {
    WAVEFORMATEX pcm;
    EXPECT_EQ(Suggest(src, &pcm), MMSYSERR_NOERROR);
    HACMSTREAM s = nullptr;
    EXPECT_EQ(acmStreamOpen(&s, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    // If the open failed, the test has already recorded it. The empty result then fails the
    // caller's size checks.
    if (s == nullptr) return {};
    // 4096 bytes is room for 2048 samples, more than any block these tests pass.
    std::vector<uint8_t> out(4096);
    const Converted r =
        Convert(s, block.data(), static_cast<DWORD>(block.size()), out.data(), static_cast<DWORD>(out.size()));
    // The whole block must be taken in one call.
    EXPECT_EQ(r.srcUsed, block.size());
    acmStreamClose(s, 0);
    std::vector<int16_t> samples(r.dstUsed / 2);
    // Output is read as interleaved little-endian 16-bit samples. An odd trailing byte is dropped
    // by the halving above.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(out[2 * i] | out[2 * i + 1] << 8);
    return samples;
}

TEST(AcmAdpcm, ImaStereoBlockFollowsTheStepRules) {
    // Each channel: a 4-byte header (first sample, step index), then per
    // channel in turn 4 bytes of eight codes, low nibble first. A code adds
    // or (bit 3) subtracts step/8, plus step, step/2 and step/4 for its bits
    // 2, 1 and 0 (each by a shift); the index moves by -1 for codes 0-3 and
    // by 2, 4, 6, 8 for 4-7, kept within 0..88; samples are kept to 16 bits.
    const std::vector<uint8_t> block = {
        0x00, 0x7D, 60,   0,     // left: 32000, index 60 (step 2272)
        0xFB, 0xFF, 0,    0,     // right: -5, index 0 (step 7)
        0xF7, 0xBC, 0xEF, 0x01,  // left codes 7 F C B F E 1 0
        0x38, 0x94, 0x27, 0x5A,  // right codes 8 3 4 9 7 2 A 5
    };
    // Worked by hand. Left: +4260 clamps at 32767 (index 68, step 4871);
    // -9131; -11747 (10442); -11054 (12635); -21536 (11487); -40011 (24623)
    // clamps at -32768 and the index at 88 (32767); +12286; +3724 (29794).
    // Right: code 8 subtracts 7/8 = 0 and the index stays at 0; -4 (3+1);
    // +7; -3 (step 9: 1+2); +15 (step 8: 1+8+4+2); +10 (17); -10 (16); +18 (14).
    const int16_t left[9] = {32000, 32767, 23636, 11889, 835, -20701, -32768, -20482, -16758};
    const int16_t right[9] = {-5, -5, -1, 6, 3, 18, 28, 18, 36};
    // Block align 16 is the 16 bytes above, and the extra {9, 0} says 9 samples per channel: the
    // header sample plus eight codes.
    const std::vector<int16_t> got =
        DecodeOneBlock(SourceFormat(WAVE_FORMAT_IMA_ADPCM, 2, 22050, 16, 4, {9, 0}), block);
    // Nine samples per channel, interleaved left then right.
    ASSERT_EQ(got.size(), 18u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(got[2 * i], left[i]) << "left " << i;
        EXPECT_EQ(got[2 * i + 1], right[i]) << "right " << i;
    }
}

TEST(AcmAdpcm, MsPredictionAtItsExtremesIsClampedNotOverflowed) {
    // One coefficient pair (-32768, -32768) and first samples of -32768: the
    // prediction (s1 c1 + s2 c2) / 256 is 2^23, past 32-bit sums of products.
    std::vector<uint8_t> extra = {6, 0, 1, 0, 0x00, 0x80, 0x00, 0x80};
    const std::vector<uint8_t> block = {
        0,           // predictor 0
        16,   0,     // delta 16
        0x00, 0x80,  // sample 1: -32768
        0x00, 0x80,  // sample 2: -32768
        0x07, 0x81,  // codes 0 7 8 1, high nibble first
    };
    // By hand (delta d, codes signed 4-bit):
    //   (2^30 + 2^30) / 256 = 8388608, + 0 x 16 -> 32767 (d 16)
    //   (32767 x -32768 + -32768 x -32768) / 256 = 128, + 7 x 16 -> 240 (d 48)
    //   (240 + 32767) x -32768 / 256 = -4224896, - 8 x 48 -> -32768 (d 144)
    //   (32768 - 240) x 32768 / 256 = 4163584, + 144 -> 32767
    const std::vector<int16_t> want = {-32768, -32768, 32767, 240, -32768, 32767};
    // The extra says 6 samples per block and 1 coefficient pair, then both coefficients as
    // little-endian 0x8000. Block align 9 is the 7-byte header plus 2 bytes of codes, so 2 header
    // samples and 4 coded ones give the 6 declared.
    EXPECT_EQ(DecodeOneBlock(SourceFormat(WAVE_FORMAT_ADPCM, 1, 8000, 9, 4, extra), block), want);
}

// The fmt chunk and data of a fixture.
struct WaveParts {
    std::vector<uint8_t> fmt, data;
};
// Walks the RIFF chunks after the 12-byte file header. Size fields are little-endian, and an
// odd-sized chunk is followed by one pad byte, so a 17-byte chunk advances the walk by 8 + 17 + 1
// = 26.
WaveParts SplitWave(const std::vector<uint8_t>& file) {
    WaveParts p;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        const std::string id(file.begin() + at, file.begin() + at + 4);
        const uint32_t size = file[at + 4] | file[at + 5] << 8 | file[at + 6] << 16 | file[at + 7] << 24;
        const auto body = file.begin() + at + 8;
        if (id == "fmt ") p.fmt.assign(body, body + size);
        // data is cut to the bytes actually in the file when its size field says more.
        if (id == "data") p.data.assign(body, body + std::min<size_t>(size, file.size() - at - 8));
        at += 8 + size + (size & 1);
    }
    return p;
}

TEST(AcmBlocks, WholeSourceBlocksOnlyAndNoMoreThanFits) {
    // sox's IMA file: 256-byte blocks of 505 samples, mono.
    const WaveParts wave = SplitWave(Fixture("ima_adpcm_mono_22050_sox.wav"));
    // 2304 bytes are nine 256-byte blocks.
    ASSERT_EQ(wave.data.size(), 2304u);
    WAVEFORMATEX pcm;
    ASSERT_EQ(Suggest(wave.fmt, &pcm), MMSYSERR_NOERROR);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, AsFormat(wave.fmt), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD most = 0;
    // The estimate for 2304 source bytes is 9 blocks of 505 two-byte samples, 9090 bytes. For 300
    // bytes only one whole block counts, giving 1010.
    ASSERT_EQ(acmStreamSize(s, 2304, &most, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(most, 9u * 505 * 2);
    ASSERT_EQ(acmStreamSize(s, 300, &most, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
    EXPECT_EQ(most, 505u * 2);

    std::vector<uint8_t> whole(9 * 505 * 2);
    Converted all = Convert(s, wave.data.data(), 2304, whole.data(), static_cast<DWORD>(whole.size()));
    EXPECT_EQ(all.srcUsed, 2304u);
    EXPECT_EQ(all.dstUsed, whole.size());

    struct Step {
        DWORD src, dst;
        DWORD srcUsed, dstUsed;
    };
    // Worked: 600 bytes hold two whole blocks (512) and give 2020 bytes of output. 1500 bytes of
    // room fit one block's 1010, and 1009 fit none, so nothing is taken. An empty source gives
    // nothing.
    const Step steps[] = {
        {255, 4096, 0, 0},        // less than one block
        {600, 4096, 512, 2020},   // two blocks and a part
        {2304, 1500, 256, 1010},  // room for one block of output
        {2304, 1009, 0, 0},       // room for none
        {0, 4096, 0, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(::testing::Message() << st.src << " source, " << st.dst << " room");
        std::vector<uint8_t> out(st.dst);
        const Converted r = Convert(s, wave.data.data(), st.src, out.data(), st.dst);
        EXPECT_EQ(r.srcUsed, st.srcUsed);
        ASSERT_EQ(r.dstUsed, st.dstUsed);
        // Block codecs keep no state between blocks: the output is the start of the whole.
        EXPECT_EQ(0, memcmp(out.data(), whole.data(), r.dstUsed));
    }
    acmStreamClose(s, 0);
}

TEST(AcmMpeg, OutputThatDoesNotFitIsKeptAndNoSourceIsTakenMeanwhile) {
    // The lame frames of the noinfo MP3 (32 kHz mono, 7 frames of 1152 samples).
    const std::vector<uint8_t> file = Fixture("mp3_mpeg1_l3_cbr64_mono_32000_noinfo.mp3");
    const std::vector<uint8_t> src = Mp3Format(1, 32000);
    WAVEFORMATEX pcm;
    ASSERT_EQ(Suggest(src, &pcm), MMSYSERR_NOERROR);
    // Two streams on the same format, so the one-call result of a can be compared with the
    // piecewise result of b.
    HACMSTREAM a = nullptr, b = nullptr;
    ASSERT_EQ(acmStreamOpen(&a, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamOpen(&b, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    DWORD most = 0;
    ASSERT_EQ(acmStreamSize(a, static_cast<DWORD>(file.size()), &most, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);

    // Stream a: all source at once into a large buffer, then drain.
    std::vector<uint8_t> oneGo(most);
    Converted r = Convert(a, file.data(), static_cast<DWORD>(file.size()), oneGo.data(), most);
    EXPECT_EQ(r.srcUsed, file.size());
    DWORD total = r.dstUsed;
    // A call with no source drains output the stream still holds.
    r = Convert(a, nullptr, 0, oneGo.data() + total, most - total);
    total += r.dstUsed;
    // Seven frames of 1152 two-byte samples, 16128 bytes.
    EXPECT_EQ(total, 7u * 1152 * 2);
    EXPECT_LE(total, most);

    // Stream b: 1000 bytes of room a call. While output is held, no source is taken.
    std::vector<uint8_t> pieces;
    size_t fed = 0;
    // The 200-call cap ends the loop if the stream stops making progress.
    for (int calls = 0; calls < 200; ++calls) {
        uint8_t room[1000];
        // Up to 2048 source bytes a call. Once everything is fed, give is 0 and calls only drain.
        const DWORD give = static_cast<DWORD>(std::min<size_t>(2048, file.size() - fed));
        r = Convert(b, file.data() + fed, give, room, sizeof(room));
        if (r.dstUsed == sizeof(room)) {
            // Full: either nothing was taken (output was held) or the take itself filled it.
            EXPECT_TRUE(r.srcUsed == 0 || r.srcUsed == give);
        }
        // Output stays in whole 16-bit samples even when held back across calls.
        EXPECT_EQ(r.dstUsed % 2, 0u);
        fed += r.srcUsed;
        pieces.insert(pieces.end(), room, room + r.dstUsed);
        // The end is a call that yields nothing after all source was taken.
        if (r.dstUsed == 0 && fed == file.size()) break;
    }
    EXPECT_EQ(fed, file.size());
    ASSERT_EQ(pieces.size(), total);
    // Piecewise output must match the one-call output byte for byte.
    EXPECT_EQ(0, memcmp(pieces.data(), oneGo.data(), total));
    acmStreamClose(a, 0);
    acmStreamClose(b, 0);
}

TEST(AcmHandles, DeadHandlesFailQuietly) {
    const std::vector<uint8_t> src = SourceFormat(WAVE_FORMAT_ALAW, 1, 8000, 1, 8);
    WAVEFORMATEX pcm;
    ASSERT_EQ(Suggest(src, &pcm), MMSYSERR_NOERROR);
    HACMSTREAM s = nullptr;
    ASSERT_EQ(acmStreamOpen(&s, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    ASSERT_EQ(acmStreamClose(s, 0), MMSYSERR_NOERROR);
    ACMSTREAMHEADER h{};
    DWORD size = 0;
    // Every call on the closed handle, and a close of null, reports an invalid handle.
    EXPECT_EQ(acmStreamClose(s, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamPrepareHeader(s, &h, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamConvert(s, &h, 0), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamSize(s, 10, &size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(acmStreamClose(nullptr, 0), MMSYSERR_INVALHANDLE);
    // A header that was not prepared is not converted.
    ASSERT_EQ(acmStreamOpen(&s, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    uint8_t in[4] = {1, 2, 3, 4}, out[8];
    h.pbSrc = in;
    h.cbSrcLength = 4;
    h.pbDst = out;
    h.cbDstLength = 8;
    // h was never prepared on this stream, so the conversion is refused even with valid buffers.
    EXPECT_EQ(acmStreamConvert(s, &h, 0), ACMERR_UNPREPARED);
    acmStreamClose(s, 0);
}

TEST(AcmHandles, InjectedFailures) {
    const std::vector<uint8_t> src = SourceFormat(WAVE_FORMAT_ALAW, 1, 8000, 1, 8);
    WAVEFORMATEX pcm;
    // With a count of 1, the next call to the named function fails and the one after succeeds, as
    // the pairs of assertions below check.
    plat::testing::InjectFault("acmFormatSuggest", 1);
    EXPECT_NE(Suggest(src, &pcm), MMSYSERR_NOERROR);
    ASSERT_EQ(Suggest(src, &pcm), MMSYSERR_NOERROR);
    plat::testing::InjectFault("acmStreamOpen", 1);
    HACMSTREAM s = nullptr;
    EXPECT_NE(acmStreamOpen(&s, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    // A failed open, injected or not, leaves the handle null.
    EXPECT_EQ(s, nullptr);
    ASSERT_EQ(acmStreamOpen(&s, nullptr, AsFormat(src), &pcm, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
    acmStreamClose(s, 0);
    // Clears the injected controls so they do not carry into later tests.
    plat::testing::ResetTestControls();
}

}  // namespace
