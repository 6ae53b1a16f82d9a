#pragma once
// The installer's HTTP client: plain requests to the agent's loopback address.
// A redirect reply is an answer like any other (never followed), connections
// are not kept alive, and a reply body is read only up to a limit.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"

namespace orvane::installer {

struct HttpReply {
    int status = 0;
    std::string body;  // at most the limit the request asked for
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // An error when no reply began: nothing listens, or the connection was
    // lost or the time-out ran out before the status line and headers had
    // arrived. After them it is a reply, holding the body bytes that came
    // before the body ended, stalled or broke off.
    virtual Result<HttpReply> get(const std::string& path, size_t limit) = 0;
    virtual Result<HttpReply> post(const std::string& path, const std::string& body,
                                   const HttpHeaders& headers, size_t limit) = 0;
};

// `timeout` bounds connecting, each read and write, and the reading of the
// reply's body.
std::unique_ptr<HttpClient> makeHttpClient(std::string host, int port,
                                           std::chrono::milliseconds timeout);

// A value a header may carry: no line breaks or other control characters
// (tab excepted), which would end the header early.
bool validHeaderValue(const std::string& value);

}  // namespace orvane::installer
