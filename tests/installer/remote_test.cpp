// orvane --stop and --play against a scripted port: who answers, what is
// sent, and the one message for each way it can fail.
#include "installer/remote.h"

#include <gtest/gtest.h>

#include "fake_http.h"
#include "installer/handshake.h"

namespace orvane::installer {
namespace {

using test::bootBody;
using test::FakePort;
using test::Request;
using test::reply;

TEST(RemoteCommand, ArgumentsNameTheTwoCommands) {
    EXPECT_EQ(remoteCommandOf("--stop"), RemoteCommand::Stop);
    EXPECT_EQ(remoteCommandOf("--play"), RemoteCommand::Play);
    for (const char* other : {"", "--agent", "--open", "stop", "--STOP", "--stop="})
        EXPECT_FALSE(remoteCommandOf(other)) << other;
}

TEST(RemoteCommand, SendsTheTokenToTheCommandsRoute) {
    FakePort port;
    port.answer = [](const Request& r) -> Result<HttpReply> {
        return r.method == "GET" ? reply(200, bootBody("7.0.0")) : reply(200, R"({"ok":true})");
    };
    auto client = port.client(handshakeTimeout);
    EXPECT_TRUE(test::Succeeded(sendRemoteCommand(*client, RemoteCommand::Stop)));
    EXPECT_TRUE(test::Succeeded(sendRemoteCommand(*client, RemoteCommand::Play)));
    ASSERT_EQ(port.requests.size(), 4u);
    EXPECT_EQ(port.requests[1].path, "/api/stop");
    EXPECT_EQ(port.requests[3].path, "/api/play-key");
    const HttpHeaders want = {{"X-Macro-Token", std::string(64, 'a')}, {"Content-Type", "application/json"}};
    EXPECT_EQ(port.requests[1].headers, want);
    EXPECT_EQ(port.requests[1].body, "{}");
}

TEST(RemoteCommand, EachFailureHasItsMessage) {
    struct Case {
        std::string what;
        std::function<Result<HttpReply>(const Request&)> answer;
        std::string message;
        int requests;
    } cases[] = {
        {"nothing listens", [](const Request&) -> Result<HttpReply> { return test::refused(); },
         "실행 중인 Orvane이 없어요. Orvane을 먼저 실행해 주세요", 1},
        {"another program", [](const Request&) -> Result<HttpReply> { return reply(200, "<html>"); },
         "포트 8765를 다른 프로그램이 사용 중입니다. 종료한 후 다시 실행해 주세요", 1},
        {"a token no header can carry",
         [](const Request&) -> Result<HttpReply> {
             return reply(200, R"({"token":")" + std::string(63, 'a') + R"(\n","version":"7.0"})");
         },
         "포트 8765를 다른 프로그램이 사용 중입니다. 종료한 후 다시 실행해 주세요", 1},
        {"the post is lost",
         [](const Request& r) -> Result<HttpReply> {
             if (r.method == "GET") return reply(200, bootBody("7.0.0"));
             return Error("reset");
         },
         "Orvane에 명령을 보내지 못했어요: reset", 2},
        {"refused with a reason on two lines",
         [](const Request& r) -> Result<HttpReply> {
             if (r.method == "GET") return reply(200, bootBody("7.0.0"));
             return reply(409, "녹화나 좌표 배치 중에는 재생할 수 없어요\nsecond line");
         },
         "Orvane이 명령을 거절했어요: 409 녹화나 좌표 배치 중에는 재생할 수 없어요", 2},
        {"refused with no text",
         [](const Request& r) -> Result<HttpReply> {
             if (r.method == "GET") return reply(200, bootBody("7.0.0"));
             return reply(500);
         },
         "Orvane이 명령을 거절했어요: 500 HTTP", 2},
    };
    for (const auto& c : cases) {
        FakePort port;
        port.answer = c.answer;
        auto client = port.client(handshakeTimeout);
        auto err = sendRemoteCommand(*client, RemoteCommand::Play);
        ASSERT_TRUE(err) << c.what;
        EXPECT_EQ(err->message(), c.message) << c.what;
        EXPECT_EQ(port.requests.size(), size_t(c.requests)) << c.what;
    }
}

}  // namespace
}  // namespace orvane::installer
