#pragma once
// Process-wide services: heap, debugger output, version, processor, memory,
// code pages, module handle and process exit.
#include "platform/kernel/win_types.h"

namespace plat {

// The process heap. HeapAlloc gives null on failure (fault name "HeapAlloc").
HANDLE GetProcessHeap();
constexpr DWORD HEAP_ZERO_MEMORY = 0x8;
void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes);
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

// The debugger sink: stderr when enabled, and the capture buffer of
// plat::testing when a test asked for it; otherwise dropped.
void OutputDebugStringA(LPCSTR text);

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
// Reports NT 5.1 build 2600 "Service Pack 2" unless plat::testing says other.
BOOL GetVersionExA(OSVERSIONINFOA* info);

struct MEMORYSTATUS {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    SIZE_T dwTotalPhys;  // clamped to 32 bits as the library's fields are
    SIZE_T dwAvailPhys;
    SIZE_T dwTotalPageFile;
    SIZE_T dwAvailPageFile;
    SIZE_T dwTotalVirtual;
    SIZE_T dwAvailVirtual;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

// Code pages: 932 unless plat::testing sets another OEM code page.
UINT GetOEMCP();
UINT GetACP();
constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
// Shift-JIS <-> UTF-16 through iconv. Sizes and results in characters, as
// the platform's calls; size 0 asks for the length needed. 0 on failure.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* text, int textBytes, WCHAR* out, int outChars);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* text, int textChars, char* out, int outBytes,
                        const char* defaultChar, BOOL* usedDefault);

// CPUID: fills eax..edx of the leaf and returns 1, or 0 when the processor has
// no CPUID (not x86). The MMX bit of leaf 1 follows the plat::testing override.
int QueryCpuId(uint32_t leaf, uint32_t regs[4]);
// 1 when the processor has MMX (or the override says so).
int HasMmx();

HMODULE GetModuleHandleA(LPCSTR moduleName);  // a dummy handle for null

// Ends the process. ExitProcess((UINT)-1) gives exit status 255.
[[noreturn]] void ExitProcess(UINT exitCode);

}  // namespace plat
