// The per-user instance lock behind FindWindowA: while a top-level window of a
// class lives, the process holds an exclusive lock on a file named after the
// class, in a directory only this user can write ($XDG_RUNTIME_DIR, else a
// private directory under /tmp that must be ours and closed to others).
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/user/user_internal.h"

namespace plat {

using namespace user_detail;

namespace {

bool IsPrivateDirectory(const std::string& dir) {
    struct stat st;
    if (lstat(dir.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == getuid() && (st.st_mode & 077) == 0;
}

std::string LockDirectory(UserState& s) {
    if (!s.instanceLockDir.empty()) return s.instanceLockDir;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && IsPrivateDirectory(xdg)) return xdg;
    char dir[64];
    std::snprintf(dir, sizeof dir, "/tmp/kzlib-%u", static_cast<unsigned>(getuid()));
    if (mkdir(dir, 0700) != 0 && errno != EEXIST) return "";
    return IsPrivateDirectory(dir) ? dir : "";
}

std::string LockPath(UserState& s, const std::string& className) {
    std::string dir = LockDirectory(s);
    if (dir.empty()) return "";
    uint64_t h = 1469598103934665603ull;  // FNV-1a of the upper-cased class name
    for (unsigned char c : className) h = (h ^ c) * 1099511628211ull;
    char name[64];
    std::snprintf(name, sizeof name, "/kzlib-class-%016llx.lock", static_cast<unsigned long long>(h));
    return dir + name;
}

int OpenLock(const std::string& path) {
    return open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

void SetInstanceLockDirectory(const char* path) {
    UserState& s = State();
    std::lock_guard<std::mutex> g(s.lock);
    s.instanceLockDir = path ? path : "";
}

namespace user_detail {

int InstanceLockHeldElsewhere(const std::string& className) {
    UserState& s = State();
    std::string path;
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.instanceLocks.count(className)) return 0;
        path = LockPath(s, className);
    }
    if (path.empty()) return 0;
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    int held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd);
    return held;
}

// Called with the state lock held. A lock that cannot be had (no private
// directory) does not stop the window: the check then sees this process only.
int AcquireInstanceLock(const std::string& className) {
    UserState& s = State();
    if (s.instanceLockUsers[className]++ > 0) return 0;
    std::string path = LockPath(s, className);
    if (path.empty()) return 0;
    int fd = OpenLock(path);
    if (fd < 0) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;
    }
    s.instanceLocks[className] = fd;
    return 0;
}

void ReleaseInstanceLock(const std::string& className) {
    UserState& s = State();
    auto users = s.instanceLockUsers.find(className);
    if (users == s.instanceLockUsers.end()) return;
    if (--users->second > 0) return;
    s.instanceLockUsers.erase(users);
    auto it = s.instanceLocks.find(className);
    if (it == s.instanceLocks.end()) return;
    close(it->second);  // closing drops the lock; the file stays for the next run
    s.instanceLocks.erase(it);
}

}  // namespace user_detail
}  // namespace plat
