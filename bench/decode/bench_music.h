#pragma once
// A synthesised piece of music for the decoding benchmark, and its MP3 and
// Ogg Vorbis encodings (made once, in memory).
#include <cstdint>
#include <vector>

namespace bench_music {

constexpr int kRate = 44100;
constexpr int kSeconds = 60;

// Stereo 16-bit PCM, interleaved: chords, a bass line, a melody with
// harmonics and envelopes, a kick drum and a soft hi-hat.
const std::vector<int16_t>& MusicPcm();
const std::vector<uint8_t>& MusicMp3();  // lame, 128 kbit/s CBR
const std::vector<uint8_t>& MusicOgg();  // libvorbis, quality 0.4

}  // namespace bench_music
