#pragma once
// A scripted stand-in for the agent's port: every request goes to `answer`,
// and every request is recorded with the time-out of the client that sent it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "installer/http_client.h"

namespace orvane::installer::test {

struct Request {
    std::string method, path, body;
    HttpHeaders headers;
    size_t limit = 0;
    std::chrono::milliseconds timeout{0};
};

inline ::testing::AssertionResult Succeeded(const Status& s) {
    if (!s) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "failed with: " << s->message();
}

inline Error refused() { return Error("GET http://127.0.0.1:8765/api/boot: refused"); }

inline HttpReply reply(int status, std::string body = "") { return {status, std::move(body)}; }

inline std::string bootBody(std::string_view version, size_t tokenLength = 64) {
    return R"({"token":")" + std::string(tokenLength, 'a') + R"(","version":")" + std::string(version) +
           R"("})";
}

class FakePort {
public:
    // Nothing listens until a test says otherwise.
    std::function<Result<HttpReply>(const Request&)> answer = [](const Request&) -> Result<HttpReply> {
        return refused();
    };
    std::vector<Request> requests;

    std::unique_ptr<HttpClient> client(std::chrono::milliseconds timeout);

    int count(std::string_view method, std::string_view path) const {
        int n = 0;
        for (const auto& r : requests) n += r.method == method && r.path == path;
        return n;
    }
};

class FakeClient final : public HttpClient {
public:
    FakeClient(FakePort& port, std::chrono::milliseconds timeout) : port_(port), timeout_(timeout) {}
    Result<HttpReply> get(const std::string& path, size_t limit) override {
        return take({"GET", path, "", {}, limit, timeout_});
    }
    Result<HttpReply> post(const std::string& path, const std::string& body, const HttpHeaders& headers,
                           size_t limit) override {
        return take({"POST", path, body, headers, limit, timeout_});
    }

private:
    // Like the real client, a body is read only up to the limit.
    Result<HttpReply> take(Request r) {
        port_.requests.push_back(r);
        auto got = port_.answer(r);
        if (got && got->body.size() > r.limit) got->body.resize(r.limit);
        return got;
    }
    FakePort& port_;
    std::chrono::milliseconds timeout_;
};

inline std::unique_ptr<HttpClient> FakePort::client(std::chrono::milliseconds timeout) {
    return std::make_unique<FakeClient>(*this, timeout);
}

}  // namespace orvane::installer::test
