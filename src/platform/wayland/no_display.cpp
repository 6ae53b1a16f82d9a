#include "platform/wayland/no_display.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace orvane::wayland {

NoDisplay::NoDisplay() : wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void NoDisplay::bindUiThread() {
    std::lock_guard lock(m_);
    bound_ = true;
}

void NoDisplay::post(uint32_t message, uint64_t wParam) {
    {
        std::lock_guard lock(m_);
        if (!bound_) return;
        posted_.emplace_back(message, wParam);
    }
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.get(), &one, sizeof one);
}

void NoDisplay::run(const std::function<bool(uint32_t, uint64_t)>& onMessage) {
    for (;;) {
        std::deque<std::pair<uint32_t, uint64_t>> batch;
        {
            std::lock_guard lock(m_);
            batch.swap(posted_);
        }
        for (auto [message, wParam] : batch)
            if (!onMessage(message, wParam)) return;
        {
            std::lock_guard lock(m_);
            if (!posted_.empty()) continue;
        }
        pollfd p{wake_.get(), POLLIN, 0};
        if (::poll(&p, 1, -1) <= 0) continue;
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(wake_.get(), &count, sizeof count);
    }
}

// No key reaches this program for the whole desktop. A run needs a stop all
// the same, and has two: the page's button and orvane --stop, which the user
// binds in the desktop's own keyboard settings. So the stop key is taken as
// placed, and it never fires; every other key says why it cannot be had.
Status NoDisplay::registerHotkey(uint64_t id, uint32_t, uint16_t) {
    if (id == platform::hotkeyStop) return std::nullopt;
    return Error(std::string(noGlobalKeysText));
}
Status NoDisplay::registerOverlayKeys() { return Error(std::string(noWindowsText)); }
Status NoDisplay::prepareWindows(platform::WindowSink*) { return Error(std::string(noWindowsText)); }

Result<uint32_t> NoDisplay::readPixelBeneath(platform::WindowHandle, int32_t, int32_t) {
    return Error(std::string(noWindowsText));
}

}  // namespace orvane::wayland
