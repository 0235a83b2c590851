#pragma once
// COM creation: a registry where the stand-ins register a factory per class
// id. CoCreateInstance looks the class up, asks the factory for the interface
// and fails with REGDB_E_CLASSNOTREG for a class nobody registered.
#include "platform/kernel/win_types.h"

namespace plat {

struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

  protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;

// Fault name: "CoInitialize".
HRESULT CoInitialize(void* reserved);
void CoUninitialize();
// Number of CoInitialize calls not yet matched by CoUninitialize.
int ComInitCount();

// Makes an object of the class and returns the interface asked for in *out
// (S_OK), or an error with *out null. Fault name: "CoCreateInstance" for any
// class, or "CoCreateInstance:<name given at registration>".
using ComFactory = HRESULT (*)(REFIID iid, void** out);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID iid, void** out);
// Registers (or replaces, or with a null factory removes) a class. The name is
// used for fault injection and logs. Returns 0.
int RegisterComClass(REFCLSID clsid, const char* name, ComFactory factory);

}  // namespace plat
