#include "app/run_agent.h"

#include "agent/key_store.h"
#include "agent/state.h"
#include "agent/uiloop.h"
#include "api/agent_server.h"
#include "core/storage/workspace.h"

namespace orvane::app {

namespace {

void loadWorkspace(agent::Agent& agent) {
    auto loaded = storage::Load(agent.workspaceFile());
    if (!loaded) {
        agent.markErr(loaded.error());  // start with an empty macro
        return;
    }
    agent.restoreSteps(std::move(*loaded));
}

}  // namespace

int runAgent(const platform::Desktop& desktop, const AgentOptions& options) {
    platform::Session& session = desktop.session;
    session.setDpiAwareness();
    if (!session.acquireSingleInstance()) return 0;  // another agent serves this session
    // Load-bearing: the agent outlives this function. Requests still running
    // after the server's shutdown grace may touch it until the process ends.
    auto* agent = new agent::Agent(desktop);
    auto token = agent::newToken();
    if (!token) return 1;
    agent->apiToken = *token;
    agent->installPath = session.appPath();
    loadWorkspace(*agent);
    agent->keys().load(agent->hotkeysFile());
    agent->noteAutoStart(session.autoStartEnabled());
    desktop.ui.loop.bindUiThread();
    api::Server server = api::agentServer(*agent, {options.host, options.port});
    agent::UiLoop loop(*agent, desktop.ui, [&server] { server.shutdown(); });
    (void)server.start();  // a failure is kept as the last error; the loop runs all the same
    loop.run();
    server.shutdown();
    // A run still playing gets its stop, so it releases what it holds and
    // its thread can be joined.
    agent->cancelPlayback();
    agent->joinWorkers();
    return 0;
}

}  // namespace orvane::app
