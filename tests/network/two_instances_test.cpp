// Two library instances, each in a process of its own, talk over loopback:
// one listens and echoes, the other connects, sends messages from 1 byte to
// 1 MiB and checks what comes back; framed and raw, and once on the default
// port.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/platform/kernel/temp_dir.h"
#include "tests/platform/winsock/raw_tcp_peer.h"

namespace {

// One spawned instance. pid stays -1 when the pipe could not be made, and out is the read end of
// the pipe that carries the instance's standard output.
struct Instance {
    pid_t pid = -1;
    int out = -1;  // its standard output
    std::string dir;
};

Instance Spawn(const std::string& dir, const char* role, const char* mode, int port) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program. dup2 below gives the write end a
    // fresh descriptor without that flag, so only standard output survives exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return {};
    const std::string portText = std::to_string(port);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        // Each instance runs in its own temporary directory, which is where LogOf later reads its
        // Log.txt.
        if (::chdir(dir.c_str()) != 0) ::_exit(3);
        ::setenv("KZ_BACKEND", "null", 1);
        ::execl(KZ_NET_INSTANCE_PROGRAM, KZ_NET_INSTANCE_PROGRAM, role, mode, portText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ::close(pipeFds[1]);
    // The parent drops its copy of the write end, so that read sees end of file once the child
    // exits.
    return {pid, pipeFds[0], dir};
}

// The next line the instance prints, within the time.
std::string ReadLine(const Instance& p, int timeoutMs) {
    std::string line;
    const int64_t end = kztest::RealMilliseconds() + timeoutMs;
    char c;
    ::fcntl(p.out, F_SETFL, O_NONBLOCK);
    while (kztest::RealMilliseconds() < end) {
        // The descriptor is non-blocking. A read with nothing ready returns -1 and the loop sleeps
        // 2 ms. End of file or the deadline returns whatever partial line was read.
        const ssize_t n = ::read(p.out, &c, 1);
        if (n == 1 && c == '\n') return line;
        if (n == 1) line += c;
        if (n == 0) return line;
        if (n < 0) ::usleep(2000);
    }
    return line;
}

// The exit code, or -1 when it had to be killed.
int Wait(const Instance& p, int timeoutMs) {
    const int64_t end = kztest::RealMilliseconds() + timeoutMs;
    int status = 0;
    while (kztest::RealMilliseconds() < end) {
        // Polls every 5 ms. A child ended by a signal also gives -1, and past the deadline the
        // child is killed and reaped.
        if (::waitpid(p.pid, &status, WNOHANG) == p.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ::usleep(5000);
    }
    ::kill(p.pid, SIGKILL);
    ::waitpid(p.pid, &status, 0);
    return -1;
}

std::string LogOf(const Instance& p) {
    std::ifstream in(p.dir + "/Log.txt", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Exchange(const char* mode, int port) {
    kztest::TempDir listenDir, connectDir;
    Instance server = Spawn(listenDir.path, "listen", mode, port);
    ASSERT_GT(server.pid, 0);
    // The client is started only after the server reports that it is listening, so its connect has
    // something to reach.
    ASSERT_EQ(ReadLine(server, 60000), "listening");
    Instance client = Spawn(connectDir.path, "connect", mode, port);
    ASSERT_GT(client.pid, 0);
    const std::string clientSays = ReadLine(client, 120000);
    const std::string serverSays = ReadLine(server, 30000);
    EXPECT_EQ(Wait(client, 30000), 0) << clientSays;
    EXPECT_EQ(Wait(server, 30000), 0) << serverSays;
    // The sum of the message sizes, 1152740, which both status lines must carry.
    const long long total = 1 + 64 + 4096 + 100000 + (1 << 20) + 3;
    EXPECT_EQ(clientSays, "ok " + std::to_string(total));
    EXPECT_EQ(serverSays, "echoed " + std::to_string(total));
    for (const Instance* p : {&server, &client}) {
        const std::string log = LogOf(*p);
        // Each instance's log must hold the first phrase and neither of the other two.
        EXPECT_NE(log.find("ネットワーク関連の終了処理は完了しました"), std::string::npos) << log;
        EXPECT_EQ(log.find("ネットワークログ"), std::string::npos) << log;
        EXPECT_EQ(log.find("エラー"), std::string::npos) << log;
        ::close(p->out);
    }
}

TEST(TwoInstances, ExchangeFramedMessages) {
    Exchange("framed", kztest::FreeLoopbackPort());
}

TEST(TwoInstances, ExchangeRawBytes) {
    Exchange("raw", kztest::FreeLoopbackPort());
}

TEST(TwoInstances, MeetOnTheDefaultPort) {
    if (!kztest::LoopbackPortFree(10001)) GTEST_SKIP() << "port 10001 is taken on this machine";
    // -1 is passed through as the port argument. The check above first skips the test when 10001
    // is taken.
    Exchange("framed", -1);
}

}  // namespace
