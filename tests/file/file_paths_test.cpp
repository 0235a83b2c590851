/*
 * Tests the path helpers. MakeFullPath resolves relative, rooted, drive-relative and absolute
 * paths against a given base and keeps the case as written. MakeUpperFullPath resolves against the
 * current directory and upper-cases the result. SplitPathName splits a path at its last separator.
 * Each case table is run row by row, with SCOPED_TRACE naming the input. The cases cover "." and
 * "..", doubled separators, forward slashes, byte pairs such as \x83\x5C that must stay whole, and
 * results that overflow FILE_PATH_SIZE.
 */
#include <string>

#include <gtest/gtest.h>

#include "file/file_access.h"
#include "file/file_paths.h"
#include "tests/file/file_test_support.h"

namespace {

// One input with its expected status; the expected text is compared only when the call succeeds.
struct PathCase {
    const char* path;  // null: the base itself
    int result;
    std::string expected;
};

TEST(MakeFullPath, ResolvesAgainstABaseKeepingCase) {
    // With the 8-character prefix "C:\Game\", this gives a 255-character result, which still
    // succeeds.
    const std::string comp247(247, 'n');
    // Too long a component fails even where ".." would drop it again.
    const std::string comp256 = std::string(256, 'n') + "\\..";
    // These rows show how the base is applied. ".." stops at the drive, so "..\..\..\x" gives
    // "C:\x". A leading separator keeps only the base's drive. "c:data" keeps its drive letter as
    // written. Doubled separators fail. "." and trailing separators are dropped.
    const PathCase cases[] = {
        {"data\\..\\img\\a.png", 0, "C:\\Game\\img\\a.png"},
        {"..\\..\\..\\x", 0, "C:\\x"},
        {"\\foo", 0, "C:\\foo"},
        {"/foo/Bar", 0, "C:\\foo\\Bar"},
        {"c:data", 0, "c:\\data"},
        {"D:\\x\\y", 0, "D:\\x\\y"},
        {"a\\\\b", -1, ""},
        {"a//b", -1, ""},
        {".\\a\\.\\b\\", 0, "C:\\Game\\a\\b"},
        {"a\\b\\..", 0, "C:\\Game\\a"},
        {"..\\..", 0, "C:"},
        {"sub/file.TXT", 0, "C:\\Game\\sub\\file.TXT"},
        {"\x83\x5C\\x", 0, "C:\\Game\\\x83\x5C\\x"},
        {"\x83\x5C", 0, "C:\\Game\\\x83\x5C"},
        {nullptr, 0, "C:\\Game"},
        {comp247.c_str(), 0, "C:\\Game\\" + comp247},
        {comp256.c_str(), -1, ""},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        char out[FILE_PATH_SIZE];
        int r = MakeFullPath(c.path, out, "C:\\Game");
        EXPECT_EQ(r, c.result);
        // The output is read only after a success, so a failing call is never compared against
        // leftover text.
        if (r == 0 && c.result == 0) { EXPECT_EQ(std::string(out), c.expected); }
    }
}

TEST(MakeFullPath, ResultsThatDoNotFitFail) {
    char out[FILE_PATH_SIZE];
    std::string base = "C:\\" + std::string(200, 'b');
    // The base is 203 characters. A separator plus 60 more gives 264, which fails, while 40 more
    // gives 244, which fits.
    EXPECT_EQ(MakeFullPath(std::string(60, 'c').c_str(), out, base.c_str()), -1);
    EXPECT_EQ(MakeFullPath(std::string(40, 'c').c_str(), out, base.c_str()), 0);
    // A root base does not get a second separator.
    EXPECT_EQ(MakeFullPath("x", out, "C:\\"), 0);
    EXPECT_EQ(std::string(out), "C:\\x");
}

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

TEST(MakeUpperFullPath, UpperCasesAgainstTheCurrentDirectory) {
    TempTree tree;
    tree.MakeDir("Game");
    ScopedCurrentDir cd(tree.Windows("Game"));
    const std::string cwd = UpperAscii(tree.Windows("Game"));
    std::string up;
    // Twelve ".." steps should climb past the temporary tree to the drive root, giving "C:\X".
    for (int i = 0; i < 12; i++) up += "..\\";
    up += "x";
    const PathCase cases[] = {
        {"data\\..\\img\\a.png", 0, cwd + "\\IMG\\A.PNG"},
        {up.c_str(), 0, "C:\\X"},
        {"\\foo", 0, "C:\\FOO"},
        {"c:data", 0, "C:\\DATA"},
        {"a\\\\b", -1, ""},
        {".\\x\\.", 0, cwd + "\\X"},
        {"x\\", 0, cwd + "\\X"},
        {"\x82\x61\x83\x5C.png", 0, cwd + "\\\x82\x61\x83\x5C.PNG"},
        {"\x83\x5C\\sub", 0, cwd + "\\\x83\x5C\\SUB"},
        {nullptr, 0, cwd},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path ? c.path : "(null)");
        char out[FILE_PATH_SIZE];
        int r = MakeUpperFullPath(c.path, out);
        EXPECT_EQ(r, c.result);
        if (r == 0 && c.result == 0) { EXPECT_EQ(std::string(out), c.expected); }
    }
}

TEST(SplitPathName, SplitsAtTheLastSeparatorOutsideDoubleByteCharacters) {
    struct SplitCase {
        const char* path;
        const char* file;
        const char* dir;
    } cases[] = {
        {"C:\\dir\\file.txt", "file.txt", "C:\\dir"},
        {"dir/sub/file", "file", "dir/sub"},
        {"C:file", "file", "C"},
        {"file", "file", ""},
        {"\x83\x5Cx", "\x83\x5Cx", ""},
        {"a\\\x83\x5C", "\x83\x5C", "a"},
        {"dir\\", "", "dir"},
        {"", "", ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start as "?" so a buffer the call never wrote to shows up; null outputs
        // must also be accepted.
        char file[FILE_PATH_SIZE] = "?", dir[FILE_PATH_SIZE] = "?";
        EXPECT_EQ(SplitPathName(c.path, file, dir), 0);
        EXPECT_STREQ(file, c.file);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_EQ(SplitPathName(c.path, nullptr, nullptr), 0);
    }
    char file[FILE_PATH_SIZE], dir[FILE_PATH_SIZE];
    // The directory part is longer than a buffer. The call returns -1, but it still fills the file
    // name and truncates the directory to FILE_PATH_SIZE-1 characters.
    std::string longDir = std::string(300, 'd') + "\\f";
    EXPECT_EQ(SplitPathName(longDir.c_str(), file, dir), -1);
    EXPECT_STREQ(file, "f");
    EXPECT_EQ(std::string(dir).size(), static_cast<size_t>(FILE_PATH_SIZE - 1));
}

}  // namespace
