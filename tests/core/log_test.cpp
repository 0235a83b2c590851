#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/system_state.h"
#include "core/tracked_memory.h"
#include "log_fixture.h"

namespace {

using kztest::LogTest;

TEST_F(LogTest, CreateEmptiesAnExistingLog) {
    WriteLog("old text\n");
    ASSERT_FALSE(ReadFile().empty());
    EXPECT_EQ(CreateLogFile(), 1);
    EXPECT_EQ(ReadFile(), "");
    EXPECT_EQ(SystemState.LogIndent, 0);
    EXPECT_EQ(SystemState.LogLineContinues, 0);
    EXPECT_STREQ(SystemState.LogFileName, "Log.txt");
}

TEST_F(LogTest, PrefixGoesToTheFileAndTabsToBoth) {
    IncreaseLogIndent();
    IncreaseLogIndent();
    plat::testing::AdvanceClock(1234ull * 1000000);
    EXPECT_EQ(WriteLog("text\n"), -1);
    EXPECT_EQ(ReadFile(), "1234:\t\ttext\r\n");
    EXPECT_EQ(Debug(), "\t\ttext\r\n");
}

TEST_F(LogTest, LineEndsBecomeCrLfUpToTheFirstCrLf) {
    struct Case {
        const char* in;
        const char* file;
    } cases[] = {
        {"a\nb\n", "0:a\r\nb\r\n"},
        {"a\r\nb\nc\n", "0:a\r\nb\nc\n"},    // the walk stops at the first CR LF
        {"a\nb\r\nc\n", "0:a\r\nb\r\nc\n"},  // bare LFs before it are converted
        {"\n", "0:\r\n"},
        {"\r\n", "0:\r\n"},
        {"x\r\r\n", "0:x\r\r\n"},
    };
    for (const Case& c : cases) {
        CreateLogFile();
        WriteLog(c.in);
        EXPECT_EQ(ReadFile(), c.file) << c.in;
    }
}

TEST_F(LogTest, TextWithoutLfContinuesTheLine) {
    IncreaseLogIndent();
    WriteLog("first ");
    plat::testing::AdvanceClock(5ull * 1000000);
    WriteLog("");  // an empty text keeps the line open too
    WriteLog("second\n");
    WriteLog("third\n");
    EXPECT_EQ(ReadFile(), "0:\tfirst second\r\n5:\tthird\r\n");
    EXPECT_EQ(Debug(), "\tfirst second\r\n\tthird\r\n");
    EXPECT_EQ(SystemState.LogLineContinues, 0);
}

TEST_F(LogTest, ShiftJisTextIsWrittenByteForByte) {
    // "ソフト" has 0x5C as a trail byte; nothing may treat it as a separator.
    WriteLog("ソフト\n");
    WriteLogFormat("ＣＰＵ名：%s", "x");
    EXPECT_EQ(ReadFile(),
              "0:\x83\x5C\x83\x74\x83\x67\r\n"
              "0:\x82\x62\x82\x6F\x82\x74\x96\xBC\x81\x46x\r\n");
}

TEST_F(LogTest, SettingsChooseWhereTextGoes) {
    SystemState.NoLogTimePrefix = 1;
    WriteLog("no prefix\n");
    EXPECT_EQ(ReadFile(), "no prefix\r\n");
    SystemState.NoLogTimePrefix = 0;
    Debug();

    SystemState.NoLogFile = 1;
    WriteLog("dropped\n");
    EXPECT_EQ(ReadFile(), "no prefix\r\n");
    EXPECT_EQ(Debug(), "");
    SystemState.NoLogFile = 0;

    SystemState.UserWindowFlag = 1;
    IncreaseLogIndent();
    WriteLog("sink only\n");
    EXPECT_EQ(ReadFile(), "no prefix\r\n");
    EXPECT_EQ(Debug(), "sink only\r\n");  // no prefix and no indent
    SystemState.UserWindowFlag = 0;

    // Before start-up (no start directory) texts go nowhere.
    SystemState.StartDirectory[0] = 0;
    WriteLog("early\n");
    EXPECT_EQ(Debug(), "");
}

TEST_F(LogTest, NoLogFileAndUserWindowCreateNoFile) {
    for (int which = 0; which < 2; ++which) {
        ::unlink((dir.path + "/Log.txt").c_str());
        SystemState.NoLogFile = which == 0;
        SystemState.UserWindowFlag = which == 1;
        EXPECT_EQ(CreateLogFile(), 1);
        EXPECT_FALSE(FileExists("Log.txt")) << which;
    }
}

TEST_F(LogTest, DatedNameFromTheLocalTime) {
    plat::testing::SetVirtualLocalTime({2007, 11, 13, 9, 5, 3});
    SystemState.DatedLogName = 1;
    EXPECT_EQ(CreateLogFile(), 1);
    EXPECT_STREQ(SystemState.LogFileName, "Log2007_11_13_9_5_3.txt");
    WriteLog("dated\n");
    EXPECT_EQ(ReadFile("Log2007_11_13_9_5_3.txt"), "0:dated\r\n");
}

TEST_F(LogTest, IndentNeverGoesBelowZero) {
    DecreaseLogIndent();
    EXPECT_EQ(SystemState.LogIndent, 0);
    IncreaseLogIndent();
    DecreaseLogIndent();
    DecreaseLogIndent();
    EXPECT_EQ(SystemState.LogIndent, 0);
}

TEST_F(LogTest, LongTextIsConvertedInATrackedBlock) {
    std::string text(300, 'x');
    text += "\nend\n";
    int32_t countBefore = SystemState.AllocCount;
    SystemState.AllocTraceAll = 1;
    WriteLog(text.c_str());
    SystemState.AllocTraceAll = 0;
    EXPECT_EQ(SystemState.AllocCount, countBefore);
    std::string log = ReadFile();
    // The block the writer takes is itself traced, with line 65535 and 611 bytes.
    EXPECT_NE(log.find("0:mem alloc  \tsize:611(0.597kb)  file:  line:65535  ID:"), std::string::npos) << log;
    EXPECT_NE(log.find("mem free  \tsize:611(0.597kb)  file:  line:65535  ID:"), std::string::npos) << log;
    EXPECT_NE(log.find("0:" + std::string(300, 'x') + "\r\nend\r\n"), std::string::npos);
}

// Up to 255 bytes a text is converted in the writer's own buffer, which
// holds every byte doubled; from 256 bytes on in a tracked block of twice the
// length plus one (traced with line 65535). Texts of LFs alone double to the
// most bytes.
TEST_F(LogTest, TextsOf255And256BytesEitherSideOfTheTrackedBlock) {
    for (size_t length : {255u, 256u}) {
        CreateLogFile();
        Debug();
        std::string crlf;
        for (size_t i = 0; i < length; ++i) crlf += "\r\n";
        const int32_t countBefore = SystemState.AllocCount;
        SystemState.AllocTraceAll = 1;
        WriteLog(std::string(length, '\n').c_str());
        SystemState.AllocTraceAll = 0;
        EXPECT_EQ(SystemState.AllocCount, countBefore);
        const std::string log = ReadFile();
        if (length == 255) {
            EXPECT_EQ(log, "0:" + crlf);
            EXPECT_EQ(Debug(), crlf);
        } else {
            EXPECT_NE(log.find("0:mem alloc  \tsize:513(0.501kb)  file:  line:65535  ID:"), std::string::npos) << log;
            EXPECT_NE(log.find("mem free  \tsize:513(0.501kb)  file:  line:65535  ID:"), std::string::npos) << log;
            EXPECT_NE(log.find("0:" + crlf + "0:mem free"), std::string::npos) << log;
        }
    }
}

TEST_F(LogTest, LongTextSurvivesAFailedBlock) {
    std::string text(400, 'y');
    text += "\n";
    plat::testing::InjectFault("HeapAlloc", 1);
    WriteLog(text.c_str());
    // The allocator's dump is logged first; the text itself is still written.
    std::string log = ReadFile();
    EXPECT_NE(log.find("Alloc memory dump"), std::string::npos);
    EXPECT_NE(log.find(std::string(400, 'y') + "\n"), std::string::npos);
}

TEST_F(LogTest, FormatIsBoundedTo1024Bytes) {
    std::string huge(5000, 'z');
    WriteLogFormat("name:%s", huge.c_str());
    std::string expected = "0:name:" + std::string(1023 - 5, 'z') + "\r\n";
    EXPECT_EQ(ReadFile(), expected);
}

TEST_F(LogTest, FormatCutDoesNotSplitADoubleByteCharacter) {
    // 1021 ASCII bytes then "ソ": the cut at 1023 bytes would leave its lead byte alone.
    std::string text = std::string(1022, 'a') + "ソ";
    WriteLogFormat("%s", text.c_str());
    EXPECT_EQ(ReadFile(), "0:" + std::string(1022, 'a') + "\r\n");
}

TEST_F(LogTest, PlantedLinkIsNotFollowed) {
    std::string target = dir.path + "/target.txt";
    { std::ofstream(target) << "keep"; }
    ::unlink((dir.path + "/Log.txt").c_str());
    ASSERT_EQ(::symlink(target.c_str(), (dir.path + "/Log.txt").c_str()), 0);
    EXPECT_EQ(WriteLog("must not reach the target\n"), -1);
    EXPECT_EQ(ReadFile("target.txt"), "keep");
    EXPECT_EQ(Debug(), "");  // a text that cannot be written is lost for the sink too
}

TEST_F(LogTest, UnopenableLogLosesTextQuietly) {
    // A start directory that is gone (or cannot be written): the text is lost,
    // the call still gives -1 and the current directory stays.
    char cwdBefore[4096];
    ASSERT_NE(::getcwd(cwdBefore, sizeof(cwdBefore)), nullptr);
    StrCopy(SystemState.StartDirectory, (dir.Windows() + "\\gone").c_str());
    EXPECT_EQ(CreateLogFile(), 1);
    EXPECT_EQ(WriteLog("lost\n"), -1);
    EXPECT_EQ(Debug(), "");
    char cwdAfter[4096];
    ASSERT_NE(::getcwd(cwdAfter, sizeof(cwdAfter)), nullptr);
    EXPECT_STREQ(cwdBefore, cwdAfter);
    EXPECT_FALSE(FileExists("gone/Log.txt"));
}

TEST_F(LogTest, RelativeToNoDirectoryChange) {
    // The writer opens the log by its full name: the current directory may be
    // anywhere and stays where it is.
    char cwdBefore[4096];
    ASSERT_NE(::getcwd(cwdBefore, sizeof(cwdBefore)), nullptr);
    ASSERT_EQ(::chdir("/"), 0);
    WriteLog("from root\n");
    char cwdAfter[4096];
    ASSERT_NE(::getcwd(cwdAfter, sizeof(cwdAfter)), nullptr);
    ASSERT_EQ(::chdir(cwdBefore), 0);
    EXPECT_STREQ(cwdAfter, "/");
    EXPECT_EQ(ReadFile(), "0:from root\r\n");
}

}  // namespace
