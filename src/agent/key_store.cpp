/*
 * Holds the key configuration, the start-up notice and the proposed bindings under one mutex, and
 * hands out copies so that callers need no lock. changeKeys runs a change across threads: it
 * stores a proposal, posts its generation to the UI thread, waits for the reply and commits only
 * when that carries no error. The mutex is not held during the wait, so the UI thread can fetch
 * the proposal.
 */
#include "agent/key_store.h"

namespace orvane::agent {

void KeyStore::load(fsx::Path file) {
    // The file is read before the lock is taken, so other threads do not wait on the disk.
    hotkeys::Loaded loaded = hotkeys::Load(file);
    std::lock_guard lock(m_);
    file_ = std::move(file);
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

// The caller must hold m_, which is not recursive. With no file set it reports success and writes
// nothing.
Status KeyStore::saveLocked() {
    if (file_.empty()) return std::nullopt;
    if (auto err = hotkeys::Save(file_, config_)) return Error::wrap("단축키 설정 저장 실패: ", *err);
    return std::nullopt;
}

Status KeyStore::commit(const hotkeys::Bindings& b) {
    std::lock_guard lock(m_);
    if (config_.Keys == b) return std::nullopt;
    config_.Keys = b;
    return saveLocked();
}

Status KeyStore::noteRun(hotkeys::MacroKind kind, const hotkeys::RunSettings& s) {
    std::lock_guard lock(m_);
    if (config_.lastRun(kind) == s) return std::nullopt;
    config_.lastRun(kind) = s;
    return saveLocked();
}

// `saved` is assigned only when a key was removed, so it says nothing new after a false return.
bool KeyStore::forgetMacro(std::string_view name, Status& saved) {
    std::lock_guard lock(m_);
    auto it = config_.Keys.Macros.find(name);
    if (it == config_.Keys.Macros.end()) return false;
    config_.Keys.Macros.erase(it);
    saved = saveLocked();
    return true;
}

std::string KeyStore::takeNotice() {
    std::lock_guard lock(m_);
    return std::exchange(notice_, {});
}

void KeyStore::propose(uint64_t generation, hotkeys::Bindings b) {
    std::lock_guard lock(m_);
    proposalGeneration_ = generation;
    proposal_ = std::move(b);
}

std::optional<hotkeys::Bindings> KeyStore::proposal(uint64_t generation) {
    std::lock_guard lock(m_);
    // A message from an earlier change that arrives late gets nothing, rather than the bindings of
    // a newer one.
    if (generation != proposalGeneration_) return std::nullopt;
    return proposal_;
}

KeyChange changeKeys(Agent& agent,
                     const std::function<Result<hotkeys::Bindings>(const hotkeys::Bindings&)>& merge) {
    KeyStore& store = agent.keys();
    // Taken before the bindings are read, so two changes cannot both merge from the same starting
    // point and the later one lose the earlier one's key.
    std::lock_guard changing(store.changing());
    auto next = merge(store.bindings());
    if (!next) return {KeyChange::Invalid, next.error().message(), {}};
    // The slot is armed and the proposal stored before the post, since the UI thread may act on
    // the message at once.
    const uint64_t generation = store.tried().arm();
    store.propose(generation, *next);
    agent.post(platform::msgChangeKeys, generation);
    auto reply = store.tried().wait(generation, handOffTimeout);
    // Two levels: no reply at all is a timeout, while a reply holding an error is a refusal. A
    // reply without an error means the keys were accepted.
    if (!reply) return {KeyChange::Failed, "단축키를 바꾸지 못했어요: 응답 시간이 초과되었어요", {}};
    if (*reply) return {KeyChange::Refused, (*reply)->message(), {}};
    if (auto err = store.commit(*next)) return {KeyChange::Failed, err->message(), {}};
    return {KeyChange::Done, {}, std::move(*next)};
}

}  // namespace orvane::agent
