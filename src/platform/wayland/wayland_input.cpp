#include "platform/wayland/wayland_input.h"

#include <thread>

#include "platform/wayland/restore_token.h"
#include "platform/wayland/wlr_injector.h"
#ifdef ORVANE_WAYLAND_PORTAL
#include "platform/wayland/ei_client.h"
#include "platform/wayland/ei_injector.h"
#include "platform/wayland/portal.h"
#endif

namespace orvane::wayland {

namespace {

constexpr auto devicesWait = std::chrono::seconds(10);
constexpr auto devicesSettle = std::chrono::milliseconds(100);

}  // namespace

WaylandInput::WaylandInput(fsx::Path tokenFile) : tokenFile_(std::move(tokenFile)) {}

WaylandInput::~WaylandInput() {
    endRun();
    wlr_.reset();
}

// The wlroots devices outlast the runs: each new device makes the seat gain
// a pointer and a keyboard, and programs that bind theirs anew then miss what
// comes at once (measured under headless sway: a run's first press). So they
// are made once, given time to be seen, and kept while the compositor lives.
Status WaylandInput::beginRun(const std::function<bool()>& stopped) {
    if (wlr_ && wlr_->releaseAll()) {
        running_ = true;
        return std::nullopt;
    }
    endRun();
    wlr_.reset();
    if (backend_ != "portal") {
        auto wlr = WlrInjector::open();
        if (wlr) {
            wlr_ = std::move(*wlr);
            backend_ = "wlroots";
            running_ = true;
            std::this_thread::sleep_for(devicesSettle);
            return std::nullopt;
        }
        // A compositor that offers no wlroots devices now offers none later.
        if (backend_ == "wlroots") return Error::wrap(std::string(noInputMessage), wlr.error());
    }
    return beginPortal(stopped);
}

#ifdef ORVANE_WAYLAND_PORTAL
Status WaylandInput::beginPortal(const std::function<bool()>& stopped) {
    if (auto err = loadEi()) return Error(std::string(noLibeiMessage) + " (" + err->message() + ")");
    auto& fs = fsx::Real();
    auto session = RemoteDesktop::start(loadRestoreToken(fs, tokenFile_), stopped, permissionWait);
    if (!session) {
        // A token serves one start: whatever became of this one, it is spent.
        (void)keepRestoreToken(fs, tokenFile_, "");
        return session.error();
    }
    backend_ = "portal";
    portal_ = std::move(*session);
    (void)keepRestoreToken(fs, tokenFile_, portal_->restoreToken());  // unkept: the next run asks
    auto eis = portal_->connectToEis();
    if (!eis) return eis.error();
    auto ei = EiInjector::open(std::move(*eis), devicesWait);
    if (!ei) return Error::wrap(std::string(noInputMessage), ei.error());
    ei_ = std::move(*ei);
    running_ = true;
    return std::nullopt;
}
#else
Status WaylandInput::beginPortal(const std::function<bool()>&) {
    return Error(std::string(noLibeiMessage) + " (this build has no portal support)");
}
#endif

void WaylandInput::endRun() {
    if (wlr_) (void)wlr_->releaseAll();
    ei_.reset();
    portal_.reset();
    running_ = false;
}

Status WaylandInput::notRunning() const { return Error("no run has begun"); }

Status WaylandInput::moveTo(int32_t x, int32_t y) {
    if (!running_) return notRunning();
    if (wlr_) return wlr_->moveTo(x, y);
    if (ei_) return ei_->moveTo(x, y);
    return notRunning();
}

Status WaylandInput::key(uint16_t vk, bool up) {
    if (!running_) return notRunning();
    if (wlr_) return wlr_->key(vk, up);
    if (ei_) return ei_->key(vk, up);
    return notRunning();
}

Status WaylandInput::mouse(uint32_t flags, uint32_t data) {
    if (!running_) return notRunning();
    if (wlr_) return wlr_->mouse(flags, data);
    if (ei_) return ei_->mouse(flags, data);
    return notRunning();
}

uint32_t WaylandInput::heldModifiers() {
    if (wlr_) return wlr_->heldModifiers();
    if (ei_) return ei_->heldModifiers();
    return 0;
}

LayoutRect WaylandInput::layout() {
    if (wlr_) return wlr_->layout();
    if (ei_) return ei_->layout();
    return {};
}

}  // namespace orvane::wayland
