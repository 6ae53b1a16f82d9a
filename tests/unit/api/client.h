#pragma once
// A real HTTP client for the API tests. It lives in one source file of its
// own, so that cpp-httplib is compiled once for all API tests.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::apitest {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct Call {
    std::string method = "GET";
    std::string path = "/";
    HeaderList headers;  // a "Host" here replaces the client's own
    std::string body;    // sent with a Content-Length for POST, PUT and PATCH
};

struct Reply {
    int status = 0;  // 0: no answer
    HeaderList headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const;
};

class Client {
public:
    explicit Client(int port, bool keepAlive = false);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    Reply send(const Call& call);
    // A POST whose body goes out in chunks of `chunk` bytes (no Content-Length).
    Reply postChunked(const std::string& path, const HeaderList& headers, const std::string& body,
                      size_t chunk);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A connection held open by hand: for clients that idle or stall on purpose.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const;
    void send(std::string_view bytes);
    // Sends one request and returns its whole answer; the connection stays open.
    std::string exchange(std::string_view request);
    // Whether the server has ended the connection (looked at without waiting;
    // an answer not yet read counts as not ended).
    bool endedByServer();
    // Reads and drops whatever comes until the server ends the connection
    // (true) or `limit` passes (false).
    bool endsWithin(std::chrono::milliseconds limit);

private:
    std::uint64_t sock_;
};

// Writes `bytes` on a fresh connection and returns everything the server sends
// until it closes the connection (or `limit` passes).
std::string rawExchange(int port, std::string_view bytes,
                        std::chrono::milliseconds limit = std::chrono::seconds(8));

// Sends each request on one connection after the answer to the one before
// has arrived whole, and returns all answers. It stops when the server closes
// the connection.
std::string rawConversation(int port, const std::vector<std::string>& requests);

// Whether a TCP connection to 127.0.0.1:port is accepted.
bool portOpen(int port);

}  // namespace orvane::apitest
