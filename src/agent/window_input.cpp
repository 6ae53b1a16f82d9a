/*
 * Turns steps into the window messages that stand for them. Only messages() changes the record of
 * held buttons and keys, and that record decides the modifier bits and the choice between plain
 * and system key messages, so steps must be passed in the order they are played. typed() and
 * releases() read the record and leave it as it is.
 */
#include "agent/window_input.h"

#include "platform/input_codes.h"

namespace orvane::agent {

namespace {

namespace wm = platform::wm;
namespace mk = platform::mk;

struct ButtonMessages {
    uint32_t down, up, doubleClick, bit;
};

// Any name other than right or middle, an empty one too, counts as left.
ButtonMessages messagesOf(const std::string& button) {
    if (button == "right") return {wm::RButtonDown, wm::RButtonUp, wm::RButtonDblClk, mk::RButton};
    if (button == "middle") return {wm::MButtonDown, wm::MButtonUp, wm::MButtonDblClk, mk::MButton};
    return {wm::LButtonDown, wm::LButtonUp, wm::LButtonDblClk, mk::LButton};
}

bool isShift(uint16_t vk) { return vk == platform::vk::Shift || vk == platform::vk::LShift || vk == platform::vk::RShift; }
bool isControl(uint16_t vk) { return vk == platform::vk::Control || vk == platform::vk::LControl || vk == platform::vk::RControl; }
bool isAlt(uint16_t vk) { return vk == platform::vk::Menu || vk == platform::vk::LMenu || vk == platform::vk::RMenu; }

}  // namespace

uint32_t BackgroundInput::held() const {
    uint32_t bits = buttons_;
    for (uint16_t vk : keys_) {
        if (isShift(vk)) bits |= mk::Shift;
        if (isControl(vk)) bits |= mk::Control;
    }
    return bits;
}

// Alt, F10 and every key while Alt is down arrive as system keys.
PostedMessage BackgroundInput::key(uint16_t vk, bool up) const {
    bool alt = isAlt(vk) || vk == platform::vk::F10;
    for (uint16_t k : keys_) alt = alt || isAlt(k);
    const uint32_t m = alt ? (up ? wm::SysKeyUp : wm::SysKeyDown) : (up ? wm::KeyUp : wm::KeyDown);
    return {m, vk};
}

std::vector<PostedMessage> BackgroundInput::messages(const timeline::Event& step) {
    const auto& t = step.Type;
    if (t == "key_down" || t == "key_up") {
        const auto vk = static_cast<uint16_t>(step.Key);
        const bool up = t == "key_up";
        PostedMessage m = key(vk, up);
        if (up) keys_.erase(vk);
        else keys_.insert(vk);
        return {m};
    }
    if (t == "move") return {{wm::MouseMove, held()}};
    if (t == "scroll") {
        // The delta goes into the upper 16 bits as two's complement: -120 becomes 0xFF88, so the
        // parameter is 0xFF880000 plus the held bits.
        const auto delta = static_cast<uint16_t>(static_cast<int16_t>(step.Delta));
        return {{wm::MouseMove, held()}, {wm::MouseWheel, (uint64_t{delta} << 16) | held()}};
    }
    if (t != "click" && t != "mouse_down" && t != "mouse_up") return {};
    const ButtonMessages b = messagesOf(step.Button);
    std::vector<PostedMessage> out{{wm::MouseMove, held()}};
    if (t != "mouse_up") {
        // Set before the down message and cleared before the up message, so the first carries its
        // own button's bit and the second does not.
        buttons_ |= b.bit;
        out.push_back({b.down, held()});
    }
    if (t == "mouse_down") return out;
    buttons_ &= ~b.bit;
    out.push_back({b.up, held()});
    if (t == "click" && step.Count == 2) {
        // The second press adds its bit by hand: its release follows at once, so buttons_ need not
        // change.
        out.push_back({b.doubleClick, held() | b.bit});
        out.push_back({b.up, held()});
    }
    return out;
}

std::vector<PostedMessage> BackgroundInput::typed(char32_t c) const {
    if (c == U'\n' || c == U'\t') {
        const uint16_t vk = c == U'\n' ? platform::vk::Return : platform::vk::Tab;
        return {key(vk, false), key(vk, true)};
    }
    if (c < 0x10000) return {{wm::Char, c}};
    // A character beyond 16 bits goes as two surrogates: U+1F600 leaves v = 0xF600, giving 0xD83D
    // and 0xDE00.
    const char32_t v = c - 0x10000;
    return {{wm::Char, 0xD800 + (v >> 10)}, {wm::Char, 0xDC00 + (v & 0x3FF)}};
}

// Each release as it would come after the ones before it.
std::vector<PostedMessage> BackgroundInput::releases() const {
    // Works on a copy, so what is held stays on record here. Buttons go first, while held
    // modifiers still show in their bits; a key released while Alt remains in the copy gets a
    // system message.
    BackgroundInput left = *this;
    std::vector<PostedMessage> out;
    for (const char* button : {"left", "right", "middle"}) {
        const ButtonMessages b = messagesOf(button);
        if (!(left.buttons_ & b.bit)) continue;
        left.buttons_ &= ~b.bit;
        out.push_back({b.up, left.held()});
    }
    while (!left.keys_.empty()) {
        const uint16_t vk = *left.keys_.begin();
        out.push_back(left.key(vk, true));
        left.keys_.erase(vk);
    }
    return out;
}

}  // namespace orvane::agent
