// Clients that misbehave on purpose: headers sent a line at a time, headers
// too large, bodies too large, broken and deeply nested JSON, invalid UTF-8,
// and crowds of connections. The agent must keep serving everyone else.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../unit/api/fixture.h"
#include "api/api.h"

namespace orvane::apitest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A raw connection to the agent (owned fd).
class Raw {
public:
    explicit Raw(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Raw() { ::close(fd_); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool connected() const { return connected_; }
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // Whether the server has closed (or reset) the connection within `limit`.
    bool closedWithin(std::chrono::milliseconds limit) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
        char buf[4096];
        return ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT) <= 0;
    }

    // Everything the server sends until it closes the connection or `limit` passes.
    std::string readAll(std::chrono::milliseconds limit) {
        std::string out;
        const auto end = Clock::now() + limit;
        char buf[4096];
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return out;
            ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

private:
    int fd_;
    bool connected_ = false;
};

long rssKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    return -1;
}

class HostileClients : public ApiTest {
protected:
    std::string head() const { return "GET /api/status HTTP/1.1\r\nHost: " + hostPort() + "\r\n"; }
};

TEST_F(HostileClients, AHeaderSentALineAtATimeIsCutOffAfterFiveSeconds) {
    Raw slow(port);
    ASSERT_TRUE(slow.connected());
    ASSERT_TRUE(slow.send(head()));
    const auto start = Clock::now();
    bool closed = false;
    // A header line every half second: each read succeeds, the header never ends.
    while (!closed && Clock::now() - start < 20s) {
        slow.send("X-Drip: 1\r\n");
        closed = slow.closedWithin(500ms);
    }
    EXPECT_TRUE(closed) << "the connection was still open after 20 s";
    EXPECT_GE(Clock::now() - start, 4s);
}

TEST_F(HostileClients, SlowHeadersOnMoreConnectionsThanWorkersDoNotStopOthers) {
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<Raw>(port));
        slow.back()->send(head());
    }
    std::atomic<bool> dripping{true};
    std::thread drip([&] {
        while (dripping) {
            for (auto& s : slow) s->send("X-Drip: 1\r\n");
            std::this_thread::sleep_for(300ms);
        }
    });
    // Each connection has a thread of its own: an ordinary client gets its
    // answer while the slow ones still drip.
    Reply reply = get("/api/status");
    dripping = false;
    drip.join();
    EXPECT_EQ(reply.status, 200);
}

TEST_F(HostileClients, OversizedHeadersAreRefusedAndTheAgentServesOn) {
    // Headers of up to 1 MiB in all are read (browsers send large Cookie lines).
    for (size_t size : {size_t(1024 * 1024), size_t(4 * 1024 * 1024)}) {
        std::string request = head() + "X-Big: " + std::string(size, 'a') + "\r\n\r\n";
        std::string answer = rawExchange(port, request);
        EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 4")) << size << ": " << answer.substr(0, 60);
        EXPECT_EQ(get("/api/status").status, 200) << size;
    }
}

TEST_F(HostileClients, BadBodiesGetA400AndChangeNothing) {
    setEvents({clickAt(1, 2)});
    const std::string nested(100000, '[');
    // At the reader's nesting limit, on the connection's own thread and
    // stack: read whole, then refused by the record reader.
    const std::string deepest = "{\"events\":" + std::string(jsonio::maxNesting - 1, '[') +
                                std::string(jsonio::maxNesting - 1, ']') + "}";
    const std::string tooDeep = "json: nested deeper than " + std::to_string(jsonio::maxNesting) + " levels";
    struct Case {
        std::string path, body, message;
    } cases[] = {
        {"/api/events", std::string(api::maxBodyBytes + 1, ' '), "http: request body too large"},
        {"/api/events", "{\"events\":[{\"type\":\"click\"", ""},
        {"/api/events", nested, ""},
        {"/api/events", "{\"events\":" + nested, tooDeep},
        {"/api/events", std::string(api::maxBodyBytes, '['), tooDeep},
        {"/api/events", deepest, ""},
        {"/api/events", "{\"events\":[{\"type\":\"cl\xffick\",\"delay_ms\":0}]}", ""},
        {"/api/profiles/save", "{\"name\":\"\xc3\x28\xa0\xa1\"}", ""},
        {"/api/profiles/load", "{\"name\":\"\xed\xa0\x80\"}", ""},
        {"/api/play", "{\"repeat\":1,\"speed\":1e999}", ""},
    };
    for (const auto& c : cases) {
        Reply reply = post(c.path, c.body);
        EXPECT_EQ(reply.status, 400) << c.path << " " << c.body.substr(0, 40);
        if (!c.message.empty()) {
            EXPECT_EQ(reply.body, c.message + "\n");
        }
    }
    EXPECT_EQ(events(), timeline::Events{clickAt(1, 2)});
    EXPECT_EQ(get("/api/status").status, 200);
}

TEST_F(HostileClients, ManyConnectionsAtOnceAreAllServedAndMemoryStaysBounded) {
    // Hundreds of connections at once, all with a request waiting: every
    // one gets its answer.
    auto crowd = [&] {
        std::vector<std::unique_ptr<Raw>> open;
        for (int i = 0; i < 300; ++i) {
            open.push_back(std::make_unique<Raw>(port));
            open.back()->send(head() + "Connection: close\r\n\r\n");
        }
        int answered = 0;
        for (auto& c : open) answered += c->readAll(30s).starts_with("HTTP/1.1 200");
        EXPECT_EQ(answered, 300);
    };
    crowd();  // warm-up: thread stacks and buffers in place
    const long before = rssKiB();
    for (int round = 0; round < 3; ++round) crowd();
    const long after = rssKiB();
    EXPECT_LT(after - before, 16 * 1024) << "RSS " << before << " -> " << after << " KiB";
    std::printf("hostile clients: RSS %ld -> %ld KiB over 900 connections\n", before, after);
}

}  // namespace
}  // namespace orvane::apitest
