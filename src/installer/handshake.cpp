#include "installer/handshake.h"

#include "core/jsonio/json.h"

namespace orvane::installer {

namespace {

bool knownMajorVersion(std::string_view version) {
    if (version.size() < 2 || version[1] != '.') return false;
    return version[0] >= '2' && version[0] <= '7';
}

}  // namespace

std::optional<Identity> agentIdentity(std::string_view body) {
    auto doc = jsonio::ParseFirst(body.substr(0, identityLimit));
    if (!doc) return std::nullopt;
    if (auto err = jsonio::ExpectObject(*doc, "boot")) return std::nullopt;
    Identity id;
    if (auto err = jsonio::ReadString(jsonio::Member(*doc, "token"), "token", id.token)) return std::nullopt;
    if (auto err = jsonio::ReadString(jsonio::Member(*doc, "version"), "version", id.version))
        return std::nullopt;
    if (!knownMajorVersion(id.version) || id.token.size() != 64) return std::nullopt;
    return id;
}

Status stopPreviousVersion(HttpClient& client, const Pause& pause) {
    auto boot = client.get(bootPath, identityLimit);
    if (!boot) return std::nullopt;  // nothing listens: nothing to stop
    // The status is not looked at: a redirect or an error page is read as the
    // identity too, and fails it.
    auto id = agentIdentity(boot->body);
    // A token that a header cannot carry never came from one of our agents
    // (theirs are hexadecimal); sending it would end the header early.
    if (!id || !validHeaderValue(id->token)) return Error(std::string(portTakenMessage));

    HttpHeaders headers = {{"X-Macro-Token", id->token}, {"Content-Type", "application/json"}};
    auto quit = client.post(quitPath, "{}", headers, 0);
    if (!quit) return Error::wrap(std::string(quitFailedPrefix), quit.error());
    if (quit->status != 200)
        return Error(std::string(quitRefusedPrefix) + std::to_string(quit->status));

    // The agent answers first and leaves about 100 ms later; from then on
    // connections are refused.
    for (int probe = 0; probe < leaveProbes; ++probe) {
        pause(leavePause);
        if (!client.get(bootPath, 0)) return std::nullopt;
    }
    return Error(std::string(notLeftMessage));
}

}  // namespace orvane::installer
