/*
 * Gives each test a running agent and two ways into it: HTTP requests, which all go through send,
 * and direct calls on the agent, which bypass the server. SetUp hands the agent the same token
 * that post sends, while get adds no headers of its own. SetUp has to finish before the first
 * request, because port stays 0 until the server has started. The free functions check replies and
 * build the events that tests upload.
 */
#include "fixture.h"

#include <mutex>

#include "api/agent_server.h"
#include "api/api.h"
#include "core/jsonio/json.h"
#include "core/timeline/event.h"

namespace orvane::apitest {

// Initialisation follows the field order in the class: desktop needs dir, and agent needs the
// roles of desktop.
ApiTest::ApiTest() : dir(test::freshDir("api")), desktop(dir), agent(desktop.roles()) {}

void ApiTest::SetUp() {
    agent.apiToken = std::string(testToken);
    // The callback looks server up when it runs, so it may be handed over while server is still
    // null.
    ui_.start(agent, desktop.roles().ui, [this] { server->shutdown(); });
    server = std::make_unique<api::Server>(api::agentServer(agent, {"127.0.0.1", 0}));
    // start returns an error if there is one, so no value means success.
    ASSERT_FALSE(server->start().has_value());
    port = server->port();
}

void ApiTest::TearDown() {
    // The UI thread goes first because its callback dereferences server. Workers are joined before
    // their folder is removed.
    ui_.stop();
    server.reset();
    agent.joinWorkers();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

HeaderList ApiTest::guardHeaders() const {
    return {{"X-Macro-Token", std::string(testToken)}, {"Content-Type", "application/json"}};
}

Reply ApiTest::send(const Call& call) {
    Client client(port);
    return client.send(call);
}

Reply ApiTest::get(const std::string& path, HeaderList headers) {
    return send({"GET", path, std::move(headers), ""});
}

Reply ApiTest::post(const std::string& path, const std::string& body) {
    return send({"POST", path, guardHeaders(), body});
}

agent::Mode ApiTest::mode() { return agent.mode(); }

timeline::Events ApiTest::events() { return agent.eventsSnapshot(); }

void ApiTest::setEvents(timeline::Events list) { agent.restoreSteps(std::move(list)); }

std::string ApiTest::lastError() { return agent.status().lastError; }

void expectSecurityHeaders(const Reply& reply) {
    for (const auto& [name, value] : api::securityHeaders)
        EXPECT_EQ(reply.header(name), std::string(value)) << name;
}

void expectNoSecurityHeaders(const Reply& reply) {
    // errorReply's own nosniff is part of every failure answer.
    for (const auto& [name, value] : api::securityHeaders) {
        if (name == "X-Content-Type-Options") continue;
        EXPECT_FALSE(reply.header(name)) << name;
    }
}

void expectError(const Reply& reply, int status, std::string_view message) {
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(reply.body, std::string(message) + "\n");
    EXPECT_EQ(reply.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(reply.header("X-Content-Type-Options"), "nosniff");
}

timeline::Event clickAt(int64_t x, int64_t y) {
    timeline::Event e;
    e.Type = "click";
    e.X = x;
    e.Y = y;
    e.Button = "left";
    // At speed 4 this delay becomes 50 ms, which the timing reports count on.
    e.DelayMs = 200;
    return e;
}

std::string eventsBody(const timeline::Events& list) {
    return jsonio::Write(jsonio::OJson{{"events", timeline::ToJson(list)}}, jsonio::Layout::Compact);
}

}  // namespace orvane::apitest
