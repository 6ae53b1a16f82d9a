/*
 * Connects a generic server to the agent through two callbacks.
 */
#include "api/agent_server.h"

#include "agent/state.h"
#include "api/api.h"

namespace orvane::api {

Server agentServer(agent::Agent& agent, ServerOptions options) {
    // Both lambdas hold `agent` by reference, so it must outlive them.
    return Server([&agent](const std::string& port) { return makeAPI(agent, port); },
                  [&agent](const Error& err) { agent.markErr(err); }, std::move(options));
}

}  // namespace orvane::api
