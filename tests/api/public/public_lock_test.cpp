// Every public function against the library lock: the locking ones wait while
// another thread holds it, give what their routine gives and leave the lock
// free; the lock-free ones never queue; a wait lets others in between its
// passes; calls nest on the thread that holds the lock; and the end destroys
// the lock, which the next start sets up again.
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <type_traits>

#include "api/public_api.h"
#include "core/clocks.h"
#include "core/library_lock.h"
#include "core/random.h"
#include "core/system/message_pump.h"
#include "core/system_state.h"
#include "font/font_system.h"
#include "graphics/draw/draw_front.h"
#include "graphics/draw/draw_string.h"
#include "graphics/image/screen_color.h"
#include "graphics/manager/graph_handles.h"
#include "graphics/manager/graph_load.h"
#include "graphics/screen/draw_state_setters.h"
#include "graphics/screen/draw_target.h"
#include "graphics/screen/present_frame.h"
#include "graphics/screen/screen_mode.h"
#include "input/keyboard_state.h"
#include "platform/kernel/threads.h"
#include "platform/testing/clock.h"
#include "public_fixture.h"
#include "sound/sound_handles.h"
#include "sound/sound_play.h"
#include "sound/static_sound.h"

namespace {

using kzpublic::PublicLibraryTest;
using kzpublic::WaitUntil;

// Whether the thread waits in the lock's queue, and whether it holds the lock.
bool IsQueued(uint32_t thread) {
    // Scans only the first `waiting` entries, under the lock's own critical section, so the count
    // and the entries are read together.
    LibraryLockState& l = SystemState.LibraryLock;
    plat::EnterCriticalSection(&l.section);
    bool queued = false;
    for (int i = 0; i < l.waiting; ++i) queued = queued || l.queue[i].thread == thread;
    plat::LeaveCriticalSection(&l.section);
    return queued;
}
bool Holds(uint32_t thread) {
    LibraryLockState& l = SystemState.LibraryLock;
    // Returns before touching the section when the lock is not set up, so it can be asked after
    // EndLibrary has destroyed the lock.
    if (!l.initialised) return false;
    plat::EnterCriticalSection(&l.section);
    const bool holds = l.locked && l.ownerThread == thread;
    plat::LeaveCriticalSection(&l.section);
    return holds;
}

// A call made on a thread of its own while this thread may hold the lock.
class Caller {
  public:
    // thread_ is declared after id_, done_ and result_, so they are initialised before the thread
    // starts writing them; the thread stores its id before the call, so Queued can find it in the
    // lock's queue while the call waits.
    explicit Caller(std::function<intptr_t()> call)
        : thread_([this, call] {
              id_ = plat::GetCurrentThreadId();
              result_ = call();
              done_ = true;
          }) {}
    // Joins a thread that Finish did not, so an ASSERT that leaves a test early never destroys a
    // joinable std::thread, which would terminate the program.
    ~Caller() {
        if (thread_.joinable()) thread_.join();
    }
    // The call is queued on the lock, or has returned.
    bool QueuedOrDone() {
        // id_ stays 0 until the thread has stored it, so the queue is never searched for a thread
        // that has not begun.
        return WaitUntil([&] { return done_.load() || (id_.load() != 0 && IsQueued(id_.load())); });
    }
    bool Queued() { return id_.load() != 0 && IsQueued(id_.load()); }
    bool Done() const { return done_.load(); }
    intptr_t Finish() {
        // Joined before result_ is read, so its plain write from the thread is visible.
        thread_.join();
        return result_;
    }
    uint32_t Id() const { return id_.load(); }

  private:
    std::atomic<uint32_t> id_{0};
    std::atomic<bool> done_{false};
    intptr_t result_ = 0;
    std::thread thread_;
};

class PublicLockTest : public PublicLibraryTest {
  protected:
    // cell_ first holds the picture, a 32 x 16 graphic, and is then replaced by the first 16 x 16
    // cell, the size the 16 x 16 capture row needs to succeed.
    void StartWithData() {
        WriteData();
        ASSERT_EQ(Start(), 0);
        cell_ = kzpub::LoadGraphFile("Data/picture.bmp", 0);
        ASSERT_GE(cell_, 0);
        int cells[6];
        ASSERT_EQ(kzpub::LoadDivGraphFile("Data/sheet.bmp", 6, 3, 2, 16, 16, cells, 0), 0);
        cell_ = cells[0];
        sound_ = kzpub::LoadSoundFile("Data/tone.wav", 1, -1);
        ASSERT_GE(sound_, 0);
        ASSERT_EQ(kzpub::SelectDrawTarget(-2), 0);
    }
    int cell_ = -1;
    int sound_ = -1;
};

// Picked at compile time: pointer results are reinterpreted and other results converted, so every
// row yields one intptr_t to compare.
template <class F>
intptr_t AsResult(F f) {
    if constexpr (std::is_pointer_v<decltype(f())>)
        return reinterpret_cast<intptr_t>(f());
    else
        return static_cast<intptr_t>(f());
}

TEST_F(PublicLockTest, LockingFunctionsWaitForTheLockAndGiveTheirRoutinesResult) {
    StartWithData();
    char keys[256];
    const int cell = cell_, sound = sound_;
    // keys is captured by reference, so the call and its routine write the same buffer; the
    // PutFormattedString row compares against PutStringImpl of the already formatted "KZ:7".
    struct Row {
        const char* name;
        std::function<intptr_t()> call;
        // The routine with the same arguments, run here under the lock; null
        // where a second call cannot give the same (the clock, the generator).
        std::function<intptr_t()> routine;
    } rows[] = {
        {"ProcessMessage", [] { return AsResult(kzpub::ProcessMessage); }, [] { return AsResult(ProcessMessageImpl); }},
        {"GetMilliCount", [] { return AsResult([] { return kzpub::GetMilliCount(0); }); }, nullptr},
        {"GetRandomUpTo", [] { return AsResult([] { return kzpub::GetRandomUpTo(9); }); }, nullptr},
        {"CheckKeyDown", [] { return AsResult([] { return kzpub::CheckKeyDown(0x39); }); },
         [] { return AsResult([] { return CheckKeyDownImpl(0x39); }); }},
        {"GetAllKeyStates", [&] { return AsResult([&] { return kzpub::GetAllKeyStates(keys); }); },
         [&] { return AsResult([&] { return GetAllKeyStatesImpl(keys); }); }},
        {"GetDisplayDDPixelFormat", [] { return AsResult(kzpub::GetDisplayDDPixelFormat); },
         [] { return AsResult(GetScreenDDPixelFormat); }},
        {"MakeScreenColor", [] { return AsResult([] { return kzpub::MakeScreenColor(12, 200, 99); }); },
         [] { return AsResult([] { return static_cast<int>(ScreenColorFromRGB(12, 200, 99)); }); }},
        {"ReadScreenPixel", [] { return AsResult([] { return kzpub::ReadScreenPixel(5, 5); }); },
         [] { return AsResult([] { return GetDrawTargetPixel(5, 5); }); }},
        {"PresentScreen", [] { return AsResult(kzpub::PresentScreen); }, [] { return AsResult(PresentFrame); }},
        {"LoadGraphFile", [] { return AsResult([] { return kzpub::LoadGraphFile("Data/none.bmp", 0); }); },
         [] { return AsResult([] { return LoadGraphFileImpl("Data/none.bmp", 0); }); }},
        {"LoadDivGraphFile",
         [] { return AsResult([] { return kzpub::LoadDivGraphFile("Data/none.bmp", 1, 1, 1, 8, 8, nullptr, 0); }); },
         [] { return AsResult([] { return LoadDivGraphFileImpl("Data/none.bmp", 1, 1, 1, 8, 8, nullptr, 0); }); }},
        {"ClearTargetScreen", [] { return AsResult(kzpub::ClearTargetScreen); },
         [] { return AsResult(ClearTargetScreenImpl); }},
        {"PutGraph", [=] { return AsResult([=] { return kzpub::PutGraph(3, 4, cell, 1); }); },
         [=] { return AsResult([=] { return PutGraphImpl(3, 4, cell, 1); }); }},
        {"PutLine", [] { return AsResult([] { return kzpub::PutLine(0, 0, 30, 9, 0x7FF, 2); }); },
         [] { return AsResult([] { return PutLineImpl(0, 0, 30, 9, 0x7FF, 2); }); }},
        {"PutString", [] { return AsResult([] { return kzpub::PutString(8, 30, "KZ", 0xFFFF, 0); }); },
         [] { return AsResult([] { return PutStringImpl(8, 30, "KZ", 0xFFFF, 0); }); }},
        {"PutFormattedString",
         [] { return AsResult([] { return kzpub::PutFormattedString(8, 50, 0xFFFF, "%s:%d", "KZ", 7); }); },
         [] { return AsResult([] { return PutStringImpl(8, 50, "KZ:7", 0xFFFF, 0); }); }},
        {"SetBrightnessRGB", [] { return AsResult([] { return kzpub::SetBrightnessRGB(300, 128, -4); }); },
         [] { return AsResult([] { return SetBrightnessRGBImpl(300, 128, -4); }); }},
        {"SelectDrawTarget", [] { return AsResult([] { return kzpub::SelectDrawTarget(0x4321); }); },
         [] { return AsResult([] { return SelectDrawTargetImpl(0x4321); }); }},
        {"GetDrawScreenGraph",
         [=] { return AsResult([=] { return kzpub::GetDrawScreenGraph(0, 0, 16, 16, cell, 0); }); },
         [=] { return AsResult([=] { return GetDrawScreenGraphImpl(0, 0, 16, 16, cell, 0); }); }},
        {"SetStandardFontSize", [] { return AsResult([] { return kzpub::SetStandardFontSize(20); }); },
         [] { return AsResult([] { return SetStandardFontSizeImpl(20); }); }},
        {"SetStandardFontName", [] { return AsResult([] { return kzpub::SetStandardFontName(nullptr, -1); }); },
         [] { return AsResult([] { return SetStandardFontNameImpl(nullptr, -1); }); }},
        {"SetStandardFontType", [] { return AsResult([] { return kzpub::SetStandardFontType(-1); }); },
         [] { return AsResult([] { return SetStandardFontTypeImpl(-1); }); }},
        {"LoadSoundFile", [] { return AsResult([] { return kzpub::LoadSoundFile("Data/none.wav", 1, -1); }); },
         [] { return AsResult([] { return LoadSoundFileImpl("Data/none.wav", 1, -1); }); }},
        {"PlaySoundHandle", [=] { return AsResult([=] { return kzpub::PlaySoundHandle(sound, 1, 1); }); },
         [=] { return AsResult([=] { return PlaySoundHandleImpl(sound, 1, 1); }); }},
        {"IsSoundHandlePlaying", [=] { return AsResult([=] { return kzpub::IsSoundHandlePlaying(sound); }); },
         [=] { return AsResult([=] { return IsSoundHandlePlayingImpl(sound); }); }},
        {"StopSoundHandle", [=] { return AsResult([=] { return kzpub::StopSoundHandle(sound); }); },
         [=] { return AsResult([=] { return StopSoundHandleImpl(sound); }); }},
        {"DeleteAllSounds", [] { return AsResult([] { return kzpub::DeleteAllSounds(0); }); },
         [] { return AsResult([] { return DeleteAllSoundsImpl(0); }); }},
        {"DeleteAllGraphs", [] { return AsResult([] { return kzpub::DeleteAllGraphs(0); }); },
         [] { return AsResult([] { return DeleteAllGraphsImpl(0); }); }},
    };
    // Rows run in order on shared state, so DeleteAllSounds and DeleteAllGraphs come after every
    // row that uses sound or cell.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LockLibrary();
        Caller caller(row.call);
        // Asked first, so a call that ran without waiting shows as done rather than as a
        // ten-second hang.
        ASSERT_TRUE(caller.QueuedOrDone()) << "the call neither returned nor queued";
        EXPECT_TRUE(caller.Queued() && !caller.Done()) << "the call did not wait for the lock";
        UnlockLibrary();
        const intptr_t result = caller.Finish();
        // The thread has ended, so a lock still owned by its id means the call returned without
        // releasing it.
        EXPECT_FALSE(Holds(caller.Id())) << "the call kept the lock";
        if (row.routine) {
            LockLibrary();
            // The routine runs on the state left by the call, under the lock held here, as the
            // public function would have run it.
            EXPECT_EQ(result, row.routine());
            UnlockLibrary();
        }
    }
}

// With the lock held here, each record call must finish without ever entering the queue;
// afterwards 0x7E0 gives a green width of 6 and the right edge 900 clamps to 640.
TEST_F(PublicLockTest, RecordFunctionsNeverQueueOnTheLock) {
    ASSERT_EQ(Start(), 0);
    kzpub::PixelFormatDesc desc;
    kzpub::DDPIXELFORMAT format;
    kzpub::RECT rect = {5, 5, 900, 900};
    const kzpub::RECT clip = {0, 0, 640, 480};
    const struct {
        const char* name;
        std::function<intptr_t()> call;
    } rows[] = {
        {"FillColorFormat",
         [&] { return AsResult([&] { return kzpub::FillColorFormat(&desc, 16, 0xF800, 0x7E0, 0x1F, 0); }); }},
        {"FillDDPixelFormat",
         [&] { return AsResult([&] { return kzpub::FillDDPixelFormat(&format, 16, 0xF800, 0x7E0, 0x1F, 0); }); }},
        {"ClipRect", [&] { return AsResult([&] { return kzpub::ClipRect(&rect, &clip); }); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        LockLibrary();
        Caller caller(row.call);
        ASSERT_TRUE(caller.QueuedOrDone());
        EXPECT_TRUE(caller.Done() && !caller.Queued());
        UnlockLibrary();
        EXPECT_EQ(caller.Finish(), 0);
    }
    EXPECT_EQ(desc.GW, 6);
    EXPECT_EQ(format.dwGBitMask, 0x7E0u);
    EXPECT_EQ(rect.right, 640);
}

// The wait takes the lock for each pass only: another thread gets the lock
// while the wait goes on.
TEST_F(PublicLockTest, WaitMillisecondsLetsOthersInBetweenItsPasses) {
    ASSERT_EQ(Start(), 0);
    LockLibrary();
    // 1 << 30 ms is far longer than the test runs, so the wait can only end through the clock
    // advance below.
    Caller waiter([] { return AsResult([] { return kzpub::WaitMilliseconds(1 << 30); }); });
    ASSERT_TRUE(waiter.QueuedOrDone());
    EXPECT_TRUE(waiter.Queued()) << "the wait's pass did not take the lock";
    UnlockLibrary();

    // Taken again while the wait still runs; a bounded take, so a wait that
    // kept the lock fails here instead of hanging.
    std::atomic<bool> stop{false};
    // The watchdog sets giveUp after 200 steps of 50 ms, ten seconds, unless stop comes first, and
    // LockLibraryUnlessEnded gives up when it sees it.
    volatile int32_t giveUp = 0;
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !stop.load(); ++i) usleep(50000);
        giveUp = 1;
    });
    const int took = LockLibraryUnlessEnded(&giveUp);
    EXPECT_EQ(took, 0) << "the wait held the lock throughout";
    EXPECT_FALSE(waiter.Done());
    if (took == 0) UnlockLibrary();
    stop = true;
    watchdog.join();

    // Time passes: the wait ends by itself.
    plat::testing::AdvanceClock((uint64_t{1} << 30) * 1000000 + uint64_t{10000} * 1000000);
    const bool ended = WaitUntil([&] { return waiter.Done(); });
    EXPECT_TRUE(ended) << "the wait did not end when its time had passed";
    if (!ended) SystemState.EndFlag = 1;  // ends the wait, so the thread can be joined
    EXPECT_EQ(waiter.Finish(), 0);
    // Cleared so the flag set above does not stay set for TearDown's end.
    SystemState.EndFlag = 0;
}

TEST_F(PublicLockTest, PublicCallsNestOnTheThreadThatHoldsTheLock) {
    ASSERT_EQ(Start(), 0);
    LockLibrary();
    // As library code that holds the lock and calls a public function.
    EXPECT_GT(kzpub::GetMilliCount(0), 0);
    EXPECT_EQ(kzpub::MakeScreenColor(255, 0, 0), 0xF800);
    EXPECT_NE(kzpub::GetDisplayDDPixelFormat(), nullptr);
    // The nested calls returned without releasing the lock, and a single UnlockLibrary then frees
    // it.
    EXPECT_TRUE(Holds(plat::GetCurrentThreadId()));
    UnlockLibrary();
    EXPECT_FALSE(Holds(plat::GetCurrentThreadId()));
}

// Start and end on a thread of their own, each waiting for the lock held
// here; the end destroys the lock and a later call sets it up again.
TEST_F(PublicLockTest, StartAndEndWaitForTheLockAndTheEndDestroysIt) {
    std::atomic<bool> ended{false}, mayEnd{false};
    // -2 marks "not returned yet", distinct from the 0 the start must give.
    std::atomic<int> started{-2};
    // Taken before any start in this test, after the previous test's end destroyed the lock, so
    // LockLibrary works on a lock that is not set up.
    LockLibrary();
    Caller program([&] {
        started = kzpub::StartLibrary();
        while (!mayEnd.load()) std::this_thread::yield();
        const int r = kzpub::EndLibrary();
        ended = true;
        return static_cast<intptr_t>(r);
    });
    ASSERT_TRUE(program.QueuedOrDone());
    EXPECT_TRUE(program.Queued());
    EXPECT_EQ(started.load(), -2) << "the start ran while the lock was held";
    UnlockLibrary();
    ASSERT_TRUE(WaitUntil([&] { return started.load() != -2; }));
    ASSERT_EQ(started.load(), 0);

    LockLibrary();
    mayEnd = true;
    // Either the end queued, as it should, or it already finished, which the next check reports as
    // running under the held lock.
    ASSERT_TRUE(WaitUntil([&] { return program.Queued() || ended.load(); }));
    EXPECT_FALSE(ended.load()) << "the end ran while the lock was held";
    UnlockLibrary();
    EXPECT_EQ(program.Finish(), 0);
    // The program thread called StartLibrary directly, so started_ is still false and TearDown
    // would not end that run.
    EXPECT_EQ(SystemState.LibraryLock.initialised, 0) << "the end left the lock set up";

    // The next start sets the lock up again.
    ASSERT_EQ(Start(), 0);
    EXPECT_EQ(SystemState.LibraryLock.initialised, 1);
}

}  // namespace
