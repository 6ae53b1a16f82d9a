// The server's life: a taken port, requests in progress at shutdown, idle
// keep-alive connections at shutdown.
#include <future>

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

}  // namespace
}  // namespace orvane::apitest
