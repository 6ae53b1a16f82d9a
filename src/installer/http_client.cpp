// The one translation unit that includes cpp-httplib for the installer (it
// compiles slowly).
#include "installer/http_client.h"

#include <httplib.h>

namespace orvane::installer {

namespace {

using Clock = std::chrono::steady_clock;

std::string describe(httplib::Error error, bool timedOut) {
    if (timedOut) return "timed out before the reply arrived";
    switch (error) {
        case httplib::Error::Connection: return "no connection could be made (refused or unreachable)";
        case httplib::Error::ConnectionTimeout: return "timed out while connecting";
        case httplib::Error::Read: return "the connection ended before a complete reply arrived";
        case httplib::Error::Write: return "the request could not be sent";
        default: return "HTTP client failure " + httplib::to_string(error);
    }
}

class Client final : public HttpClient {
public:
    Client(std::string host, int port, std::chrono::milliseconds timeout)
        : address_("http://" + host + ":" + std::to_string(port)), timeout_(timeout),
          client_(std::move(host), port) {
        client_.set_connection_timeout(timeout);
        client_.set_read_timeout(timeout);
        client_.set_write_timeout(timeout);
        client_.set_follow_location(false);
        client_.set_keep_alive(false);
    }

    Result<HttpReply> get(const std::string& path, size_t limit) override {
        httplib::Request req;
        req.method = "GET";
        req.path = path;
        return send(req, limit);
    }

    Result<HttpReply> post(const std::string& path, const std::string& body,
                           const HttpHeaders& headers, size_t limit) override {
        httplib::Request req;
        req.method = "POST";
        req.path = path;
        req.body = body;
        for (const auto& [name, value] : headers) req.headers.emplace(name, value);
        return send(req, limit);
    }

private:
    // The body goes through a receiver so that no more than `limit` bytes are
    // ever held, and so that a server that trickles its body cannot stretch
    // the request past the time-out. Once the status line and headers have
    // arrived, whatever happens to the body (cut at the limit, stalled,
    // broken off) the reply stands with the bytes that came: something is
    // answering on the port.
    Result<HttpReply> send(httplib::Request& req, size_t limit) {
        const auto deadline = Clock::now() + timeout_;
        HttpReply reply;
        bool answered = false;
        req.response_handler = [&](const httplib::Response& res) {
            reply.status = res.status;
            answered = true;
            return true;
        };
        req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
            if (Clock::now() > deadline) return false;
            if (reply.body.size() + n > limit) {
                reply.body.append(data, limit - reply.body.size());
                return false;
            }
            reply.body.append(data, n);
            return true;
        };
        auto res = client_.send(req);
        if (res) {
            reply.status = res->status;  // also when no body handler ran (204)
            return reply;
        }
        if (answered) return reply;
        const bool timedOut = Clock::now() >= deadline;
        return Error(req.method + " " + address_ + req.path + ": " + describe(res.error(), timedOut));
    }

    std::string address_;
    std::chrono::milliseconds timeout_;
    httplib::Client client_;
};

}  // namespace

std::unique_ptr<HttpClient> makeHttpClient(std::string host, int port,
                                           std::chrono::milliseconds timeout) {
    return std::make_unique<Client>(std::move(host), port, timeout);
}

bool validHeaderValue(const std::string& value) {
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return false;
    return true;
}

}  // namespace orvane::installer
