/*
 * Keeps a process-wide table of class ids with their factory functions, plus a count of
 * CoInitialize calls not yet undone. CoCreateInstance refuses to work while that count is zero.
 * Otherwise it copies the matching factory out of the table under the mutex, lets injected faults
 * fail the call, and then hands the interface request to the factory. RegisterComClass adds,
 * replaces or removes entries under the same mutex, so each class id appears at most once.
 */
#include "platform/kernel/com.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/testing/faults.h"

namespace plat {
namespace {

constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);

struct ComClass {
    CLSID clsid;
    std::string name;
    ComFactory factory;
};
struct ComRegistry {
    std::mutex mutex;
    std::vector<ComClass> classes;
    std::atomic<int> initCount{0};
};
ComRegistry& Registry() {
    // Created on first use and never deleted, so it exists whatever order other static objects are
    // constructed or destroyed in.
    static ComRegistry* registry = new ComRegistry;  // stand-ins register from static initialisers
    return *registry;
}

}  // namespace

HRESULT CoInitialize(void*) {
    if (testing::ConsumeFault("CoInitialize")) return E_FAIL;
    // fetch_add returns the previous count: the first call (0 to 1) gives S_OK, nested calls give
    // S_FALSE.
    return Registry().initCount.fetch_add(1) == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    int n = Registry().initCount.load();
    // On failure compare_exchange_weak reloads n. The loop stops at zero, so extra CoUninitialize
    // calls never drive the count negative.
    while (n > 0 && !Registry().initCount.compare_exchange_weak(n, n - 1)) {}
}

int ComInitCount() {
    return Registry().initCount.load();
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD, REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (Registry().initCount.load() == 0) return CO_E_NOTINITIALIZED;
    ComRegistry& r = Registry();
    ComFactory factory = nullptr;
    std::string name;
    {
        // Factory and name are copied out so the factory runs without the mutex held.
        std::lock_guard<std::mutex> hold(r.mutex);
        for (const ComClass& c : r.classes)
            if (c.clsid == clsid) {
                factory = c.factory;
                name = c.name;
            }
    }
    // Faults are consumed before the not-registered check, so the general fault fails calls even
    // for unknown classes.
    if (testing::ConsumeFault("CoCreateInstance")) return E_FAIL;
    if (!name.empty() && testing::ConsumeFault(("CoCreateInstance:" + name).c_str())) return E_FAIL;
    if (!factory) return REGDB_E_CLASSNOTREG;
    return factory(iid, out);
}

int RegisterComClass(REFCLSID clsid, const char* name, ComFactory factory) {
    ComRegistry& r = Registry();
    std::lock_guard<std::mutex> hold(r.mutex);
    for (size_t i = 0; i < r.classes.size(); ++i)
        if (r.classes[i].clsid == clsid) {
            if (factory) {
                r.classes[i].factory = factory;
                r.classes[i].name = name ? name : "";
            } else {
                r.classes.erase(r.classes.begin() + static_cast<long>(i));
            }
            return 0;
        }
    // A null factory for an unknown id changes nothing.
    if (factory) r.classes.push_back({clsid, name ? name : "", factory});
    return 0;
}

}  // namespace plat
