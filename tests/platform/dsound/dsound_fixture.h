/*
 * Sets up one DirectSound device for each test, made and configured the way a program does it.
 * SetUp resets the test controls, puts the virtual clock in place and selects the output named by
 * the virtual Backend(). It then creates and initializes the device, takes the priority
 * cooperative level, and gives the primary buffer its format. Tests keep every secondary buffer
 * they make in `made`. TearDown releases those buffers first, then the primary buffer, then the
 * device, and checks that no buffer or device is left alive. Subclasses override Backend() to run
 * the same setup on another output.
 */
#pragma once
// A DirectSound object made through COM as a program makes it, on the
// capture back end and the virtual clock, with its primary buffer at 44.1 kHz
// 16-bit stereo.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dsound/dsound.h"
#include "platform/dsound/dsound_testing.h"
#include "platform/kernel/threads.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"

namespace plat::test {

// The block size is channels * bits / 8, and the byte rate is rate * block size. For example, (2,
// 16, 44100) gives 4 bytes a frame and 176400 bytes a second. cbSize is 0, which is plain PCM with
// no extra format bytes.
inline WAVEFORMATEX PcmFormat(WORD channels, WORD bits, DWORD rate) {
    const WORD align = static_cast<WORD>(channels * bits / 8);
    return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

class DirectSoundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ResetTestControls();
        testing::UseVirtualClock(1000, 0);
        // Backend() is called here, during SetUp, so a subclass's override picks the output before
        // the device is initialized.
        testing::SetConfigString("dsound.backend", Backend());
        RegisterDirectSoundClass();
        ASSERT_GE(CoInitialize(nullptr), 0);
        ASSERT_EQ(
            CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_ALL, IID_IDirectSound, reinterpret_cast<void**>(&ds)),
            S_OK);
        ASSERT_EQ(ds->Initialize(nullptr), DS_OK);
        // The priority level is taken before SetFormat because, under DSSCL_NORMAL, setting the
        // primary buffer's format is refused with DSERR_PRIOLEVELNEEDED.
        ASSERT_EQ(ds->SetCooperativeLevel(GetDesktopWindow(), DSSCL_PRIORITY), DS_OK);
        DSBUFFERDESC d = {sizeof(DSBUFFERDESC), DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
        ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
        WAVEFORMATEX f = PcmFormat(2, 16, 44100);
        ASSERT_EQ(primary->SetFormat(&f), DS_OK);
    }
    void TearDown() override {
        // Buffers go before the device so that the live counts checked below can reach zero.
        for (IDirectSoundBuffer* b : made) b->Release();
        if (primary) primary->Release();
        if (ds) ds->Release();
        EXPECT_EQ(dsound_testing::LiveBufferCount(), 0);
        EXPECT_EQ(dsound_testing::LiveDeviceCount(), 0);
        CoUninitialize();
        testing::ResetTestControls();
    }
    virtual const char* Backend() { return "capture"; }

    // A secondary buffer holding `data` (released by the fixture).
    IDirectSoundBuffer* MakeBuffer(const WAVEFORMATEX& format, const void* data, DWORD bytes,
                                   DWORD flags = DSBCAPS_GLOBALFOCUS | DSBCAPS_STATIC) {
        WAVEFORMATEX f = format;
        DSBUFFERDESC d = {sizeof(DSBUFFERDESC), flags, bytes, 0, &f};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        // A failed creation is not added to `made`, so TearDown never releases a null pointer.
        if (b == nullptr) return nullptr;
        made.push_back(b);
        void *p1 = nullptr, *p2 = nullptr;
        DWORD n1 = 0, n2 = 0;
        EXPECT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
        // Only n1 bytes are copied: a lock from offset 0 that fits inside the buffer returns no
        // second region.
        std::memcpy(p1, data, n1);
        EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
        return b;
    }
    IDirectSoundBuffer* Duplicate(IDirectSoundBuffer* original) {
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->DuplicateSoundBuffer(original, &b), DS_OK);
        if (b != nullptr) made.push_back(b);
        return b;
    }
    static DWORD Status(IDirectSoundBuffer* b) {
        // Starts non-zero so that a GetStatus that writes nothing is not mistaken for a stopped
        // buffer.
        DWORD s = 0xDEAD;
        EXPECT_EQ(b->GetStatus(&s), DS_OK);
        return s;
    }
    static DWORD PlayCursor(IDirectSoundBuffer* b) {
        DWORD play = 0xDEAD;
        EXPECT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
        return play;
    }
    // Moves the virtual clock by whole milliseconds, as the program's sleeps do.
    static void Wait(DWORD ms) { plat::Sleep(ms); }

    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    std::vector<IDirectSoundBuffer*> made;
};

}  // namespace plat::test
