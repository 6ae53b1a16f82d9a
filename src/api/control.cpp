// The control endpoints: token, health, the platform, status, the active macro, recording,
// playback, the overlay, start-with-Windows and quit.
#include <mutex>

#include "agent/overlay.h"
#include "agent/player.h"
#include "agent/recorder.h"
#include "agent/state.h"
#include "agent/uiloop.h"
#include "api/handlers.h"
#include "core/os_name.h"
#include "core/timeline/event.h"

namespace orvane::api {
namespace {

using jsonio::Json;
using jsonio::OJson;

struct PlayBody {
    int64_t repeat = 0;
    double speed = 0;
    int64_t countdown = 0;
};

Status readEventsBody(const Json& v, timeline::Events& events) {
    if (auto err = jsonio::ExpectObject(v, "eventsBody")) return err;
    return timeline::FromJson(jsonio::Member(v, "events"), "events", events);
}

Status readPlayBody(const Json& v, PlayBody& out) {
    if (auto err = jsonio::ExpectObject(v, "playBody")) return err;
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "repeat"), "repeat", out.repeat)) return err;
    if (auto err = jsonio::ReadDouble(jsonio::Member(v, "speed"), "speed", out.speed)) return err;
    return jsonio::ReadInt(jsonio::Member(v, "countdown"), "countdown", out.countdown);
}

Status readSettingsBody(const Json& v, bool& autostart) {
    if (auto err = jsonio::ExpectObject(v, "settingsBody")) return err;
    return jsonio::ReadBool(jsonio::Member(v, "autostart"), "autostart", autostart);
}

// The three starters share one answer: 409 with the starter's own message.
void answerStart(Response& res, const Status& err) {
    if (err)
        errorReply(res, 409, err->message());
    else
        serveJSON(res, okAnswer());
}

void replaceEvents(Api& api, Response& res, timeline::Events events) {
    {
        std::lock_guard lock(api.agent.stateMutex);
        if (api.agent.state.mode != agent::Mode::Idle) {
            errorReply(res, 409, "Busy");
            return;
        }
        api.agent.state.events = std::move(events);
    }
    // A failed save shows up as the last error, not in this answer.
    api.agent.persistActive();
    serveJSON(res, okAnswer());
}

}  // namespace

void handleBoot(Api& api, const Request&, Response& res) {
    serveJSON(res, OJson{{"token", api.agent.apiToken}, {"version", agent::agentVersion}});
}

void handleHealth(Api&, const Request&, Response& res) {
    serveJSON(res, OJson{{"name", "Orvane"}, {"ready", true}, {"version", agent::agentVersion}});
}

// Which desktop the agent runs on, so the page can name it.
void handleAbout(Api&, const Request&, Response& res) {
    serveJSON(res, OJson{{"os", os::name()}, {"version", agent::agentVersion}});
}

void handleStatus(Api& api, const Request&, Response& res) {
    OJson answer;
    {
        // One hold of the lock, so the values agree with each other.
        std::lock_guard lock(api.agent.stateMutex);
        const auto& s = api.agent.state;
        platform::ScreenRect screen = api.agent.desktop().screen();
        answer = OJson{
            {"autostart", s.autoStart},
            {"count", s.stepCount()},
            {"error", s.lastError},
            {"mode", agent::modeText(s.mode)},
            {"screen", OJson{{"height", screen.height},
                             {"left", screen.left},
                             {"top", screen.top},
                             {"width", screen.width}}},
            {"version", agent::agentVersion},
        };
    }
    serveJSON(res, answer);
}

void handleEvents(Api& api, const Request&, Response& res) {
    const timeline::Events copy = api.agent.eventsSnapshot();
    // The same text as serveJSON of {"events": ToJson(copy)}, streamed:
    // building the document first costs ten times as much for 20,000 steps.
    std::string body = "{\"events\":";
    timeline::WriteJson(body, copy, jsonio::Layout::Compact);
    body += "}\n";
    res.status = 200;
    res.headers.set("Content-Type", "application/json; charset=utf-8");
    res.body = std::move(body);
}

void handleReplaceEvents(Api& api, const Request& req, Response& res) {
    timeline::Events events;
    if (auto err = payload(req, [&](const Json& v) { return readEventsBody(v, events); }))
        return errorReply(res, 400, err->message());
    // Checked before the mode, so a bad list is refused even while busy.
    if (auto err = timeline::Validate(events)) return errorReply(res, 400, err->message());
    replaceEvents(api, res, std::move(events));
}

void handleRecord(Api& api, const Request&, Response& res) {
    answerStart(res, agent::startRecord(api.agent));
}

void handleStop(Api& api, const Request&, Response& res) {
    api.agent.stopAll();
    serveJSON(res, okAnswer());
}

void handlePlay(Api& api, const Request& req, Response& res) {
    PlayBody body;
    if (auto err = payload(req, [&](const Json& v) { return readPlayBody(v, body); }))
        return errorReply(res, 400, err->message());
    answerStart(res, agent::play(api.agent, body.repeat, body.speed, body.countdown));
}

void handleOverlay(Api& api, const Request&, Response& res) {
    answerStart(res, agent::startOverlay(api.agent));
}

void handleSettings(Api& api, const Request& req, Response& res) {
    bool autostart = false;
    if (auto err = payload(req, [&](const Json& v) { return readSettingsBody(v, autostart); }))
        return errorReply(res, 400, err->message());
    if (auto err = api.agent.desktop().setAutoStart(autostart))
        return errorReply(res, 500, err->message());
    {
        std::lock_guard lock(api.agent.stateMutex);
        api.agent.state.autoStart = autostart;
    }
    serveJSON(res, okAnswer());
}

void handleQuit(Api& api, const Request&, Response& res) {
    api.agent.stopAll();
    serveJSON(res, okAnswer());
    // Posts msgShutdown after 100 ms, which lets this answer reach the client.
    agent::shutdownLater(api.agent);
}

}  // namespace orvane::api
