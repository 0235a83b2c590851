#pragma once
// A DirectDraw object made through COM on a fresh display, virtual clock.
#include <gtest/gtest.h>

#include "platform/ddraw/ddraw.h"
#include "platform/ddraw/ddraw_testing.h"
#include "platform/ddraw/display.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"

namespace plat::test {

// Makes and initialises a DirectDraw object through COM, as a program does.
inline void OpenDirectDraw(IDirectDraw7** dd) {
    RegisterDirectDrawClass();
    ASSERT_GE(CoInitialize(nullptr), 0);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectDraw7, nullptr, CLSCTX_ALL, IID_IDirectDraw7, reinterpret_cast<void**>(dd)),
              S_OK);
    ASSERT_EQ((*dd)->Initialize(nullptr), DD_OK);
}

// The primary surface of dd (its cooperative level already set); nullptr,
// with a failed check, when it cannot be made.
inline IDirectDrawSurface7* CreatePrimary(IDirectDraw7* dd) {
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS;
    d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    IDirectDrawSurface7* s = nullptr;
    EXPECT_EQ(dd->CreateSurface(&d, &s, nullptr), DD_OK);
    return s;
}

// A plain offscreen surface of w x h; `memory` adds a memory kind, `bits`
// (0: the display's) picks the format. nullptr when it cannot be made.
inline IDirectDrawSurface7* CreateOffscreen(IDirectDraw7* dd, int w, int h, DWORD memory = 0, int bits = 0) {
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    d.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT;
    d.dwWidth = static_cast<DWORD>(w);
    d.dwHeight = static_cast<DWORD>(h);
    d.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | memory;
    if (bits != 0) {
        d.dwFlags |= DDSD_PIXELFORMAT;
        d.ddpfPixelFormat = FormatForBitCount(bits).ddpf;
    }
    IDirectDrawSurface7* s = nullptr;
    if (dd->CreateSurface(&d, &s, nullptr) != DD_OK) return nullptr;
    return s;
}

// Registers a window class of this name with the default window procedure
// and makes a popup window of it.
inline HWND MakePopupWindow(const char* className, const char* title, int x, int y, int w, int h) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, title, WS_POPUP, x, y, w, h, nullptr, nullptr, nullptr, nullptr);
}

class DirectDrawTest : public ::testing::Test {
  protected:
    IDirectDraw7* dd = nullptr;

    void SetUp() override {
        testing::ResetTestControls();
        testing::UseVirtualClock();
        OpenDirectDraw(&dd);
    }

    void TearDown() override {
        if (dd != nullptr) dd->Release();
        dd = nullptr;
        CoUninitialize();
        EXPECT_EQ(ddraw_testing::GetCounters().liveSurfaces, 0) << "a surface outlived the test";
        EXPECT_EQ(ddraw_testing::GetCounters().liveObjects, 0) << "an object outlived the test";
        testing::ResetTestControls();
    }

    // A plain surface; memory 0 default, else the caps bit to add.
    IDirectDrawSurface7* Plain(int w, int h, DWORD memory = 0, int bits = 0) {
        IDirectDrawSurface7* s = CreateOffscreen(dd, w, h, memory, bits);
        EXPECT_NE(s, nullptr);
        return s;
    }

    // Full screen at 640 x 480 x bits with a flip chain of one back buffer.
    IDirectDrawSurface7* FlipChain(int bits, IDirectDrawSurface7** back) {
        HWND fake = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7000));
        EXPECT_EQ(dd->SetCooperativeLevel(fake, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE), DD_OK);
        EXPECT_EQ(dd->SetDisplayMode(640, 480, static_cast<DWORD>(bits), 0, 0), DD_OK);
        DDSURFACEDESC2 d = {};
        d.dwSize = 124;
        d.dwFlags = DDSD_CAPS | DDSD_BACKBUFFERCOUNT;
        d.dwBackBufferCount = 1;
        d.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE | DDSCAPS_FLIP | DDSCAPS_COMPLEX | DDSCAPS_3DDEVICE;
        IDirectDrawSurface7* front = nullptr;
        EXPECT_EQ(dd->CreateSurface(&d, &front, nullptr), DD_OK);
        DDSCAPS2 caps = {DDSCAPS_BACKBUFFER, 0, 0, 0};
        EXPECT_EQ(front->GetAttachedSurface(&caps, back), DD_OK);
        return front;
    }
};

// Raw pixel of a surface through a lock.
inline uint32_t PixelAt(IDirectDrawSurface7* s, int x, int y) {
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    RECT r = {x, y, x + 1, y + 1};
    if (s->Lock(&r, &d, DDLOCK_WAIT | DDLOCK_READONLY, nullptr) != DD_OK) return 0xDEADBEEFu;
    uint32_t v = 0;
    int bytes = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount / 8);
    if (d.ddpfPixelFormat.dwFlags & DDPF_ZBUFFER) bytes = static_cast<int>(d.ddpfPixelFormat.dwZBufferBitDepth / 8);
    for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t*>(d.lpSurface)[i]) << (8 * i);
    s->Unlock(&r);
    return v;
}

// Writes each pixel of a surface as f(x, y).
template <typename F>
void Paint(IDirectDrawSurface7* s, F f) {
    DDSURFACEDESC2 d = {};
    d.dwSize = 124;
    ASSERT_EQ(s->Lock(nullptr, &d, DDLOCK_WAIT | DDLOCK_WRITEONLY, nullptr), DD_OK);
    int bytes = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount / 8);
    for (DWORD y = 0; y < d.dwHeight; ++y)
        for (DWORD x = 0; x < d.dwWidth; ++x) {
            uint32_t v = f(static_cast<int>(x), static_cast<int>(y));
            uint8_t* p = static_cast<uint8_t*>(d.lpSurface) + y * d.lPitch + x * bytes;
            for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
        }
    ASSERT_EQ(s->Unlock(nullptr), DD_OK);
}

}  // namespace plat::test
