/*
 * Keeps one process-wide sink for debugger text, with one mutex guarding its stderr flag and its
 * capture buffer. The stderr flag is read once from KZ_DEBUG_OUTPUT when the sink is first used.
 * WriteDebugOutput appends to the buffer while capturing and copies to stderr when enabled, and
 * both can be on at once.
 */
#include "platform/testing/debug_output.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace plat::testing {
namespace {

struct DebugSink {
    std::mutex mutex;
    bool toStderr = false;
    bool capturing = false;
    std::string captured;
    DebugSink() {
        const char* env = std::getenv("KZ_DEBUG_OUTPUT");
        toStderr = env && std::strcmp(env, "stderr") == 0;
    }
};
DebugSink& Sink() {
    static DebugSink sink;
    return sink;
}

}  // namespace

void SetDebugOutputToStderr(bool on) {
    std::lock_guard<std::mutex> hold(Sink().mutex);
    Sink().toStderr = on;
}

void StartDebugCapture() {
    std::lock_guard<std::mutex> hold(Sink().mutex);
    Sink().capturing = true;
    Sink().captured.clear();
}

void StopDebugCapture() {
    std::lock_guard<std::mutex> hold(Sink().mutex);
    Sink().capturing = false;
    Sink().captured.clear();
}

std::string TakeDebugCapture() {
    std::lock_guard<std::mutex> hold(Sink().mutex);
    std::string out;
    // Swapping hands the text over and leaves the buffer empty without a copy; capturing stays on.
    out.swap(Sink().captured);
    return out;
}

void WriteDebugOutput(const char* text) {
    if (!text) return;
    DebugSink& s = Sink();
    std::lock_guard<std::mutex> hold(s.mutex);
    if (s.capturing) s.captured += text;
    if (s.toStderr) std::fputs(text, stderr);
}

}  // namespace plat::testing
