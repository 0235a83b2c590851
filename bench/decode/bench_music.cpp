/*
 * Synthesises one minute of stereo music as doubles, soft-clips it into interleaved 16-bit PCM,
 * and encodes that PCM to MP3 with lame and to Ogg Vorbis with libvorbis and libogg. Compose
 * builds every beat from the same note voice and envelope, plus a kick and a noise hi-hat. The
 * three public accessors keep their results in function-local statics, so each is built once on
 * first call. Both encoders take their input from MusicPcm, so Compose runs only once.
 */
#include "bench/decode/bench_music.h"

#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace bench_music {

namespace {

// Equal temperament: -9 semitones gives 440 * 2^(-9/12), about 261.6 Hz.
double NoteHz(int semitonesFromA4) {
    return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Attack, decay to a sustain level, release over the last fifth of the note.
double Envelope(double t, double length) {
    const double attack = 0.01, decay = 0.1, sustain = 0.6;
    // Rises linearly to 1 over 10 ms, falls linearly to 0.6 over the next 100 ms, then holds.
    double e = t < attack ? t / attack : (t < attack + decay ? 1.0 - (1.0 - sustain) * (t - attack) / decay : sustain);
    const double release = length * 0.2;
    // For a 0.5 s note the release starts at 0.4 s; at t = 0.45 a sustained 0.6 becomes 0.3.
    if (t > length - release) e *= (length - t) / release;
    return e < 0 ? 0 : e;
}

double Voice(double hz, double t, double length) {
    const double w = 2 * M_PI * hz * t;
    // Harmonics 1, 2, 3 and 5 at weights 1, 0.5, 0.25 and 0.1, so a voice can peak near 1.85
    // before mixing.
    return Envelope(t, length) * (std::sin(w) + 0.5 * std::sin(2 * w) + 0.25 * std::sin(3 * w) + 0.1 * std::sin(5 * w));
}

std::vector<int16_t> Compose() {
    const int frames = kRate * kSeconds;
    std::vector<double> left(frames, 0.0), right(frames, 0.0);
    const double beat = 0.5;  // 120 beats a minute
    // I - V - vi - IV in C, a bar (4 beats) each, as semitones from A4.
    const int chords[4][3] = {{-9, -5, -2}, {-2, 2, 5}, {0, 3, 7}, {-4, 0, 3}};
    const int melody[16] = {3, 7, 10, 7, 5, 2, 5, 9, 7, 3, 0, 3, -2, 2, 5, 3};
    uint32_t noise = 12345;
    // 60 s at 2 s a bar gives bars 0 to 29, and each chord comes round every 4 bars.
    for (int bar = 0; bar * 4 * beat < kSeconds; ++bar) {
        const int* chord = chords[bar % 4];
        const double barStart = bar * 4 * beat;
        for (int b = 0; b < 4; ++b) {
            const double start = barStart + b * beat;
            const int from = static_cast<int>(start * kRate);
            // 22050 frames a beat; the from + i < frames test keeps writes inside the buffer.
            const int count = static_cast<int>(beat * kRate);
            // The melody is raised one octave and the bass is the chord root lowered two.
            const double melodyHz = NoteHz(melody[(bar * 4 + b) % 16] + 12);
            const double bassHz = NoteHz(chord[0] - 24);
            for (int i = 0; i < count && from + i < frames; ++i) {
                // t restarts at 0 each beat, so every note, pad chord included, is struck again
                // with a fresh envelope.
                const double t = static_cast<double>(i) / kRate;
                double pad = 0;
                for (int n = 0; n < 3; ++n) pad += Voice(NoteHz(chord[n]), t, beat);
                const double lead = Voice(melodyHz, t, beat);
                const double bass = Voice(bassHz, t, beat);
                // Kick on beats 1 and 3: a falling sine; hi-hat on every half beat.
                double kick = 0;
                if (b % 2 == 0 && t < 0.15)
                    kick = std::exp(-t * 30) * std::sin(2 * M_PI * (60 + 200 * std::exp(-t * 40)) * t);
                const double half = std::fmod(t, beat / 2);
                // A fixed-seed linear congruential generator keeps the hi-hat noise, and so the
                // encodings, the same on every run.
                noise = noise * 1664525u + 1013904223u;
                const double hat = half < 0.03 ? std::exp(-half * 150) * ((noise >> 9) / 8388608.0 - 1.0) * 0.15 : 0;
                left[from + i] += 0.12 * pad + 0.25 * lead + 0.3 * bass + 0.5 * kick + hat;
                right[from + i] += 0.16 * pad + 0.15 * lead + 0.3 * bass + 0.5 * kick + 0.6 * hat;
            }
        }
    }
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
        // tanh keeps the mix inside (-1, 1), so scaling by 26000 always fits in int16_t.
        pcm[2 * i] = static_cast<int16_t>(std::lround(std::tanh(left[i]) * 26000));
        pcm[2 * i + 1] = static_cast<int16_t>(std::lround(std::tanh(right[i]) * 26000));
    }
    return pcm;
}

std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm) {
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, kRate);
    lame_set_out_samplerate(lame, kRate);
    lame_set_num_channels(lame, 2);
    lame_set_brate(lame, 128);
    lame_set_quality(lame, 5);
    lame_init_params(lame);
    const int frames = static_cast<int>(pcm.size() / 2);
    // Sized to lame's worst case of 1.25 samples + 7200 bytes, with 16384 more left for the flush.
    std::vector<uint8_t> out(static_cast<size_t>(1.25 * frames + 7200 + 16384));
    int n = lame_encode_buffer_interleaved(lame, const_cast<short*>(pcm.data()), frames, out.data(),
                                           static_cast<int>(out.size()));
    // Flush writes the frames lame still holds; n is then the byte count, and the buffer is
    // trimmed to it.
    n += lame_encode_flush(lame, out.data() + n, static_cast<int>(out.size()) - n);
    out.resize(static_cast<size_t>(n));
    lame_close(lame);
    return out;
}

std::vector<uint8_t> EncodeOgg(const std::vector<int16_t>& pcm) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, 2, kRate, 0.4f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // Every page carries this serial; the value itself plays no part in the benchmark.
    ogg_stream_init(&os, 0x4B5A);
    std::vector<uint8_t> out;
    auto writePage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page page;
    while (ogg_stream_flush(&os, &page) != 0) writePage(page);
    const size_t frames = pcm.size() / 2;
    size_t at = 0;
    bool done = false, ended = false;
    while (!done) {
        // Each pass feeds at most 4096 frames; once every frame is in, vorbis_analysis_wrote(0)
        // marks the end of the input.
        const size_t n = frames - at < 4096 ? frames - at : 4096;
        if (n == 0) {
            if (ended) break;  // no end-of-stream page came: the stream is as complete as it gets
            vorbis_analysis_wrote(&vd, 0);
            ended = true;
        } else {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (size_t i = 0; i < n; ++i) {
                // Channels are split out of the interleaved PCM and scaled from int16 to floats.
                buffer[0][i] = pcm[2 * (at + i)] / 32768.0f;
                buffer[1][i] = pcm[2 * (at + i) + 1] / 32768.0f;
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            at += n;
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet) != 0) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    writePage(page);
                    // The end-of-stream page ends the loop; if none comes, the next pass finds n
                    // == 0 with ended set and breaks.
                    if (ogg_page_eos(&page)) done = true;
                }
            }
        }
    }
    // The libvorbis and libogg state is cleared in the reverse order of its setup.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

}  // namespace

const std::vector<int16_t>& MusicPcm() {
    static const std::vector<int16_t> pcm = Compose();
    return pcm;
}
const std::vector<uint8_t>& MusicMp3() {
    // This calls MusicPcm, so the MP3 and Ogg encodings are made from the same composed PCM.
    static const std::vector<uint8_t> mp3 = EncodeMp3(MusicPcm());
    return mp3;
}
const std::vector<uint8_t>& MusicOgg() {
    static const std::vector<uint8_t> ogg = EncodeOgg(MusicPcm());
    return ogg;
}

}  // namespace bench_music
