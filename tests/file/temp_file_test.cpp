/*
 * Points TMPDIR at a temporary tree and checks that CreateTempFile makes distinct, empty files
 * there with owner-only 0600 permissions. Their names come back in Windows form under the tree,
 * and the returned handles can write. The variable is put back before any assertion can end the
 * test, so a failure cannot leave TMPDIR pointing at a directory that is about to be removed.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "file/file_access.h"
#include "file/temp_file.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/path_mapping.h"
#include "tests/file/file_test_support.h"

namespace {

TEST(CreateTempFile, MakesDistinctEmptyPrivateWritableFiles) {
    TempTree tree;
    const char* oldTmp = getenv("TMPDIR");
    std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tree.Root().c_str(), 1);
    SelectFileAccessSet(nullptr);
    char a[FILE_PATH_SIZE], b[FILE_PATH_SIZE];
    plat::HANDLE ha = CreateTempFile(a);
    plat::HANDLE hb = CreateTempFile(b);
    plat::HANDLE unnamed = CreateTempFile(nullptr);  // the name is optional; made in the tree too
    if (oldTmp)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_NE(ha, nullptr);
    ASSERT_NE(hb, nullptr);
    EXPECT_STRNE(a, b);
    for (const char* name : {a, b}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(name[1], ':');
        EXPECT_EQ(name[2], '\\');
        // rfind with a start of 0 only matches at the beginning, so this checks that the name
        // starts with the tree's Windows root.
        EXPECT_EQ(std::string(name).rfind(tree.Windows(""), 0), 0u);
        char posix[1024];
        ASSERT_EQ(plat::MapWindowsPath(name, posix, sizeof(posix)), 0);
        struct stat st;
        ASSERT_EQ(stat(posix, &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    plat::DWORD written = 0;
    EXPECT_NE(plat::WriteFile(ha, "data", 4, &written, nullptr), 0);
    EXPECT_EQ(written, 4u);
    EXPECT_NE(plat::CloseHandle(ha), 0);
    EXPECT_NE(plat::CloseHandle(hb), 0);
    char posix[1024];
    ASSERT_EQ(plat::MapWindowsPath(a, posix, sizeof(posix)), 0);
    struct stat st;
    ASSERT_EQ(stat(posix, &st), 0);
    // The 4 bytes written through the handle are in the file after it is closed.
    EXPECT_EQ(st.st_size, 4);
    ASSERT_NE(unnamed, nullptr);
    EXPECT_NE(plat::CloseHandle(unnamed), 0);
}

}  // namespace
