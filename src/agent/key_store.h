#pragma once
// The bindings of the global keys and the settings of the last run of each
// kind of macro, as kept in the hotkeys file beside the workspace. Any
// thread; every change is saved at once.
//
// The store's own lock guards what it holds and is never held across a
// file operation: the UI thread reads the bindings and proposals through it,
// and must never wait for a disk. Saves are serialised by a lock of their
// own, always taken before the store's.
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
    void load(fsx::Path file, fsx::FileSystem& fs = fsx::Real());

    hotkeys::Bindings bindings();
    std::optional<hotkeys::RunSettings> lastRun(hotkeys::MacroKind kind);

    // Saves the bindings `b`; only once they are on disk are they the
    // store's (a failed save changes nothing). The error is the save's.
    Status commit(const hotkeys::Bindings& b);
    // The note is kept even when its save fails (the error is the save's).
    Status noteRun(hotkeys::MacroKind kind, const hotkeys::RunSettings& s);
    // A deleted macro takes its key with it; true when it had one.
    bool forgetMacro(std::string_view name, Status& saved);

    // Why no change of the keys may be saved (the file is a newer build's).
    Status writable();

    // What the page shows until it says it has seen it ("" for none).
    std::string notice();
    void noticeSeen();

    // Held by the one change of bindings in progress (the request that asks
    // the UI thread and waits for its answer), and by a deleted macro's
    // removal of its key, so that neither undoes the other.
    std::mutex& changing() { return changing_; }
    // The bindings that change tries, for the UI thread to read by its
    // generation; the reply comes on tried().
    void propose(uint64_t generation, hotkeys::Bindings b);
    std::optional<hotkeys::Bindings> proposal(uint64_t generation);
    ReplySlot& tried() { return tried_; }

private:
    // With saveMutex_ held, m_ not: writes `c` (nothing before load, and
    // nothing over a newer build's file).
    Status save(const hotkeys::Config& c);

    std::mutex saveMutex_;
    std::mutex m_;
    fsx::FileSystem* fs_ = &fsx::Real();
    fsx::Path file_;
    bool readOnly_ = false;
    hotkeys::Config config_;
    std::string notice_;
    uint64_t proposalGeneration_ = 0;
    hotkeys::Bindings proposal_;
    std::mutex changing_;
    ReplySlot tried_;
};

// A change of the bindings, one at a time: `merge` makes the new bindings
// from the current ones; the UI thread makes the new keys live; then they
// are saved. Any failure leaves the live keys, the file and the bindings as
// they were: a refusal or a timed-out hand-off before anything changed, a
// failed save after the UI thread put the old keys back.
struct KeyChange {
    enum Outcome { Done, Invalid, Refused, Failed } outcome = Done;
    std::string message;  // Invalid: the merge's; Refused: names the key; Failed: why
    hotkeys::Bindings bindings;  // Done: the bindings now
};
KeyChange changeKeys(Agent& agent,
                     const std::function<Result<hotkeys::Bindings>(const hotkeys::Bindings&)>& merge);

// A deleted macro's key goes, after any change in progress; the UI thread
// then gives it up. The error is the save's.
Status forgetMacroKey(Agent& agent, std::string_view name);

}  // namespace orvane::agent
