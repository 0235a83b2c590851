/*
 * Helpers shared by the file tests: fixed and patterned byte buffers, a temporary directory tree
 * named both as a POSIX path and in its Windows form, archives built at run time and written into
 * that tree, and scope guards. The guards change the current directory or capture the debug log
 * and undo the change in their destructors. TempTree owns its directory and removes it with
 * everything in it when it goes out of scope. Tests use TrackedBlockCount to compare allocations
 * before and after, and ToggleDefaultKey to apply the default archive key to a whole image.
 */
#include "tests/file/file_test_support.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/system_state.h"
#include "file/archive_key.h"
#include "file/archive_table.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"
#include "platform/testing/testing.h"

std::vector<uint8_t> BytesOf(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed) {
    std::vector<uint8_t> v(size);
    // The seed is mixed once, so neighbouring seeds give different sequences; the same seed always
    // gives the same bytes.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; i++) {
        // The top four bits pick the kind of byte: 3 of their 16 values give a noise byte, the
        // rest give a phrase byte. The phrase has 15 characters and each is repeated for three
        // indices, so i = 0..2 give 'p' and i = 3..5 give 'h'.
        x = x * 1103515245u + 12345u;
        // Runs of a few repeated phrases, with some noise.
        v[i] = (x >> 28) < 3 ? static_cast<uint8_t>(x >> 16) : static_cast<uint8_t>("phrase-ABCDEFGH"[(i / 3) % 15]);
    }
    return v;
}

TempTree::TempTree() {
    char pattern[] = "/tmp/kzfileXXXXXX";
    // mkdtemp replaces the six X's in the buffer itself and returns that buffer, or null if it
    // fails.
    char* made = mkdtemp(pattern);
    if (!made) ADD_FAILURE() << "mkdtemp failed";
    // After a failure the root is "/tmp" itself, and the destructor then skips removal so the
    // shared directory is never deleted.
    root_ = made ? made : "/tmp";
}

namespace {
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return remove(path);
}
}  // namespace

TempTree::~TempTree() {
    // FTW_DEPTH visits children before their directory, so each directory is already empty when
    // remove reaches it. FTW_PHYS removes links themselves without following them.
    if (root_ != "/tmp") nftw(root_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::Posix(const std::string& rel) const {
    return rel.empty() ? root_ : root_ + "/" + rel;
}

std::string TempTree::Windows(const std::string& rel) const {
    char out[1024];
    // A nonzero return means the path has no Windows form; the test is marked failed and the empty
    // string is returned.
    if (plat::PosixToWindowsPath(Posix(rel).c_str(), out, sizeof(out)) != 0) {
        ADD_FAILURE() << "no Windows form for " << Posix(rel);
        return "";
    }
    return out;
}

void TempTree::MakeDir(const std::string& rel) const {
    std::string path = root_;
    size_t start = 0;
    // Each component is made in turn from the root down, so "a/b" makes root/a and then root/a/b.
    // mkdir errors are ignored, which lets existing directories pass.
    while (start <= rel.size()) {
        size_t slash = rel.find('/', start);
        if (slash == std::string::npos) slash = rel.size();
        path += "/" + rel.substr(start, slash - start);
        mkdir(path.c_str(), 0700);
        start = slash + 1;
    }
}

void TempTree::WriteFile(const std::string& rel, const std::vector<uint8_t>& bytes) const {
    size_t slash = rel.rfind('/');
    // Parent directories are made first, so a nested rel can be written without an earlier
    // MakeDir.
    if (slash != std::string::npos) MakeDir(rel.substr(0, slash));
    FILE* f = fopen(Posix(rel).c_str(), "wb");
    // ASSERT inside a void function only returns from this function, so the calling test goes on
    // running.
    ASSERT_NE(f, nullptr) << Posix(rel);
    if (!bytes.empty()) { ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size()); }
    fclose(f);
}

std::vector<uint8_t> TempTree::ReadFile(const std::string& rel) const {
    std::vector<uint8_t> out;
    FILE* f = fopen(Posix(rel).c_str(), "rb");
    // A missing file gives an empty vector, the same as an empty file.
    if (!f) return out;
    int c;
    while ((c = fgetc(f)) != EOF) out.push_back(static_cast<uint8_t>(c));
    fclose(f);
    return out;
}

std::vector<uint8_t> TempTree::WriteArchive(const std::string& rel, const std::vector<KzaPackFile>& files,
                                            const KzaPackOptions& options,
                                            const std::vector<std::string>& emptyDirs) const {
    std::vector<uint8_t> archive;
    std::string error;
    // EXPECT rather than ASSERT: on a writer error the test is marked failed, but whatever the
    // buffer holds is still written and returned.
    EXPECT_EQ(BuildKzaArchive(files, emptyDirs, options, &archive, &error), 0) << error;
    WriteFile(rel, archive);
    return archive;
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& windowsPath) {
    saved_[0] = '\0';
    // The old directory is saved before the change so that the destructor can put it back.
    plat::GetCurrentDirectoryA(sizeof(saved_), saved_);
    EXPECT_NE(plat::SetCurrentDirectoryA(windowsPath.c_str()), 0) << windowsPath;
    // The archive manager is started only after the directory has changed, so it starts in the new
    // directory.
    StartArchiveManager();
}

ScopedCurrentDir::~ScopedCurrentDir() {
    // The destructor stops the manager before restoring the directory, the reverse of the order in
    // the constructor.
    StopArchiveManager();
    plat::SetCurrentDirectoryA(saved_);
}

LogCapture::LogCapture() {
    // The flag is forced to 1 only for the life of the capture; the destructor puts the saved
    // value back once capture has stopped.
    savedUserWindowFlag_ = SystemState.UserWindowFlag;
    SystemState.UserWindowFlag = 1;
    plat::testing::StartDebugCapture();
}

LogCapture::~LogCapture() {
    plat::testing::StopDebugCapture();
    SystemState.UserWindowFlag = savedUserWindowFlag_;
}

std::string LogCapture::Take() {
    return plat::testing::TakeDebugCapture();
}

int32_t TrackedBlockCount() {
    // The number of blocks tracked by the library; tests compare it before and after an operation
    // to find leaks.
    return SystemState.AllocCount;
}

void ToggleDefaultKey(std::vector<uint8_t>* archive) {
    uint8_t key[ARCHIVE_KEY_SIZE];
    // The key is derived again on each call from the default material, with nullptr as the other
    // input. It is applied from offset 0 over the whole buffer.
    MakeArchiveKeyFrom(GetDefaultArchiveKeyMaterial(), nullptr, key);
    ApplyArchiveKey(archive->data(), archive->size(), 0, key);
}
