#pragma once
// A private working directory for a test: made and entered on construction,
// left and removed on destruction.
#include <string>

namespace gametest {

class TempDir {
  public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    // Writes or reads a file inside the directory.
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;

  private:
    std::string path_;
    std::string oldDir_;
};

}  // namespace gametest
