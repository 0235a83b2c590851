// The game program as a user starts it, without a display: it must start the
// library, show a few frames, end by itself and leave a clean log.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

extern char** environ;

namespace {

#ifdef KZ_GAME_PROGRAM
// The log without the line of a refused Direct3D object.
std::string WithoutDirect3DRefusal(std::string log) {
    const std::string refusal = "Direct3Dオブジェクトの作成に失敗しました";
    for (size_t at = log.find(refusal); at != std::string::npos; at = log.find(refusal)) log.erase(at, refusal.size());
    return log;
}

TEST(GameProgram, RunsHeadlessAndEndsCleanByItself) {
    char dir[] = "/tmp/kzgamerunXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir), 0);  // the game writes Log.txt in its working directory
    setenv("KZ_BACKEND", "null", 1);
    char program[] = KZ_GAME_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    int status = -1;
    bool ended = false;
    if (spawned == 0) {
        // A game that does not end by itself is the fault looked for: give it a
        // minute at most rather than the whole suite's time limit.
        for (int polls = 0; polls < 6000 && !ended; ++polls) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) usleep(10000);
        }
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
    }
    std::ifstream in(std::string(dir) + "/Log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string log = text.str();
    EXPECT_EQ(chdir(oldDir), 0);
    std::string cleanup = std::string("rm -rf ") + dir;
    (void)!std::system(cleanup.c_str());

    ASSERT_EQ(spawned, 0);
    ASSERT_TRUE(ended) << "the game did not end by itself";
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(log.find("DirectDraw 関連の初期化は正常に終了しました"), std::string::npos) << "the screen did not start";
    EXPECT_NE(log.find("ソフトを終了する準備が整いました"), std::string::npos) << "no orderly shut-down";
    // The stand-in offers no Direct3D unless a profile is chosen, and the
    // library logs that refusal; any other failure is one too many.
    EXPECT_EQ(WithoutDirect3DRefusal(log).find("失敗"), std::string::npos) << "a failure was logged";
    EXPECT_EQ(log.find("エラー"), std::string::npos) << "an error was logged";
    EXPECT_NE(log.find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}
#endif

}  // namespace
