#pragma once
// What the global keys start, and the note of each run's settings that the
// play key replays. The key handlers run on a thread of their own: a start
// hands off to the UI thread and waits for it, which the UI thread itself
// must never do.
#include <string>

#include "agent/player.h"
#include "agent/state.h"
#include "core/hotkeys/file.h"
#include "core/profiles/profiles.h"

namespace orvane::agent {

// Starts playback of the active macro and, once it runs, keeps its settings
// as the last run of the macro's kind.
Status playNoting(Agent& agent, const PlaySettings& settings);

// The play key: the active macro as it last ran (or with the page's
// defaults), no countdown.
Status playActive(Agent& agent);
// The play key in hold mode: the active macro as it last ran, but repeated
// until stopped (the key's release stops it); not noted as the last run.
Status playActiveHeld(Agent& agent);
// A macro key: loads the library macro into the workspace and plays it with
// its saved settings, no countdown.
// `held`: the key is in hold mode; the macro repeats until stopped.
Status playMacro(Agent& agent, const std::string& name, bool held = false);

// The settings a saved macro runs with: a click macro's click settings
// (speed 1), any other macro's record settings; missing ones the defaults of
// the run-settings table. No countdown.
PlaySettings savedRunSettings(hotkeys::MacroKind kind, const profiles::Settings& saved);

}  // namespace orvane::agent
