// The multimedia-stream stand-in on the fixture movies: which files open,
// frames at their time on the virtual clock, pause, seek, the end, the sound
// track in the captured output, and every object released.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/dshow_testing.h"
#include "platform/dshow/movie_source.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/path_mapping.h"
#include "platform/kernel/system_info.h"
#include "platform/kernel/threads.h"
#include "platform/testing/config.h"
#include "platform/testing/testing.h"

namespace plat::test {
namespace {

// Frame i of colours_32x24.avi (make_movies.sh): its solid colour as
// 0x00RRGGBB; the 4 x 4 block at the top-left is white.
uint32_t FixtureColour(int i) {
    const uint32_t r = (i * 53 + 40) % 256 & 0xF8, g = (i * 97 + 20) % 256 & 0xFC, b = (i * 31 + 200) % 256 & 0xF8;
    return r << 16 | g << 8 | b;
}

std::wstring WideFixture(const char* name) {
    std::string posix = std::string(KZ_MOVIE_FIXTURES) + "/" + name;
    char windows[1024];
    EXPECT_EQ(PosixToWindowsPath(posix.c_str(), windows, sizeof windows), 0);
    return std::wstring(windows, windows + std::strlen(windows));
}

class MovieStreamTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ResetTestControls();
        testing::UseVirtualClock(1000, 0);
        testing::SetConfigString("dsound.backend", "capture");
        RegisterDirectDrawClass();
        RegisterMultiMediaStreamClasses();
        ASSERT_GE(CoInitialize(nullptr), 0);
        ASSERT_EQ(
            CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(&dd)),
            S_OK);
        ASSERT_EQ(dd->Initialize(nullptr), DD_OK);
    }
    void TearDown() override {
        if (sample) sample->Release();
        if (ddStream) ddStream->Release();
        if (mms) mms->Release();
        if (graph) graph->Release();
        if (dd) dd->Release();
        EXPECT_EQ(dshow_testing::LiveObjectCount(), 0);
        EXPECT_EQ(dsound_testing::LiveBufferCount(), 0);
        EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, 0);
        CoUninitialize();
        testing::ResetTestControls();
    }

    // Builds the graph and stream as a player does and opens the file.
    HRESULT Open(const char* name) {
        EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        EXPECT_EQ(CoCreateInstance(CLSID_AMMultiMediaStream, nullptr, CLSCTX_INPROC_SERVER, IID_IAMMultiMediaStream,
                                   reinterpret_cast<void**>(&mms)),
                  S_OK);
        EXPECT_EQ(mms->Initialize(STREAMTYPE_READ, AMMSF_NOGRAPHTHREAD, graph), S_OK);
        EXPECT_EQ(mms->AddMediaStream(dd, &MSPID_PrimaryVideo, 0, nullptr), S_OK);
        EXPECT_EQ(mms->AddMediaStream(nullptr, &MSPID_PrimaryAudio, AMMSF_ADDDEFAULTRENDERER, nullptr), S_OK);
        const std::wstring wide = WideFixture(name);
        std::u16string name16(wide.begin(), wide.end());
        const HRESULT hr = mms->OpenFile(name16.c_str(), 0);
        if (hr != S_OK) return hr;
        IMediaStream* video = nullptr;
        EXPECT_EQ(mms->GetMediaStream(MSPID_PrimaryVideo, &video), S_OK);
        EXPECT_EQ(video->QueryInterface(IID_IDirectDrawMediaStream, reinterpret_cast<void**>(&ddStream)), S_OK);
        video->Release();
        return hr;
    }

    void Size(DWORD* w, DWORD* h) {
        DDSURFACEDESC desired{};
        desired.dwSize = DDSurfaceDescSize;
        ASSERT_EQ(ddStream->GetFormat(nullptr, nullptr, &desired, nullptr), S_OK);
        *w = desired.dwWidth;
        *h = desired.dwHeight;
    }

    // A sample on a 32-bit system-memory surface of the movie's size.
    void MakeSample32() {
        DDSURFACEDESC d{};
        d.dwSize = DDSurfaceDescSize;
        d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
        d.dwWidth = 32;
        d.dwHeight = 24;
        d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
        d.ddpfPixelFormat.dwSize = DDPixelFormatSize;
        d.ddpfPixelFormat.dwFlags = DDPF_RGB;
        d.ddpfPixelFormat.dwRGBBitCount = 32;
        d.ddpfPixelFormat.dwRBitMask = 0xFF0000;
        d.ddpfPixelFormat.dwGBitMask = 0xFF00;
        d.ddpfPixelFormat.dwBBitMask = 0xFF;
        IDirectDraw* v1 = nullptr;
        ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&v1)), S_OK);
        IDirectDrawSurface* surface = nullptr;
        ASSERT_EQ(v1->CreateSurface(&d, &surface, nullptr), DD_OK);
        v1->Release();
        ASSERT_EQ(ddStream->CreateSample(surface, nullptr, DDSFF_PROGRESSIVERENDER, &sample), S_OK);
        surface->Release();  // the sample holds its own reference
    }

    // The pixel at (x, y) of the sample's rectangle as 0x00RRGGBB.
    uint32_t Pixel(int x, int y) {
        IDirectDrawSurface* s = nullptr;
        RECT r{};
        EXPECT_EQ(sample->GetSurface(&s, &r), S_OK);
        IDirectDrawSurface7* s7 = nullptr;
        EXPECT_EQ(s->QueryInterface(IID_IDirectDrawSurface7, reinterpret_cast<void**>(&s7)), S_OK);
        s->Release();
        DDSURFACEDESC2 desc{};
        desc.dwSize = DDSurfaceDesc2Size;
        EXPECT_EQ(s7->Lock(nullptr, &desc, DDLOCK_WAIT | DDLOCK_READONLY, nullptr), DD_OK);
        uint32_t v = 0;
        std::memcpy(&v, static_cast<uint8_t*>(desc.lpSurface) + (r.top + y) * desc.lPitch + (r.left + x) * 4, 4);
        s7->Unlock(nullptr);
        s7->Release();
        return v & 0xFFFFFF;
    }

    void AdvanceMs(uint64_t ms) { testing::AdvanceClock(ms * 1000000); }

    IDirectDraw7* dd = nullptr;
    IGraphBuilder* graph = nullptr;
    IAMMultiMediaStream* mms = nullptr;
    IDirectDrawMediaStream* ddStream = nullptr;
    IDirectDrawStreamSample* sample = nullptr;
};

TEST_F(MovieStreamTest, OnlyMovieContainersOpen) {
    struct Case {
        const char* file;
        bool opens;
        DWORD width, height;
    };
    const Case cases[] = {
        {"colours_32x24.avi", true, 32, 24}, {"silent_321x2.avi", true, 321, 2}, {"sound_only.avi", true, 0, 0},
        {"truncated.avi", false, 0, 0},      {"still.gif", false, 0, 0},         {"notes.txt", false, 0, 0},
        {"missing.avi", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const HRESULT hr = Open(c.file);
        EXPECT_EQ(hr == S_OK, c.opens);
        if (hr == S_OK) {
            DWORD w = 99, h = 99;
            Size(&w, &h);
            EXPECT_EQ(w, c.width);
            EXPECT_EQ(h, c.height);
        }
        if (ddStream) ddStream->Release();
        ddStream = nullptr;
        mms->Release();
        mms = nullptr;
        graph->Release();
        graph = nullptr;
    }
}

TEST_F(MovieStreamTest, FramesComeAtTheirTimeOnTheStreamClock) {
    ASSERT_EQ(Open("colours_32x24.avi"), S_OK);
    MakeSample32();
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);

    // Stopped: the clock stands at 0 and frame 0 is due.
    STREAM_STATE state = STREAMSTATE_RUN;
    ASSERT_EQ(mms->GetState(&state), S_OK);
    EXPECT_EQ(state, STREAMSTATE_STOP);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(0));
    EXPECT_EQ(Pixel(1, 1), 0xFFFFFFu);
    // Frame 1 (at 100 ms) is not due while the clock stands.
    AdvanceMs(500);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), MS_S_PENDING);
    EXPECT_EQ(sample->Update(0, event, nullptr, 0), MS_E_BUSY);
    mms->GetState(&state);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);

    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    AdvanceMs(99);
    mms->GetState(&state);
    EXPECT_EQ(state, STREAMSTATE_RUN);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    AdvanceMs(1);
    mms->GetState(&state);  // the stream completes the update once it is due
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(1));
    ResetEvent(event);

    // Late: at 350 ms the picture is frame 3; frame 2 is skipped.
    AdvanceMs(250);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(3));

    // Paused, the clock stands at 350 ms.
    IMediaControl* control = nullptr;
    ASSERT_EQ(graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control)), S_OK);
    ASSERT_EQ(control->Pause(), S_OK);
    AdvanceMs(1000);
    STREAM_TIME t = 0;
    mms->GetTime(&t);
    EXPECT_EQ(t, 3500000);
    mms->GetState(&state);
    EXPECT_EQ(state, STREAMSTATE_STOP);
    control->Release();

    // Seek to 720 ms: the picture there is frame 7.
    ASSERT_EQ(mms->Seek(7200000), S_OK);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(7));

    // Running to the end: frames 8 and 9, then the end of the stream.
    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    AdvanceMs(80);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(8));
    AdvanceMs(200);
    ASSERT_EQ(sample->Update(0, event, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(9));
    EXPECT_EQ(sample->Update(0, event, nullptr, 0), MS_S_ENDOFSTREAM);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(9));
    CloseHandle(event);
}

TEST_F(MovieStreamTest, UpdateWithoutEventWaitsOnTheClock) {
    ASSERT_EQ(Open("colours_32x24.avi"), S_OK);
    MakeSample32();
    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(0));
    ASSERT_EQ(sample->Update(0, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(Pixel(10, 10), FixtureColour(1));
    STREAM_TIME t = 0;
    mms->GetTime(&t);
    EXPECT_GE(t, 1000000);
}

TEST_F(MovieStreamTest, SoundTrackReachesTheCapturedOutput) {
    ASSERT_EQ(Open("colours_32x24.avi"), S_OK);
    MakeSample32();
    ASSERT_EQ(dsound_testing::StartCapture(), 0);
    AdvanceMs(200);  // stopped: silence
    ASSERT_EQ(mms->SetState(STREAMSTATE_RUN), S_OK);
    for (int i = 0; i < 40; ++i) {  // 400 ms of play, serviced like draws
        AdvanceMs(10);
        STREAM_STATE state;
        mms->GetState(&state);
    }
    const dsound_testing::Capture c = dsound_testing::ReadCapture();
    const size_t before = c.rate / 5;  // frames of the stopped 200 ms
    ASSERT_GT(c.samples.size() / 2, before + c.rate / 4);
    double quiet = 0, loud = 0;
    for (size_t i = 0; i < before; ++i) quiet += std::abs(c.samples[i * 2]);
    for (size_t i = before; i < before + c.rate / 4; ++i) loud = std::max<double>(loud, std::abs(c.samples[i * 2]));
    EXPECT_EQ(quiet, 0.0);
    // The track's sine peaks at 4096; the mixer may lower a centred sound.
    EXPECT_GT(loud, 2000.0);
    EXPECT_LE(loud, 4200.0);
}

TEST_F(MovieStreamTest, StreamMadeSurfaceKeepsTheFrameInsideItsMargin) {
    testing::SetConfigInt("dshow.sample.margin", 3);
    ASSERT_EQ(Open("colours_32x24.avi"), S_OK);
    ASSERT_EQ(ddStream->CreateSample(nullptr, nullptr, 0, &sample), S_OK);
    IDirectDrawSurface* s = nullptr;
    RECT r{};
    ASSERT_EQ(sample->GetSurface(&s, &r), S_OK);
    s->Release();
    EXPECT_EQ(r.left, 3);
    EXPECT_EQ(r.top, 3);
    EXPECT_EQ(r.right, 35);
    EXPECT_EQ(r.bottom, 27);
}

TEST_F(MovieStreamTest, SamplesRefuseSurfacesFramesCannotBeWrittenInto) {
    ASSERT_EQ(Open("colours_32x24.avi"), S_OK);
    IDirectDraw* v1 = nullptr;
    ASSERT_EQ(dd->QueryInterface(IID_IDirectDraw, reinterpret_cast<void**>(&v1)), S_OK);
    DDSURFACEDESC d{};
    d.dwSize = DDSurfaceDescSize;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = 16;  // smaller than the video
    d.dwHeight = 24;
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
    IDirectDrawSurface* small = nullptr;
    ASSERT_EQ(v1->CreateSurface(&d, &small, nullptr), DD_OK);
    v1->Release();
    EXPECT_EQ(ddStream->CreateSample(small, nullptr, 0, &sample), MS_E_INCOMPATIBLE);
    EXPECT_EQ(sample, nullptr);
    small->Release();
}

// A damaged file whose sound stamps lie far outside the movie's time: the
// sound kept after a seek is worked out without overflow and the file plays
// through and closes.
TEST(MovieSource, WildSoundStampsAfterASeekAreHandled) {
    const std::string path = std::string(KZ_MOVIE_FIXTURES) + "/wild_sound_stamps.avi";
    dshow::MovieSource* source = dshow::OpenMovieSource(path.c_str());
    ASSERT_NE(source, nullptr);
    std::vector<int16_t> sound(2 * 4096);
    for (int pass = 0; pass < 2; ++pass) {
        dshow::VideoFrame frame;
        for (int i = 0; i < 32 && dshow::NextVideoFrame(source, &frame); ++i) {
            EXPECT_EQ(frame.bgrx.size(), static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height) * 4);
        }
        for (int i = 0; i < 8; ++i) EXPECT_LE(dshow::TakeSound(source, sound.data(), 4096), 4096u);
        dshow::SeekMovieSource(source, dshow::DurationTime(source) / 2);
    }
    dshow::CloseMovieSource(source);
}

// The movie with its sound header claiming `rate` samples a second, written
// beside the fixtures' copy in the temporary directory.
std::string MovieWithSoundRate(uint32_t rate) {
    std::FILE* in = std::fopen((std::string(KZ_MOVIE_FIXTURES) + "/colours_32x24.avi").c_str(), "rb");
    std::vector<char> movie(1 << 16);
    movie.resize(in != nullptr ? std::fread(movie.data(), 1, movie.size(), in) : 0);
    if (in != nullptr) std::fclose(in);
    const std::string bytes(movie.begin(), movie.end());
    const size_t auds = bytes.find("auds");
    const size_t strf = auds == std::string::npos ? auds : bytes.find("strf", auds);
    if (strf == std::string::npos) return "";
    // nSamplesPerSec of the sound's WAVEFORMATEX, little-endian.
    for (int i = 0; i < 4; ++i) movie[strf + 8 + 4 + i] = static_cast<char>(rate >> (8 * i));
    const std::string path = "/tmp/kz_sound_rate_" + std::to_string(::getpid()) + ".avi";
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return "";
    std::fwrite(movie.data(), 1, movie.size(), out);
    std::fclose(out);
    return path;
}

// A sound header claiming a rate no sound buffer takes leaves a silent movie
// whose pictures still come: resampled from a billion samples a second, the
// sound would ask for gigabytes (the kept fixture was found by a fuzz run).
TEST(MovieSource, ASoundRateNoBufferTakesLeavesASilentMovie) {
    struct Case {
        uint32_t rate;  // 0: the kept fixture
        bool sound;
    };
    for (const Case& c : {Case{8000, true}, Case{200000, true}, Case{200001, false}, Case{99, false},
                          Case{0, false}}) {
        SCOPED_TRACE(c.rate);
        const std::string path =
            c.rate != 0 ? MovieWithSoundRate(c.rate) : std::string(KZ_MOVIE_FIXTURES) + "/wild_sound_rate.avi";
        ASSERT_FALSE(path.empty());
        dshow::MovieSource* source = dshow::OpenMovieSource(path.c_str());
        ASSERT_NE(source, nullptr);
        EXPECT_EQ(dshow::HasSound(source), c.sound);
        int32_t width = 0, height = 0;
        dshow::GetVideoSize(source, &width, &height);
        EXPECT_EQ(width, 32);
        EXPECT_EQ(height, 24);
        dshow::VideoFrame frame;
        int frames = 0;
        while (frames < 20 && dshow::NextVideoFrame(source, &frame)) ++frames;
        EXPECT_EQ(frames, 10);
        dshow::CloseMovieSource(source);
        if (c.rate != 0) std::remove(path.c_str());
    }
}

}  // namespace
}  // namespace plat::test
