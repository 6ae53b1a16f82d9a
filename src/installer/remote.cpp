#include "installer/remote.h"

#include <string>

#include "installer/handshake.h"

namespace orvane::installer {

namespace {

constexpr size_t answerLimit = 1024;  // bytes of the agent's answer kept for the message

// The agent's refusal is one line of plain text; a line break or anything
// past the limit is cut so the message stays one line.
std::string firstLine(const std::string& body) {
    std::string line = body.substr(0, body.find_first_of("\r\n"));
    return line.empty() ? "HTTP" : line;
}

}  // namespace

std::optional<RemoteCommand> remoteCommandOf(std::string_view argument) {
    if (argument == "--stop") return RemoteCommand::Stop;
    if (argument == "--play") return RemoteCommand::Play;
    return std::nullopt;
}

Status sendRemoteCommand(HttpClient& client, RemoteCommand command) {
    auto boot = client.get(bootPath, identityLimit);
    if (!boot) return Error(std::string(noAgentMessage));
    auto id = agentIdentity(boot->body);
    if (!id || !validHeaderValue(id->token)) return Error(std::string(portTakenMessage));
    const HttpHeaders headers = {{"X-Macro-Token", id->token}, {"Content-Type", "application/json"}};
    const char* path = command == RemoteCommand::Stop ? stopPath : playKeyPath;
    auto answer = client.post(path, "{}", headers, answerLimit);
    if (!answer) return Error::wrap(std::string(commandFailedPrefix), answer.error());
    if (answer->status != 200)
        return Error(std::string(commandRefusedPrefix) + std::to_string(answer->status) + " " +
                     firstLine(answer->body));
    return std::nullopt;
}

Status sendRemoteCommand(RemoteCommand command) {
    auto client = makeHttpClient(agentHost, agentPort, handshakeTimeout);
    return sendRemoteCommand(*client, command);
}

}  // namespace orvane::installer
