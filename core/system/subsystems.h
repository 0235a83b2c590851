#pragma once
// Entry points of the other subsystems that start-up, shut-down, the message
// pump, the main window and the window procedure call. The table starts with
// every entry absent: each absent implementation (subsystems.cpp) gives the
// behaviour the core relies on while that subsystem is not there. A subsystem's
// registration overwrites its entries; callers call every entry plainly.
#include <cstdint>

#include "platform/user/user_types.h"

struct GraphImage;  // graphics/image

// Private messages of the main window, handed to the subsystems.
constexpr plat::UINT InputFlagAMessage = 0x46F;    // wParam 1 sets input flag A, other values clear it
constexpr plat::UINT InputFlagBMessage = 0x470;    // the same for input flag B
constexpr plat::UINT SocketNotifyMessage = 0x505;  // a socket event (wParam the socket, lParam the event word)

struct SubsystemEntries {
    // Files and archives.
    int (*StartArchiveManager)();
    int (*StopArchiveManager)();
    int (*SelectFileAccessSet)(const void* set);  // null: the default set
    int (*FileAccessGetDir)(char* buffer);        // 260 bytes
    int (*FileAccessSetDir)(const char* path);
    int (*FillStreamFunctionSets)();  // file set from the active access set, memory set

    // Screen mode and output.
    int (*GetSoftwareRenderingRequest)();
    int (*EnterSoftwareRendering)(int32_t flag);
    int (*GetSoftImageBitDepthRaw)();
    int (*SetUseTempPrimary)(int32_t on);
    int (*IsTempPrimaryUsed)();
    int (*SetWaitVBlankOnPresent)(int32_t on);
    int (*GetWaitVBlankOnPresent)();
    int (*GetScreenSizeOrDefault)(int32_t* width, int32_t* height);
    int (*SwitchScreenMode)(int32_t width, int32_t height, int32_t bits, int32_t force);
    int (*GetGdiFlipModeRequest)();
    int (*SetGdiFlipMode)(int32_t mode);
    int (*GetFullScreenFlag)();
    int (*IsDirectDrawOutput)();
    int (*HasDirectDrawObject)();
    int (*ReleaseDirectDrawObject)();
    int (*DetectScreenColorFormat)();
    int (*RestoreAllSurface2D)();
    int (*PresentByCopy)();

    // Graphics management and drawing.
    int (*InitGraphicsOutput)(plat::HWND window);
    int (*EndGraphicsOutput)();
    int (*SetRestoreCallback)(void (*callback)());
    int (*HasRestoreCallback)();
    int (*GetDrawTarget)();
    int (*SelectDrawTargetImpl)(int32_t target);
    int (*SetDrawValidForNewGraphs)(int32_t on);
    int (*CreateBlankGraphDefault)(int32_t width, int32_t height);
    int (*ReleaseGraph)(int32_t handle);
    int (*IsValidGraph)(int32_t handle);
    int (*GetGraphSize)(int32_t handle, int32_t* width, int32_t* height);
    GraphImage* (*CreateBlankGraphImage)(int32_t width, int32_t height);  // tracked; freed by ReleaseGraphImage
    int (*FillGraphImageColor)(GraphImage* image, int32_t r, int32_t g, int32_t b, int32_t a);
    int (*CreateTextureGraphFromImage)(GraphImage* image);
    int (*ReleaseGraphImage)(GraphImage* image);
    int (*SetBlendMode)(int32_t mode, int32_t param);
    int (*PutGraphImpl)(int32_t x, int32_t y, int32_t handle, int32_t trans);
    int (*PutStretchedGraph)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle, int32_t trans);
    int (*GetScreenSizeAndDepth)(int32_t* width, int32_t* height, int32_t* bits);
    int (*RebuildDisplayAfterLoss)();
    int (*RestoreAllGraphSurfaces)();
    int (*SetMaskEnabled)(int32_t on);  // returns the former state
    int (*SetDrawOffsetRect)(const plat::RECT* rect);
    int (*SetDrawViewport)(const plat::RECT* rect);
    int (*SetDrawFilterMode)(int32_t mode);
    int (*GetDrawFilterMode)();
    int (*GetDrawScreenGraphImpl)(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t handle);
    // Pictures: a loaded image as a tracked GraphImage (null on failure), and
    // a graphic made from an image and an optional alpha image.
    GraphImage* (*LoadImageWithAlphaFile)(const char* fileName, const void* data, int32_t size);
    int (*CreateGraphFromImagePair)(GraphImage* image, GraphImage* alpha, int32_t textureAllowed, int32_t mirror);
    // A device-independent bitmap: its pixels (top row first), width, height, bits per pixel.
    plat::HBITMAP (*CreateDIBGraphFromFile)(const char* fileName, int32_t* width, int32_t* height, int32_t* bits,
                                            const uint8_t** pixels);
    int (*DeleteDIBGraph)(plat::HBITMAP bitmap);

    // Direct3D.
    int (*RestoreAllSurface3D)();

    // Fonts and text.
    int (*CreateFontToHandle)(const char* face, int32_t size, int32_t thickness, int32_t type, int32_t charset,
                              int32_t edge, int32_t italic, int32_t slot, int32_t check);
    int (*DeleteFontHandle)(int32_t handle);
    int (*SetFontDeleteFlagPtr)(int32_t handle, int32_t* flag);
    int (*IsLeadByte)(const char* p, int32_t charSetIndex);
    int (*GetFontStringWidth)(const char* text, int32_t length, int32_t handle);
    int (*PutStringWithFont)(int32_t x, int32_t y, const char* text, uint32_t color, int32_t handle,
                             uint32_t edgeColor);
    uint32_t (*ScreenColorFromRGB)(int32_t r, int32_t g, int32_t b);

    // Input.
    int (*InitInputSystem)();
    int (*EndInputSystem)();
    int (*InitCharCodeBuffer)();
    int (*DeleteAllTextInputFields)();
    int (*UpdateJoypadVibrationTimers)();
    int (*ApplyJoypadVibration)();
    int (*ReacquireInputDevices)();
    int (*ProcessTextInput)();
    plat::LRESULT (*HandleImeMessage)(plat::HWND window, plat::UINT message, plat::WPARAM wParam, plat::LPARAM lParam);
    int (*PushInputChar)(int32_t ch);  // -1 when the ring is full
    int (*IsInputRingFull)();
    int (*RequestImeResyncIfOpen)();  // when IME input is enabled and open
    int (*SetInputFlagA)();
    int (*ClearInputFlagA)();
    int (*SetInputFlagB)();
    int (*ClearInputFlagB)();

    // Sound.
    int (*InitSoundSystem)();
    int (*EndSoundSystem)();
    int (*StopPendingSoundOrMusic)();
    int (*UpdateAllStreamSounds)();
    int (*UpdateMusicPlayState)();
    int (*HandleMciNotify)(plat::WPARAM wParam, plat::LPARAM lParam);

    // Movies.
    int (*PlayAllGraphMovies)();
    int (*PauseAllGraphMovies)();
    int (*ReleaseAllMovieStreams)();

    // Network and downloads.
    int (*InitDownloadSystem)();
    int (*EndDownloadSystem)();
    int (*EndNetWorkSystem)();
    int (*ProcessNetWorkMessage)(int32_t closeLost);
    int (*ProcessAllDownloads)();
    plat::LRESULT (*HandleNetWorkEvent)(plat::WPARAM wParam, plat::LPARAM lParam);
};

// Every entry absent: the table before any registration.
extern const SubsystemEntries AbsentSubsystems;
extern SubsystemEntries Subsystems;

// 1 while the entry `member` still holds its absent implementation.
template <class Entry>
bool IsSubsystemEntryAbsent(Entry SubsystemEntries::*member) {
    return Subsystems.*member == AbsentSubsystems.*member;
}

// The screen size before the screen code is there.
constexpr int32_t DefaultScreenWidth = 640;
constexpr int32_t DefaultScreenHeight = 480;
// The screen size; the default before the screen code is there.
void GetScreenSize(int32_t* width, int32_t* height);
