/*
 * Keeps the kernel's test knobs and a by-name store of integers and strings in one process-wide
 * state. Every read and write takes that state's mutex, so any thread may call them. The state
 * gets its defaults when Config() is first called, and ResetConfig puts every knob back to those
 * same defaults and empties both stores.
 */
#include "platform/testing/config.h"

#include <cstring>
#include <map>
#include <mutex>

namespace plat::testing {
namespace {

// Version reported until a test sets one: platformId 2, version 5.1, build 2600. ResetConfig uses
// it again.
OsVersion DefaultOsVersion() {
    OsVersion v{};
    v.platformId = 2;
    v.major = 5;
    v.minor = 1;
    v.build = 2600;
    std::strcpy(v.servicePack, "Service Pack 2");
    return v;
}

// mmxOverride only ever holds -1, 0 or 1. A memTotal or memAvail of 0 leaves the machine's figure
// in use.
struct ConfigState {
    std::mutex mutex;
    int mmxOverride = -1;
    OsVersion os = DefaultOsVersion();
    unsigned codePage = 932;
    uint64_t memTotal = 0, memAvail = 0;
    std::map<std::string, int64_t> ints;
    std::map<std::string, std::string> strings;
};
// A function-local static, so it is built on the first call whatever order the files' statics are
// initialized in.
ConfigState& Config() {
    static ConfigState state;
    return state;
}

}  // namespace

void SetMmxOverride(int value) {
    std::lock_guard<std::mutex> hold(Config().mutex);
    // Any negative value becomes -1 and any positive value becomes 1, so SetMmxOverride(5) stores
    // 1.
    Config().mmxOverride = value < 0 ? -1 : (value ? 1 : 0);
}
int GetMmxOverride() {
    std::lock_guard<std::mutex> hold(Config().mutex);
    return Config().mmxOverride;
}

void SetOsVersion(const OsVersion& version) {
    std::lock_guard<std::mutex> hold(Config().mutex);
    Config().os = version;
    // Forces a terminating NUL into the last byte, so unterminated servicePack text is cut to 127
    // characters.
    Config().os.servicePack[sizeof(version.servicePack) - 1] = 0;
}
OsVersion GetOsVersion() {
    std::lock_guard<std::mutex> hold(Config().mutex);
    return Config().os;
}

void SetCodePage(unsigned codePage) {
    std::lock_guard<std::mutex> hold(Config().mutex);
    Config().codePage = codePage;
}
unsigned GetCodePage() {
    std::lock_guard<std::mutex> hold(Config().mutex);
    return Config().codePage;
}

void SetMemoryStatus(uint64_t totalBytes, uint64_t availableBytes) {
    std::lock_guard<std::mutex> hold(Config().mutex);
    Config().memTotal = totalBytes;
    Config().memAvail = availableBytes;
}
void GetMemoryStatusOverride(uint64_t* totalBytes, uint64_t* availableBytes) {
    std::lock_guard<std::mutex> hold(Config().mutex);
    // Either pointer may be null to skip that figure.
    if (totalBytes) *totalBytes = Config().memTotal;
    if (availableBytes) *availableBytes = Config().memAvail;
}

void SetConfigInt(const char* name, int64_t value) {
    if (!name) return;
    std::lock_guard<std::mutex> hold(Config().mutex);
    Config().ints[name] = value;
}
int64_t GetConfigInt(const char* name, int64_t defaultValue) {
    if (!name) return defaultValue;
    std::lock_guard<std::mutex> hold(Config().mutex);
    auto it = Config().ints.find(name);
    return it == Config().ints.end() ? defaultValue : it->second;
}
void SetConfigString(const char* name, const char* value) {
    if (!name) return;
    std::lock_guard<std::mutex> hold(Config().mutex);
    // A null value is stored as the empty string, so the name now counts as set and
    // GetConfigString no longer returns its default.
    Config().strings[name] = value ? value : "";
}
std::string GetConfigString(const char* name, const char* defaultValue) {
    std::lock_guard<std::mutex> hold(Config().mutex);
    if (name) {
        auto it = Config().strings.find(name);
        if (it != Config().strings.end()) return it->second;
    }
    return defaultValue ? defaultValue : "";
}

// Used by ResetTestControls.
void ResetConfig() {
    std::lock_guard<std::mutex> hold(Config().mutex);
    ConfigState& c = Config();
    c.mmxOverride = -1;
    c.os = DefaultOsVersion();
    c.codePage = 932;
    c.memTotal = c.memAvail = 0;
    c.ints.clear();
    c.strings.clear();
}

}  // namespace plat::testing
