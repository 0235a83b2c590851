// DirectInput devices and effects: the system keyboard and mouse over the
// window stand-in's keyboard and mouse, joypads over the pads, and the
// force-feedback effects, which run the pads' motors. Also the test view.
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/dinput/dinput_internal.h"
#include "platform/dinput/dinput_testing.h"
#include "platform/dinput/pads.h"
#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"
#include "platform/user/user.h"
#include "platform/user/user_controls.h"

namespace plat {

namespace dinput_detail {

namespace {

using dinput_testing::DeviceKind;

// Implements DirectInput devices and force-feedback effects for the keyboard, the mouse and the
// pads. CreateInputDevice picks the kind from the instance GUID, builds an InputDevice and adds it
// to a mutex-guarded registry, which the key-change listener and the test view walk. A device
// needs SetDataFormat and SetCooperativeLevel before Acquire, and GetDeviceState works only while
// acquired. Joypad devices create effects and list them in effects_ without taking a reference.
// Start, Stop, Unacquire, a read and each release recompute the pad motors from the effects still
// playing. When a device is freed its effects are orphaned, and their later Start or Stop returns
// DIERR_NOTINITIALIZED.
constexpr HRESULT DIERR_OBJECTNOTFOUND = static_cast<HRESULT>(0x80070002u);
// Axis slots in DIJOYSTATE order, lX through lRz; a DIPH_BYOFFSET property maps dwObj / 4 onto
// these indices.
constexpr int AxisCount = 6;

// Gives the "kind" half of each DiFault query. Every kind other than keyboard or mouse reports as
// "joystick".
const char* KindName(DeviceKind kind) {
    switch (kind) {
    case DeviceKind::Keyboard:
        return "keyboard";
    case DeviceKind::Mouse:
        return "mouse";
    default:
        return "joystick";
    }
}

class InputDevice;

// The creator gets the one initial reference. device_ is a plain back pointer, and the device's
// effects_ list holds the effect without a reference of its own. Counts().effects tracks live
// effects.
class InputEffect final : public IDirectInputEffect {
  public:
    InputEffect(InputDevice* device, bool sine, DWORD strength, DWORD duration)
        : device_(device), sine_(sine), strength_(strength), duration_(duration) {
        ++Counts().effects;
    }
    // No interface id is answered, IUnknown included; out is cleared only when non-null.
    HRESULT QueryInterface(REFIID, void** out) override {
        if (out) *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;
    HRESULT Start(DWORD iterations, DWORD flags) override;
    HRESULT Stop() override;

    // Motor strength 0..10000 while it plays, else 0; an effect of limited
    // length ends once its time has run out.
    DWORD PlayingStrength() {
        // The signed difference survives clock wraparound: with endsAt_ 0xFFFFFFF0 and a clock of
        // 0x10 the difference is 0x20, so the effect has ended. A finished effect is marked
        // stopped here, as a side effect of asking its strength.
        if (running_ && endsAt_ != 0 && static_cast<int32_t>(timeGetTime() - endsAt_) >= 0) running_ = false;
        return running_ ? strength_ : 0;
    }
    bool Sine() const { return sine_; }
    bool Running() const { return running_; }
    void Halt() { running_ = false; }
    // Called when the owning device is freed. Afterwards Start and Stop fail, and Release skips
    // Forget.
    void Orphan() {
        device_ = nullptr;
        running_ = false;
    }

  private:
    // Private, so the only way to free an effect is the last Release.
    ~InputEffect() override { --Counts().effects; }
    ULONG refs_ = 1;
    InputDevice* device_;
    bool sine_;
    DWORD strength_;
    DWORD duration_;  // microseconds, 0xFFFFFFFF endless
    bool running_ = false;
    DWORD endsAt_ = 0;  // clock value, 0: endless
};

// One class serves all three kinds, and kind_ selects behaviour in each call. Each axis starts
// with range 0..65535 and dead zone 0, and the reference count starts at 1.
class InputDevice final : public IDirectInputDevice7A {
  public:
    InputDevice(DeviceKind kind, const pads::PadInfo* pad) : kind_(kind) {
        ++Counts().devices;
        if (pad) pad_ = *pad;
        for (int a = 0; a < AxisCount; ++a) {
            rangeMin_[a] = 0;
            rangeMax_[a] = 65535;
            deadZone_[a] = 0;
        }
        // Baseline for the mouse deltas, so the first read reports only motion since creation.
        if (kind == DeviceKind::Mouse) GetMouseTotals(&lastMouse_);
    }

    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        // Accepts the version 7 and version 8 device ids only, not IUnknown.
        if (!(iid == IID_IDirectInputDevice7A) && !(iid == IID_IDirectInputDevice8A)) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override;

    HRESULT GetDeviceInfo(DIDEVICEINSTANCEA* info) override {
        if (!info) return DIERR_INVALIDPARAM;
        std::memset(info, 0, sizeof *info);
        info->dwSize = sizeof *info;
        if (kind_ == DeviceKind::Joystick) {
            info->guidInstance = pad_.instance;
            info->guidProduct = pad_.product;
            info->dwDevType = DIDEVTYPE_JOYSTICK;
            std::memcpy(info->tszInstanceName, pad_.name, MAX_PATH);
            std::memcpy(info->tszProductName, pad_.productName, MAX_PATH);
        } else {
            const bool keyboard = kind_ == DeviceKind::Keyboard;
            info->guidInstance = info->guidProduct = keyboard ? GUID_SysKeyboard : GUID_SysMouse;
            info->dwDevType = keyboard ? 3 : 2;
            std::strcpy(info->tszInstanceName, keyboard ? "Keyboard" : "Mouse");
            std::strcpy(info->tszProductName, keyboard ? "Keyboard" : "Mouse");
        }
        return DI_OK;
    }

    // Compares pointers: only the library's own format object for this kind is accepted, not an
    // equal copy. The format cannot change while acquired.
    HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
        if (DiFault("SetDataFormat", KindName(kind_))) return DIERR_GENERIC;
        if (acquired_) return DIERR_ACQUIRED;
        const DIDATAFORMAT* wanted = kind_ == DeviceKind::Keyboard ? &c_dfDIKeyboard
                                     : kind_ == DeviceKind::Mouse  ? &c_dfDIMouse2
                                                                   : &c_dfDIJoystick;
        if (format != wanted) return DIERR_INVALIDPARAM;
        format_ = format;
        return DI_OK;
    }

    HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
        if (DiFault("SetCooperativeLevel", KindName(kind_))) return DIERR_GENERIC;
        const bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
        const bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
        // Exactly one of exclusive/nonexclusive and one of foreground/background must be set. For
        // example, 0x5 (exclusive, foreground) passes and 0x3 fails.
        if (exclusive == shared || foreground == background) return DIERR_INVALIDPARAM;
        if (!IsWindow(window)) return DIERR_INVALIDPARAM;
        if (acquired_) return DIERR_ACQUIRED;
        cooperation_ = flags;
        window_ = window;
        return DI_OK;
    }

    HRESULT SetProperty(REFGUID property, const DIPROPHEADER* header) override {
        if (DiFault("SetProperty", KindName(kind_))) return DIERR_GENERIC;
        if (!header) return DIERR_INVALIDPARAM;
        // A buffer size is accepted for every kind; it is only stored and shown in the test view.
        if (property == DIPROP_BUFFERSIZE) {
            if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHow != DIPH_DEVICE) return DIERR_INVALIDPARAM;
            if (acquired_) return DIERR_ACQUIRED;
            bufferSize_ = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            return DI_OK;
        }
        const bool range = property == DIPROP_RANGE;
        if (!range && !(property == DIPROP_DEADZONE)) return DIERR_UNSUPPORTED;
        if (kind_ != DeviceKind::Joystick) return DIERR_UNSUPPORTED;
        if (header->dwSize != (range ? sizeof(DIPROPRANGE) : sizeof(DIPROPDWORD))) return DIERR_INVALIDPARAM;
        // DIPH_DEVICE covers all of the pad's axes. With axisCount 0, last is -1, so nothing
        // changes but DI_OK is still returned.
        int first = 0, last = pad_.axisCount - 1;
        if (header->dwHow == DIPH_BYOFFSET) {
            // The offset must be a multiple of 4 and inside the pad's axes. For example, DIJOFS_RY
            // (16) is axis 4 and is found only when the pad has at least five axes.
            if (header->dwObj % 4 != 0 || header->dwObj / 4 >= static_cast<DWORD>(pad_.axisCount))
                return DIERR_OBJECTNOTFOUND;
            first = last = static_cast<int>(header->dwObj / 4);
        } else if (header->dwHow != DIPH_DEVICE) {
            return DIERR_INVALIDPARAM;
        }
        if (range) {
            const auto* r = reinterpret_cast<const DIPROPRANGE*>(header);
            // The range must be non-empty; equal bounds are rejected.
            if (r->lMin >= r->lMax) return DIERR_INVALIDPARAM;
            for (int a = first; a <= last; ++a) {
                rangeMin_[a] = r->lMin;
                rangeMax_[a] = r->lMax;
            }
        } else {
            const DWORD zone = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
            // The zone is in hundredths of a percent (0..10000); ScaleAxis uses it as zone / 10000
            // of full deflection.
            if (zone > DI_FFNOMINALMAX) return DIERR_INVALIDPARAM;
            for (int a = first; a <= last; ++a) deadZone_[a] = zone;
        }
        return DI_OK;
    }

    HRESULT CreateEffect(REFGUID effect, const DIEFFECT* parameters, IDirectInputEffect** out,
                         IUnknown* outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (kind_ != DeviceKind::Joystick) return DIERR_UNSUPPORTED;
        const bool sine = effect == GUID_Sine;
        if (!sine && !(effect == GUID_ConstantForce)) return DIERR_UNSUPPORTED;
        if (DiFault("CreateEffect", sine ? "sine" : "constant")) return DIERR_GENERIC;
        // Without parameters the effect has strength 0 and plays endlessly once started.
        DWORD strength = 0, duration = 0xFFFFFFFFu;
        if (parameters) {
            const DWORD wantSize = sine ? sizeof(DIPERIODIC) : sizeof(DICONSTANTFORCE);
            if (parameters->cbTypeSpecificParams != wantSize || !parameters->lpvTypeSpecificParams ||
                parameters->dwGain > DI_FFNOMINALMAX)
                return DIERR_INVALIDPARAM;
            DWORD magnitude;
            if (sine) {
                magnitude = static_cast<const DIPERIODIC*>(parameters->lpvTypeSpecificParams)->dwMagnitude;
            } else {
                const LONG m = static_cast<const DICONSTANTFORCE*>(parameters->lpvTypeSpecificParams)->lMagnitude;
                // The negation is done in 64 bits so that the most negative LONG still turns
                // positive before the clamp.
                magnitude = static_cast<DWORD>(m < 0 ? -static_cast<int64_t>(m) : m);
            }
            if (magnitude > DI_FFNOMINALMAX) magnitude = DI_FFNOMINALMAX;
            // Strength is the clamped magnitude scaled by gain. For example, magnitude 8000 with
            // gain 5000 gives 8000 * 5000 / 10000 = 4000.
            strength = magnitude * parameters->dwGain / DI_FFNOMINALMAX;
            duration = parameters->dwDuration;
        }
        auto* e = new (std::nothrow) InputEffect(this, sine, strength, duration);
        if (!e) return E_OUTOFMEMORY;
        // No reference is taken here. The effect leaves this list through Forget when it is
        // released, or through Orphan when the device goes.
        effects_.push_back(e);
        *out = e;
        return DI_OK;
    }

    HRESULT SetEventNotification(HANDLE event) override {
        if (DiFault("SetEventNotification", KindName(kind_))) return DIERR_GENERIC;
        if (acquired_) return DIERR_ACQUIRED;
        // The event is only stored here. SignalIfListening sets it, and only for an acquired
        // keyboard.
        event_ = event;
        // Joypads are read on request only: they never set their event.
        return kind_ == DeviceKind::Joystick ? DI_POLLEDDEVICE : DI_OK;
    }

    HRESULT Acquire() override {
        if (DiFault("Acquire", KindName(kind_))) return DIERR_GENERIC;
        // SetDataFormat and SetCooperativeLevel must both have succeeded first. A second Acquire
        // changes nothing and returns DI_NOEFFECT.
        if (!format_ || !window_) return DIERR_INVALIDPARAM;
        if (acquired_) return DI_NOEFFECT;
        if ((cooperation_ & DISCL_FOREGROUND) && GetForegroundWindow() != window_) return DIERR_OTHERAPPHASPRIO;
        acquired_ = true;
        // Rebaselines the mouse, so the first read after acquiring covers only motion since then.
        if (kind_ == DeviceKind::Mouse) GetMouseTotals(&lastMouse_);
        return DI_OK;
    }

    HRESULT Unacquire() override {
        if (!acquired_) return DI_NOEFFECT;
        acquired_ = false;
        // Losing the device stops what it plays.
        for (InputEffect* e : effects_) e->Halt();
        // Every effect is now halted, so both motors are driven to 0.
        UpdateMotors();
        return DI_OK;
    }

    HRESULT Poll() override {
        if (!acquired_) return DIERR_NOTACQUIRED;
        // Only joypads report a real poll; the keyboard and mouse answer DI_NOEFFECT.
        return kind_ == DeviceKind::Joystick ? DI_OK : DI_NOEFFECT;
    }

    HRESULT GetDeviceState(DWORD size, void* state) override;

    // Runs the pad's motors from the effects that play: constant forces on
    // the strong motor, periodic ones on the light motor.
    void UpdateMotors() {
        if (kind_ != DeviceKind::Joystick) return;
        DWORD low = 0, high = 0;
        // PlayingStrength also retires timed-out effects. Strengths add up per motor and are then
        // clamped. For example, sines of 7000 and 6000 sum to 13000, clamp to 10000 and give
        // 65535. A lone constant force of 5000 gives 5000 * 65535 / 10000 = 32767.
        for (InputEffect* e : effects_) (e->Sine() ? high : low) += e->PlayingStrength();
        if (low > DI_FFNOMINALMAX) low = DI_FFNOMINALMAX;
        if (high > DI_FFNOMINALMAX) high = DI_FFNOMINALMAX;
        pads::SetPadMotors(pad_.instance, static_cast<uint16_t>(low * 65535 / DI_FFNOMINALMAX),
                           static_cast<uint16_t>(high * 65535 / DI_FFNOMINALMAX));
    }
    // Called by a released effect, so a running effect stops driving the motors once it is gone.
    void Forget(InputEffect* effect) {
        for (size_t i = 0; i < effects_.size(); ++i)
            if (effects_[i] == effect) effects_.erase(effects_.begin() + static_cast<long>(i));
        UpdateMotors();
    }
    // Effects may start or stop only under exclusive acquisition.
    bool ExclusivelyAcquired() const { return acquired_ && (cooperation_ & DISCL_EXCLUSIVE); }

    // The key-change listener sets the event of every acquired keyboard.
    void SignalIfListening() {
        if (kind_ == DeviceKind::Keyboard && acquired_ && event_) SetEvent(event_);
    }

    // A non-joystick device shows an empty name.
    dinput_testing::DeviceView View() {
        dinput_testing::DeviceView v = {};
        v.kind = kind_;
        v.name = kind_ == DeviceKind::Joystick ? pad_.name : "";
        v.acquired = acquired_;
        v.cooperativeLevel = cooperation_;
        v.window = window_;
        v.hasEvent = event_ != nullptr;
        v.bufferSize = bufferSize_;
        for (int a = 0; a < AxisCount; ++a) {
            v.rangeMin[a] = rangeMin_[a];
            v.rangeMax[a] = rangeMax_[a];
            v.deadZone[a] = deadZone_[a];
        }
        v.effects = static_cast<int>(effects_.size());
        for (InputEffect* e : effects_) {
            // Asked first so that effects whose time has run out are counted as stopped.
            e->PlayingStrength();
            v.runningEffects += e->Running();
        }
        return v;
    }

  private:
    ~InputDevice() override { --Counts().devices; }

    // The device is lost when a foreground device's window is no longer in
    // front, or the pad went away.
    bool StillHeld() {
        // Only foreground devices can lose their window; background devices always count as held.
        // Pad removal is caught in GetDeviceState when ReadPad fails.
        if ((cooperation_ & DISCL_FOREGROUND) && GetForegroundWindow() != window_) return false;
        return true;
    }

    // Maps a raw value to -1..1, dividing positives by 32767 and negatives by 32768. The dead zone
    // is cut out and the rest stretched back to full scale, then placed in the axis range. For
    // example, zone 2000 and raw 16384 give f about 0.5 and (0.5 - 0.2) / 0.8 = 0.375; the default
    // range then yields 32767.5 + 0.375 * 32767.5, about 45056. Raw 0 gives 32768, because lround
    // rounds the half away from zero.
    LONG ScaleAxis(int a, int32_t raw) const {
        double f = raw >= 0 ? raw / 32767.0 : raw / 32768.0;
        const double zone = deadZone_[a] / 10000.0;
        const double magnitude = std::fabs(f);
        // A dead zone of 10000 always takes this branch for raw values in the 16-bit range, which
        // keeps 1.0 - zone out of the division.
        if (magnitude <= zone) {
            f = 0.0;
        } else {
            f = (f < 0 ? -1.0 : 1.0) * (magnitude - zone) / (1.0 - zone);
        }
        const double centre = (static_cast<double>(rangeMin_[a]) + rangeMax_[a]) / 2.0;
        const double half = (static_cast<double>(rangeMax_[a]) - rangeMin_[a]) / 2.0;
        return static_cast<LONG>(std::lround(centre + f * half));
    }

    ULONG refs_ = 1;
    DeviceKind kind_;
    pads::PadInfo pad_ = {};
    const DIDATAFORMAT* format_ = nullptr;
    DWORD cooperation_ = 0;
    HWND window_ = nullptr;
    bool acquired_ = false;
    HANDLE event_ = nullptr;
    DWORD bufferSize_ = 0;
    LONG rangeMin_[AxisCount];
    LONG rangeMax_[AxisCount];
    DWORD deadZone_[AxisCount];
    MouseTotals lastMouse_ = {};
    std::vector<InputEffect*> effects_;

    friend class InputEffect;
};

// Live devices, for the key-change listener and the test view.
struct DeviceRegistry {
    std::mutex mutex;
    std::vector<InputDevice*> devices;
};
DeviceRegistry& Registry() {
    static DeviceRegistry* registry = new DeviceRegistry;  // lives until the process ends
    return *registry;
}

// The registry lock is held while every device is signalled.
void OnKeyChange() {
    DeviceRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (InputDevice* d : r.devices) d->SignalIfListening();
}

// On the last release, effects are orphaned rather than freed, so their holders keep valid
// pointers. With the list empty, UpdateMotors stops the pad's motors. The device then leaves the
// registry under the lock before deletion.
ULONG InputDevice::Release() {
    if (--refs_ > 0) return refs_;
    for (InputEffect* e : effects_) e->Orphan();
    effects_.clear();
    UpdateMotors();
    {
        DeviceRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.mutex);
        for (size_t i = 0; i < r.devices.size(); ++i)
            if (r.devices[i] == this) r.devices.erase(r.devices.begin() + static_cast<long>(i));
    }
    delete this;
    return 0;
}

HRESULT InputDevice::GetDeviceState(DWORD size, void* state) {
    if (DiFault("GetDeviceState", KindName(kind_))) return DIERR_GENERIC;
    // The size must equal the set format's data size, for example 256 for the keyboard; any
    // mismatch is rejected before the acquisition check.
    if (!format_ || !state || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (!StillHeld()) {
        // Unacquiring halts the effects, so the motors stop along with the loss.
        Unacquire();
        return DIERR_INPUTLOST;
    }
    switch (kind_) {
    case DeviceKind::Keyboard:
        testing::NoteKeyboardRead(testing::ScriptMoment::KeyboardDeviceRead);
        // Scripted input is delivered before the snapshot, so scripted keys appear in this same
        // read.
        DeliverScriptedInput(1);
        GetKeysDown(static_cast<BYTE*>(state));
        ++Counts().keyboardReads;
        return DI_OK;
    case DeviceKind::Mouse: {
        MouseTotals now;
        GetMouseTotals(&now);
        auto* m = static_cast<DIMOUSESTATE2*>(state);
        m->lX = now.motionX - lastMouse_.motionX;
        m->lY = now.motionY - lastMouse_.motionY;
        m->lZ = now.wheel - lastMouse_.wheel;
        std::memcpy(m->rgbButtons, now.buttons, sizeof m->rgbButtons);
        // The next read measures from here, so the deltas never count the same movement twice.
        lastMouse_ = now;
        return DI_OK;
    }
    case DeviceKind::Joystick: {
        pads::PadReading raw;
        // A failed read is treated as the pad having gone away.
        if (!pads::ReadPad(pad_.instance, &raw)) {
            Unacquire();
            return DIERR_INPUTLOST;
        }
        UpdateMotors();  // effects of limited length end here
        DIJOYSTATE s = {};
        LONG* axes[AxisCount] = {&s.lX, &s.lY, &s.lZ, &s.lRx, &s.lRy, &s.lRz};
        // Axes the pad does not have stay 0. The POV entries default to centred, and a bit b set
        // in raw.buttons becomes 0x80 in rgbButtons[b].
        for (int a = 0; a < AxisCount && a < pad_.axisCount; ++a) *axes[a] = ScaleAxis(a, raw.axes[a]);
        for (DWORD& pov : s.rgdwPOV) pov = 0xFFFFFFFFu;
        if (pad_.hasHat && raw.hat >= 0) s.rgdwPOV[0] = static_cast<DWORD>(raw.hat);
        for (int b = 0; b < 32 && b < pad_.buttonCount; ++b) s.rgbButtons[b] = (raw.buttons >> b) & 1 ? 0x80 : 0;
        std::memcpy(state, &s, sizeof s);
        ++Counts().padReads;
        return DI_OK;
    }
    }
    return DIERR_GENERIC;
}

// An orphaned effect has no device to remove itself from.
ULONG InputEffect::Release() {
    if (--refs_ > 0) return refs_;
    if (device_) device_->Forget(this);
    delete this;
    return 0;
}

// Flags are ignored, and each Start resets the end time. The end is the duration in milliseconds
// times iterations, capped at 0x7FFFFFFF so the signed test in PlayingStrength stays valid. For
// example, 500000 µs and 3 iterations end 1500 ms later. Zero iterations end at once, so
// UpdateMotors below already sees the effect stopped.
HRESULT InputEffect::Start(DWORD iterations, DWORD) {
    if (!device_) return DIERR_NOTINITIALIZED;
    if (!device_->ExclusivelyAcquired()) return DIERR_NOTEXCLUSIVEACQUIRED;
    running_ = true;
    endsAt_ = 0;
    if (duration_ != 0xFFFFFFFFu && iterations != 0xFFFFFFFFu) {
        const uint64_t ms = static_cast<uint64_t>(duration_ / 1000) * iterations;
        endsAt_ = timeGetTime() + static_cast<DWORD>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
        // 0 marks an endless effect, so a computed end of 0 is moved to 1.
        if (endsAt_ == 0) endsAt_ = 1;
    }
    device_->UpdateMotors();
    return DI_OK;
}

// Stopping is checked against exclusive acquisition, just as Start is.
HRESULT InputEffect::Stop() {
    if (!device_) return DIERR_NOTINITIALIZED;
    if (!device_->ExclusivelyAcquired()) return DIERR_NOTEXCLUSIVEACQUIRED;
    running_ = false;
    device_->UpdateMotors();
    return DI_OK;
}

}  // namespace

// out must be non-null, since it is written before any check. For a pad GUID, the last matching
// entry from ListPads wins, and an unknown GUID fails before the fault check.
HRESULT CreateInputDevice(REFGUID instance, IDirectInputDevice7A** out) {
    *out = nullptr;
    DeviceKind kind = DeviceKind::Joystick;
    pads::PadInfo pad = {};
    if (instance == GUID_SysKeyboard) {
        kind = DeviceKind::Keyboard;
    } else if (instance == GUID_SysMouse) {
        kind = DeviceKind::Mouse;
    } else {
        pads::PadInfo list[pads::MaxPads];
        const int n = pads::ListPads(list, pads::MaxPads);
        int found = -1;
        for (int i = 0; i < n; ++i)
            if (list[i].instance == instance) found = i;
        if (found < 0) return DIERR_DEVICENOTREG;
        pad = list[found];
    }
    if (DiFault("CreateDevice", KindName(kind))) return DIERR_GENERIC;
    auto* device = new (std::nothrow) InputDevice(kind, kind == DeviceKind::Joystick ? &pad : nullptr);
    if (!device) return E_OUTOFMEMORY;
    // Each new keyboard registers the listener again.
    if (kind == DeviceKind::Keyboard) SetKeyChangeListener(OnKeyChange);
    {
        DeviceRegistry& r = Registry();
        std::lock_guard<std::mutex> hold(r.mutex);
        r.devices.push_back(device);
    }
    *out = device;
    return DI_OK;
}

}  // namespace dinput_detail

namespace dinput_testing {

Counters GetCounters() {
    dinput_detail::LiveCounts& c = dinput_detail::Counts();
    return {c.objects, c.devices, c.effects, c.keyboardReads, c.padReads};
}

// Views are built under the registry lock, and building one may retire effects whose time has run
// out.
std::vector<DeviceView> ListDevices() {
    dinput_detail::DeviceRegistry& r = dinput_detail::Registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    std::vector<DeviceView> out;
    for (dinput_detail::InputDevice* d : r.devices) out.push_back(d->View());
    return out;
}

}  // namespace dinput_testing

}  // namespace plat
