// The game program as a user starts it, without a display, from a folder
// holding its Data/: it must start the library, load everything and wait in
// its title menu (headless nobody plays, so it is stopped from outside; the
// game's own tests run it to a clean end through the input script).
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
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(GameProgram, StartsHeadlessAndWaitsInItsTitle) {
    char dir[] = "/tmp/kzgamerunXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    char oldDir[4096];
    ASSERT_NE(getcwd(oldDir, sizeof oldDir), nullptr);
    ASSERT_EQ(chdir(dir), 0);  // the game reads Data/ and writes Log.txt in its working directory
    const std::string program = KZ_GAME_PROGRAM;
    const std::string data = program.substr(0, program.rfind('/')) + "/Data";
    ASSERT_EQ(symlink(data.c_str(), "Data"), 0);
    setenv("KZ_BACKEND", "null", 1);
    // The game refuses to start while another program of its window class
    // runs; under a parallel test run other programs of the suite may be
    // running, so the game gets a lock directory of its own.
    const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeDir = runtimeDir ? runtimeDir : "";
    setenv("XDG_RUNTIME_DIR", dir, 1);
    std::string programCopy = program;
    char* argv[] = {programCopy.data(), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, programCopy.c_str(), nullptr, nullptr, argv, environ);
    if (runtimeDir) {
        setenv("XDG_RUNTIME_DIR", savedRuntimeDir.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    int status = -1;
    bool ended = false;
    std::string log;
    if (spawned == 0) {
        // Until the screen has started (a minute at most), then long enough
        // for the set-up to load every picture and sound and show the title.
        for (int polls = 0; polls < 6000 && !ended; ++polls) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            log = ReadFile(std::string(dir) + "/Log.txt");
            if (log.find("DirectDraw 関連の初期化は正常に終了しました") != std::string::npos) break;
            usleep(10000);
        }
        sleep(3);
        if (!ended) ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        log = ReadFile(std::string(dir) + "/Log.txt");
    }
    EXPECT_EQ(chdir(oldDir), 0);
    std::string cleanup = std::string("rm -rf ") + dir;
    (void)!std::system(cleanup.c_str());

    ASSERT_EQ(spawned, 0);
    EXPECT_FALSE(ended) << "the game ended by itself, status " << status;
    EXPECT_NE(log.find("DirectDraw 関連の初期化は正常に終了しました"), std::string::npos) << "the screen did not start";
    // Direct3D came up with the screen, and nothing failed on the way.
    EXPECT_NE(log.find("Direct3D 関連の初期化は正常に終了しました"), std::string::npos) << "Direct3D did not start";
    for (const char* reason :
         {"現在の画面モードで使用できる描画デバイスが見つかりませんでした",
          "使用可能なＺバッファが見つかりませんでした", "使用可能なテクスチャフォーマットが見つかりませんでした"}) {
        EXPECT_EQ(log.find(reason), std::string::npos) << "Direct3D gave up";
    }
    EXPECT_EQ(log.find("失敗"), std::string::npos) << "a failure was logged";
    EXPECT_EQ(log.find("エラー"), std::string::npos) << "an error was logged";
}
#endif

}  // namespace
