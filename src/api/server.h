#pragma once
// The agent's HTTP server: the handler tree of makeAPI on one loopback
// address, one thread per open connection (which sleeps in the OS while the
// connection waits for its next request), a 5-second limit for reading a
// request's header of at most 1 MiB, and a shutdown that ends idle connections
// at once and waits at most a grace period for requests in progress.
#include <chrono>
#include <memory>
#include <string>

#include "core/result.h"

namespace orvane::agent {
class Agent;
}

namespace orvane::api {

struct ServerOptions {
    std::string host = "127.0.0.1";
    int port = 8765;  // 0: any free port (tests)
};

inline constexpr auto shutdownGrace = std::chrono::seconds(2);

class Server {
public:
    explicit Server(agent::Agent& agent, ServerOptions options = {});
    // Shuts down (with shutdownGrace) if that has not happened yet.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds and serves on a thread of its own. Call after the agent's token is
    // set. A failure to bind (the port is taken) is returned and also stored
    // as the agent's last error; so is a later end of the server for any
    // reason other than shutdown.
    Status start();

    // The bound port; 0 before a successful start.
    int port() const;

    // Stops accepting, closes idle keep-alive connections and waits at most
    // `grace` for the requests in progress. Requests still running after that
    // finish on their own; the agent must outlive them (the process ends).
    void shutdown(std::chrono::milliseconds grace = shutdownGrace);

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace orvane::api
