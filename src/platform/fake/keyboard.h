#pragma once
// The fake desktop's keyboard as the system sees it: the modifier keys down
// (pressed by the injector or held by the user) and what reached the
// focused program. The hotkeys read it to fire a registered key as Windows
// does: with exactly its modifiers, counting every one held.
#include <cstdint>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "platform/input_codes.h"
#include "platform/injector.h"

namespace orvane::platform::fake {

class Keyboard {
public:
    // The hotkeymod bit of a modifier key (0 for any other key).
    static uint32_t modifierBit(uint16_t key) {
        switch (key) {
        case 0x10: case vk::LShift: case vk::RShift: return hotkeymod::Shift;
        case 0x11: case vk::LControl: case vk::RControl: return hotkeymod::Control;
        case 0x12: case vk::LMenu: case vk::RMenu: return hotkeymod::Alt;
        case vk::LWin: case vk::RWin: return hotkeymod::Win;
        default: return 0;
        }
    }

    void injected(uint16_t key, bool up) {
        std::lock_guard l(m_);
        if (up) down_.erase(key);
        else down_.insert(key);
    }
    // `modifier` bits, as Injector::holdModifiers takes them.
    void holdModifiers(uint32_t held) {
        std::lock_guard l(m_);
        user_ = 0;
        if (held & modifier::Ctrl) user_ |= hotkeymod::Control;
        if (held & modifier::Shift) user_ |= hotkeymod::Shift;
        if (held & modifier::Alt) user_ |= hotkeymod::Alt;
        if (held & modifier::Win) user_ |= hotkeymod::Win;
    }
    // hotkeymod bits of every modifier held now.
    uint32_t held() {
        std::lock_guard l(m_);
        uint32_t bits = user_;
        for (uint16_t key : down_) bits |= modifierBit(key);
        return bits;
    }
    void reached(uint16_t key, bool up) {
        std::lock_guard l(m_);
        focused_.emplace_back(key, up);
    }
    // The presses and releases that reached the focused program, in order.
    std::vector<std::pair<uint16_t, bool>> focusedKeys() {
        std::lock_guard l(m_);
        return focused_;
    }

private:
    std::mutex m_;
    std::set<uint16_t> down_;
    uint32_t user_ = 0;
    std::vector<std::pair<uint16_t, bool>> focused_;
};

}  // namespace orvane::platform::fake
