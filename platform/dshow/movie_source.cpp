// Movie files through FFmpeg, locked down to what a movie player needs: the
// file protocol only (no URLs, no playlists reaching other files) and a list
// of real movie containers, so that images and text files are not taken for
// movies. Decoding is single-threaded so that results do not depend on timing.
#include "platform/dshow/movie_source.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/dsound/dsound.h"

namespace plat::dshow {

namespace {

constexpr const char* MovieContainers = "avi,matroska,webm,mov,mp4,m4a,3gp,3g2,mj2,mpeg,mpegts,asf,ogg";
// Packets waiting for the other track; beyond these a file is taken as badly
// interleaved and the surplus dropped, so memory stays bounded.
constexpr size_t MaxQueuedVideoPackets = 256;
constexpr size_t MaxQueuedSoundFrames = static_cast<size_t>(SoundRate) * 10;
constexpr AVRational HundredNanoseconds = {1, 10000000};

}  // namespace

struct MovieSource {
    AVFormatContext* format = nullptr;
    int videoIndex = -1;
    int soundIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* sound = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVFrame* decoded = nullptr;
    AVPacket* packet = nullptr;
    std::deque<AVPacket*> videoPackets;
    std::deque<int16_t> pcm;  // stereo, interleaved
    bool endOfFile = false;
    bool videoDrained = false;
    bool soundDrained = false;
    int64_t startTime = 0;  // the first timestamp of the file, 100-ns units
    int64_t seekTime = 0;   // sound before it is dropped after a seek
    int32_t width = 0, height = 0;
};

namespace {

AVCodecContext* OpenDecoder(AVStream* stream) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (c == nullptr) return nullptr;
    c->thread_count = 1;
    if (avcodec_parameters_to_context(c, stream->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

int64_t ToTime(const MovieSource* s, int index, int64_t stamp) {
    if (stamp == AV_NOPTS_VALUE) return 0;
    // A damaged file's stamps can be anywhere in 64 bits: one that has no
    // time on the movie's scale counts as its start.
    int64_t time = 0;
    if (__builtin_sub_overflow(av_rescale_q(stamp, s->format->streams[index]->time_base, HundredNanoseconds),
                               s->startTime, &time))
        return 0;
    return time;
}

void ClearVideoPackets(MovieSource* s) {
    for (AVPacket* p : s->videoPackets) av_packet_free(&p);
    s->videoPackets.clear();
}

// Decodes every sound frame the decoder has ready into the PCM queue.
void DrainSound(MovieSource* s) {
    while (avcodec_receive_frame(s->sound, s->decoded) == 0) {
        const int64_t start = ToTime(s, s->soundIndex, s->decoded->best_effort_timestamp);
        const int inRate = s->decoded->sample_rate > 0 ? s->decoded->sample_rate : 1;
        const int outMax = static_cast<int>(av_rescale_rnd(swr_get_delay(s->resampler, inRate) + s->decoded->nb_samples,
                                                           SoundRate, inRate, AV_ROUND_UP));
        std::vector<int16_t> out(static_cast<size_t>(std::max(outMax, 0)) * 2);
        uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(out.data())};
        const int got = swr_convert(s->resampler, outPlanes, outMax,
                                    const_cast<const uint8_t**>(s->decoded->extended_data), s->decoded->nb_samples);
        av_frame_unref(s->decoded);
        if (got <= 0) continue;
        // Sound before a seek target is dropped, whole frames at a time.
        int64_t skip = 0;
        if (start < s->seekTime) {
            const __int128 frames = (static_cast<__int128>(s->seekTime) - start) * SoundRate / 10000000;
            skip = frames < got ? static_cast<int64_t>(frames) : got;
        }
        for (int64_t i = skip; i < got; ++i) {
            if (s->pcm.size() >= MaxQueuedSoundFrames * 2) break;
            s->pcm.push_back(out[static_cast<size_t>(i) * 2]);
            s->pcm.push_back(out[static_cast<size_t>(i) * 2 + 1]);
        }
    }
}

// Reads one packet: video packets wait in their queue, sound packets are
// decoded at once. False at the end of the file.
bool ReadPacket(MovieSource* s) {
    if (s->endOfFile) return false;
    if (av_read_frame(s->format, s->packet) < 0) {
        s->endOfFile = true;
        if (s->sound != nullptr) {
            avcodec_send_packet(s->sound, nullptr);
            DrainSound(s);
        }
        return false;
    }
    if (s->packet->stream_index == s->videoIndex) {
        if (s->videoPackets.size() < MaxQueuedVideoPackets) { s->videoPackets.push_back(av_packet_clone(s->packet)); }
    } else if (s->packet->stream_index == s->soundIndex && s->sound != nullptr) {
        if (avcodec_send_packet(s->sound, s->packet) == 0) DrainSound(s);
    }
    av_packet_unref(s->packet);
    return true;
}

bool ConvertFrame(MovieSource* s, VideoFrame* frame) {
    AVFrame* f = s->decoded;
    if (f->width != s->width || f->height != s->height) return false;
    s->scaler = sws_getCachedContext(s->scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), s->width,
                                     s->height, AV_PIX_FMT_BGR0, SWS_POINT, nullptr, nullptr, nullptr);
    if (s->scaler == nullptr) return false;
    frame->width = s->width;
    frame->height = s->height;
    frame->bgrx.resize(static_cast<size_t>(s->width) * static_cast<size_t>(s->height) * 4);
    uint8_t* planes[1] = {frame->bgrx.data()};
    const int pitches[1] = {s->width * 4};
    sws_scale(s->scaler, f->data, f->linesize, 0, f->height, planes, pitches);
    frame->time = ToTime(s, s->videoIndex, f->best_effort_timestamp);
    return true;
}

}  // namespace

MovieSource* OpenMovieSource(const char* posixPath) {
    av_log_set_level(AV_LOG_QUIET);
    auto* s = new MovieSource{};
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", MovieContainers, 0);
    const std::string url = std::string("file:") + posixPath;
    const int opened = avformat_open_input(&s->format, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(s->format, nullptr) < 0) {
        CloseMovieSource(s);
        return nullptr;
    }
    s->format->flags |= AVFMT_FLAG_DISCARD_CORRUPT;
    if (s->format->start_time != AV_NOPTS_VALUE)
        s->startTime = av_rescale_q(s->format->start_time, AV_TIME_BASE_Q, HundredNanoseconds);
    s->decoded = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (s->decoded == nullptr || s->packet == nullptr) {
        CloseMovieSource(s);
        return nullptr;
    }
    s->videoIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (s->videoIndex >= 0) {
        AVStream* v = s->format->streams[s->videoIndex];
        s->video = OpenDecoder(v);
        const int w = v->codecpar->width, h = v->codecpar->height;
        if (s->video == nullptr || w <= 0 || h <= 0 || w > MaxVideoSide || h > MaxVideoSide ||
            static_cast<int64_t>(w) * h > MaxVideoPixels) {
            CloseMovieSource(s);
            return nullptr;
        }
        s->width = w;
        s->height = h;
    }
    s->soundIndex = av_find_best_stream(s->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (s->soundIndex >= 0) {
        s->sound = OpenDecoder(s->format->streams[s->soundIndex]);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // A rate no sound buffer takes is a damaged header: resampled from
        // it, a second of sound would ask for gigabytes.
        if (s->sound == nullptr || s->sound->sample_rate < static_cast<int>(DSBFREQUENCY_MIN) ||
            s->sound->sample_rate > static_cast<int>(DSBFREQUENCY_MAX) ||
            swr_alloc_set_opts2(&s->resampler, &stereo, AV_SAMPLE_FMT_S16, SoundRate, &s->sound->ch_layout,
                                s->sound->sample_fmt, s->sound->sample_rate, 0, nullptr) < 0 ||
            swr_init(s->resampler) < 0) {
            // A sound track that cannot be decoded leaves a silent movie.
            avcodec_free_context(&s->sound);
            swr_free(&s->resampler);
            s->soundIndex = -1;
        }
    }
    if (s->videoIndex < 0 && s->soundIndex < 0) {
        CloseMovieSource(s);
        return nullptr;
    }
    return s;
}

void CloseMovieSource(MovieSource* s) {
    if (s == nullptr) return;
    ClearVideoPackets(s);
    av_packet_free(&s->packet);
    av_frame_free(&s->decoded);
    sws_freeContext(s->scaler);
    swr_free(&s->resampler);
    avcodec_free_context(&s->video);
    avcodec_free_context(&s->sound);
    avformat_close_input(&s->format);
    delete s;
}

void GetVideoSize(const MovieSource* s, int32_t* width, int32_t* height) {
    *width = s->width;
    *height = s->height;
}

bool HasSound(const MovieSource* s) {
    return s->sound != nullptr;
}

int64_t DurationTime(const MovieSource* s) {
    if (s->format->duration == AV_NOPTS_VALUE || s->format->duration < 0) return 0;
    return av_rescale_q(s->format->duration, AV_TIME_BASE_Q, HundredNanoseconds);
}

bool NextVideoFrame(MovieSource* s, VideoFrame* frame) {
    if (s->video == nullptr) return false;
    for (;;) {
        const int got = avcodec_receive_frame(s->video, s->decoded);
        if (got == 0) {
            const bool ok = ConvertFrame(s, frame);
            av_frame_unref(s->decoded);
            // A frame of another size (a damaged stream) is skipped. Frames
            // before a seek target come too: the stream shows the last of
            // those that are due, which is the picture at the target.
            if (ok) return true;
            continue;
        }
        if (got == AVERROR_EOF) return false;
        if (!s->videoPackets.empty()) {
            AVPacket* p = s->videoPackets.front();
            s->videoPackets.pop_front();
            avcodec_send_packet(s->video, p);
            av_packet_free(&p);
            continue;
        }
        if (ReadPacket(s)) continue;
        if (s->videoDrained) return false;
        s->videoDrained = true;
        avcodec_send_packet(s->video, nullptr);
    }
}

uint32_t TakeSound(MovieSource* s, int16_t* out, uint32_t frames) {
    while (s->pcm.size() < static_cast<size_t>(frames) * 2 && s->videoPackets.size() < MaxQueuedVideoPackets) {
        if (!ReadPacket(s)) break;
    }
    const uint32_t have = static_cast<uint32_t>(std::min<size_t>(s->pcm.size() / 2, frames));
    std::copy_n(s->pcm.begin(), static_cast<size_t>(have) * 2, out);
    s->pcm.erase(s->pcm.begin(), s->pcm.begin() + static_cast<ptrdiff_t>(have) * 2);
    return have;
}

void SeekMovieSource(MovieSource* s, int64_t time) {
    ClearVideoPackets(s);
    s->pcm.clear();
    // A second early: containers do not all land at or before the time asked
    // for; the frames up to the target are decoded and passed over.
    const int64_t early = time > 10000000 ? time - 10000000 : 0;
    const int64_t target = av_rescale_q(early + s->startTime, HundredNanoseconds, AV_TIME_BASE_Q);
    av_seek_frame(s->format, -1, target, AVSEEK_FLAG_BACKWARD);
    if (s->video != nullptr) avcodec_flush_buffers(s->video);
    if (s->sound != nullptr) avcodec_flush_buffers(s->sound);
    s->endOfFile = false;
    s->videoDrained = false;
    s->seekTime = time;
}

}  // namespace plat::dshow
