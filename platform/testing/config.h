#pragma once
// Configuration knobs of the stand-ins. The kernel's own knobs have typed
// setters; any stand-in can keep its knobs in the shared store by name
// ("desktop.width", "d3d.profile", ...) without a header of its own here.
// "d3d.profile" names the Direct3D capability profile; its values, and the
// Direct3D fault names, are listed in platform/d3d/d3d_testing.h.
#include <cstdint>
#include <string>

namespace plat::testing {

// MMX flag: -1 follows the processor, 0 or 1 overrides what CPUID reports.
void SetMmxOverride(int value);
int GetMmxOverride();

// Version reported by GetVersionExA: platform id (2 NT, 1 9x, 0 Win32s),
// major, minor, build and the service-pack text. Default NT 5.1.2600 "Service Pack 2".
struct OsVersion {
    uint32_t platformId, major, minor, build;
    char servicePack[128];
};
void SetOsVersion(const OsVersion& version);
OsVersion GetOsVersion();

// OEM and ANSI code page (default 932).
void SetCodePage(unsigned codePage);
unsigned GetCodePage();

// Memory status reported by GlobalMemoryStatus; 0 means "from the machine".
void SetMemoryStatus(uint64_t totalBytes, uint64_t availableBytes);
void GetMemoryStatusOverride(uint64_t* totalBytes, uint64_t* availableBytes);

// Shared store. Unset names give the default.
void SetConfigInt(const char* name, int64_t value);
int64_t GetConfigInt(const char* name, int64_t defaultValue);
void SetConfigString(const char* name, const char* value);
std::string GetConfigString(const char* name, const char* defaultValue);

}  // namespace plat::testing
