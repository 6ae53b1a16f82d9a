// The quit handshake against the real agent API (the test agent on the fake
// desktop), started on a free port of its own.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "installer/handshake.h"
#include "installer/remote.h"

namespace orvane::installer {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Binding to port 0 lets the kernel choose a port, and getsockname reads the choice back in
// network byte order. The socket is closed again so that the agent can bind the port itself.
int freePort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
    close(s);
    return ntohs(addr.sin_port);
}

// Runs the agent as a child process with its own port and data folder, both gone when the object
// ends. The constructor does not wait for the server, so a test calls answers() before it relies
// on the API.
class TestAgent {
public:
    TestAgent() : port_(freePort()) {
        data_ = std::filesystem::temp_directory_path() / ("orvane-handshake-" + std::to_string(port_));
        std::filesystem::create_directories(data_);
        // Both strings are built before the fork, leaving the child nothing to do but exec.
        const std::string port = std::to_string(port_), data = data_.string();
        pid_ = fork();
        if (pid_ == 0) {
            execl(ORVANE_TEST_AGENT, ORVANE_TEST_AGENT, "--data", data.c_str(), "--port", port.c_str(),
                  static_cast<char*>(nullptr));
            // Reached when exec fails. _exit keeps the child from running the test process's exit
            // handlers or flushing its copied output buffers; the parent sees status 127.
            _exit(127);
        }
    }
    ~TestAgent() {
        // Once exitStatus() has reaped the child, its pid may belong to another process, so it
        // must not be signalled. Otherwise the kill and the wait come before the folder is
        // removed, so the agent is no longer writing there.
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(data_, ec);
    }
    int port() const { return port_; }
    std::unique_ptr<HttpClient> client() const { return makeHttpClient("127.0.0.1", port_, handshakeTimeout); }

    bool answers(std::chrono::seconds within) const {
        for (auto end = Clock::now() + within; Clock::now() < end; std::this_thread::sleep_for(20ms))
            if (client()->get(bootPath, identityLimit)) return true;
        return false;
    }
    // The exit status once the process has ended, -1 if it still runs after `within`.
    int exitStatus(std::chrono::seconds within) {
        for (auto end = Clock::now() + within; Clock::now() < end; std::this_thread::sleep_for(20ms)) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child runs, so the loop polls about every
            // 20 ms. A match also reaps the child.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                // A child ended by a signal has no exit status; 128 stands in for it and cannot
                // pass for the clean 0 the quit test expects.
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
            }
        }
        return -1;
    }

private:
    int port_;
    std::filesystem::path data_;
    pid_t pid_ = -1;
    bool exited_ = false;
};

void sleepFor(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

TEST(AgentHandshake, RealAgentQuitsAndLeaves) {
    TestAgent agent;
    ASSERT_TRUE(agent.answers(10s));
    auto client = agent.client();
    auto err = stopPreviousVersion(*client, sleepFor);
    EXPECT_FALSE(err) << err->message();
    EXPECT_EQ(agent.exitStatus(10s), 0);
    // A process that ended with 0 should also have given up its port, so a new client must get no
    // reply.
    EXPECT_FALSE(agent.client()->get(bootPath, identityLimit));
}

// Sends everything on to the agent, but with a token of the right length
// that is not the agent's.
class WrongToken final : public HttpClient {
public:
    explicit WrongToken(std::unique_ptr<HttpClient> inner) : inner_(std::move(inner)) {}
    Result<HttpReply> get(const std::string& path, size_t limit) override { return inner_->get(path, limit); }
    Result<HttpReply> post(const std::string& path, const std::string& body, const HttpHeaders& headers,
                           size_t limit) override {
        HttpHeaders changed = headers;
        // The headers are const, so a copy is changed. Just the value of an existing token header
        // is replaced; a post without one goes through as it came.
        for (auto& [name, value] : changed)
            if (name == "X-Macro-Token") value = std::string(64, '0');
        return inner_->post(path, body, changed, limit);
    }

private:
    std::unique_ptr<HttpClient> inner_;
};

// The refusal has to show on both sides: the caller gets an error carrying the 403 status, and the
// agent still answers requests afterwards.
TEST(AgentHandshake, RealAgentRefusesAnotherToken) {
    TestAgent agent;
    ASSERT_TRUE(agent.answers(10s));
    WrongToken client(agent.client());
    auto err = stopPreviousVersion(client, sleepFor);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "이전 실행 도구 종료 거부: 403");
    EXPECT_EQ(agent.exitStatus(std::chrono::seconds(0)), -1);  // still running
    EXPECT_TRUE(agent.client()->get(bootPath, identityLimit));
}

// orvane --stop and --play against the real API: the token travels, the
// agent's refusal comes back as its own text.
TEST(AgentHandshake, CommandsReachTheRealAgent) {
    TestAgent agent;
    ASSERT_TRUE(agent.answers(10s));
    auto client = agent.client();
    EXPECT_FALSE(sendRemoteCommand(*client, RemoteCommand::Stop));
    auto err = sendRemoteCommand(*client, RemoteCommand::Play);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "Orvane이 명령을 거절했어요: 409 재생할 동작이 없습니다");
    WrongToken stranger(agent.client());
    err = sendRemoteCommand(stranger, RemoteCommand::Stop);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "Orvane이 명령을 거절했어요: 403 Forbidden");
}

}  // namespace
}  // namespace orvane::installer
