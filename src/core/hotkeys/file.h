#pragma once
// The hotkeys file beside the workspace: the bindings and the settings of the
// last run started for each kind of macro, so that the play key starts the
// active macro as it last ran.
#include <optional>
#include <string>
#include <string_view>

#include "core/fsx/fsx.h"
#include "core/hotkeys/bindings.h"
#include "core/result.h"
#include "core/timeline/event.h"

namespace orvane::hotkeys {

inline constexpr int64_t FormatVersion = 1;
inline constexpr std::string_view FileName = "hotkeys.json";
// Where a damaged hotkeys file is kept for the user (beside it).
inline constexpr std::string_view DamagedName = "hotkeys.damaged.json";

// A run's settings as a key starts it (no countdown).
struct RunSettings {
    int64_t Repeat = 1;
    double Speed = 1;
    int64_t Jitter = 0;   // ms
    int64_t Scatter = 0;  // px
    // Instead of Repeat: until stopped, or for Minutes (0: by the count).
    bool UntilStopped = false;
    int64_t Minutes = 0;
    // A key run: the key each click presses instead, with its modifier bits
    // (0: clicks).
    int64_t PressKey = 0;
    int64_t PressKeyMods = 0;
    bool operator==(const RunSettings&) const = default;
};

// Click macros (clicks, "click" or "click_here", perhaps with colour waits
// between them) run with the click screen's settings, every other macro
// (one of colour waits alone included) with the record screen's.
enum class MacroKind { Click, Record };
MacroKind KindOf(const timeline::Events& steps);

struct Config {
    Bindings Keys = Defaults();
    std::optional<RunSettings> LastClick, LastRecord;
    bool operator==(const Config&) const = default;

    const std::optional<RunSettings>& lastRun(MacroKind k) const {
        return k == MacroKind::Click ? LastClick : LastRecord;
    }
    std::optional<RunSettings>& lastRun(MacroKind k) {
        return k == MacroKind::Click ? LastClick : LastRecord;
    }
};

// Within the bounds a run takes (the run-settings table).
bool ValidRunSettings(const RunSettings& s);

Result<std::string> Encode(const Config& c);
// A binding on the stop key's own key is dropped and named in `dropped`.
Result<Config> Decode(std::string_view bytes, std::vector<std::string>* dropped = nullptr);

// Crash-safe replace, the previous copy kept as ".bak".
Status Save(const fsx::Path& path, const Config& c, fsx::FileSystem& fs = fsx::Real());

struct Loaded {
    hotkeys::Config Config;
    // What the page shows until it is seen: a damaged file, a file of a
    // newer build, bindings dropped.
    std::string Notice;
    // The file is a newer build's: it is never overwritten.
    bool ReadOnly = false;
};

// Missing file: the ".bak" (an interrupted save's, or a damaged file's
// backup), else the defaults. Damaged file: moved to DamagedName, where no
// save touches it; the agent starts with the ".bak" when that reads, else
// with the defaults, and a notice names the kept file. A file (or, missing
// it, a ".bak") of a newer format: the defaults, a notice and ReadOnly.
Loaded Load(const fsx::Path& path, fsx::FileSystem& fs = fsx::Real());

}  // namespace orvane::hotkeys
