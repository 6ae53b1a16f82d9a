#pragma once
// The bindings of the global keys and the settings of the last run of each
// kind of macro, as kept in the hotkeys file beside the workspace. Any
// thread; every change is saved at once.
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "agent/state.h"
#include "core/fsx/fsx.h"
#include "core/hotkeys/file.h"

namespace orvane::agent {

class KeyStore {
public:
    // Reads the file at start-up. Until then (tests) the defaults are used
    // and nothing is saved.
    void load(fsx::Path file);

    hotkeys::Bindings bindings();
    std::optional<hotkeys::RunSettings> lastRun(hotkeys::MacroKind kind);

    // Each saves the file when something changed; an error is the save's.
    Status commit(const hotkeys::Bindings& b);
    Status noteRun(hotkeys::MacroKind kind, const hotkeys::RunSettings& s);
    // A deleted macro takes its key with it; true when it had one.
    bool forgetMacro(std::string_view name, Status& saved);

    // What the page shows once: the damaged-file message, then "".
    std::string takeNotice();

    // Held by the one change of bindings in progress (the request that asks
    // the UI thread and waits for its answer).
    std::mutex& changing() { return changing_; }
    // The bindings that change tries, for the UI thread to read by its
    // generation; the reply comes on tried().
    void propose(uint64_t generation, hotkeys::Bindings b);
    std::optional<hotkeys::Bindings> proposal(uint64_t generation);
    ReplySlot& tried() { return tried_; }

private:
    Status saveLocked();

    std::mutex m_;
    fsx::Path file_;
    hotkeys::Config config_;
    std::string notice_;
    uint64_t proposalGeneration_ = 0;
    hotkeys::Bindings proposal_;
    std::mutex changing_;
    ReplySlot tried_;
};

// A change of the bindings, one at a time: `merge` makes the new bindings
// from the current ones; the UI thread tries the new keys; only then are
// they kept and saved.
struct KeyChange {
    enum Outcome { Done, Invalid, Refused, Failed } outcome = Done;
    std::string message;  // Invalid: the merge's; Refused: names the key; Failed: why
    hotkeys::Bindings bindings;  // Done: the bindings now
};
KeyChange changeKeys(Agent& agent,
                     const std::function<Result<hotkeys::Bindings>(const hotkeys::Bindings&)>& merge);

}  // namespace orvane::agent
