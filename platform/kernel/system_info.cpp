/*
 * Provides process-wide services over the C library and POSIX: a process heap on malloc and free,
 * debugger output, version, memory and code-page answers, CPUID queries, a module handle and
 * process exit. The heap and module handles are simply addresses of file-local variables, so a
 * handle is checked by comparing it with that address. Version, memory, code page and MMX results
 * come from plat::testing when it holds an override, and from the running system otherwise.
 */
#include "platform/kernel/system_info.h"

#include <sys/sysinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "platform/testing/config.h"
#include "platform/testing/debug_output.h"
#include "platform/testing/faults.h"

namespace plat {
namespace {
int processHeap;  // its address is the heap's handle
// Its address is the module handle returned for a null name.
char moduleMarker;
}  // namespace

HANDLE GetProcessHeap() {
    return &processHeap;
}

void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    // Any other heap handle fails without setting an error.
    if (heap != &processHeap) return nullptr;
    if (testing::ConsumeFault("HeapAlloc")) return nullptr;
    // A zero-byte request becomes one byte, so a successful call always returns a non-null block.
    if (bytes == 0) bytes = 1;
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, bytes) : std::malloc(bytes);
}

BOOL HeapFree(HANDLE heap, DWORD, void* block) {
    if (heap != &processHeap) return FALSE;
    std::free(block);
    return TRUE;
}

void OutputDebugStringA(LPCSTR text) {
    testing::WriteDebugOutput(text);
}

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    // The caller must set dwOSVersionInfoSize to at least the size of the structure.
    if (!info || info->dwOSVersionInfoSize < sizeof(OSVERSIONINFOA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    testing::OsVersion v = testing::GetOsVersion();
    info->dwMajorVersion = v.major;
    info->dwMinorVersion = v.minor;
    info->dwBuildNumber = v.build;
    info->dwPlatformId = v.platformId;
    // The whole field is copied and its last byte then forced to 0, so the string always ends
    // inside the array.
    std::memcpy(info->szCSDVersion, v.servicePack, sizeof(info->szCSDVersion));
    info->szCSDVersion[sizeof(info->szCSDVersion) - 1] = 0;
    return TRUE;
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
    if (!status) return;
    uint64_t total = 0, avail = 0;
    testing::GetMemoryStatusOverride(&total, &avail);
    // A total of 0 means no override was set, so the real page counts are used.
    if (total == 0) {
        long pages = sysconf(_SC_PHYS_PAGES), free = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
        // A negative sysconf result (unknown value) gives 0 instead of a wrapped size.
        total = pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
        avail = free > 0 && size > 0 ? uint64_t(free) * uint64_t(size) : 0;
    }
    // The library keeps these in 32-bit fields.
    auto clamp = [](uint64_t v) -> SIZE_T { return v > 0xFFFFFFFFull ? 0xFFFFFFFFull : v; };
    status->dwLength = sizeof(MEMORYSTATUS);
    // Computed from the unclamped values; e.g. total 8 GiB with 2 GiB free gives 100 - 25 = 75. A
    // total of 0 reports load 0 rather than dividing by zero.
    status->dwMemoryLoad = total ? static_cast<DWORD>(100 - (avail * 100) / total) : 0;
    status->dwTotalPhys = clamp(total);
    status->dwAvailPhys = clamp(avail);
    status->dwTotalPageFile = clamp(total);
    status->dwAvailPageFile = clamp(avail);
    status->dwTotalVirtual = 0x7FFE0000u;
    status->dwAvailVirtual = 0x7FFE0000u;
}

UINT GetOEMCP() {
    return testing::GetCodePage();
}
UINT GetACP() {
    return testing::GetCodePage();
}

int QueryCpuId(uint32_t leaf, uint32_t regs[4]) {
    if (!regs) return 0;
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__x86_64__) || defined(__i386__)
    // The top bit of the leaf picks the basic or the extended range; leaves above that range's
    // maximum, or any leaf when CPUID reports none, stay all zero.
    unsigned max = __get_cpuid_max(leaf & 0x80000000u, nullptr);
    if (max != 0 && leaf <= max) __cpuid_count(leaf, 0, regs[0], regs[1], regs[2], regs[3]);
    if (leaf == 1) {
        int mmx = testing::GetMmxOverride();
        // Bit 23 of EDX in leaf 1 is the MMX flag; an override of 0 clears it, 1 sets it, and any
        // other value keeps the processor's answer.
        if (mmx == 0) regs[3] &= ~(1u << 23);
        if (mmx == 1) regs[3] |= 1u << 23;
    }
    return 1;
#else
    (void)leaf;
    return 0;
#endif
}

int HasMmx() {
    uint32_t r[4];
    // Without CPUID only an override of exactly 1 reports MMX.
    if (!QueryCpuId(1, r)) return testing::GetMmxOverride() == 1;
    return (r[3] >> 23) & 1;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    // Any named module gives null; only the calling program's own handle is offered.
    if (moduleName) return nullptr;
    return reinterpret_cast<HMODULE>(&moduleMarker);
}

void ExitProcess(UINT exitCode) {
    // _exit skips stdio flushing and atexit handlers, so buffered output is written here first.
    std::fflush(nullptr);
    // Only the low 8 bits survive as the exit status, e.g. 0x1FF gives 255.
    _exit(static_cast<int>(exitCode & 0xFF));
}

}  // namespace plat
