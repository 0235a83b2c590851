/*
 * Implements TempDir. The constructor remembers the current directory, makes a unique directory
 * from a mkdtemp pattern under the system temp path and changes into it. The destructor changes
 * back and removes the whole tree. path_ stays empty when making or entering the directory fails,
 * and then the destructor removes nothing.
 */
#include "temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace gametest {

TempDir::TempDir() {
    char buffer[4096];
    if (getcwd(buffer, sizeof buffer)) oldDir_ = buffer;
    std::string pattern = (std::filesystem::temp_directory_path() / "kzgameXXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable string.
    if (mkdtemp(pattern.data())) path_ = pattern;
    if (!path_.empty() && chdir(path_.c_str()) != 0) path_.clear();
}

TempDir::~TempDir() {
    // If changing back fails, the tree is left in place.
    if (!oldDir_.empty() && chdir(oldDir_.c_str()) != 0) return;
    std::error_code ignored;
    if (!path_.empty()) {
        // Give back any permission a test took away, so everything can go.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    // trunc drops any earlier content, so a rewritten file holds only the new bytes.
    std::ofstream out(path_ + "/" + name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(path_ + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(path_ + "/" + name);
}

}  // namespace gametest
