// The DirectInput objects of both versions: initialisation, device
// enumeration and device creation; the COM classes; the shared identifiers
// and data formats.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/dinput/dinput_internal.h"
#include "platform/dinput/pads.h"
#include "platform/testing/testing.h"

namespace plat {

namespace {

// Every id here shares Data1, Data2 and Data4; only Data3 carries n, so each of the values 1 to 13
// below gives a distinct id.
constexpr GUID MakeId(uint32_t n) {
    return GUID{0x6B7A4449u, 0x4E50, static_cast<uint16_t>(n), {'K', 'Z', 'D', 'I', 'N', 'P', 'U', 'T'}};
}

}  // namespace

const CLSID CLSID_DirectInput = MakeId(1);
const CLSID CLSID_DirectInput8 = MakeId(2);
const IID IID_IDirectInput7A = MakeId(3);
const IID IID_IDirectInput8A = MakeId(4);
const IID IID_IDirectInputDevice7A = MakeId(5);
const IID IID_IDirectInputDevice8A = MakeId(6);
const GUID GUID_SysMouse = MakeId(7);
const GUID GUID_SysKeyboard = MakeId(8);
const GUID GUID_Sine = MakeId(9);
const GUID GUID_ConstantForce = MakeId(10);
const GUID DIPROP_BUFFERSIZE = MakeId(11);
const GUID DIPROP_RANGE = MakeId(12);
const GUID DIPROP_DEADZONE = MakeId(13);

// No object list is given; each format is described only by its data size: 256 bytes for the
// keyboard, and the size of the state struct for the mouse and the joystick.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 16, 0x2, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 16, 0x2, sizeof(DIMOUSESTATE2), 0, nullptr};
const DIDATAFORMAT c_dfDIJoystick = {sizeof(DIDATAFORMAT), 16, 0x1, sizeof(DIJOYSTATE), 0, nullptr};

namespace dinput_detail {

// Created on first use and never deleted, so the counters stay valid for objects released during
// static destruction; the reset hook is registered once, at that first use.
LiveCounts& Counts() {
    static LiveCounts* counts = [] {
        // The read counts start again with every test; the live counts follow the objects.
        testing::RegisterResetHook([] {
            Counts().keyboardReads = 0;
            Counts().padReads = 0;
        });
        return new LiveCounts;  // lives until the process ends
    }();
    return *counts;
}

// The specific name is tried first and || stops at the first match, so a call uses up at most one
// fault. For example, "Acquire" with kind "mouse" tries "Acquire:mouse" and then "Acquire". Longer
// names are cut to 95 characters.
bool DiFault(const char* call, const char* kind) {
    char full[96];
    std::snprintf(full, sizeof full, "%s:%s", call, kind);
    return testing::ConsumeFault(full) || testing::ConsumeFault(call);
}

}  // namespace dinput_detail

using namespace dinput_detail;

namespace {

constexpr DWORD DeviceTypeAll = 0;
constexpr DWORD DeviceTypeMouse = 2;
constexpr DWORD DeviceTypeKeyboard = 3;

// What both versions do; they differ in the version they accept and in how a
// device is asked for.
template <class Interface>
class DirectInputObject : public Interface {
  public:
    // lowest and highest bound the version that Initialize accepts. Each object adds to the live
    // count here and removes itself from it in the destructor.
    DirectInputObject(const IID& iid, const char* name, DWORD lowest, DWORD highest)
        : iid_(iid), name_(name), lowest_(lowest), highest_(highest) {
        ++Counts().objects;
    }
    // Only the one interface id given at construction is answered.
    HRESULT QueryInterface(REFIID iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!(iid == iid_)) return E_NOINTERFACE;
        AddRef();
        *out = this;
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // References start at 1, and the object deletes itself when the count reaches 0.
    ULONG Release() override {
        if (--refs_ > 0) return refs_;
        delete this;
        return 0;
    }
    // The fault check comes before the version check. For example, DirectInput7 accepts 0x500 (in
    // 0x300..0x700), refuses 0x200 as too old and 0x800 as too new.
    HRESULT Initialize(HINSTANCE, DWORD version) override {
        if (testing::ConsumeFault((std::string("Initialize:") + name_).c_str())) return DIERR_GENERIC;
        if (version < lowest_) return DIERR_OLDDIRECTINPUTVERSION;
        if (version > highest_) return DIERR_BETADIRECTINPUTVERSION;
        initialized_ = true;
        return DI_OK;
    }
    HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, void* context, DWORD) override {
        if (!initialized_) return DIERR_NOTINITIALIZED;
        if (!callback) return DIERR_INVALIDPARAM;
        // Offers one device; false once the callback asks to stop.
        auto offer = [&](DWORD kind, const GUID& instance, const GUID& product, const char* name,
                         const char* productName) {
            DIDEVICEINSTANCEA info = {};
            info.dwSize = sizeof info;
            info.guidInstance = instance;
            info.guidProduct = product;
            info.dwDevType = kind;
            std::snprintf(info.tszInstanceName, MAX_PATH, "%s", name);
            std::snprintf(info.tszProductName, MAX_PATH, "%s", productName);
            return callback(&info, context) != DIENUM_STOP;
        };
        // Type 0 offers everything; any other type offers only its exact kind, and an unknown type
        // offers nothing but still returns DI_OK.
        const bool all = type == DeviceTypeAll;
        if ((all || type == DeviceTypeMouse) && !offer(DeviceTypeMouse, GUID_SysMouse, GUID_SysMouse, "Mouse", "Mouse"))
            return DI_OK;
        if ((all || type == DeviceTypeKeyboard) &&
            !offer(DeviceTypeKeyboard, GUID_SysKeyboard, GUID_SysKeyboard, "Keyboard", "Keyboard"))
            return DI_OK;
        if (all || type == DIDEVTYPE_JOYSTICK) {
            // ListPads returns at most MaxPads, so the count fits this array.
            pads::PadInfo list[pads::MaxPads];
            const int n = pads::ListPads(list, pads::MaxPads);
            for (int i = 0; i < n; ++i)
                if (!offer(DIDEVTYPE_JOYSTICK, list[i].instance, list[i].product, list[i].name, list[i].productName))
                    return DI_OK;
        }
        return DI_OK;
    }

  protected:
    // Protected, so the object can be destroyed only through Release.
    ~DirectInputObject() override { --Counts().objects; }
    // out is cleared before any other check, so every failure leaves it null; aggregation is
    // refused even before initialisation is checked.
    HRESULT MakeDevice(REFGUID instance, IDirectInputDevice7A** out, IUnknown* outer) {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        if (!initialized_) return DIERR_NOTINITIALIZED;
        return CreateInputDevice(instance, out);
    }

  private:
    ULONG refs_ = 1;
    bool initialized_ = false;
    const IID& iid_;
    const char* name_;
    DWORD lowest_, highest_;
};

class DirectInput7 final : public DirectInputObject<IDirectInput7A> {
  public:
    DirectInput7() : DirectInputObject(IID_IDirectInput7A, "DirectInput7", 0x300, 0x700) {}
    HRESULT CreateDeviceEx(REFGUID instance, REFIID iid, void** out, IUnknown* outer) override {
        if (!out) return DIERR_INVALIDPARAM;
        *out = nullptr;
        // Either device interface id is accepted, and both get the same device object.
        if (!(iid == IID_IDirectInputDevice7A) && !(iid == IID_IDirectInputDevice8A)) return DIERR_NOINTERFACE;
        IDirectInputDevice7A* device = nullptr;
        const HRESULT hr = MakeDevice(instance, &device, outer);
        *out = device;
        return hr;
    }
};

class DirectInput8 final : public DirectInputObject<IDirectInput8A> {
  public:
    // Only version 0x800 is accepted.
    DirectInput8() : DirectInputObject(IID_IDirectInput8A, "DirectInput8", 0x800, 0x800) {}
    HRESULT CreateDevice(REFGUID instance, IDirectInputDevice8A** out, IUnknown* outer) override {
        return MakeDevice(instance, out, outer);
    }
};

// The new object starts with one reference. A successful QueryInterface raises it to 2, and
// Release brings it back to 1, which the caller then holds. If QueryInterface fails, Release takes
// it to 0 and the object is deleted.
template <class Object>
HRESULT Factory(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    auto* o = new (std::nothrow) Object();
    if (!o) return E_OUTOFMEMORY;
    const HRESULT hr = o->QueryInterface(iid, out);
    o->Release();
    return hr;
}

// The classes are known from program start: whoever calls the objects'
// methods links this file, and with it this registration.
struct ClassRegistrar {
    // Runs during static initialisation of this file, before main.
    ClassRegistrar() { RegisterDirectInputClasses(); }
} g_classRegistrar;

}  // namespace

// Each CLSID is registered under a name and with a factory that makes the matching object.
int RegisterDirectInputClasses() {
    RegisterComClass(CLSID_DirectInput, "DirectInput7", Factory<DirectInput7>);
    RegisterComClass(CLSID_DirectInput8, "DirectInput8", Factory<DirectInput8>);
    return 0;
}

}  // namespace plat
