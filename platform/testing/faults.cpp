/*
 * Counts pending failures per name in a map under a mutex. An atomic total of all counts lets
 * ConsumeFault and FaultsPending answer false without locking when nothing is pending. Every
 * change to a count moves the total by the same amount, and a name whose count reaches zero is
 * removed from the map.
 */
#include "platform/testing/faults.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>

namespace plat::testing {
namespace {

struct FaultTable {
    std::mutex mutex;
    std::map<std::string, int> pending;
    std::atomic<int> total{0};  // lets the common case skip the lock
};
FaultTable& Faults() {
    static FaultTable table;
    return table;
}

}  // namespace

void InjectFault(const char* name, int count) {
    if (!name) return;
    FaultTable& t = Faults();
    std::lock_guard<std::mutex> hold(t.mutex);
    int& n = t.pending[name];
    int before = n;
    // The count replaces, not adds: a name with 3 pending that is given count 1 ends at 1, and the
    // total drops by 2. A count of 0 or less removes the name.
    n = count > 0 ? count : 0;
    t.total += n - before;
    if (n == 0) t.pending.erase(name);
}

bool ConsumeFault(const char* name) {
    FaultTable& t = Faults();
    if (!name || t.total.load() == 0) return false;
    std::lock_guard<std::mutex> hold(t.mutex);
    auto it = t.pending.find(name);
    if (it == t.pending.end()) return false;
    if (--it->second == 0) t.pending.erase(it);
    --t.total;
    return true;
}

bool FaultsPending() {
    return Faults().total.load(std::memory_order_relaxed) != 0;
}

int PendingFaults(const char* name) {
    FaultTable& t = Faults();
    if (!name) return 0;
    std::lock_guard<std::mutex> hold(t.mutex);
    auto it = t.pending.find(name);
    return it == t.pending.end() ? 0 : it->second;
}

void ClearFaults() {
    FaultTable& t = Faults();
    std::lock_guard<std::mutex> hold(t.mutex);
    t.pending.clear();
    t.total = 0;
}

}  // namespace plat::testing
