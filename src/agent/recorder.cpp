#include "agent/recorder.h"

#include <algorithm>

#include "agent/overlay.h"
#include "core/os_name.h"
#include "platform/input_codes.h"

namespace orvane::agent {

namespace {

namespace wm = platform::wm;
namespace hookflag = platform::hookflag;

struct MouseStep {
    StepKind type;
    StepButton button;
};

// Which mouse messages become steps; everything else (double clicks, X
// buttons, the horizontal wheel) makes none.
std::optional<MouseStep> mouseStepFor(uint32_t message) {
    switch (message) {
    case wm::MouseMove: return MouseStep{StepKind::Move, StepButton::NoButton};
    case wm::LButtonDown: return MouseStep{StepKind::MouseDown, StepButton::Left};
    case wm::LButtonUp: return MouseStep{StepKind::MouseUp, StepButton::Left};
    case wm::RButtonDown: return MouseStep{StepKind::MouseDown, StepButton::Right};
    case wm::RButtonUp: return MouseStep{StepKind::MouseUp, StepButton::Right};
    case wm::MButtonDown: return MouseStep{StepKind::MouseDown, StepButton::Middle};
    case wm::MButtonUp: return MouseStep{StepKind::MouseUp, StepButton::Middle};
    case wm::MouseWheel: return MouseStep{StepKind::Scroll, StepButton::NoButton};
    default: return std::nullopt;
    }
}

}  // namespace

Status startRecord(Agent& agent, std::optional<bool> windowRelative) {
    if (auto limits = agent.session().limits(); !limits.recording.empty()) return Error(limits.recording);
    return agent.start({.mode = Mode::Recording,
                        .busy = "녹화/재생이 이미 진행 중입니다",
                        .noReply = std::string(os::desktopName()) + " 녹화 준비 시간이 초과되었습니다",
                        .windowRelative = windowRelative});
}

Status installHooks(platform::Hooks& hooks) {
    const auto mouse = hooks.installMouseHook();
    const auto keyboard = hooks.installKeyboardHook();
    if (mouse.installed && keyboard.installed) return std::nullopt;
    return Error(std::string(os::desktopName()) + " 입력 녹화 후크 설치 실패: mouse=" + mouse.text +
                 " keyboard=" + keyboard.text);
}

Recorder::Recorder(Agent& agent, platform::Hooks& hooks, UiState& ui, Overlay& overlay, GlobalKeys& keys)
    : agent_(agent), session_(agent.session()), hooks_(hooks), ui_(ui), overlay_(overlay), keys_(keys) {}

// Must come before startHooks runs for that recording, which uses the chord once and forgets it.
void Recorder::startingBy(const hotkeys::Chord& chord) { startKey_ = chord; }

void Recorder::startHooks() {
    follow(agent_.recordingLog());
    hotkeyDown_.clear();
    pendingRelease_.clear();
    modifiers_ = 0;
    if (startKey_) {
        // The key is still down (and may repeat); so may be its modifiers, on
        // either side, Alt perhaps under the side-neutral code Wine reports.
        hotkeyDown_.insert(startKey_->Vk);
        modifiers_ = startKey_->Modifiers;
        for (uint32_t vk : {0x10u, 0x11u, 0x12u, 0xA0u, 0xA1u, 0xA2u, 0xA3u, 0xA4u, 0xA5u, 0x5Bu, 0x5Cu})
            if (hotkeys::IsModifierOf(startKey_->Modifiers, vk)) pendingRelease_.insert(vk);
        startKey_.reset();
    }
    if (!keys_.arm()) {
        agent_.stopAll();
        return;
    }
    if (ui_.mouseHook || ui_.keyboardHook) return;
    if (auto err = installHooks(hooks_)) {
        hooks_.removeMouseHook();  // whichever did install
        hooks_.removeKeyboardHook();
        agent_.failRecording(err->message());
        keys_.releaseIfIdle();
        return;
    }
    ui_.mouseHook = ui_.keyboardHook = true;
    if (agent_.mode() == Mode::Recording) {
        overlay_.showIndicator();
    } else {
        stopHooks();  // a stop arrived while the hooks were being installed
    }
}

void Recorder::stopHooks() {
    if (ui_.mouseHook) {
        hooks_.removeMouseHook();
        ui_.mouseHook = false;
    }
    if (ui_.keyboardHook) {
        if (!ui_.hearingKeys) hooks_.removeKeyboardHook();  // a run still listens to it
        ui_.keyboardHook = false;
    }
    overlay_.hideIndicator();
    keys_.releaseIfIdle();
}

bool Recorder::isHotkey(uint32_t message, uint32_t vk) noexcept {
    const bool down = message == wm::KeyDown || message == wm::SysKeyDown;
    const bool up = message == wm::KeyUp || message == wm::SysKeyUp;
    if (const uint32_t bit = hotkeys::ModifierBitOf(vk)) {
        if (down) modifiers_ |= bit;
        if (up) modifiers_ &= ~bit;
    }
    // Both sets are empty but while a key of the agent's is held: most
    // records only look at their size.
    auto drop = [](std::set<uint32_t>& keys, uint32_t key) { return !keys.empty() && keys.erase(key) > 0; };
    if (up) return drop(hotkeyDown_, vk) | drop(pendingRelease_, vk);
    if (!down) return false;
    drop(pendingRelease_, vk);  // pressed anew: its release is the recording's
    if (!hotkeyDown_.empty() && hotkeyDown_.contains(vk)) return true;  // auto-repeat of a hotkey held down
    const hotkeys::Chord chord{modifiers_, static_cast<uint16_t>(vk)};
    // The stop key, with whatever modifiers, is never part of a recording,
    // also where one of its combinations is another program's.
    if (!keys_.holds(chord) && !keys_.isStopKey(chord)) return false;
    try {
        hotkeyDown_.insert(vk);
    } catch (...) {
    }
    return true;
}

void Recorder::onKeyboard(uint32_t message, const platform::KeyboardRecord& rec) noexcept {
    if (rec.flags & hookflag::KeyInjected) return;
    if (isHotkey(message, rec.vkCode)) return;
    const bool down = message == wm::KeyDown || message == wm::SysKeyDown;
    const bool up = message == wm::KeyUp || message == wm::SysKeyUp;
    if (down || up) record({.Key = rec.vkCode, .Type = down ? StepKind::KeyDown : StepKind::KeyUp});
}

void Recorder::onMouse(uint32_t message, const platform::MouseRecord& rec) noexcept {
    if (rec.flags & hookflag::MouseAnyInjected) return;
    // The middle button with a modifier may be one of the agent's keys: its
    // press and release are the key's, as a key's are (the hooks see them
    // before or beside the key's own swallowing). The side buttons are never
    // recorded.
    constexpr uint32_t VkMButton = 0x04;
    if (message == wm::MButtonDown && isHotkey(wm::KeyDown, VkMButton)) return;
    if (message == wm::MButtonUp && isHotkey(wm::KeyUp, VkMButton)) return;
    auto kind = mouseStepFor(message);
    if (!kind) return;
    const bool wheel = kind->type == StepKind::Scroll;
    record({.X = rec.x,
            .Y = rec.y,
            .Delta = wheel ? static_cast<int16_t>(rec.mouseData >> 16) : int16_t{0},
            .Type = kind->type,
            .Button = kind->button});
}

void Recorder::record(const RecordedStep& step) noexcept {
    if (log_) log_->append(step, session_.now());
}

}  // namespace orvane::agent
