#pragma once
// Where the fake desktop's pointer is: the injector moves it, the windows
// and the input fed back through the hooks read it.
#include <mutex>
#include <optional>

#include "platform/screen.h"

namespace orvane::platform::fake {

class Pointer {
public:
    // Where the pointer is (setCursor moves it too); nothing: the platform
    // cannot say.
    void placePointer(std::optional<ScreenPoint> at) {
        std::lock_guard l(m_);
        known_ = at.has_value();
        if (at) at_ = *at;
    }
    void moveTo(int32_t x, int32_t y) {
        std::lock_guard l(m_);
        at_ = {x, y};
    }
    ScreenPoint at() {
        std::lock_guard l(m_);
        return at_;
    }
    std::optional<ScreenPoint> known() {
        std::lock_guard l(m_);
        if (!known_) return std::nullopt;
        return at_;
    }

private:
    std::mutex m_;
    ScreenPoint at_;
    bool known_ = true;
};

}  // namespace orvane::platform::fake
