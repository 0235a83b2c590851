/*
 * Checks the narrow Windows file calls against the Linux files beneath them. The Files fixture
 * gives each test a temporary directory and names each file twice: a Windows path through W for
 * the calls under test, and a Linux path through P. Put and Get use the standard streams on the
 * Linux path, so what the calls did is checked on disk without going through them. Test controls
 * are reset before and after each test, so a fault injected in one does not reach the next.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"
#include "platform/testing/testing.h"
#include "temp_dir.h"

namespace {

class Files : public ::testing::Test {
  protected:
    kztest::TempDir dir;
    void SetUp() override { plat::testing::ResetTestControls(); }
    void TearDown() override { plat::testing::ResetTestControls(); }
    // The Windows form of a name in the test directory, joined with a backslash; case and
    // wildcards go to the library as given.
    std::string W(const std::string& name) const { return dir.Windows() + "\\" + name; }
    std::string P(const std::string& name) const { return dir.path + "/" + name; }
    // Writes through the Linux path directly, so the name's case is kept exactly as given.
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream(P(name), std::ios::binary) << bytes;
    }
    std::string Get(const std::string& name) const {
        std::ifstream in(P(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Each row gives the disposition, whether f.txt holding "old" exists first, whether a handle
// results, the last error right after, and the content afterwards. On success, an existing file
// reports ERROR_ALREADY_EXISTS for CREATE_ALWAYS and OPEN_ALWAYS and ERROR_SUCCESS otherwise, so
// the last error must be cleared on a plain success.
TEST_F(Files, DispositionsOnMissingAndExistingFiles) {
    struct Case {
        plat::DWORD disposition;
        bool exists;
        bool opens;
        plat::DWORD error;
        const char* contentAfter;  // null: no file
    } cases[] = {
        {plat::CREATE_NEW, false, true, plat::ERROR_SUCCESS, ""},
        {plat::CREATE_NEW, true, false, plat::ERROR_FILE_EXISTS, "old"},
        {plat::CREATE_ALWAYS, false, true, plat::ERROR_SUCCESS, ""},
        {plat::CREATE_ALWAYS, true, true, plat::ERROR_ALREADY_EXISTS, ""},
        {plat::OPEN_EXISTING, false, false, plat::ERROR_FILE_NOT_FOUND, nullptr},
        {plat::OPEN_EXISTING, true, true, plat::ERROR_SUCCESS, "old"},
        {plat::OPEN_ALWAYS, false, true, plat::ERROR_SUCCESS, ""},
        {plat::OPEN_ALWAYS, true, true, plat::ERROR_ALREADY_EXISTS, "old"},
        {plat::TRUNCATE_EXISTING, true, true, plat::ERROR_SUCCESS, ""},
        {plat::TRUNCATE_EXISTING, false, false, plat::ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        ::unlink(P("f.txt").c_str());
        if (c.exists) Put("f.txt", "old");
        plat::HANDLE h = plat::CreateFileA(W("f.txt").c_str(), plat::GENERIC_WRITE, 0, nullptr, c.disposition,
                                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read before CloseHandle, which could set it again.
        plat::DWORD error = plat::GetLastError();
        EXPECT_EQ(h != plat::INVALID_HANDLE_VALUE, c.opens) << c.disposition << " " << c.exists;
        EXPECT_EQ(error, c.error) << c.disposition << " " << c.exists;
        if (h != plat::INVALID_HANDLE_VALUE) { EXPECT_TRUE(plat::CloseHandle(h)); }
        struct stat st;
        // Checked on disk: a refused CREATE_NEW leaves "old", and a refused OPEN_EXISTING or
        // TRUNCATE_EXISTING creates nothing.
        bool present = ::stat(P("f.txt").c_str(), &st) == 0;
        EXPECT_EQ(present, c.contentAfter != nullptr) << c.disposition << " " << c.exists;
        if (c.contentAfter) { EXPECT_EQ(Get("f.txt"), c.contentAfter) << c.disposition << " " << c.exists; }
    }
}

TEST_F(Files, ReadWriteSeekAndSize) {
    plat::HANDLE h = plat::CreateFileA(W("data.bin").c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, nullptr,
                                       plat::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
    plat::DWORD n = 0;
    ASSERT_TRUE(plat::WriteFile(h, "0123456789", 10, &n, nullptr));
    EXPECT_EQ(n, 10u);
    EXPECT_EQ(plat::GetFileSize(h, nullptr), 10u);
    // Positions after each step on the 10-byte file: begin 2 gives 2, current +3 gives 5, end -1
    // gives 9, current -4 gives 5, begin 20 gives 20.
    struct Seek {
        plat::LONG distance;
        plat::DWORD method;
        plat::DWORD position;
    } seeks[] = {
        {2, plat::FILE_BEGIN, 2},    {3, plat::FILE_CURRENT, 5}, {-1, plat::FILE_END, 9},
        {-4, plat::FILE_CURRENT, 5}, {20, plat::FILE_BEGIN, 20},  // beyond the end is allowed
    };
    for (const Seek& s : seeks) EXPECT_EQ(plat::SetFilePointer(h, s.distance, nullptr, s.method), s.position);
    // A negative target is refused and leaves the position.
    EXPECT_EQ(plat::SetFilePointer(h, -30, nullptr, plat::FILE_CURRENT), plat::INVALID_SET_FILE_POINTER);
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_NEGATIVE_SEEK);
    // Moving by zero from the current position reads it back: still 20 after the refused seek.
    EXPECT_EQ(plat::SetFilePointer(h, 0, nullptr, plat::FILE_CURRENT), 20u);
    char buffer[16] = {};
    ASSERT_TRUE(plat::ReadFile(h, buffer, 4, &n, nullptr));  // reading past the end: 0 bytes, success
    EXPECT_EQ(n, 0u);
    plat::SetFilePointer(h, 7, nullptr, plat::FILE_BEGIN);
    // From position 7, a 16-byte request gets only the 3 bytes left.
    ASSERT_TRUE(plat::ReadFile(h, buffer, 16, &n, nullptr));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(buffer, 3), "789");
    plat::LONG high = 0;
    // The high half of the position is written through the pointer: 0 for a 10-byte file.
    EXPECT_EQ(plat::SetFilePointer(h, 0, &high, plat::FILE_END), 10u);
    EXPECT_EQ(high, 0);
    EXPECT_TRUE(plat::CloseHandle(h));
}

// A closed handle, null, INVALID_HANDLE_VALUE and an arbitrary value each make every call below
// return its failure value.
TEST_F(Files, DeadHandlesFailQuietly) {
    plat::HANDLE h =
        plat::CreateFileA(W("x").c_str(), plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_ALWAYS, 0, nullptr);
    ASSERT_TRUE(plat::CloseHandle(h));
    char b[4];
    // Starts at 99 so the check shows that a failed ReadFile sets the count to 0.
    plat::DWORD n = 99;
    const plat::HANDLE dead[] = {h, nullptr, plat::INVALID_HANDLE_VALUE, reinterpret_cast<plat::HANDLE>(0x12345678)};
    for (plat::HANDLE d : dead) {
        EXPECT_FALSE(plat::ReadFile(d, b, 4, &n, nullptr));
        EXPECT_EQ(n, 0u);
        EXPECT_FALSE(plat::WriteFile(d, b, 4, &n, nullptr));
        EXPECT_EQ(plat::SetFilePointer(d, 0, nullptr, plat::FILE_BEGIN), plat::INVALID_SET_FILE_POINTER);
        EXPECT_EQ(plat::GetFileSize(d, nullptr), plat::INVALID_FILE_SIZE);
        // Closing the already closed handle fails too, so no handle is closed twice.
        EXPECT_FALSE(plat::CloseHandle(d));
        EXPECT_FALSE(plat::SetEvent(d));
        EXPECT_EQ(plat::WaitForSingleObject(d, 0), plat::WAIT_FAILED);
    }
    // A file handle is not an event, nor the other way round.
    plat::HANDLE f = plat::CreateFileA(W("x").c_str(), plat::GENERIC_READ, 0, nullptr, plat::OPEN_EXISTING, 0, nullptr);
    plat::HANDLE e = plat::CreateEventA(nullptr, plat::TRUE, plat::FALSE, nullptr);
    EXPECT_FALSE(plat::SetEvent(f));
    EXPECT_FALSE(plat::ReadFile(e, b, 1, &n, nullptr));
    plat::CloseHandle(f);
    plat::CloseHandle(e);
}

// After InjectFault with a call's name and 1, the next call of that name fails and the one after
// works, as each pair of expectations shows.
TEST_F(Files, InjectedFaults) {
    plat::testing::InjectFault("CreateFileA", 1);
    EXPECT_EQ(plat::CreateFileA(W("y").c_str(), plat::GENERIC_WRITE, 0, nullptr, plat::CREATE_ALWAYS, 0, nullptr),
              plat::INVALID_HANDLE_VALUE);
    plat::HANDLE h = plat::CreateFileA(W("y").c_str(), plat::GENERIC_READ | plat::GENERIC_WRITE, 0, nullptr,
                                       plat::CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
    plat::DWORD n;
    plat::testing::InjectFault("WriteFile", 1);
    EXPECT_FALSE(plat::WriteFile(h, "ab", 2, &n, nullptr));
    EXPECT_TRUE(plat::WriteFile(h, "ab", 2, &n, nullptr));
    // Back to the start, so the read finds the "ab" written by the second WriteFile.
    plat::SetFilePointer(h, 0, nullptr, plat::FILE_BEGIN);
    plat::testing::InjectFault("ReadFile", 1);
    char b[2];
    EXPECT_FALSE(plat::ReadFile(h, b, 2, &n, nullptr));
    EXPECT_TRUE(plat::ReadFile(h, b, 2, &n, nullptr));
    EXPECT_EQ(n, 2u);
    plat::CloseHandle(h);
}

// Names resolve case-insensitively to the existing entry: Sub, SUB and sub are one directory.
TEST_F(Files, DirectoriesAttributesAndDelete) {
    EXPECT_TRUE(plat::CreateDirectoryA(W("Sub").c_str(), nullptr));
    EXPECT_FALSE(plat::CreateDirectoryA(W("SUB").c_str(), nullptr));  // resolves to the same directory
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_ALREADY_EXISTS);
    // Put goes through the Linux path, so the real case Sub must be given here.
    Put("Sub/a.txt", "a");
    // A directory's attributes are exactly FILE_ATTRIBUTE_DIRECTORY, with no other bit set.
    EXPECT_EQ(plat::GetFileAttributesA(W("SUB").c_str()), plat::FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(plat::GetFileAttributesA(W("sub\\A.TXT").c_str()) & plat::FILE_ATTRIBUTE_DIRECTORY, 0u);
    EXPECT_EQ(plat::GetFileAttributesA(W("nothing").c_str()), plat::INVALID_FILE_ATTRIBUTES);
    // A directory cannot be opened or deleted as a file.
    EXPECT_EQ(plat::CreateFileA(W("sub").c_str(), plat::GENERIC_READ, 0, nullptr, plat::OPEN_EXISTING, 0, nullptr),
              plat::INVALID_HANDLE_VALUE);
    EXPECT_FALSE(plat::DeleteFileA(W("sub").c_str()));
    EXPECT_FALSE(plat::RemoveDirectoryA(W("sub").c_str()));  // not empty
    // The file must go before RemoveDirectoryA can succeed on its directory.
    EXPECT_TRUE(plat::DeleteFileA(W("SUB\\A.TXT").c_str()));
    EXPECT_FALSE(plat::DeleteFileA(W("SUB\\A.TXT").c_str()));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(plat::RemoveDirectoryA(W("sub").c_str()));
}

// Patterns match case-insensitively and include directories. Results come in case-insensitive name
// order: C.txt falls between b.KZA and data.kza, where byte order would put it first. ? stands for
// one character, so ?.kza leaves out data.kza.
TEST_F(Files, FindMatchesWildcardsCaseInsensitively) {
    const char* names[] = {"b.KZA", "a.kza", "C.txt", "data.kza"};
    for (const char* n : names) Put(n, "12345");
    ASSERT_EQ(::mkdir(P("dir.kza").c_str(), 0755), 0);
    struct Case {
        std::string pattern;
        std::string found;  // names in order, separated by blanks
    } cases[] = {
        {"*.KZA", "a.kza b.KZA data.kza dir.kza"},
        {"?.kza", "a.kza b.KZA"},
        {"*", "a.kza b.KZA C.txt data.kza dir.kza"},
        {"DATA.KZA", "data.kza"},
        {"c*.t?t", "C.txt"},
        {"none*", ""},
    };
    // found joins the cFileName values with single blanks; an empty string means no match.
    for (const Case& c : cases) {
        plat::WIN32_FIND_DATAA d;
        std::string found;
        plat::HANDLE f = plat::FindFirstFileA(W(c.pattern).c_str(), &d);
        if (f != plat::INVALID_HANDLE_VALUE) {
            do {
                if (!found.empty()) found += ' ';
                found += d.cFileName;
                // Only dir.kza is a directory; each file holds the 5 bytes "12345".
                bool isDir = std::string(d.cFileName) == "dir.kza";
                EXPECT_EQ((d.dwFileAttributes & plat::FILE_ATTRIBUTE_DIRECTORY) != 0, isDir);
                if (!isDir) { EXPECT_EQ(d.nFileSizeLow, 5u); }
            } while (plat::FindNextFileA(f, &d));
            // Running out of matches sets ERROR_NO_MORE_FILES; a pattern with no match fails at
            // FindFirstFileA with ERROR_FILE_NOT_FOUND instead.
            EXPECT_EQ(plat::GetLastError(), plat::ERROR_NO_MORE_FILES);
            EXPECT_TRUE(plat::FindClose(f));
        } else {
            EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
        }
        EXPECT_EQ(found, c.found) << c.pattern;
    }
    plat::WIN32_FIND_DATAA d;
    // A pattern inside a directory that does not exist gives no handle.
    EXPECT_EQ(plat::FindFirstFileA((dir.Windows() + "\\missing\\*").c_str(), &d), plat::INVALID_HANDLE_VALUE);
}

// With FILE_FLAG_OPEN_REPARSE_POINT, opening a symbolic link for writing with OPEN_ALWAYS is
// refused, and the file it points to keeps "real".
TEST_F(Files, LinkFlagRefusesAPlantedLink) {
    Put("real.txt", "real");
    ASSERT_EQ(::symlink(P("real.txt").c_str(), P("link.txt").c_str()), 0);
    plat::HANDLE h = plat::CreateFileA(W("link.txt").c_str(), plat::GENERIC_WRITE, 0, nullptr, plat::OPEN_ALWAYS,
                                       plat::FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    EXPECT_EQ(h, plat::INVALID_HANDLE_VALUE);
    EXPECT_EQ(Get("real.txt"), "real");
    // Without the flag a link is followed, as on the platform.
    h = plat::CreateFileA(W("link.txt").c_str(), plat::GENERIC_READ, 0, nullptr, plat::OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(h, plat::INVALID_HANDLE_VALUE);
    plat::CloseHandle(h);
}

// TMPDIR points at the test directory, so GetTempPathA returns its Windows form with a trailing
// backslash. The count returned leaves out the terminating zero.
TEST_F(Files, TemporaryFilesArePrivateAndUnique) {
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied because setenv may overwrite the string getenv returned.
    std::string saved = oldTmp ? oldTmp : "";
    ::setenv("TMPDIR", dir.path.c_str(), 1);
    char path[plat::MAX_PATH];
    plat::DWORD n = plat::GetTempPathA(sizeof(path), path);
    EXPECT_EQ(std::string(path), dir.Windows() + "\\");
    EXPECT_EQ(n, dir.Windows().size() + 1);
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i) {
        char name[plat::MAX_PATH];
        // With unique 0, each call picks a number and creates the file; three calls give three
        // different names.
        plat::UINT unique = plat::GetTempFileNameA(path, "tmpfile", 0, name);
        ASSERT_NE(unique, 0u);
        names.insert(name);
        std::string s = name;
        EXPECT_EQ(s.rfind(dir.Windows() + "\\tmp", 0), 0u) << s;  // the prefix is cut to 3 characters
        EXPECT_EQ(s.substr(s.size() - 4), ".tmp");
        char posix[4096];
        ASSERT_EQ(plat::MapWindowsPath(name, posix, sizeof(posix)), 0);
        struct stat st;
        // lstat does not follow links, so this requires a regular file readable and writable only
        // by its owner.
        ASSERT_EQ(::lstat(posix, &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    EXPECT_EQ(names.size(), 3u);
    // A given number makes the name only.
    char name[plat::MAX_PATH];
    // A nonzero number is returned as given and written in hexadecimal into the name, so 0x1F
    // gives ab1F.tmp; no file is created.
    EXPECT_EQ(plat::GetTempFileNameA(path, "ab", 0x1F, name), 0x1Fu);
    EXPECT_EQ(std::string(name), dir.Windows() + "\\ab1F.tmp");
    EXPECT_EQ(plat::GetFileAttributesA(name), plat::INVALID_FILE_ATTRIBUTES);
    // TMPDIR is restored, or removed if it was not set before the test.
    if (oldTmp)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
