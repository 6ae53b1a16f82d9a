// The server's life: a taken port, requests in progress at shutdown, idle
// and stalled connections, and the header size limit.
#include <future>
#include <memory>
#include <sstream>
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
    api::Server second = api::agentServer(agent, {"127.0.0.1", port});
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
        desktop.loop.onUi([&] { release.get_future().wait(); });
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

TEST_F(ApiServerTest, ARefusedBodyIsDrainedUpToItsBoundThenTheConnectionCloses) {
    // No token: the mutation is refused before its body is read.
    const std::string head = "POST /api/events HTTP/1.1\r\nHost: " + hostPort() +
                             "\r\nContent-Type: application/json\r\n";
    const std::string health = "GET /api/health HTTP/1.1\r\nHost: " + hostPort() + "\r\n\r\n";
    auto chunked = [](size_t size) {
        return "Transfer-Encoding: chunked\r\n\r\n" + (std::ostringstream() << std::hex << size).str() +
               "\r\n" + std::string(size, ' ') + "\r\n0\r\n\r\n";
    };
    struct Case {
        const char* what;
        std::string framedBody;
        bool keptOpen;
    } cases[] = {
        {"64 KiB by length", "Content-Length: 65536\r\n\r\n" + std::string(65536, ' '), true},
        {"64 KiB and one byte by length", "Content-Length: 65537\r\n\r\n" + std::string(65537, ' '), false},
        {"64 KiB chunked", chunked(65536), true},
        {"64 KiB and one byte chunked", chunked(65537), false},
        {"a chunk-size line of 300 bytes", "Transfer-Encoding: chunked\r\n\r\n" + std::string(300, '0') + "1\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answers = rawConversation(port, {head + c.framedBody, health});
        EXPECT_EQ(answers.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u) << answers.substr(0, 200);
        EXPECT_EQ(answers.find("Connection: close\r\n") == std::string::npos, c.keptOpen);
        EXPECT_EQ(answers.find("HTTP/1.1 200 OK\r\n") != std::string::npos, c.keptOpen);
    }
    EXPECT_EQ(get("/api/health").status, 200);
}

TEST_F(ApiServerTest, HeaderFieldsPastTheirCountAreRefused) {
    auto withFields = [&](int count) {
        std::string request = "GET /api/health HTTP/1.1\r\nHost: " + hostPort() + "\r\n";
        for (int i = 1; i < count; ++i) request += "X-F: " + std::to_string(i) + "\r\n";
        return rawExchange(port, request + "Connection: close\r\n\r\n");
    };
    // The Host and Connection lines count too.
    EXPECT_EQ(withFields(99).rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    std::string refused = withFields(100);
    EXPECT_EQ(refused.rfind("HTTP/1.1 431 Request Header Fields Too Large\r\n", 0), 0u) << refused;
    EXPECT_TRUE(refused.ends_with("\r\n\r\nRequest Header Fields Too Large\n")) << refused;
}

TEST_F(ApiServerTest, AFullHouseOfIdleConnectionsMakesRoomForAFreshRequest) {
    const std::string status = "GET /api/status HTTP/1.1\r\nHost: " + hostPort() + "\r\n\r\n";
    // More idle keep-alive connections than the server keeps open.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        ASSERT_EQ(idle.back()->exchange(status).rfind("HTTP/1.1 200", 0), 0u) << i;
    }
    const auto start = std::chrono::steady_clock::now();
    Reply reply = get("/api/status");
    EXPECT_EQ(reply.status, 200);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The room was made by the connections idle the longest.
    EXPECT_TRUE(idle.front()->endsWithin(std::chrono::seconds(1)));
    EXPECT_FALSE(idle.back()->endedByServer());
    EXPECT_EQ(idle.back()->exchange(status).rfind("HTTP/1.1 200", 0), 0u);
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
