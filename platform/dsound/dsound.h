#pragma once
// DirectSound as the library uses it: the device object made through COM
// (CoCreateInstance with CLSID_DirectSound), its primary buffer and format,
// secondary buffers in memory, duplicates that share their samples, locks
// that wrap to the buffer start, play once or looped, stop that keeps the
// position, status, cursors, volume, pan and frequency; and the mixer that
// plays the buffers on the back end (SDL2 audio, or the clock-paced null and
// capture back ends; dsound_testing.h). RegisterDirectSoundClass puts the
// class into the kernel's registry and "DSOUND.DLL" with its enumeration
// function into the module table. DirectMusic is not offered: its classes are
// named here so that a caller's creation fails as unregistered.
#include "platform/kernel/com.h"
#include "platform/kernel/wave_format.h"
#include "platform/kernel/win_types.h"

namespace plat {

// ---- results ---------------------------------------------------------------
constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);

// ---- flags -----------------------------------------------------------------
constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;

constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

constexpr DWORD DSCAPS_PRIMARYMONO = 0x1;
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x2;
constexpr DWORD DSCAPS_PRIMARY8BIT = 0x4;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x8;
constexpr DWORD DSCAPS_SECONDARYMONO = 0x100;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x200;
constexpr DWORD DSCAPS_SECONDARY8BIT = 0x400;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x800;

// Limits of a buffer.
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_RIGHT = 10000;

// ---- records ---------------------------------------------------------------
struct DSBUFFERDESC {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwBufferBytes;
    DWORD dwReserved;
    WAVEFORMATEX* lpwfxFormat;
};

struct DSCAPS {
    DWORD dwSize;
    DWORD dwFlags;
    DWORD dwMinSecondarySampleRate;
    DWORD dwMaxSecondarySampleRate;
    DWORD dwTotalHwMemBytes;
    DWORD dwFreeHwMemBytes;
};

// ---- class and interface ids -----------------------------------------------
inline constexpr GUID CLSID_DirectSound = {
    0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
inline constexpr GUID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
inline constexpr GUID IID_IDirectSoundBuffer = {
    0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// DirectMusic: named, never registered.
inline constexpr GUID CLSID_DirectMusicLoader = {
    0xD2AC2892, 0xB39B, 0x11D1, {0x87, 0x04, 0x00, 0x60, 0x08, 0x93, 0xB1, 0xBD}};
inline constexpr GUID IID_IDirectMusicLoader8 = {
    0x19E7C08C, 0x0A44, 0x4E6A, {0xA1, 0x16, 0x59, 0x5A, 0x7C, 0xD5, 0xDE, 0x8C}};

struct AudioDevice;
struct Voice;

// ---- buffers ---------------------------------------------------------------
// A primary buffer (the device's output format) or a secondary buffer (samples
// in memory, played by the mixer).
class IDirectSoundBuffer final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Plays from the current position; DSBPLAY_LOOPING repeats the buffer.
    // A playing buffer only takes the new loop flag.
    HRESULT Play(DWORD reserved, DWORD priority, DWORD flags);
    // Stops; the position stays where it is.
    HRESULT Stop();
    HRESULT GetStatus(DWORD* status);
    // Region 1 from the offset to at most the buffer's end, region 2 the rest
    // from the buffer's start (null and 0 when none). Flags must be 0.
    HRESULT Lock(DWORD offset, DWORD bytes, void** audio1, DWORD* bytes1, void** audio2, DWORD* bytes2, DWORD flags);
    HRESULT Unlock(void* audio1, DWORD bytes1, void* audio2, DWORD bytes2);
    // Bytes; either pointer may be null. The write cursor runs a little ahead
    // of the play cursor while the buffer plays.
    HRESULT GetCurrentPosition(DWORD* play, DWORD* write);
    HRESULT SetCurrentPosition(DWORD position);
    // Primary buffer only: the device's output rate follows the format.
    HRESULT SetFormat(const WAVEFORMATEX* format);
    HRESULT GetFormat(WAVEFORMATEX* format, DWORD size, DWORD* written);
    // Each needs the matching DSBCAPS_CTRL flag at creation.
    HRESULT SetFrequency(DWORD frequency);  // Hz, 0 for the format's own rate
    HRESULT GetFrequency(DWORD* frequency);
    HRESULT SetPan(LONG pan);  // 1/100 dB, -10000 (left only) .. 10000 (right only)
    HRESULT GetPan(LONG* pan);
    HRESULT SetVolume(LONG volume);  // 1/100 dB, -10000 .. 0
    HRESULT GetVolume(LONG* volume);

    ULONG refs = 1;
    AudioDevice* device = nullptr;
    Voice* voice = nullptr;  // null for the primary buffer
};

// ---- the DirectSound object ------------------------------------------------
class IDirectSound final : public IUnknown {
  public:
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;

    // Opens the output device (only the default device, null).
    HRESULT Initialize(const GUID* device);
    HRESULT SetCooperativeLevel(HWND window, DWORD level);
    HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer);
    // A new buffer over the same sample memory, stopped at position 0, with
    // the original's flags, frequency, pan and volume.
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out);
    HRESULT GetCaps(DSCAPS* caps);

    ULONG refs = 1;
    AudioDevice* device = nullptr;
    bool borrowed = false;  // shares a device another object opened: does not close it
};

// The sound output for other platform services (a movie's sound track): an
// object over the device the program already opened, or a device of its own,
// ready for secondary buffers, when none is open. Null when no output can be
// opened.
IDirectSound* OpenSharedDirectSound();

// Device enumeration: the callback gets each device's GUID (null for the
// primary driver), description and module name; FALSE stops the walk.
using LPDSENUMCALLBACKA = BOOL (*)(GUID* guid, const char* description, const char* module, void* context);
HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context);

// Registers CLSID_DirectSound and the "DSOUND.DLL" module. Safe to call more
// than once.
int RegisterDirectSoundClass();

}  // namespace plat
