// The DirectSound object: device bring-up on a back end, cooperative level,
// capabilities, buffer creation and duplication, the device enumeration and
// the COM class.
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/dsound/dsound_internal.h"
#include "platform/testing/clock.h"
#include "platform/testing/config.h"
#include "platform/testing/faults.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace {

// The default output before the primary format is set.
constexpr DWORD DefaultOutputRate = 44100;

// Asks for the plain name first and then for "name:kind", using up at most one fault per call.
// Fault("CreateSoundBuffer", "primary") therefore fires on a plain "CreateSoundBuffer" fault
// before it looks for "CreateSoundBuffer:primary", so a plain-name fault hits either kind.
bool Fault(const char* name, const char* kind = nullptr) {
    if (testing::ConsumeFault(name)) return true;
    if (kind == nullptr) return false;
    std::string full = std::string(name) + ":" + kind;
    return testing::ConsumeFault(full.c_str());
}

// The COM class factory. The new device starts with its one reference, owned by the object. The
// live device count rises here and falls in ReleaseDevice when the last reference goes.
HRESULT DirectSoundFactory(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    auto* device = new (std::nothrow) AudioDevice{};
    if (device == nullptr) return E_OUTOFMEMORY;
    auto* object = new (std::nothrow) IDirectSound{};
    if (object == nullptr) {
        delete device;
        return E_OUTOFMEMORY;
    }
    object->device = device;
    ++DsLiveCounters().devices;
    const HRESULT hr = object->QueryInterface(iid, out);
    // Release drops the factory's own hold. On success the caller keeps the reference
    // QueryInterface added. On an unknown iid the object goes, and its device reference goes with
    // it.
    object->Release();
    return hr;
}

// A format the mixer plays: PCM, one or two channels of 8 or 16 bits, blocks
// of exactly one frame, a rate a buffer may have. The bytes-per-second field
// is not used and not checked.
bool PlayableFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
    if (f.nChannels != 1 && f.nChannels != 2) return false;
    if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
    // The block size must be exactly one frame: 4 for 16-bit stereo, 1 for 8-bit mono.
    if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
    return f.nSamplesPerSec >= DSBFREQUENCY_MIN && f.nSamplesPerSec <= DSBFREQUENCY_MAX;
}

// Wraps a voice, or null for the primary buffer, in a buffer object. Every buffer holds its own
// device reference, dropped in IDirectSoundBuffer::Release, so the device outlives the DirectSound
// object while any buffer remains.
IDirectSoundBuffer* NewBuffer(AudioDevice* device, Voice* voice) {
    auto* b = new (std::nothrow) IDirectSoundBuffer{};
    if (b == nullptr) return nullptr;
    b->device = device;
    b->voice = voice;
    RetainDevice(device);
    ++DsLiveCounters().buffers;
    return b;
}

// Copies every field of like (format, flags, frequency, volume, pan, gains) onto the given memory,
// but the copy starts stopped, not looping, at frame 0. On allocation failure it returns null and
// leaves memory->users alone.
Voice* NewVoice(SampleMemory* memory, const Voice* like) {
    auto* v = new (std::nothrow) Voice(*like);
    if (v == nullptr) return nullptr;
    v->memory = memory;
    v->playing = false;
    v->looping = false;
    v->position = 0;
    return v;
}

// With no back end the enumeration lists nothing and returns TRUE. Otherwise it lists the primary
// driver with a null GUID, then the one device under the back end's description and module. A
// FALSE from the callback for the first entry skips the second.
BOOL EnumerateInto(LPDSENUMCALLBACKA callback, void* context) {
    static GUID deviceGuid = {0x4B5A4C49, 0x4155, 0x4449, {0x4F, 0x30, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
    const AudioBackend* backend = ChooseAudioBackend();
    if (backend == &NoAudioBackend) return TRUE;
    if (!callback(nullptr, "Primary Sound Driver", "", context)) return FALSE;
    return callback(&deviceGuid, backend->description, backend->module, context);
}

// The class and the module are known from program start: whoever calls the
// object's methods links this file, and with it this registration.
struct ClassRegistrar {
    // Runs during static initialisation, before main.
    ClassRegistrar() { RegisterDirectSoundClass(); }
} g_classRegistrar;

}  // namespace

IDirectSound* OpenSharedDirectSound() {
    // A borrowed object shares the device already open. Its Release only drops the reference taken
    // here and never closes the output.
    if (AudioDevice* open = CurrentOpenDevice(); open != nullptr) {
        auto* object = new (std::nothrow) IDirectSound{};
        if (object == nullptr) {
            ReleaseDevice(open);
            return nullptr;
        }
        object->device = open;  // the reference CurrentOpenDevice took
        object->borrowed = true;
        return object;
    }
    IDirectSound* own = nullptr;
    if (DirectSoundFactory(IID_IDirectSound, reinterpret_cast<void**>(&own)) != S_OK) return nullptr;
    // A failed Initialize leaves the object holding only the factory's reference, so this Release
    // frees it together with its device.
    if (own->Initialize(nullptr) != DS_OK) {
        own->Release();
        return nullptr;
    }
    own->device->cooperativeLevel = DSSCL_NORMAL;  // no window of its own to name
    return own;
}

DsCounters& DsLiveCounters() {
    static DsCounters counters;
    return counters;
}

void RetainDevice(AudioDevice* device) {
    device->refs.fetch_add(1);
}

void ReleaseDevice(AudioDevice* device) {
    // fetch_sub returns the count from before the decrement, so 1 means this call dropped the last
    // reference.
    if (device->refs.fetch_sub(1) != 1) return;
    --DsLiveCounters().devices;
    delete device;
}

void CatchUpOutput(AudioDevice* device) {
    // Only clock-paced outputs catch up here. A back end with its own thread mixes on its own
    // schedule, and a closed device mixes nothing.
    if (!device->open || device->backend == nullptr || device->backend->ownThread) return;
    // A read of the clock, like timeGetTime: on the virtual clock it moves
    // time on by the read step, so a loop that only asks whether a sound
    // still plays does see it end.
    const uint64_t now = testing::ClockNowNanoseconds();
    // A clock at or before the base, as right after SetOutputRate, has nothing due.
    if (now <= device->startNanoseconds) return;
    const uint64_t elapsed = now - device->startNanoseconds;
    const uint64_t rate = device->mixer.rate;
    // Frames due since the base, split into whole seconds and the remainder so that elapsed times
    // rate cannot overflow 64 bits. For 1.5 s at 44100 Hz: 1 * 44100 + 500000000 * 44100 /
    // 1000000000 = 66150.
    const uint64_t due = elapsed / 1000000000u * rate + elapsed % 1000000000u * rate / 1000000000u;
    if (due <= device->framesDone) return;
    // Renders only the frames not yet mixed, then records the total so the next call goes on from
    // there.
    device->backend->Render(device, due - device->framesDone);
    device->framesDone = due;
}

void SetOutputRate(AudioDevice* device, DWORD rate) {
    if (rate == device->mixer.rate) return;
    // Frames due so far are mixed at the old rate first. The base then restarts at the current
    // clock with no frames done, so time already passed is not counted again at the new rate.
    CatchUpOutput(device);
    device->mixer.rate = rate;
    device->startNanoseconds = testing::ClockPeekNanoseconds();
    device->framesDone = 0;
}

// ---- IDirectSound ----------------------------------------------------------

HRESULT IDirectSound::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    // Only IID_IDirectSound is answered; any other iid gets E_NOINTERFACE.
    if (iid == IID_IDirectSound) {
        AddRef();
        *out = this;
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG IDirectSound::AddRef() {
    return ++refs;
}

ULONG IDirectSound::Release() {
    // A Release past zero does nothing and returns 0.
    if (refs == 0) return 0;
    if (--refs != 0) return refs;
    // An object from OpenSharedDirectSound drops only its device reference; the output stays open
    // for the object that opened it.
    if (borrowed) {
        ReleaseDevice(device);
        delete this;
        return 0;
    }
    // The output ends with the object; buffers still held keep their memory
    // and state but are no longer played.
    ForgetOpenDevice(device);
    // Close runs before the mutex is taken. open is then cleared under the mutex, where
    // CatchUpOutput and the mixing path read it.
    if (device->open) {
        device->backend->Close(device);
        std::lock_guard<std::mutex> hold(device->mutex);
        device->open = false;
    }
    // Buffers still alive hold their own references, so the device itself may live on.
    ReleaseDevice(device);
    delete this;
    return 0;
}

HRESULT IDirectSound::Initialize(const GUID* deviceGuid) {
    // Initialize runs once per device; a second call fails and changes nothing.
    if (device->initialized) return DSERR_ALREADYINITIALIZED;
    if (deviceGuid != nullptr) return DSERR_NODRIVER;  // only the default device
    if (Fault("DirectSound::Initialize")) return DSERR_NODRIVER;
    const AudioBackend* backend = ChooseAudioBackend();
    if (backend == &NoAudioBackend) return DSERR_NODRIVER;
    // Output defaults to 44100 Hz, 16-bit stereo until SetFormat on the primary buffer. Frames of
    // 4 bytes give 176400 bytes per second.
    device->mixer.rate = DefaultOutputRate;
    device->primaryFormat = {WAVE_FORMAT_PCM, 2, DefaultOutputRate, DefaultOutputRate * 4, 4, 16, 0};
    device->backend = backend;
    // The clock base is set before Open, so a clock-paced back end counts its frames from here.
    device->startNanoseconds = testing::ClockPeekNanoseconds();
    device->framesDone = 0;
    if (backend->Open(device) != 0) {
        // No output device: the buffers still run, on the clock.
        device->backend = &NullAudioBackend;
        // The result of the null back end's Open is not checked.
        NullAudioBackend.Open(device);
    }
    device->open = true;
    device->initialized = true;
    // Listed as open only after every field is set, so CurrentOpenDevice never hands out a
    // half-initialised device.
    NoteOpenDevice(device);
    return DS_OK;
}

HRESULT IDirectSound::SetCooperativeLevel(HWND window, DWORD level) {
    if (!device->initialized) return DSERR_UNINITIALIZED;
    // Only the normal and priority levels are taken; SetFormat on the primary buffer later needs
    // at least priority.
    if (window == nullptr || (level != DSSCL_NORMAL && level != DSSCL_PRIORITY)) return DSERR_INVALIDPARAM;
    if (Fault("SetCooperativeLevel")) return DSERR_GENERIC;
    device->cooperativeLevel = level;
    return DS_OK;
}

HRESULT IDirectSound::GetCaps(DSCAPS* caps) {
    // The size check comes before the initialisation check, so a bad dwSize gives
    // DSERR_INVALIDPARAM even on an uninitialised device.
    if (caps == nullptr || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    if (!device->initialized) return DSERR_UNINITIALIZED;
    constexpr DWORD allFormats = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                                 DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO | DSCAPS_SECONDARY8BIT |
                                 DSCAPS_SECONDARY16BIT;
    // Each reported field comes from a setting. The defaults are every PCM format and the full
    // secondary rate range; fields not named here are left as the caller passed them.
    caps->dwFlags = static_cast<DWORD>(testing::GetConfigInt("dsound.caps.flags", allFormats));
    caps->dwMinSecondarySampleRate = static_cast<DWORD>(testing::GetConfigInt("dsound.caps.minrate", DSBFREQUENCY_MIN));
    caps->dwMaxSecondarySampleRate = static_cast<DWORD>(testing::GetConfigInt("dsound.caps.maxrate", DSBFREQUENCY_MAX));
    // A software device: no sound memory of its own.
    caps->dwTotalHwMemBytes = static_cast<DWORD>(testing::GetConfigInt("dsound.caps.totalmem", 0));
    caps->dwFreeHwMemBytes = static_cast<DWORD>(testing::GetConfigInt("dsound.caps.freemem", 0));
    return DS_OK;
}

HRESULT IDirectSound::CreateSoundBuffer(const DSBUFFERDESC* desc, IDirectSoundBuffer** out, IUnknown* outer) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (outer != nullptr) return DSERR_NOAGGREGATION;
    if (!device->initialized) return DSERR_UNINITIALIZED;
    // A level of 0 means SetCooperativeLevel has not yet succeeded; OpenSharedDirectSound sets one
    // itself.
    if (device->cooperativeLevel == 0) return DSERR_PRIOLEVELNEEDED;
    if (desc == nullptr || desc->dwSize != sizeof(DSBUFFERDESC)) return DSERR_INVALIDPARAM;

    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
        // The primary buffer takes neither a size nor a format.
        if (desc->dwBufferBytes != 0 || desc->lpwfxFormat != nullptr) return DSERR_INVALIDPARAM;
        if (Fault("CreateSoundBuffer", "primary")) return DSERR_GENERIC;
        // One primary buffer per device. Later requests add a reference to the same object until
        // its last Release clears device->primary.
        if (device->primary != nullptr) {
            device->primary->AddRef();
            *out = device->primary;
            return DS_OK;
        }
        // The primary buffer gets no voice, so the mixer never sees it.
        IDirectSoundBuffer* b = NewBuffer(device, nullptr);
        if (b == nullptr) return DSERR_OUTOFMEMORY;
        device->primary = b;
        *out = b;
        return DS_OK;
    }

    if (desc->lpwfxFormat == nullptr) return DSERR_INVALIDPARAM;
    // The format is copied once, and that copy is what gets checked and used.
    const WAVEFORMATEX format = *desc->lpwfxFormat;
    if (!PlayableFormat(format)) return DSERR_BADFORMAT;
    // A buffer must hold at least one whole frame, which keeps Voice::frames at 1 or more.
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX ||
        desc->dwBufferBytes < format.nBlockAlign)
        return DSERR_INVALIDPARAM;
    if (Fault("CreateSoundBuffer", "secondary")) return DSERR_GENERIC;

    auto* memory = new (std::nothrow) SampleMemory{};
    if (memory == nullptr) return DSERR_OUTOFMEMORY;
    memory->bytes = static_cast<uint8_t*>(std::malloc(desc->dwBufferBytes));
    if (memory->bytes == nullptr) {
        delete memory;
        return DSERR_OUTOFMEMORY;
    }
    // A new buffer holds silence.
    std::memset(memory->bytes, format.wBitsPerSample == 8 ? 0x80 : 0, desc->dwBufferBytes);
    memory->size = desc->dwBufferBytes;
    memory->users = 1;

    Voice like{};
    like.bytes = desc->dwBufferBytes;
    // Bytes past the last whole frame are never played: 1001 bytes of 4-byte frames give 250
    // frames.
    like.frames = desc->dwBufferBytes / format.nBlockAlign;
    like.blockAlign = format.nBlockAlign;
    like.channels = format.nChannels;
    like.bits = format.wBitsPerSample;
    like.formatRate = format.nSamplesPerSec;
    like.flags = desc->dwFlags;
    // Frequency 0 plays at the format's rate. Volume and pan of 0 give unity gain on both sides.
    like.frequency = 0;
    like.volume = 0;
    like.pan = 0;
    SetVoiceGains(&like);
    Voice* voice = NewVoice(memory, &like);
    IDirectSoundBuffer* b = voice != nullptr ? NewBuffer(device, voice) : nullptr;
    if (b == nullptr) {
        // voice may be null here when NewVoice failed; deleting null does nothing.
        delete voice;
        std::free(memory->bytes);
        delete memory;
        return DSERR_OUTOFMEMORY;
    }
    {
        // The voice list changes under the mutex because the back end's thread walks it while
        // mixing.
        std::lock_guard<std::mutex> hold(device->mutex);
        device->mixer.voices.push_back(voice);
    }
    *out = b;
    return DS_OK;
}

HRESULT IDirectSound::DuplicateSoundBuffer(IDirectSoundBuffer* original, IDirectSoundBuffer** out) {
    if (out == nullptr) return DSERR_INVALIDPARAM;
    *out = nullptr;
    if (!device->initialized) return DSERR_UNINITIALIZED;
    // The original must be a secondary buffer of this same device with references left.
    if (original == nullptr || original->refs == 0 || original->voice == nullptr || original->device != device)
        return DSERR_INVALIDPARAM;
    if (Fault("DuplicateSoundBuffer")) return DSERR_GENERIC;
    Voice* voice = nullptr;
    {
        std::lock_guard<std::mutex> hold(device->mutex);
        // The copy is made under the mutex because the mixer may be moving the original's
        // position. The duplicate keeps the original's frequency, volume and pan but starts
        // stopped at frame 0.
        voice = NewVoice(original->voice->memory, original->voice);
        if (voice == nullptr) return DSERR_OUTOFMEMORY;
        // users counts the buffers over the shared samples; the last such buffer's Release frees
        // them.
        ++voice->memory->users;
    }
    // NewBuffer only touches atomic counts, so it runs outside the mutex.
    IDirectSoundBuffer* b = NewBuffer(device, voice);
    std::lock_guard<std::mutex> hold(device->mutex);
    if (b == nullptr) {
        // On failure the shared count is taken back, so the original still frees the memory when
        // it goes.
        --voice->memory->users;
        delete voice;
        return DSERR_OUTOFMEMORY;
    }
    device->mixer.voices.push_back(voice);
    *out = b;
    return DS_OK;
}

HRESULT DirectSoundEnumerateA(LPDSENUMCALLBACKA callback, void* context) {
    if (callback == nullptr) return DSERR_INVALIDPARAM;
    // A FALSE from the callback ends the listing early, but the call still returns DS_OK.
    EnumerateInto(callback, context);
    return DS_OK;
}

int RegisterDirectSoundClass() {
    RegisterComClass(CLSID_DirectSound, "DirectSound", DirectSoundFactory);
    RegisterModuleExport("DSOUND.DLL", "DirectSoundEnumerateA",
                         reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&DirectSoundEnumerateA)));
    return 0;
}

}  // namespace plat
