#pragma once
// Shared fixtures of the file tests: a temporary directory tree seen through
// the Windows namespace, archives packed into it at run time, log capture.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/kzapack/kza_writer.h"

std::vector<uint8_t> BytesOf(const std::string& text);
// Deterministic bytes with some repetition (so that they compress).
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);

class TempTree {
  public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;
    const std::string& Root() const { return root_; }
    // rel uses '/' between components.
    std::string Posix(const std::string& rel) const;
    // The Windows form ("C:\...") of a path under the root.
    std::string Windows(const std::string& rel = "") const;
    void MakeDir(const std::string& rel) const;
    void WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) const;
    std::vector<uint8_t> ReadFile(const std::string& rel) const;
    // Packs files into an archive at rel; fails the test on a writer error.
    std::vector<uint8_t> WriteArchive(const std::string& rel, const std::vector<KzaPackFile>& files,
                                      const KzaPackOptions& options = KzaPackOptions(),
                                      const std::vector<std::string>& emptyDirs = {}) const;

  private:
    std::string root_;
};

// Makes a directory current for the scope (through the platform call) and
// restarts the archive manager there; puts both back afterwards.
class ScopedCurrentDir {
  public:
    explicit ScopedCurrentDir(const std::string& windowsPath);
    ~ScopedCurrentDir();

  private:
    char saved_[260];
};

// Sends the library log to the debugger output and captures it.
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    std::string Take();

  private:
    int savedUserWindowFlag_;
};

// Live tracked blocks.
int32_t TrackedBlockCount();

// Unscrambles (or scrambles) a whole archive image with the default key.
void ToggleDefaultKey(std::vector<uint8_t>* archive);
