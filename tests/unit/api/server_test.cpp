// The server's life: a taken port, requests in progress at shutdown, idle
// and stalled connections, and the header size limit.
#include <future>
#include <memory>
#include <vector>

#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiServerTest = ApiTest;

bool eventually(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST_F(ApiServerTest, ATakenPortIsReportedAndStoredAsTheLastError) {
    api::Server second(agent, api::ServerOptions{"127.0.0.1", port});
    Status err = second.start();
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->message().rfind("listen tcp 127.0.0.1:" + std::to_string(port) + ": bind", 0), 0u)
        << err->message();
    EXPECT_EQ(lastError(), err->message());
    EXPECT_EQ(get("/api/health").status, 200);  // the first server is untouched
}

TEST_F(ApiServerTest, ShutdownLetsARequestInProgressFinish) {
    std::promise<void> release;
    auto busyUi = std::async(std::launch::async, [&] {
        desktop.onUi([&] { release.get_future().wait(); });
    });
    auto record = std::async(std::launch::async, [&] { return post("/api/record"); });
    ASSERT_TRUE(eventually([&] { return mode() == agent::Mode::Recording; }));

    auto stopped = std::async(std::launch::async, [&] { server->shutdown(); });
    EXPECT_TRUE(eventually([&] { return !portOpen(port); }));
    release.set_value();
    Reply reply = record.get();
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "{\"ok\":true}\n");
    stopped.get();
    busyUi.get();
}

TEST_F(ApiServerTest, ShutdownDoesNotWaitForIdleKeepAliveConnections) {
    Client client(port, /*keepAlive=*/true);
    ASSERT_EQ(client.send({"GET", "/api/health", {}, ""}).status, 200);
    const auto start = std::chrono::steady_clock::now();
    server->shutdown();
    // An idle connection would otherwise hold its worker for the 5-second
    // keep-alive time, past the 2-second grace.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_FALSE(portOpen(port));
}

TEST_F(ApiServerTest, ShutdownDoesNotWaitForAHalfSentHeader) {
    RawConnection slow(port);
    slow.send("GET /api/health HTTP/1.1\r\nHost: " + hostPort() + "\r\nX-Slow: ");
    ASSERT_EQ(get("/api/health").status, 200);  // the half header has been taken in
    const auto start = std::chrono::steady_clock::now();
    server->shutdown();
    // The header's own 5-second limit would otherwise hold the shutdown past its grace.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900));
    EXPECT_TRUE(slow.endsWithin(std::chrono::seconds(3)));
}

TEST_F(ApiServerTest, AFreshClientIsServedWhileManyConnectionsIdleOrStall) {
    const std::string status = "GET /api/status HTTP/1.1\r\nHost: " + hostPort() + "\r\n\r\n";
    // A few browser tabs' worth of idle keep-alive connections, and clients
    // that sent half a header and then nothing: together far more than a
    // fixed pool of workers would hold.
    std::vector<std::unique_ptr<RawConnection>> idle, slow;
    for (int i = 0; i < 46; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_EQ(idle.back()->exchange(status).rfind("HTTP/1.1 200", 0), 0u) << i;
    }
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port));
        slow.back()->send("GET /api/status HTTP/1.1\r\nHost: " + hostPort() + "\r\nX-Slow: ");
    }
    Reply reply = get("/api/status");
    EXPECT_EQ(reply.status, 200);
    // Served at once: no connection had to be cut (after its 5 seconds of
    // idling or of an unfinished header) to make room for it.
    size_t ended = 0;
    for (auto& c : idle) ended += c->endedByServer();
    for (auto& c : slow) ended += c->endedByServer();
    EXPECT_EQ(ended, 0u);
    // And the idle ones still serve their next request.
    EXPECT_EQ(idle.front()->exchange(status).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(ApiServerTest, RequestsSentTogetherOnOneConnectionAreAllAnswered) {
    const std::string health = "GET /api/health HTTP/1.1\r\nHost: " + hostPort() + "\r\n";
    std::string answers = rawExchange(port, health + "\r\n" + health + "\r\n" + health +
                                                "Connection: close\r\n\r\n");
    size_t count = 0;
    for (size_t at = answers.find("HTTP/1.1 200"); at != std::string::npos;
         at = answers.find("HTTP/1.1 200", at + 1))
        ++count;
    EXPECT_EQ(count, 3u) << answers;
}

// A request whose request line and header lines come to exactly `total`
// bytes, blank line included; a Cookie line takes up the rest.
std::string requestOfHeaderBytes(const std::string& host, size_t total) {
    std::string head = "GET /api/health HTTP/1.1\r\nHost: " + host +
                       "\r\nConnection: close\r\nCookie: session=";
    const std::string end = "\r\n\r\n";
    return head + std::string(total - head.size() - end.size(), 'c') + end;
}

TEST_F(ApiServerTest, HeadersUpToOneMebibyteInAllAreRead) {
    struct Case {
        const char* what;
        size_t total;
        bool read;
    };
    const Case cases[] = {
        {"16 KB cookie", 16 * 1024, true},
        {"200 KB cookie", 200 * 1024, true},
        {"exactly 1 MiB", 1024 * 1024, true},
        {"1 MiB and one byte", 1024 * 1024 + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answer = rawExchange(port, requestOfHeaderBytes(hostPort(), c.total));
        if (c.read) {
            EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer.substr(0, 200);
            EXPECT_NE(answer.find("\"ready\":true"), std::string::npos);
        } else {
            EXPECT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer.substr(0, 200);
            EXPECT_TRUE(answer.ends_with("\r\n\r\nBad Request\n")) << answer.substr(0, 400);
        }
    }
    EXPECT_EQ(get("/api/health").status, 200);
}

}  // namespace
}  // namespace orvane::apitest
