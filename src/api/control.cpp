// The control endpoints: token, health, the platform, status, the active macro, recording,
// playback, the overlay, start-with-Windows and quit.
#include "agent/key_actions.h"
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


Status readEventsBody(const Json& v, timeline::Events& events) {
    if (auto err = jsonio::ExpectObject(v, "eventsBody")) return err;
    return timeline::FromJson(jsonio::Member(v, "events"), "events", events);
}

// "until_stopped": true, or "minutes" 1-1,440, instead of the repeat count.
// A "minutes" that is sent is never 0, which would mean neither.
Status readRunLength(const Json& v, agent::PlaySettings& out) {
    if (auto err = jsonio::ReadBool(jsonio::Member(v, "until_stopped"), "until_stopped", out.untilStopped)) return err;
    const Json* minutes = jsonio::Member(v, "minutes");
    if (!minutes) return std::nullopt;
    if (auto err = jsonio::ReadInt(minutes, "minutes", out.minutes)) return err;
    if (out.minutes == 0) return Error("반복 시간은 1~1440분으로 입력하세요");
    return std::nullopt;
}

Status readPlayBody(const Json& v, agent::PlaySettings& out) {
    if (auto err = jsonio::ExpectObject(v, "playBody")) return err;
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "repeat"), "repeat", out.repeat)) return err;
    if (auto err = jsonio::ReadDouble(jsonio::Member(v, "speed"), "speed", out.speed)) return err;
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "countdown"), "countdown", out.countdown)) return err;
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "jitter"), "jitter", out.jitter)) return err;
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "scatter"), "scatter", out.scatter)) return err;
    if (auto err = readRunLength(v, out)) return err;
    // A key run: "press_key" (1-254) and "press_key_mods" (0-15), checked
    // with the other settings.
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "press_key"), "press_key", out.pressKey)) return err;
    if (auto err = jsonio::ReadInt(jsonio::Member(v, "press_key_mods"), "press_key_mods", out.pressKeyMods))
        return err;
    const Json* seed = jsonio::Member(v, "seed");
    if (!seed) return std::nullopt;  // absent or null: a fresh seed
    int64_t value = 0;
    if (auto err = jsonio::ReadInt(seed, "seed", value)) return err;
    out.seed = value;
    return std::nullopt;
}

Status readSettingsBody(const Json& v, bool& autostart) {
    if (auto err = jsonio::ExpectObject(v, "settingsBody")) return err;
    return jsonio::ReadBool(jsonio::Member(v, "autostart"), "autostart", autostart);
}

// {"window_relative": true}: the recording follows the window of each
// press. Left out, false.
Status readRecordBody(const Json& v, bool& windowRelative) {
    if (auto err = jsonio::ExpectObject(v, "recordBody")) return err;
    return jsonio::ReadBool(jsonio::Member(v, "window_relative"), "window_relative", windowRelative);
}

constexpr std::string_view playKeyBusyMessage = "녹화나 좌표 배치 중에는 재생할 수 없어요";

// The three starters share one answer: 409 with the starter's own message.
void answerStart(Response& res, const Status& err) {
    if (err)
        errorReply(res, 409, err->message());
    else
        serveJSON(res, okAnswer());
}

}  // namespace

void handleBoot(Api& api, const Request&, Response& res) {
    serveJSON(res, OJson{{"token", api.agent.apiToken}, {"version", agent::agentVersion}});
}

void handleHealth(Api&, const Request&, Response& res) {
    serveJSON(res, OJson{{"name", "Orvane"}, {"ready", true}, {"version", agent::agentVersion}});
}

// Which desktop the agent runs on, so the page can name it, and what this
// session cannot do (a Wayland session: recording, colours, pictures,
// windows), each with the reason to show before the user tries.
void handleAbout(Api& api, const Request&, Response& res) {
    OJson about{{"os", os::name()}, {"version", agent::agentVersion}};
    if (const auto limits = api.agent.session().limits(); limits.any()) {
        OJson cannot = OJson::object();
        const std::pair<const char*, const std::string*> members[] = {
            {"colors", &limits.colours}, {"pictures", &limits.pictures}, {"recording", &limits.recording},
            {"windows", &limits.windows}};
        for (const auto& [name, reason] : members)
            if (!reason->empty()) cannot[name] = *reason;
        about["limits"] = std::move(cannot);
    }
    serveJSON(res, about);
}

void handleStatus(Api& api, const Request&, Response& res) {
    // Read at one moment, so the values agree with each other.
    const agent::StatusView s = api.agent.status();
    const platform::ScreenRect screen = api.agent.screen().bounds();
    serveJSON(res, OJson{
                       {"autostart", s.autoStart},
                       {"count", s.count},
                       {"error", s.lastError},
                       {"mode", agent::modeText(s.mode)},
                       {"screen", OJson{{"height", screen.height},
                                        {"left", screen.left},
                                        {"top", screen.top},
                                        {"width", screen.width}}},
                       {"version", agent::agentVersion},
                   });
}

void handleEvents(Api& api, const Request&, Response& res) {
    // The same text as serveJSON of {"events": ToJson(steps)}, streamed:
    // building the document first costs ten times as much for 20,000 steps.
    std::string body = "{\"events\":";
    api.agent.writeEventsJson(body, jsonio::Layout::Compact);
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
    // A failed save shows up as the last error, not in this answer.
    if (!api.agent.replaceIfIdle(std::move(events))) return errorReply(res, 409, "Busy");
    serveJSON(res, okAnswer());
}

void handleRecord(Api& api, const Request& req, Response& res) {
    bool windowRelative = false;
    if (auto err = optionalPayload(req, [&](const Json& v) { return readRecordBody(v, windowRelative); }))
        return errorReply(res, 400, err->message());
    answerStart(res, agent::startRecord(api.agent, windowRelative));
}

void handleStop(Api& api, const Request&, Response& res) {
    api.agent.stopAll();
    serveJSON(res, okAnswer());
}

void handlePlay(Api& api, const Request& req, Response& res) {
    // An absent key counts as 0, so a body without "repeat" is refused by the range check.
    agent::PlaySettings body{.repeat = 0, .speed = 0, .countdown = 0};
    if (auto err = payload(req, [&](const Json& v) { return readPlayBody(v, body); }))
        return errorReply(res, 400, err->message());
    if (auto err = agent::checkVariation(body)) return errorReply(res, 400, err->message());
    if (auto err = agent::checkRunLength(body)) return errorReply(res, 400, err->message());
    // Kept as the last run of this kind of macro, which the play key repeats.
    answerStart(res, agent::playNoting(api.agent, body));
}

// The play key pressed from a command line (orvane --play): a run that plays
// stops; an idle agent plays the active macro as it last ran.
void handlePlayKey(Api& api, const Request&, Response& res) {
    switch (api.agent.mode()) {
    case agent::Mode::Playing:
        api.agent.stopAll();
        return serveJSON(res, OJson{{"action", "stop"}, {"ok", true}});
    case agent::Mode::Idle:
        if (auto err = agent::playActive(api.agent)) return errorReply(res, 409, err->message());
        return serveJSON(res, OJson{{"action", "play"}, {"ok", true}});
    default: return errorReply(res, 409, playKeyBusyMessage);
    }
}

void handleOverlay(Api& api, const Request&, Response& res) {
    answerStart(res, agent::startOverlay(api.agent));
}

void handleSettings(Api& api, const Request& req, Response& res) {
    bool autostart = false;
    if (auto err = payload(req, [&](const Json& v) { return readSettingsBody(v, autostart); }))
        return errorReply(res, 400, err->message());
    if (auto err = api.agent.session().setAutoStart(autostart))
        return errorReply(res, 500, err->message());
    api.agent.noteAutoStart(autostart);
    serveJSON(res, okAnswer());
}

void handleQuit(Api& api, const Request&, Response& res) {
    api.agent.stopAll();
    serveJSON(res, okAnswer());
    // Posts msgShutdown after 100 ms, which lets this answer reach the client.
    agent::shutdownLater(api.agent);
}

}  // namespace orvane::api
