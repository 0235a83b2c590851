#pragma once
// Library start-up and shut-down, the core's window system, system
// information and COM.
#include <cstdint>

struct SystemInfoBlock;

int RunStartupSequence();   // 0, or -1
int RunShutdownSequence();  // 0
int InitWindowSystem();     // 0, or -1 (already running, no window)
int EndWindowSystem();      // 0
int LogSystemInfo();        // 0
int StartCom();             // 0, or -1
int StopCom();              // 0, or -1
int EmptyShutdownStep();    // 0
SystemInfoBlock* GetSystemTextBlock();
// Decides whether the performance counter is trusted over the multimedia timer.
int RunTimerPrecisionTest();
// The version name appended to "Windows" and the version code for the
// platform's version data; an unknown combination gives "" and leaves *code.
const char* DescribeOsVersion(uint32_t platformId, uint32_t major, uint32_t minor, const char* servicePack,
                              int32_t* code);
