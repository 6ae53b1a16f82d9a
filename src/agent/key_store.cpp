/*
 * Holds the key bindings and last-run settings in memory, mirrors them to a file, and steers a
 * change of bindings through the UI thread. A change is merged, proposed under a generation
 * number, made live by the UI thread and only then committed to disk; a failed commit sends the
 * old bindings round the same way. Locks are taken in the order changing(), saveMutex_, m_, and m_
 * is let go before file work. changeKeys waits for the UI thread's answer, so it must run on
 * another thread.
 */
#include "agent/key_store.h"

namespace orvane::agent {

namespace {

constexpr std::string_view kNewerFile =
    "단축키 설정 파일을 더 새로운 버전의 Orvane이 저장해서 덮어쓰지 않아요. 단축키는 그 버전에서 바꿔 주세요";

}  // namespace

void KeyStore::load(fsx::Path file, fsx::FileSystem& fs) {
    std::lock_guard saving(saveMutex_);
    // Read before m_ is taken, so readers wait only for the moves below and see the old state or
    // the new one whole.
    hotkeys::Loaded loaded = hotkeys::Load(file, fs);
    std::lock_guard lock(m_);
    fs_ = &fs;
    file_ = std::move(file);
    readOnly_ = loaded.ReadOnly;
    config_ = std::move(loaded.Config);
    notice_ = std::move(loaded.Notice);
}

hotkeys::Bindings KeyStore::bindings() {
    std::lock_guard lock(m_);
    return config_.Keys;
}

std::optional<hotkeys::RunSettings> KeyStore::lastRun(hotkeys::MacroKind kind) {
    std::lock_guard lock(m_);
    return config_.lastRun(kind);
}

Status KeyStore::save(const hotkeys::Config& c) {
    fsx::Path file;
    fsx::FileSystem* fs = nullptr;
    {
        std::lock_guard lock(m_);
        // Reports success without writing. A run's note thus stays in memory without an error,
        // while changeKeys has to ask writable() first.
        if (file_.empty() || readOnly_) return std::nullopt;
        file = file_;
        fs = fs_;
    }
    if (auto err = hotkeys::Save(file, c, *fs)) return Error::wrap("단축키 설정 저장 실패: ", *err);
    return std::nullopt;
}

// Disk first, then memory. saveMutex_ spans both holds of m_, so no other save can alter config_
// between the copy and the assignment, though readers still get the old bindings meanwhile.
Status KeyStore::commit(const hotkeys::Bindings& b) {
    std::lock_guard saving(saveMutex_);
    hotkeys::Config next;
    {
        std::lock_guard lock(m_);
        if (config_.Keys == b) return std::nullopt;
        // The whole configuration is copied because the file holds the last runs too; writing the
        // bindings alone would lose them.
        next = config_;
    }
    next.Keys = b;
    if (auto err = save(next)) return err;
    std::lock_guard lock(m_);
    config_.Keys = b;
    return std::nullopt;
}

// The reverse order of commit: memory changes first, then a snapshot of it is written with m_
// released. Settings equal to the last note return early and cost no write.
Status KeyStore::noteRun(hotkeys::MacroKind kind, const hotkeys::RunSettings& s) {
    std::lock_guard saving(saveMutex_);
    hotkeys::Config now;
    {
        std::lock_guard lock(m_);
        if (config_.lastRun(kind) == s) return std::nullopt;
        config_.lastRun(kind) = s;
        now = config_;
    }
    return save(now);
}

// The result tells whether a key was removed, `saved` whether the write worked; both can be true
// to form at once, a removed key with a failed save. Without a key, `saved` is left untouched.
bool KeyStore::forgetMacro(std::string_view name, Status& saved) {
    std::lock_guard saving(saveMutex_);
    hotkeys::Config now;
    {
        std::lock_guard lock(m_);
        auto it = config_.Keys.Macros.find(name);
        if (it == config_.Keys.Macros.end()) return false;
        config_.Keys.Macros.erase(it);
        hotkeys::DropStaleModes(config_.Keys);
        now = config_;
    }
    saved = save(now);
    return true;
}

Status KeyStore::writable() {
    std::lock_guard lock(m_);
    if (readOnly_) return Error(std::string(kNewerFile));
    return std::nullopt;
}

std::string KeyStore::notice() {
    std::lock_guard lock(m_);
    return notice_;
}

void KeyStore::noticeSeen() {
    std::lock_guard lock(m_);
    notice_.clear();
}

void KeyStore::propose(uint64_t generation, hotkeys::Bindings b) {
    std::lock_guard lock(m_);
    proposalGeneration_ = generation;
    proposal_ = std::move(b);
}

std::optional<hotkeys::Bindings> KeyStore::proposal(uint64_t generation) {
    std::lock_guard lock(m_);
    // A message that arrives after a later proposal has replaced its own gets nothing, rather than
    // bindings it didn't ask for.
    if (generation != proposalGeneration_) return std::nullopt;
    return proposal_;
}

namespace {

// Asks the UI thread to make `b` the live keys; the failure, or nothing once
// they are. A request the UI thread has not taken up when the hand-off times
// out is dropped by it unseen, so a timeout changes nothing.
std::optional<KeyChange> makeLive(Agent& agent, const hotkeys::Bindings& b) {
    KeyStore& store = agent.keys();
    const uint64_t generation = store.tried().arm();
    // Stored before the message is posted; otherwise the UI thread could look up the generation
    // too early and find no proposal.
    store.propose(generation, b);
    agent.post(platform::msgChangeKeys, generation);
    auto reply = store.tried().wait(generation, handOffTimeout);
    // Two layers: an empty `reply` means no answer in time, while an answer holding an error is a
    // refusal. An answer holding none means the keys are live.
    if (!reply) return KeyChange{KeyChange::Failed, "단축키를 바꾸지 못했어요: 응답 시간이 초과되었어요", {}};
    if (*reply) return KeyChange{KeyChange::Refused, (*reply)->message(), {}};
    return std::nullopt;
}

}  // namespace

KeyChange changeKeys(Agent& agent,
                     const std::function<Result<hotkeys::Bindings>(const hotkeys::Bindings&)>& merge) {
    KeyStore& store = agent.keys();
    // Held to the end, through the hand-off, the save and a possible return to the old keys, so
    // `before` still describes the store when it is needed again.
    std::lock_guard changing(store.changing());
    const hotkeys::Bindings before = store.bindings();
    auto next = merge(before);
    if (!next) return {KeyChange::Invalid, next.error().message(), {}};
    // Checked ahead of writable(), so a request that changes nothing succeeds even when the file
    // may not be overwritten.
    if (*next == before) return {KeyChange::Done, {}, before};
    if (auto err = store.writable()) return {KeyChange::Refused, err->message(), {}};
    if (auto failed = makeLive(agent, *next)) return *failed;
    if (auto err = store.commit(*next)) {
        std::string message = err->message();
        // The failed commit left the store's bindings alone, so only the live keys have to go
        // back. This is a second full hand-off that can fail too, and its reason is then added to
        // the save's.
        if (auto back = makeLive(agent, before)) message += " (이전 단축키로 되돌리지 못했어요: " + back->message + ")";
        return {KeyChange::Failed, std::move(message), {}};
    }
    return {KeyChange::Done, {}, std::move(*next)};
}

Status forgetMacroKey(Agent& agent, std::string_view name) {
    KeyStore& store = agent.keys();
    std::lock_guard changing(store.changing());
    Status saved;
    // The reload is posted even when the save failed, because the key is already gone from memory.
    // A macro without a key posts nothing and returns success.
    if (store.forgetMacro(name, saved)) agent.post(platform::msgReloadKeys);
    return saved;
}

}  // namespace orvane::agent
