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
TEST(GameProgram, RunsHeadlessAndEndsCleanByItself) {
    char dir[] = "/tmp/kzgamerunXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir), 0);  // the game writes Log.txt in its working directory
    setenv("KZ_BACKEND", "null", 1);
    // The game refuses to start while another program of its window class
    // runs; under a parallel test run other programs of the suite may be
    // running, so the game gets a lock directory of its own.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeDir = runtimeDir ? runtimeDir : "";
    setenv("XDG_RUNTIME_DIR", dir, 1);
    char program[] = KZ_GAME_PROGRAM;
    char* argv[] = {program, nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, nullptr, nullptr, argv, environ);
    if (runtimeDir) {
        setenv("XDG_RUNTIME_DIR", savedRuntimeDir.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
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
    // Direct3D came up with the screen, and nothing failed on the way.
    EXPECT_NE(log.find("Direct3D 関連の初期化は正常に終了しました"), std::string::npos) << "Direct3D did not start";
    EXPECT_EQ(log.find("失敗"), std::string::npos) << "a failure was logged";
    EXPECT_EQ(log.find("エラー"), std::string::npos) << "an error was logged";
    EXPECT_NE(log.find("Alloc num:0\r\n"), std::string::npos) << "tracked blocks left alive";
}
#endif

}  // namespace
