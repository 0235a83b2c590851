// Host look-up: dotted addresses and host names, through the system resolver
// or one a test puts in its place.
#include <atomic>
#include <cstring>

#include "platform/winsock/posix_sockets.h"
#include "platform/winsock/winsock_controls.h"
#include "platform/winsock/winsock_internal.h"

namespace plat {

namespace {

// Null means the system resolver; gethostbyname loads it once per call, so a test may swap it
// while other threads resolve.
std::atomic<HostResolver> Resolver{nullptr};

// The platform keeps one host entry per thread.
struct HostEntryStorage {
    hostent entry;
    char name[256];
    char* aliases[1];
    // One slot more than MaxHostAddresses for the null that ends the list; each byte slot holds 16
    // bytes, room for an IPv6 address.
    char* addresses[MaxHostAddresses + 1];
    char bytes[MaxHostAddresses][16];
};
// Per thread, so each call overwrites what the same thread's previous call returned, and other
// threads' results are untouched.
thread_local HostEntryStorage Storage;

}  // namespace

void SetHostResolver(HostResolver resolver) {
    Resolver.store(resolver);
}

hostent* gethostbyname(const char* name) {
    {
        winsock_detail::WinSockState& s = winsock_detail::State();
        // The lock covers only the startup check and is released before the look-up runs.
        std::lock_guard<std::mutex> g(s.lock);
        if (s.startups == 0) {
            winsock_detail::SetLastError(WSANOTINITIALISED);
            return nullptr;
        }
    }
    if (!name) {
        winsock_detail::SetLastError(WSAEFAULT);
        return nullptr;
    }
    HostAddresses found{};
    const HostResolver resolver = Resolver.load();
    const int r = resolver ? resolver(name, &found) : winsock_detail::ResolveWithSystem(name, &found);
    if (r != 0 || found.count <= 0) {
        winsock_detail::SetLastError(WSAHOST_NOT_FOUND);
        return nullptr;
    }
    // At most MaxHostAddresses addresses are kept; the rest are dropped.
    const int count = found.count < MaxHostAddresses ? found.count : MaxHostAddresses;
    const int length = found.ipv6 ? 16 : 4;
    HostEntryStorage& st = Storage;
    std::strncpy(st.name, name, sizeof st.name - 1);
    st.name[sizeof st.name - 1] = '\0';
    st.aliases[0] = nullptr;
    for (int i = 0; i < count; ++i) {
        std::memcpy(st.bytes[i], found.address[i], static_cast<size_t>(length));
        st.addresses[i] = st.bytes[i];
    }
    st.addresses[count] = nullptr;
    st.entry.h_name = st.name;
    st.entry.h_aliases = st.aliases;
    st.entry.h_addrtype = static_cast<short>(found.ipv6 ? AF_INET6 : AF_INET);
    st.entry.h_length = static_cast<short>(length);
    st.entry.h_addr_list = st.addresses;
    return &st.entry;
}

u_long inet_addr(const char* text) {
    if (!text) return INADDR_NONE;
    unsigned char bytes[4];
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0 && *p++ != '.') return INADDR_NONE;
        if (*p < '0' || *p > '9') return INADDR_NONE;
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p++ - '0');
            if (++digits > 3 || value > 255) return INADDR_NONE;
        }
        bytes[part] = static_cast<unsigned char>(value);
    }
    if (*p != '\0') return INADDR_NONE;
    u_long address;
    std::memcpy(&address, bytes, 4);
    return address;
}

}  // namespace plat
