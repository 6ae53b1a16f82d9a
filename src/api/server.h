#pragma once
// The HTTP server: a handler on one loopback address, one thread per open
// connection (which sleeps in the OS while the connection waits for its next
// request), a 5-second limit for reading a request's header of at most 1 MiB,
// room for a fresh client when the connections run out (the longest idle one
// is closed), and a shutdown that ends idle connections at once and waits at
// most a grace period for requests in progress. It knows nothing of what the
// handler serves.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "api/http.h"
#include "core/result.h"

namespace orvane::api {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8765;  // 0: any free port (tests)
};

// Makes the handler once the port is bound; gets the port's text.
using HandlerFactory = std::function<Handler(const std::string& port)>;
// Told of a failure to bind, and of an end of serving for any reason other
// than shutdown.
using FailureSink = std::function<void(const Error&)>;

inline constexpr auto shutdownGrace = std::chrono::seconds(2);

class Server {
public:
    Server(HandlerFactory makeHandler, FailureSink onFailure, ServerOptions options = {});
    // Shuts down (with shutdownGrace) if that has not happened yet.
    ~Server();
    Server(Server&&) noexcept = default;
    Server& operator=(Server&&) = delete;

    // Binds and serves on a thread of its own. A failure to bind (the port is
    // taken) is returned and also told to the failure sink.
    Status start();

    // The bound port; 0 before a successful start.
    int port() const;

    // Stops accepting, closes idle keep-alive connections and waits at most
    // `grace` for the requests in progress. Requests still running after that
    // finish on their own; what the handler uses must outlive them.
    void shutdown(std::chrono::milliseconds grace = shutdownGrace);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::api
