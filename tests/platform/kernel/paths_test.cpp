/*
 * Checks how the kernel layer maps Windows-style paths onto the Linux file system and back again.
 * The fixture builds a fresh temporary tree and makes it the process's working directory, so
 * relative and drive-relative inputs resolve inside it. The tree holds a mixed-case file, three
 * names that differ only by case, and a UTF-8 directory. TearDown moves the process back to the
 * saved directory. Each test feeds a table of inputs to MapWindowsPath,
 * GetCurrentDirectoryA/SetCurrentDirectoryA, GetFullPathNameA or PosixToWindowsPath and checks
 * both the results and the last-error codes on refusal.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"
#include "temp_dir.h"

namespace {

// Creates an empty file, or truncates one that exists. A failed ASSERT only returns from this
// helper, so SetUp goes on after it.
void MakeFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ::close(fd);
}

// dir is built before SetUp and destroyed after TearDown, so the tree exists for the whole test
// and the working directory has already left it when it is removed.
class PathMapping : public ::testing::Test {
  protected:
    kztest::TempDir dir;
    std::string oldCwd;
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_EQ(::mkdir((dir.path + "/Data").c_str(), 0755), 0);
        MakeFile(dir.path + "/Data/Player.png");
        // Three names that differ only by case give the case-insensitive lookups something to
        // choose between.
        ASSERT_EQ(::mkdir((dir.path + "/ambig").c_str(), 0755), 0);
        MakeFile(dir.path + "/ambig/abc");
        MakeFile(dir.path + "/ambig/Abc");
        MakeFile(dir.path + "/ambig/ABc");
        // A Japanese name, stored on disk in UTF-8.
        ASSERT_EQ(::mkdir((dir.path + "/" + reinterpret_cast<const char*>(u8"ソフト")).c_str(), 0755), 0);
        // The old working directory is saved before the chdir so TearDown can return to it, even
        // after a test has called SetCurrentDirectoryA.
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
        oldCwd = cwd;
        // From here on, relative inputs such as "DATA\\PLAYER.PNG" resolve inside the temporary
        // tree.
        ASSERT_EQ(::chdir(dir.path.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(::chdir(oldCwd.c_str()), 0); }
};

TEST_F(PathMapping, WindowsPathsReachTheLinuxFiles) {
    const std::string t = dir.path;  // a Linux path
    // w is t with a C: prefix and backslashes: /tmp/kzkernelAB12cd becomes C:\tmp\kzkernelAB12cd.
    const std::string w = dir.Windows();
    const std::string sjisDir = "\x83\x5C\x83\x74\x83\x67";  // "ソフト" in Shift-JIS; 0x5C is a trail byte
    struct Case {
        std::string in;
        std::string expected;
    } cases[] = {
        {w + "\\Data\\Player.png", t + "/Data/Player.png"},                   // exact names
        {w + "\\DATA\\PLAYER.PNG", t + "/Data/Player.png"},                   // upper-cased by the library
        {"c:" + w.substr(2) + "\\data\\player.PNG", t + "/Data/Player.png"},  // lower-case drive
        {"C:" + t + "/DATA\\Player.png", t + "/Data/Player.png"},             // mixed separators
        {t + "/data/player.png", t + "/Data/Player.png"},                     // no drive: from the root
        {"DATA\\PLAYER.PNG", t + "/Data/Player.png"},                         // relative to the current directory
        {"C:DATA\\PLAYER.PNG", t + "/Data/Player.png"},                       // drive-relative
        {".\\Data\\..\\DATA\\.\\PLAYER.PNG", t + "/Data/Player.png"},         // dot components
        {w + "\\\\Data\\\\Player.png", t + "/Data/Player.png"},               // doubled separators
        {w + "\\AMBIG\\abc", t + "/ambig/abc"},                               // an exact match wins
        {w + "\\AMBIG\\ABC", t + "/ambig/ABc"},                               // else the first in byte order
        {w + "\\NEW\\FILE.TXT", t + "/NEW/FILE.TXT"},                         // missing parts are kept as given
        {w + "\\DATA\\new.txt", t + "/Data/new.txt"},                         // resolved up to the missing part
        {w + "\\" + sjisDir, t + "/" + reinterpret_cast<const char*>(u8"ソフト")},
        {"C:\\..\\..", "/"},  // ".." stops at the root
    };
    // Each input must succeed and map to exactly the expected Linux path. For the ambiguous "ABC",
    // no name matches exactly, and ABc comes before Abc and abc in byte order because 'B' (0x42)
    // sorts below 'b' (0x62).
    for (const Case& c : cases) {
        char out[4096];
        ASSERT_EQ(plat::MapWindowsPath(c.in.c_str(), out, sizeof(out)), 0) << c.in;
        EXPECT_EQ(std::string(out), c.expected) << c.in;
    }
}

// Other drive letters, UNC shares and empty input give ERROR_PATH_NOT_FOUND. Length is judged on
// the input: "C:\\" plus 257 bytes is 260 bytes and is refused, while 3 + 256 = 259 bytes is
// accepted.
TEST_F(PathMapping, BadPathsAreRefused) {
    std::string longName = dir.Windows() + "\\" + std::string(300, 'a');
    std::string exactly260 = "C:\\" + std::string(257, 'b');  // 260 bytes: one too many
    std::string exactly259 = "C:\\" + std::string(256, 'b');  // the longest accepted
    struct Case {
        std::string in;
        int result;
        plat::DWORD error;
    } cases[] = {
        {"D:\\data\\x.png", -1, plat::ERROR_PATH_NOT_FOUND},
        {"\\\\server\\share\\x", -1, plat::ERROR_PATH_NOT_FOUND},
        {"", -1, plat::ERROR_PATH_NOT_FOUND},
        {longName, -1, plat::ERROR_FILENAME_EXCED_RANGE},
        {exactly260, -1, plat::ERROR_FILENAME_EXCED_RANGE},
        {exactly259, 0, 0},
    };
    for (const Case& c : cases) {
        char out[4096];
        // The last error is cleared first, so each check sees a code set by this call and not one
        // left by an earlier case.
        plat::SetLastError(0);
        EXPECT_EQ(plat::MapWindowsPath(c.in.c_str(), out, sizeof(out)), c.result) << c.in.size();
        // The error code is checked only for refusals. The accepted 259-byte case need not leave
        // any particular code.
        if (c.result != 0) { EXPECT_EQ(plat::GetLastError(), c.error) << c.in; }
    }
    // Eight bytes cannot hold the mapped path, and a null input is refused. Both calls return -1.
    char small[8];
    EXPECT_EQ(plat::MapWindowsPath("C:\\Data\\Player.png", small, sizeof(small)), -1);
    EXPECT_EQ(plat::MapWindowsPath(nullptr, small, sizeof(small)), -1);
}

// GetCurrentDirectoryA reports the directory set in SetUp in Windows form and returns its length
// without the terminator.
TEST_F(PathMapping, CurrentDirectoryInWindowsForm) {
    char buffer[plat::MAX_PATH];
    plat::DWORD n = plat::GetCurrentDirectoryA(sizeof(buffer), buffer);
    EXPECT_EQ(std::string(buffer), dir.Windows());
    EXPECT_EQ(n, dir.Windows().size());
    // Too small: nothing written, the size needed with the terminator returned.
    char tiny[4] = "xyz";
    EXPECT_EQ(plat::GetCurrentDirectoryA(sizeof(tiny), tiny), dir.Windows().size() + 1);
    EXPECT_STREQ(tiny, "xyz");

    // A relative, upper-case name resolves against the current directory, and the result uses the
    // on-disk spelling "Data".
    ASSERT_TRUE(plat::SetCurrentDirectoryA("DATA"));
    plat::GetCurrentDirectoryA(sizeof(buffer), buffer);
    EXPECT_EQ(std::string(buffer), dir.Windows() + "\\Data");
    // Going to the root changes the working directory too. TearDown's chdir back to oldCwd undoes
    // it.
    ASSERT_TRUE(plat::SetCurrentDirectoryA("C:\\"));
    plat::GetCurrentDirectoryA(sizeof(buffer), buffer);
    EXPECT_STREQ(buffer, "C:\\");
    EXPECT_FALSE(plat::SetCurrentDirectoryA((dir.Windows() + "\\MISSING").c_str()));
    EXPECT_EQ(plat::GetLastError(), plat::ERROR_FILE_NOT_FOUND);
}

// GetFullPathNameA works on the text alone: it joins relative input to the current directory,
// turns '/' into '\\' and removes "..", without checking that x.png or c.txt exist. The file part
// points at the last component, or is null when the path ends in a separator.
TEST_F(PathMapping, FullPathNamesAreLexical) {
    struct Case {
        std::string in;
        std::string expected;
        std::string filePart;  // empty: none
    } cases[] = {
        {"Data\\x.png", dir.Windows() + "\\Data\\x.png", "x.png"},
        {"C:\\a/b\\..\\c.txt", "C:\\a\\c.txt", "c.txt"},
        {"C:\\a\\b\\", "C:\\a\\b\\", ""},
        {"/", "C:\\", ""},
    };
    for (const Case& c : cases) {
        char out[plat::MAX_PATH];
        char* part = nullptr;
        plat::DWORD n = plat::GetFullPathNameA(c.in.c_str(), sizeof(out), out, &part);
        EXPECT_EQ(n, c.expected.size()) << c.in;
        EXPECT_EQ(std::string(out), c.expected) << c.in;
        EXPECT_EQ(part ? std::string(part) : std::string(), c.filePart) << c.in;
    }
    char out[plat::MAX_PATH];
    // A path on another drive gives 0.
    EXPECT_EQ(plat::GetFullPathNameA("D:\\x", sizeof(out), out, nullptr), 0u);
}

// PosixToWindowsPath puts C: in front, turns '/' into '\\' and turns UTF-8 names into the
// Shift-JIS bytes. Relative input and a buffer that is too short both give -1.
TEST_F(PathMapping, LinuxPathsInWindowsForm) {
    char out[plat::MAX_PATH];
    ASSERT_EQ(plat::PosixToWindowsPath("/home/me/game", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "C:\\home\\me\\game");
    ASSERT_EQ(plat::PosixToWindowsPath("/", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "C:\\");
    std::string utf8 = std::string("/") + reinterpret_cast<const char*>(u8"ソフト");
    ASSERT_EQ(plat::PosixToWindowsPath(utf8.c_str(), out, sizeof(out)), 0);
    EXPECT_STREQ(out, "C:\\\x83\x5C\x83\x74\x83\x67");
    EXPECT_EQ(plat::PosixToWindowsPath("relative", out, sizeof(out)), -1);
    // Five bytes cannot hold "C:\\abc" and its terminator, which need seven.
    EXPECT_EQ(plat::PosixToWindowsPath("/abc", out, 5), -1);
}

}  // namespace
