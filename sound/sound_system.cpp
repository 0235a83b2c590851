// The sound system: DirectSound bring-up and the device log, the silence
// buffer that keeps the device running, and the end of it all.
#include "sound/sound_system.h"

#include "core/bytes.h"
#include "core/log.h"
#include "file/stream_source.h"
#include "platform/kernel/files.h"
#include "platform/user/user.h"
#include "sound/music_handles.h"
#include "sound/sound_capture_file.h"
#include "sound/sound_handles.h"
#include "sound/sound_log.h"

namespace {

// Static slot arrays that the two handle tables index; they last for the program's life.
HandleTableSlot SoundSlots[SoundTableSize];
HandleTableSlot MusicSlots[MusicTableSize];

SoundSystemBlock MakeSoundSystemBlock() {
    SoundSystemBlock b{};
    // A full sound table fails with this message; the music table fails without one.
    b.sounds = HandleTable{HandleTypeSound, SoundTableSize, SoundSlots, HandleTableFullFails,
                           "サウンドの数が許容量を越えました\n"};
    b.music = HandleTable{HandleTypeMusic, MusicTableSize, MusicSlots, HandleTableFullFails, nullptr};
    return b;
}

// Sound is off again: the object is released and forgotten. -1.
int GiveUpDirectSound() {
    // Called only after directSound was set, so the Release has an object to act on.
    SoundSystem.directSound->Release();
    SoundSystem.directSound = nullptr;
    return -1;
}

// Creates, fills with silence and starts the looping buffer that keeps the
// output running for the program's life. Failures are only logged.
void StartSilenceBuffer() {
    // 44.1 kHz, 2 channels, 16-bit: 4-byte frames and 176400 bytes a second.
    plat::WAVEFORMATEX format = {plat::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
    // 100 frames of 4 bytes make a 400-byte static buffer. Global focus keeps it audible when the
    // program's window is not active.
    plat::DSBUFFERDESC desc = {sizeof(plat::DSBUFFERDESC), plat::DSBCAPS_GLOBALFOCUS | plat::DSBCAPS_STATIC,
                               static_cast<plat::DWORD>(format.nBlockAlign) * 100, 0, &format};
    plat::IDirectSoundBuffer* b = nullptr;
    if (SoundSystem.directSound->CreateSoundBuffer(&desc, &b, nullptr) != plat::DS_OK) {
        WriteLog("無音バッファの作成に失敗しました");
        return;
    }
    void *p1 = nullptr, *p2 = nullptr;
    plat::DWORD n1 = 0, n2 = 0;
    // The whole buffer is locked. A second region can come back as well, so both regions are
    // zeroed.
    if (b->Lock(0, desc.dwBufferBytes, &p1, &n1, &p2, &n2, 0) != plat::DS_OK) {
        WriteLog("無音バッファのロックに失敗しました");
        b->Release();
        return;
    }
    FillBytes(p1, 0, n1);
    if (p2 != nullptr) FillBytes(p2, 0, n2);
    b->Unlock(p1, n1, p2, n2);
    // Loops until EndSoundSystem stops and releases it.
    b->Play(0, 0, plat::DSBPLAY_LOOPING);
    SoundSystem.silenceBuffer = b;
}

const char* OkOrNo(plat::DWORD flags, plat::DWORD flag) {
    return (flags & flag) != 0 ? "OK" : "NO";
}

// The device log; leaves the log indent where it found it.
void LogSoundDevices() {
    // Two indent levels go in, one comes out after the device list and one at the end, so the
    // indent is balanced.
    IncreaseLogIndent();
    plat::DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    SoundSystem.directSound->GetCaps(&caps);
    WriteLog("DirectSound デバイスを列挙します\n");
    IncreaseLogIndent();
    // The enumerator is looked up at run time in the DirectSound library; a failure only leaves
    // the device list out of the log.
    void* module = plat::LoadLibraryA("DSOUND.DLL");
    if (module == nullptr) {
        WriteLog("DSOUND.DLL のロードに失敗しました\n");
    } else {
        auto enumerate = reinterpret_cast<plat::HRESULT (*)(plat::LPDSENUMCALLBACKA, void*)>(
            plat::GetProcAddress(module, "DirectSoundEnumerateA"));
        if (enumerate == nullptr) {
            plat::FreeLibrary(module);
            module = nullptr;
            WriteLog("DirectSound デバイスの列挙用関数のポインタ取得に失敗しました\n");
        } else {
            // EnumSoundDeviceCallback logs each device.
            enumerate(EnumSoundDeviceCallback, nullptr);
        }
    }
    DecreaseLogIndent();
    // Rates in Hz are shown as kHz: 44100 prints as 44.10.
    SoundLogFormat("最大サンプリングレート:%.2fKHz 最小サンプリングレート:%.2fKHz ",
                   caps.dwMaxSecondarySampleRate / 1000.0, caps.dwMinSecondarySampleRate / 1000.0);
    // Hardware memory in bytes is shown as KB: 65536 prints as 64.00.
    SoundLogFormat("総サウンドメモリ領域:%.2fKB 空きサウンドメモリ領域:%.2fKB \n", caps.dwTotalHwMemBytes / 1024.0,
                   caps.dwFreeHwMemBytes / 1024.0);
    WriteLog("利用可能サンプリング精度\n");
    SoundLogFormat(" プライマリ １６bit = %s  ８bit = %s ", OkOrNo(caps.dwFlags, plat::DSCAPS_PRIMARY16BIT),
                   OkOrNo(caps.dwFlags, plat::DSCAPS_PRIMARY8BIT));
    SoundLogFormat(" セカンダリ １６bit = %s  ８bit = %s \n", OkOrNo(caps.dwFlags, plat::DSCAPS_SECONDARY16BIT),
                   OkOrNo(caps.dwFlags, plat::DSCAPS_SECONDARY8BIT));
    WriteLog("利用可能チャンネル\n");
    SoundLogFormat(" プライマリ MONO = %s  STEREO = %s ", OkOrNo(caps.dwFlags, plat::DSCAPS_PRIMARYMONO),
                   OkOrNo(caps.dwFlags, plat::DSCAPS_PRIMARYSTEREO));
    SoundLogFormat(" セカンダリ MONO = %s  STEREO = %s \n", OkOrNo(caps.dwFlags, plat::DSCAPS_SECONDARYMONO),
                   OkOrNo(caps.dwFlags, plat::DSCAPS_SECONDARYSTEREO));
    // Freed here only when enumeration ran; the failure path already freed the library and cleared
    // module.
    if (module != nullptr) plat::FreeLibrary(module);
    DecreaseLogIndent();
}

// DirectMusic output would need the platform's music performance, which this
// program's platform does not offer: its loader is refused, and sound starts
// over on DirectSound alone.
void FallBackFromDirectMusic() {
    WriteLog("DirectSound8 の初期化を行います\n");
    void* loader = nullptr;
    // A loader that does get created is released at once; the failure lines below are written
    // either way.
    if (plat::CoCreateInstance(plat::CLSID_DirectMusicLoader, nullptr, plat::CLSCTX_ALL, plat::IID_IDirectMusicLoader8,
                               &loader) == plat::S_OK)
        static_cast<plat::IUnknown*>(loader)->Release();
    WriteLog("DirectMusicLoader8 オブジェクトの作成に失敗しました\n");
    WriteLog("前バージョンでの初期化処理に移ります\n");
    // Mode 0 is the DirectSound-only path that InitSoundSystem continues with.
    SoundSystem.mode = 0;
}

}  // namespace

SoundSystemBlock SoundSystem = MakeSoundSystemBlock();

int InitSoundSystem() {
    // A second init while sound is running is refused.
    if (SoundSystem.directSound != nullptr) return -1;
    if (SoundSystem.mode == 1) FallBackFromDirectMusic();

    WriteLog("DirectSound の初期化を行います\n");
    WriteLog("DirectSound インターフェースの取得を行います....  ");
    plat::IDirectSound* ds = nullptr;
    // A success code with no object also counts as failure, and directSound stays null, so sound
    // stays off.
    if (plat::CoCreateInstance(plat::CLSID_DirectSound, nullptr, plat::CLSCTX_ALL, plat::IID_IDirectSound,
                               reinterpret_cast<void**>(&ds)) != plat::S_OK ||
        ds == nullptr) {
        SoundSystem.directSound = nullptr;
        return WriteLog("DirectSoundインターフェースの作成に失敗しました\n");
    }
    SoundSystem.directSound = ds;
    WriteLog("成功\n");
    WriteLog("引き続きインターフェースの初期化処理...  ");
    // Initialize with a null device uses the default device.
    if (ds->Initialize(nullptr) != plat::DS_OK) {
        WriteLog("初期化に失敗しました\n");
        return GiveUpDirectSound();
    }
    WriteLog("成功\n");
    // Priority level, set against the desktop window, which allows the primary buffer's format to
    // be set below.
    if (ds->SetCooperativeLevel(plat::GetDesktopWindow(), plat::DSSCL_PRIORITY) != plat::DS_OK) {
        WriteLog("DirectSoundの協調レベルの設定に失敗しました\n");
        return GiveUpDirectSound();
    }
    plat::DSBUFFERDESC primaryDesc = {sizeof(plat::DSBUFFERDESC), plat::DSBCAPS_PRIMARYBUFFER, 0, 0, nullptr};
    if (ds->CreateSoundBuffer(&primaryDesc, &SoundSystem.primaryBuffer, nullptr) != plat::DS_OK) {
        SoundSystem.primaryBuffer = nullptr;
        WriteLog("DirectSoundのプライマリサウンドバッファの作成に失敗しました\n");
        return GiveUpDirectSound();
    }
    plat::DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    ds->GetCaps(&caps);
    plat::WAVEFORMATEX format{};
    format.wFormatTag = plat::WAVE_FORMAT_PCM;
    // The primary format follows the device's capabilities. Stereo 16-bit with a 48000 Hz maximum
    // gives 44100 Hz, 4-byte frames and 176400 bytes a second; a 22050 Hz maximum keeps 22050.
    format.nChannels = (caps.dwFlags & plat::DSCAPS_PRIMARYSTEREO) ? 2 : 1;
    format.wBitsPerSample = (caps.dwFlags & plat::DSCAPS_PRIMARY16BIT) ? 16 : 8;
    format.nSamplesPerSec = caps.dwMaxSecondarySampleRate >= 44100 ? 44100 : caps.dwMaxSecondarySampleRate;
    format.nBlockAlign = static_cast<plat::WORD>(format.wBitsPerSample / 8 * format.nChannels);
    format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    // A rejected format is only logged, and initialization goes on.
    if (SoundSystem.primaryBuffer->SetFormat(&format) != plat::DS_OK)
        WriteLog("DirectSoundのプライマリサウンドバッファのフォーマット設定に失敗しました\n");

    // Silence starts before any sound is made, and its failure does not stop initialization.
    StartSilenceBuffer();
    SoundSystem.createType = 0;
    SoundDecoderSettings.oggBytesPerSample = 2;
    // The stream sound list is set up empty here, before any stream sound can be linked into it.
    InitNodeList(&SoundSystem.streamHead, &SoundSystem.streamTail);
    LogSoundDevices();
    WriteLog("DirectSound の初期化は正常に終了しました\n");
    // Runs after directSound is set, because DeleteAllSoundsImpl refuses while it is null; every
    // record the table holds is deleted.
    DeleteAllSoundsImpl(0);
    return 0;
}

int EndSoundSystem() {
    if (SoundSystem.directSound == nullptr) return -1;
    // Any capture is finished first; with none open, this just returns -1.
    FinishSoundCapture();
    // Handles go while directSound is still set, because FindSoundData and the delete routines
    // refuse once it is null.
    DeleteAllSoundsImpl(0);
    DeleteAllMusicHandles();
    // Only a file the library made: the name is set when music is written to
    // a temporary file, which nothing in this program does.
    if (SoundSystem.tempFileName[0] != '\0') {
        plat::DeleteFileA(SoundSystem.tempFileName);
        SoundSystem.tempFileName[0] = '\0';
    }
    if (SoundSystem.primaryBuffer != nullptr) {
        SoundSystem.primaryBuffer->Stop();
        SoundSystem.primaryBuffer->Release();
        SoundSystem.primaryBuffer = nullptr;
    }
    if (SoundSystem.silenceBuffer != nullptr) {
        SoundSystem.silenceBuffer->Stop();
        SoundSystem.silenceBuffer->Release();
        SoundSystem.silenceBuffer = nullptr;
    }
    // The DirectSound object is released last, after every buffer made from it.
    SoundSystem.directSound->Release();
    SoundSystem.directSound = nullptr;
    WriteLog("DirectSound の終了処理は正常に終了しました\n");
    return 0;
}

plat::BOOL EnumSoundDeviceCallback(plat::GUID*, const char* description, const char* module, void*) {
    SoundLogFormat("モジュール名:%15s  ドライバ記述:%s ", module != nullptr ? module : "",
                   description != nullptr ? description : "");
    // Returning TRUE lets the enumeration go on to the next device.
    return plat::TRUE;
}

SoundData* FindSoundData(int32_t handle) {
    // With sound off no handle resolves, so the play, stop, query and delete routines return -1.
    if (SoundSystem.directSound == nullptr) return nullptr;
    return static_cast<SoundData*>(HandleTableFind(&SoundSystem.sounds, handle));
}
