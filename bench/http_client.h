#pragma once
// A minimal keep-alive HTTP/1.1 client for load in the benchmarks: GET only,
// Content-Length bodies, reconnects when the server closes the connection.
#include <string>

namespace orvane::bench {

class KeepAliveClient {
public:
    explicit KeepAliveClient(int port) : port_(port) {}
    ~KeepAliveClient();
    KeepAliveClient(const KeepAliveClient&) = delete;
    KeepAliveClient& operator=(const KeepAliveClient&) = delete;

    // The HTTP status, or -1 when the request failed (the next one reconnects).
    int get(const std::string& path, std::string* body = nullptr);

private:
    bool connectOnce();
    void closeSocket();
    bool readResponse(int& status, std::string* body);

    int port_;
    int fd_ = -1;
    std::string buffer_;
};

}  // namespace orvane::bench
