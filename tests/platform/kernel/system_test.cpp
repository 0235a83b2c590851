/*
 * Exercises the emulated system services of the kernel layer: the process heap, the version query,
 * debugger output, code page conversion, CPUID, memory status, clocks, a small COM class registry
 * and process exit. Most tests steer the layer through plat::testing controls: fault injection, a
 * forced version, the code page, the MMX flag, memory figures and a virtual clock. The fixture
 * resets those controls before and after each test, so one test's settings do not carry into the
 * next. TearDown also calls CoUninitialize until the COM count is zero, which balances any
 * CoInitialize a test left open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/testing/testing.h"

namespace {

class System : public ::testing::Test {
  protected:
    void SetUp() override { plat::testing::ResetTestControls(); }
    // COM is uninitialised before the reset, so a test that stopped midway still leaves the count
    // at zero for the next one.
    void TearDown() override {
        while (plat::ComInitCount() > 0) plat::CoUninitialize();
        plat::testing::ResetTestControls();
    }
};

TEST_F(System, HeapWithInjectedFailures) {
    plat::HANDLE heap = plat::GetProcessHeap();
    ASSERT_NE(heap, nullptr);
    void* a = plat::HeapAlloc(heap, plat::HEAP_ZERO_MEMORY, 64);
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(static_cast<unsigned char*>(a)[i], 0);
    // The count of 2 matches the two failing calls below. The third call, a zero-byte request,
    // succeeds again.
    plat::testing::InjectFault("HeapAlloc", 2);
    EXPECT_EQ(plat::HeapAlloc(heap, 0, 8), nullptr);
    EXPECT_EQ(plat::HeapAlloc(heap, 0, 8), nullptr);
    void* b = plat::HeapAlloc(heap, 0, 0);  // a 0-byte block is still a block
    EXPECT_NE(b, nullptr);
    // HeapFree returns nonzero for both blocks, the zero-byte one included.
    EXPECT_NE(plat::HeapFree(heap, 0, a), 0);
    EXPECT_NE(plat::HeapFree(heap, 0, b), 0);
    // A null heap handle gives no block.
    EXPECT_EQ(plat::HeapAlloc(nullptr, 0, 8), nullptr);
}

// Without configuration the version is NT 5.1, build 2600, "Service Pack 2". SetOsVersion replaces
// these figures.
TEST_F(System, VersionIsXpUnlessConfigured) {
    plat::OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof(v);
    ASSERT_TRUE(plat::GetVersionExA(&v));
    EXPECT_EQ(v.dwPlatformId, plat::VER_PLATFORM_WIN32_NT);
    EXPECT_EQ(v.dwMajorVersion, 5u);
    EXPECT_EQ(v.dwMinorVersion, 1u);
    EXPECT_EQ(v.dwBuildNumber, 2600u);
    EXPECT_STREQ(v.szCSDVersion, "Service Pack 2");
    plat::testing::OsVersion vista{2, 6, 0, 6000, ""};
    plat::testing::SetOsVersion(vista);
    ASSERT_TRUE(plat::GetVersionExA(&v));
    EXPECT_EQ(v.dwMajorVersion, 6u);
    EXPECT_STREQ(v.szCSDVersion, "");
    // A declared size of 4 bytes is too small for the structure, so the call is refused.
    v.dwOSVersionInfoSize = 4;
    EXPECT_FALSE(plat::GetVersionExA(&v));
}

// Strings written while capture is on are joined exactly as given: the CR LF stays, the null
// pointer adds nothing, and the raw bytes pass through unconverted.
TEST_F(System, DebuggerOutputReachesTheCapture) {
    plat::testing::StartDebugCapture();
    plat::OutputDebugStringA("one\r\n");
    plat::OutputDebugStringA(nullptr);
    plat::OutputDebugStringA("\x83\x5C");
    EXPECT_EQ(plat::testing::TakeDebugCapture(), "one\r\n\x83\x5C");
}

TEST_F(System, CodePagesAndConversions) {
    // Both code pages report 932 until SetCodePage changes them, as the last check shows for the
    // OEM one.
    EXPECT_EQ(plat::GetOEMCP(), 932u);
    EXPECT_EQ(plat::GetACP(), 932u);
    plat::WCHAR wide[8] = {};
    // "ソa" in Shift-JIS: U+30BD and 'a'; -1 includes the terminator.
    EXPECT_EQ(plat::MultiByteToWideChar(932, 0,
                                        "\x83\x5C"
                                        "a",
                                        -1, wide, 8),
              3);
    EXPECT_EQ(wide[0], 0x30BD);
    EXPECT_EQ(wide[1], u'a');
    EXPECT_EQ(wide[2], 0);
    // With no output buffer only the length is returned: 2 wide characters for the 3 input bytes,
    // since an explicit count of 3 adds no terminator.
    EXPECT_EQ(plat::MultiByteToWideChar(plat::CP_ACP, 0,
                                        "\x83\x5C"
                                        "a",
                                        3, nullptr, 0),
              2);  // length only
    // One WCHAR cannot hold both characters, so the call returns 0 and does not write a truncated
    // result.
    EXPECT_EQ(plat::MultiByteToWideChar(932, 0,
                                        "\x83\x5C"
                                        "a",
                                        3, wide, 1),
              0);  // too small
    char narrow[8] = {};
    // The 2 wide characters convert back to 3 bytes, a two-byte character and 'a', with no
    // terminator because the count excludes one.
    EXPECT_EQ(plat::WideCharToMultiByte(932, 0, wide, 2, narrow, 8, nullptr, nullptr), 3);
    EXPECT_EQ(std::string(narrow, 3),
              "\x83\x5C"
              "a");
    // An unknown code page number fails with 0.
    EXPECT_EQ(plat::MultiByteToWideChar(12345, 0, "a", 1, wide, 8), 0);  // unknown code page
    plat::testing::SetCodePage(949);
    EXPECT_EQ(plat::GetOEMCP(), 949u);
}

// Leaf 0 returns the vendor string in EBX, EDX, ECX order, which regs[1], regs[3] and regs[2] hold
// here, and regs[0] is the highest leaf supported. Bit 23 of EDX in leaf 1 is the MMX flag. The
// override sets both that bit and what HasMmx reports.
TEST_F(System, CpuIdAndTheMmxOverride) {
    uint32_t regs[4];
    // Skipped where QueryCpuId reports that CPUID is not available.
    if (!plat::QueryCpuId(0, regs)) GTEST_SKIP() << "no CPUID on this processor";
    char vendor[13] = {};
    std::memcpy(vendor, &regs[1], 4);
    std::memcpy(vendor + 4, &regs[3], 4);
    std::memcpy(vendor + 8, &regs[2], 4);
    EXPECT_GT(std::strlen(vendor), 0u);
    EXPECT_GE(regs[0], 1u);
    plat::testing::SetMmxOverride(0);
    plat::QueryCpuId(1, regs);
    EXPECT_EQ((regs[3] >> 23) & 1, 0u);
    EXPECT_EQ(plat::HasMmx(), 0);
    plat::testing::SetMmxOverride(1);
    plat::QueryCpuId(1, regs);
    EXPECT_EQ((regs[3] >> 23) & 1, 1u);
    EXPECT_EQ(plat::HasMmx(), 1);
}

// Figures are clamped to 32 bits: 64 GiB total becomes 0xFFFFFFFF, while 1 GiB available fits and
// passes through unchanged. Setting both to 0 drops the configured figures, and those then
// reported must still keep available within total.
TEST_F(System, MemoryStatusIsClampedTo32Bits) {
    plat::MEMORYSTATUS m{};
    plat::testing::SetMemoryStatus(64ull << 30, 1ull << 30);
    plat::GlobalMemoryStatus(&m);
    EXPECT_EQ(m.dwTotalPhys, 0xFFFFFFFFu);
    EXPECT_EQ(m.dwAvailPhys, 1ull << 30);
    plat::testing::SetMemoryStatus(0, 0);
    plat::GlobalMemoryStatus(&m);
    EXPECT_GT(m.dwTotalPhys, 0u);
    EXPECT_LE(m.dwTotalPhys, 0xFFFFFFFFu);
    EXPECT_LE(m.dwAvailPhys, m.dwTotalPhys);
}

// The virtual clock starts at 0xFFFFFFFF ms. Sleep(2) advances it to 0x100000001, and timeGetTime
// keeps the low 32 bits, giving 1. The performance counter runs at 1 GHz on the same clock, so it
// reads 0x100000001 × 1,000,000 ticks.
TEST_F(System, ClocksFollowTheVirtualClock) {
    plat::testing::UseVirtualClock(0xFFFFFFFFull, 0);
    EXPECT_EQ(plat::timeGetTime(), 0xFFFFFFFFu);
    plat::Sleep(2);
    EXPECT_EQ(plat::timeGetTime(), 1u);  // wraps like the platform's timer
    plat::LARGE_INTEGER f, c;
    EXPECT_TRUE(plat::QueryPerformanceFrequency(&f));
    EXPECT_EQ(f.QuadPart, 1000000000);
    EXPECT_TRUE(plat::QueryPerformanceCounter(&c));
    EXPECT_EQ(c.QuadPart, static_cast<int64_t>(0x100000001ull * 1000000));
    // The local time is set before the clock restarts at 0. From one second before midnight on the
    // last day of February in a non-leap year, 1500 ms rolls into the first of March at
    // 00:00:00.500.
    plat::testing::SetVirtualLocalTime({2010, 2, 28, 23, 59, 59});
    plat::testing::UseVirtualClock(0, 0);
    plat::Sleep(1500);
    plat::SYSTEMTIME t;
    plat::GetLocalTime(&t);
    EXPECT_EQ(t.wYear, 2010);
    EXPECT_EQ(t.wMonth, 3);
    EXPECT_EQ(t.wDay, 1);
    EXPECT_EQ(t.wHour, 0);
    EXPECT_EQ(t.wSecond, 0);
    EXPECT_EQ(t.wMilliseconds, 500);
    plat::TIMECAPS caps;
    // timeGetDevCaps succeeds and reports a 1 ms minimum period.
    EXPECT_EQ(plat::timeGetDevCaps(&caps, sizeof(caps)), plat::TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
}

// A minimal COM object whose count starts at 1 for its creator. QueryInterface returns the object
// itself for any IID and adds a reference, and Release deletes the object when the count reaches
// zero.
struct Widget : plat::IUnknown {
    int refs = 1;
    plat::HRESULT QueryInterface(plat::REFIID, void** out) override {
        *out = this;
        ++refs;
        return plat::S_OK;
    }
    plat::ULONG AddRef() override { return ++refs; }
    plat::ULONG Release() override {
        int left = --refs;
        if (left == 0) delete this;
        return left;
    }
};
// Only kWidgetClass is ever registered. kUnknownClass stays unregistered so that creating it gives
// REGDB_E_CLASSNOTREG.
const plat::CLSID kWidgetClass = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
const plat::CLSID kUnknownClass = {0x99999999, 0, 0, {0}};
const plat::IID kWidgetIid = {0xAABBCCDD, 1, 2, {0}};
// Factory given to RegisterComClass. It ignores the IID and returns a new Widget whose single
// reference belongs to the caller.
plat::HRESULT MakeWidget(plat::REFIID, void** out) {
    *out = new Widget;
    return plat::S_OK;
}

TEST_F(System, ComCreatesRegisteredClassesOnly) {
    plat::RegisterComClass(kWidgetClass, "Widget", MakeWidget);
    // out starts non-null so the test can see a failing CoCreateInstance clear it.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_LT(plat::CoCreateInstance(kWidgetClass, nullptr, plat::CLSCTX_ALL, kWidgetIid, &out),
              0);  // before CoInitialize
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plat::CoInitialize(nullptr), plat::S_OK);
    ASSERT_EQ(plat::CoCreateInstance(kWidgetClass, nullptr, plat::CLSCTX_ALL, kWidgetIid, &out), plat::S_OK);
    ASSERT_NE(out, nullptr);
    // Releasing the one reference from MakeWidget deletes the object.
    EXPECT_EQ(static_cast<Widget*>(out)->Release(), 0u);
    EXPECT_EQ(plat::CoCreateInstance(kUnknownClass, nullptr, plat::CLSCTX_ALL, kWidgetIid, &out),
              plat::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    // The fault key joins the call name with the registered name "Widget", and one failure is
    // armed.
    plat::testing::InjectFault("CoCreateInstance:Widget", 1);
    EXPECT_EQ(plat::CoCreateInstance(kWidgetClass, nullptr, plat::CLSCTX_ALL, kWidgetIid, &out), plat::E_FAIL);
    // A null output pointer gives E_POINTER.
    EXPECT_EQ(plat::CoCreateInstance(kWidgetClass, nullptr, plat::CLSCTX_ALL, kWidgetIid, nullptr), plat::E_POINTER);
    // Registering a null factory removes the class.
    plat::RegisterComClass(kWidgetClass, "Widget", nullptr);  // removed
    EXPECT_EQ(plat::CoCreateInstance(kWidgetClass, nullptr, plat::CLSCTX_ALL, kWidgetIid, &out),
              plat::REGDB_E_CLASSNOTREG);
    plat::CoUninitialize();
    EXPECT_EQ(plat::ComInitCount(), 0);
    // A failed CoInitialize leaves the count at zero, so no matching CoUninitialize is owed.
    plat::testing::InjectFault("CoInitialize", 1);
    EXPECT_LT(plat::CoInitialize(nullptr), 0);
    EXPECT_EQ(plat::ComInitCount(), 0);
}

// The host keeps the low byte of the exit code: (UINT)-1 is 0xFFFFFFFF, whose low byte is 255. The
// threadsafe style runs each death test in a newly executed child.
TEST(SystemDeath, ExitProcessMinusOneGives255) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(plat::ExitProcess(static_cast<plat::UINT>(-1)), ::testing::ExitedWithCode(255), "");
    EXPECT_EXIT(plat::ExitProcess(3), ::testing::ExitedWithCode(3), "");
}

}  // namespace
