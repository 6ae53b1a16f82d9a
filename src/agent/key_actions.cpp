#include "agent/key_actions.h"

#include <cmath>

#include "agent/key_store.h"
#include "agent/player.h"
#include "core/profiles/run_limits.h"

namespace orvane::agent {
namespace {

// A saved setting, or the table's default; whole numbers rounded as the page does.
double setting(const profiles::Settings& saved, std::string_view key) {
    // A saved value wins over the table's default, and a key the table lacks falls back to 0 and
    // is not rounded. For a whole-number setting a saved 2.5 becomes 3, as std::round takes halves
    // away from zero.
    const profiles::RunLimit* limit = profiles::FindRunLimit(key);
    double v = limit ? limit->def : 0;
    if (saved)
        if (auto it = saved->find(std::string(key)); it != saved->end()) v = it->second;
    return limit && limit->whole ? std::round(v) : v;
}

// The cast drops any fraction, so rounding has to happen earlier, in setting().
int64_t whole(double v) { return static_cast<int64_t>(v); }

PlaySettings fromNote(const hotkeys::RunSettings& s) {
    return {.repeat = s.Repeat, .speed = s.Speed, .countdown = 0, .jitter = s.Jitter, .scatter = s.Scatter,
            .untilStopped = s.UntilStopped, .minutes = s.Minutes, .pressKey = s.PressKey,
            .pressKeyMods = s.PressKeyMods};
}

// The saved length of a run of one kind ("click" or "record"): until
// stopped, for some minutes, or neither. Both saved: until stopped, the
// choice that never ends a run the user meant to keep going.
void savedLength(PlaySettings& out, const profiles::Settings& saved, const std::string& kind) {
    out.untilStopped = setting(saved, kind + "UntilStopped") == 1;
    out.minutes = out.untilStopped ? 0 : whole(setting(saved, kind + "Minutes"));
}

}  // namespace

PlaySettings savedRunSettings(hotkeys::MacroKind kind, const profiles::Settings& saved) {
    PlaySettings out;
    if (kind == hotkeys::MacroKind::Click) {
        out = {.repeat = whole(setting(saved, "clickRepeat")), .speed = 1, .countdown = 0,
               .jitter = whole(setting(saved, "clickJitter")), .scatter = whole(setting(saved, "clickScatter"))};
        savedLength(out, saved, "click");
        if (setting(saved, "clickAction") == 1) {
            out.pressKey = whole(setting(saved, "clickKey"));
            out.pressKeyMods = whole(setting(saved, "clickKeyMods"));
        }
    } else {
        out = {.repeat = whole(setting(saved, "recordRepeat")), .speed = setting(saved, "recordSpeed"),
               .countdown = 0, .jitter = whole(setting(saved, "recordJitter")),
               .scatter = whole(setting(saved, "recordScatter"))};
        savedLength(out, saved, "record");
    }
    return out;
}

Status playNoting(Agent& agent, const PlaySettings& s) {
    const auto steps = agent.stepsIfIdle();
    const auto kind = hotkeys::KindOf(steps ? *steps : timeline::Events{});
    if (auto err = play(agent, s)) return err;
    // A failed save of the note shows as the last error; the run goes on.
    agent.markErr(agent.keys().noteRun(kind, {s.repeat, s.speed, s.jitter, s.scatter, s.untilStopped, s.minutes,
                                                    s.pressKey, s.pressKeyMods}));
    return std::nullopt;
}

namespace {

// The active macro's settings for the play key; never run: the page's
// defaults for this kind of macro.
Result<PlaySettings> activeSettings(Agent& agent) {
    const auto steps = agent.stepsIfIdle();
    if (!steps) return Error("현재 다른 작업이 진행 중입니다");
    const auto kind = hotkeys::KindOf(*steps);
    const auto last = agent.keys().lastRun(kind);
    return last ? fromNote(*last) : savedRunSettings(kind, std::nullopt);
}

// A run that lasts while its key is held.
void heldLength(PlaySettings& s) {
    s.untilStopped = true;
    s.minutes = 0;
}

}  // namespace

Status playActive(Agent& agent) {
    auto settings = activeSettings(agent);
    if (!settings) return settings.error();
    return playNoting(agent, *settings);
}

Status playActiveHeld(Agent& agent) {
    auto settings = activeSettings(agent);
    if (!settings) return settings.error();
    heldLength(*settings);
    return play(agent, *settings);
}

Status playMacro(Agent& agent, const std::string& name, bool held) {
    auto loaded = profiles::LoadWithSettings(agent.profilesDir(), name);
    if (!loaded) return loaded.error();
    const auto kind = hotkeys::KindOf(loaded->Events);
    if (!agent.replaceIfIdle(std::move(loaded->Events))) return Error("현재 다른 작업이 진행 중입니다");
    PlaySettings settings = savedRunSettings(kind, loaded->Settings);
    if (!held) return playNoting(agent, settings);
    heldLength(settings);
    return play(agent, settings);
}

}  // namespace orvane::agent
