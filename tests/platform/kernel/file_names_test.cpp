// Linux names through the narrow (Shift-JIS) Windows names: every name read
// from the file system opens the same file again, names with a Shift-JIS form
// appear as its bytes, the others as escapes that can never stand for
// another file.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"
#include "platform/testing/testing.h"
#include "temp_dir.h"

namespace {

// What the library does to a path before opening it: ASCII letters
// upper-cased, double-byte characters stepped over.
std::string UpperAsTheLibraryDoes(std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) && i + 1 < s.size()) {
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            s[i] = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

class FileNames : public ::testing::Test {
  protected:
    kztest::TempDir dir;
    std::string oldCwd;
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        plat::testing::ResetTestControls();
        char cwd[4096];
        ASSERT_NE(::getcwd(cwd, sizeof(cwd)), nullptr);
        oldCwd = cwd;
    }
    void TearDown() override {
        ASSERT_EQ(::chdir(oldCwd.c_str()), 0);
        plat::testing::ResetTestControls();
    }
    void Put(const std::string& linuxPath, const std::string& bytes) const {
        std::ofstream(linuxPath, std::ios::binary) << bytes;
    }
    // The whole file opened through its Windows name; "<none>" when it does not open.
    static std::string ReadThrough(const std::string& windowsName) {
        plat::HANDLE h = plat::CreateFileA(windowsName.c_str(), plat::GENERIC_READ, 0, nullptr, plat::OPEN_EXISTING,
                                           plat::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == plat::INVALID_HANDLE_VALUE) return "<none>";
        char buffer[256];
        plat::DWORD n = 0;
        plat::ReadFile(h, buffer, sizeof(buffer), &n, nullptr);
        plat::CloseHandle(h);
        return std::string(buffer, n);
    }
    // The names FindFirstFileA/FindNextFileA give for a pattern.
    static std::vector<std::string> Find(const std::string& pattern) {
        std::vector<std::string> names;
        plat::WIN32_FIND_DATAA d;
        plat::HANDLE h = plat::FindFirstFileA(pattern.c_str(), &d);
        if (h == plat::INVALID_HANDLE_VALUE) return names;
        do { names.push_back(d.cFileName); } while (plat::FindNextFileA(h, &d));
        plat::FindClose(h);
        return names;
    }
};

// Each Linux name, its narrow form and the file behind it ("\377" is the
// escape byte 0xFF, followed by two hexadecimal digits). The bytes of the
// name "\xC3" and of the name that is 0xFF "C3" would be the escape's text if
// escapes were not themselves escaped: both must stay distinct files.
TEST_F(FileNames, EveryLinuxNameRoundTripsThroughItsNarrowForm) {
    struct Case {
        std::string linuxName;
        std::string narrow;
    } cases[] = {
        {"plain.txt", "plain.txt"},
        {"caf\xC3\xA9.txt", "caf\377C3\377A9.txt"},                                    // é: no Shift-JIS form
        {"zo\xC3\xAB", "zo\377C3\377AB"},                                              // ë
        {"\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.txt", "\x83\x5C\x83\x74\x83\x67.txt"},  // ソフト: its Shift-JIS bytes
        {"\xEF\xBD\xB1\xEF\xBD\xB2", "\xB1\xB2"},          // half-width ｱｲ: single bytes
        {"yen\xC2\xA5", "yen\377C2\377A5"},                // ¥ would become '\'
        {"back\\slash", "back\3775Cslash"},                // '\' would split the name
        {"latin1\xE9", "latin1\377E9"},                    // not UTF-8
        {"\xC3", "\377C3"},                                // a lone lead byte
        {"\377C3", "\377FFC3"},                            // the escape's own byte
        {"\xE3\x82\xBD\xC3\xA9", "\x83\x5C\377C3\377A9"},  // mixed: ソé
    };
    std::map<std::string, std::string> contentOf;  // narrow name -> content
    int index = 0;
    for (const Case& c : cases) {
        const std::string content = "file " + std::to_string(index++);
        Put(dir.path + "/" + c.linuxName, content);
        contentOf[c.narrow] = content;
    }
    const std::vector<std::string> found = Find(dir.Windows() + "\\*");
    ASSERT_EQ(found.size(), std::size(cases));
    for (const std::string& name : found) {
        ASSERT_EQ(contentOf.count(name), 1u) << "unexpected narrow name " << ::testing::PrintToString(name);
        const std::string w = dir.Windows() + "\\" + name;
        EXPECT_EQ(ReadThrough(w), contentOf[name]) << ::testing::PrintToString(name);
        // The library upper-cases paths; the lookup still finds the same file.
        EXPECT_EQ(ReadThrough(UpperAsTheLibraryDoes(w)), contentOf[name]) << ::testing::PrintToString(name);
    }
    for (const Case& c : cases) {
        char posix[4096];
        ASSERT_EQ(plat::MapWindowsPath((dir.Windows() + "\\" + c.narrow).c_str(), posix, sizeof(posix)), 0);
        EXPECT_EQ(std::string(posix), dir.path + "/" + c.linuxName) << ::testing::PrintToString(c.narrow);
        ASSERT_EQ(plat::PosixToWindowsPath((dir.path + "/" + c.linuxName).c_str(), posix, sizeof(posix)), 0);
        EXPECT_EQ(std::string(posix), dir.Windows() + "\\" + c.narrow) << ::testing::PrintToString(c.linuxName);
    }
    // A wildcard over an escaped name matches on its narrow form.
    EXPECT_EQ(Find(dir.Windows() + "\\CAF*.TXT"), std::vector<std::string>{"caf\377C3\377A9.txt"});
}

// A game started from a folder whose name has no Shift-JIS form: the current
// directory reads back as a path that reaches its files, relative or whole.
TEST_F(FileNames, GameRunFromAFolderWithoutAShiftJisName) {
    const std::string home = dir.path + "/zo\xC3\xAB";
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home + "/game").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((home + "/game/Data").c_str(), 0755), 0);
    Put(home + "/game/Data/caf\xC3\xA9.txt", "coffee");
    Put(home + "/game/HiScore.sav", "scores");
    ASSERT_EQ(::chdir((home + "/game").c_str()), 0);

    char cwd[plat::MAX_PATH];
    const plat::DWORD n = plat::GetCurrentDirectoryA(sizeof(cwd), cwd);
    const std::string expected = dir.Windows() + "\\zo\377C3\377AB\\game";
    ASSERT_EQ(std::string(cwd), expected);
    EXPECT_EQ(n, expected.size());

    EXPECT_EQ(ReadThrough("HISCORE.SAV"), "scores");
    EXPECT_EQ(ReadThrough(std::string(cwd) + "\\HiScore.sav"), "scores");
    EXPECT_EQ(ReadThrough(UpperAsTheLibraryDoes(std::string(cwd) + "\\hiscore.sav")), "scores");
    const std::vector<std::string> data = Find(std::string(cwd) + "\\DATA\\*.TXT");
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(ReadThrough(std::string(cwd) + "\\Data\\" + data[0]), "coffee");
    EXPECT_EQ(ReadThrough("Data\\" + data[0]), "coffee");

    // Going elsewhere and back through the narrow name lands in the same folder.
    ASSERT_TRUE(plat::SetCurrentDirectoryA("C:\\"));
    ASSERT_TRUE(plat::SetCurrentDirectoryA(UpperAsTheLibraryDoes(cwd).c_str()));
    char again[plat::MAX_PATH];
    plat::GetCurrentDirectoryA(sizeof(again), again);
    EXPECT_EQ(std::string(again), expected);
    EXPECT_EQ(ReadThrough("HiScore.sav"), "scores");
    // The old decoding's wrong folder is not what is reached.
    EXPECT_EQ(::access((dir.path + "/zo\xEF\xBE\x83\xEF\xBD\xAB").c_str(), F_OK), -1);
}

// A file the library creates under a name that is valid Shift-JIS gets the
// UTF-8 name on disk, and a directory listing gives its Shift-JIS bytes back.
TEST_F(FileNames, NamesMadeByTheLibraryAreUtf8OnDisk) {
    const std::string sjis = "\x83\x5C\x83\x74\x83\x67.sav";  // ソフト.sav
    plat::HANDLE h = plat::CreateFileA((dir.Windows() + "\\" + sjis).c_str(), plat::GENERIC_WRITE, 0, nullptr,
                                       plat::CREATE_NEW, plat::FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, plat::INVALID_HANDLE_VALUE);
    plat::CloseHandle(h);
    EXPECT_EQ(::access((dir.path + "/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.sav").c_str(), F_OK), 0);
    EXPECT_EQ(Find(dir.Windows() + "\\*"), std::vector<std::string>{sjis});
}

}  // namespace
