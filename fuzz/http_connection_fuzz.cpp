// The fuzzer's bytes as one client connection's whole conversation with the
// agent's real HTTP server on a loopback port: the accept loop, the
// connection's thread with the product's stack size, the bounded reads, the
// request and header parsing, body framing, the host and mutation guards, the
// route table and the page files. The client sends every byte, ends its side
// and reads until the server closes. The agent's token appears in no input,
// so mutations stop at their guard (their bodies are read by the drain).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "agent/state.h"
#include "api/api.h"
#include "api/server.h"
#include "platform/fake/fake_desktop.h"

namespace {

using namespace orvane;

struct Fixture {
    std::filesystem::path dir;
    platform::fake::FakeDesktop desktop;
    agent::Agent agent;
    std::unique_ptr<api::Server> server;

    Fixture()
        : dir(std::filesystem::temp_directory_path() / ("orvane-fuzz-http-" + std::to_string(getpid()))),
          desktop((std::filesystem::create_directories(dir), dir)),
          agent(desktop.roles()) {
        agent.apiToken = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
        // Any free port, with the product's port in the host checks, so that
        // inputs written for 127.0.0.1:8765 pass them.
        server = std::make_unique<api::Server>(
            [this](const std::string&) { return api::makeAPI(agent, std::string(api::apiPort)); },
            nullptr, api::ServerOptions{"127.0.0.1", 0});
        if (server->start()) std::abort();
        std::atexit([] { std::error_code ec; std::filesystem::remove_all(instance().dir, ec); });
    }
    static Fixture& instance() {
        static Fixture f;
        return f;
    }
};

// A long run opens connections faster than the system frees their port
// numbers at times, and libFuzzer's alarm can interrupt a connect: such
// failures are tried again for up to 20 s.
int connectTo(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int attempt = 0; attempt < 2000; ++attempt) {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) ::close(fd);
        ::usleep(10000);
    }
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fixture& f = Fixture::instance();
    int fd = connectTo(f.server->port());
    // Sending and reading interleaved: answers to pipelined requests may fill
    // the socket before the client has sent everything.
    size_t sent = 0;
    bool sending = true, open = true;
    if (size == 0) {
        ::shutdown(fd, SHUT_WR);
        sending = false;
    }
    char buf[65536];
    while (open) {
        pollfd p{fd, static_cast<short>(POLLIN | (sending ? POLLOUT : 0)), 0};
        // Every wait of the server is bounded; 20 s is past the longest of them.
        // (libFuzzer's own alarm interrupts the wait now and then.)
        int ready = ::poll(&p, 1, 20000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) std::abort();
        if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) open = false;
        }
        if (sending && (p.revents & POLLOUT)) {
            ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) sending = false;
            if (sent == size) sending = false;
            if (!sending) ::shutdown(fd, SHUT_WR);
        }
    }
    // A reset instead of TIME_WAIT: a long run opens millions of connections.
    linger off{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
    ::close(fd);
    return 0;
}
