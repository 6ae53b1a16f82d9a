#pragma once
// An agent on the fake desktop with its UI thread running and its HTTP server
// on an ephemeral loopback port, and a real client that talks to it.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "../agent/harness.h"
#include "agent/state.h"
#include "api/agent_server.h"
#include "client.h"
#include "platform/fake/fake_desktop.h"

namespace orvane::apitest {

inline constexpr std::string_view testToken =
    "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

inline constexpr std::string_view securityHeaderNames[] = {
    "X-Content-Type-Options", "Cache-Control", "X-Frame-Options", "Referrer-Policy",
    "Content-Security-Policy"};

class ApiTest : public ::testing::Test {
protected:
    ApiTest();
    void SetUp() override;
    void TearDown() override;

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port); }
    // The headers a well-behaved client sends with a mutation.
    HeaderList guardHeaders() const;

    Reply send(const Call& call);
    Reply get(const std::string& path, HeaderList headers = {});
    // POST with guardHeaders().
    Reply post(const std::string& path, const std::string& body = "");

    agent::Mode mode();
    timeline::Events events();
    void setEvents(timeline::Events list);
    std::string lastError();

    std::filesystem::path dir;
    platform::fake::FakeDesktop desktop;
    agent::Agent agent;
    std::unique_ptr<api::Server> server;
    int port = 0;

private:
    test::UiThread ui_;
};

// The security headers all present with their values, or all absent.
void expectSecurityHeaders(const Reply& reply);
void expectNoSecurityHeaders(const Reply& reply);

// A plain-text failure answer.
void expectError(const Reply& reply, int status, std::string_view message);

timeline::Event clickAt(int64_t x, int64_t y);
std::string eventsBody(const timeline::Events& list);

}  // namespace orvane::apitest
