#pragma once
// The agent process: start-up in order, the UI loop, the HTTP server, shutdown.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/desktop.h"

namespace orvane::app {

struct AgentOptions {
    std::string host = "127.0.0.1";
    int port = 8765;
};

// Runs the agent on the calling thread until msgShutdown or the end of the
// queue. Returns the process exit status (0; 1 when the random source fails).
int runAgent(const platform::Desktop& desktop, const AgentOptions& options = {});

}  // namespace orvane::app
