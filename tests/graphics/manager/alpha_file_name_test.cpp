/*
 * Checks MakeAlphaFileName, which puts "_a" before the last dot of a path's final component, or
 * appends it if there is none, refusing results that do not fit the buffer.
 */
#include <gtest/gtest.h>

#include <string>

#include "graphics/manager/alpha_file_name.h"

namespace {

// Either slash ends a directory, a leading dot still counts as the extension dot, and of several
// dots the last one is used.
TEST(AlphaFileName, UnderscoreAGoesBeforeTheFilesOwnExtension) {
    const struct {
        const char* Name;
        const char* Want;
    } cases[] = {
        {"Data\\player.png", "Data\\player_a.png"},
        {"Data\\title", "Data\\title_a"},
        {"my.dir\\pic", "my.dir\\pic_a"},  // the directory's dot is not the file's
        {"my.dir/pic", "my.dir/pic_a"},
        {"a.b.c", "a.b_a.c"},
        {"C:\\game\\.hidden", "C:\\game\\_a.hidden"},
        {"", "_a"},
        // 0x83 0x5C is one character whose second byte is that of '\'.
        {"x.y\x83\x5Cz", "x_a.y\x83\x5Cz"},
        {"Data\\\x83\x5C.bmp", "Data\\\x83\x5C_a.bmp"},
    };
    for (const auto& c : cases) {
        char out[AlphaFileNameSize];
        EXPECT_EQ(0, MakeAlphaFileName(c.Name, out, sizeof(out))) << c.Name;
        EXPECT_EQ(std::string(c.Want), std::string(out)) << c.Name;
    }
}

// AlphaFileNameSize - 3 characters plus "_a" and the terminator exactly fill the buffer, while one
// more character gives -1 and leaves out empty. In the tiny buffer, "ab.c" would need 7 bytes.
TEST(AlphaFileName, NamesThatDoNotFitAreRefused) {
    char out[AlphaFileNameSize];
    const std::string fits(AlphaFileNameSize - 3, 'n');
    EXPECT_EQ(0, MakeAlphaFileName(fits.c_str(), out, sizeof(out)));
    EXPECT_EQ(fits + "_a", std::string(out));
    const std::string tooLong(AlphaFileNameSize - 2, 'n');
    EXPECT_EQ(-1, MakeAlphaFileName(tooLong.c_str(), out, sizeof(out)));
    EXPECT_EQ(std::string(), std::string(out));
    char tiny[4];
    EXPECT_EQ(-1, MakeAlphaFileName("ab.c", tiny, sizeof(tiny)));
    EXPECT_EQ(0, MakeAlphaFileName("a", tiny, sizeof(tiny)));
    EXPECT_EQ(std::string("a_a"), std::string(tiny));
}

}  // namespace
