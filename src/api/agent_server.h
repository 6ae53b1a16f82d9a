#pragma once
// The agent's HTTP server: the route table of makeAPI served on the given
// address, with every failure of the server kept as the agent's last error.
#include "api/server.h"

namespace orvane::agent {
class Agent;
}

namespace orvane::api {

Server agentServer(agent::Agent& agent, ServerOptions options = {});

}  // namespace orvane::api
