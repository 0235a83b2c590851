#pragma once
// A private directory for one test, removed afterwards with what it holds.
#include <ftw.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace kztest {

inline int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

struct TempDir {
    std::string path;
    TempDir() {
        char pattern[] = "/tmp/kzkernelXXXXXX";
        const char* made = ::mkdtemp(pattern);
        path = made ? made : "";
    }
    ~TempDir() {
        if (!path.empty()) ::nftw(path.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
    // The Windows form of the directory ("C:\tmp\kzkernel...").
    std::string Windows() const {
        std::string w = "C:" + path;
        for (char& c : w)
            if (c == '/') c = '\\';
        return w;
    }
};

}  // namespace kztest
