#pragma once
// The injection role on a Wayland session: each run's input through the
// backend the compositor offers (wayland_input.h), bracketed by the run.
#include <mutex>

#include "platform/injector.h"
#include "platform/wayland/wayland_input.h"

namespace orvane::wayland {

class WaylandInjector final : public platform::Injector {
public:
    explicit WaylandInjector(fsx::Path tokenFile) : input_(std::move(tokenFile)) {}

    Status beginRun(platform::StopSignal& stop) override;
    void endRun() override;
    Status setCursor(int32_t x, int32_t y) override { return input_.moveTo(x, y); }
    Status sendKey(uint16_t vk, bool up) override { return input_.key(vk, up); }
    Status sendMouse(uint32_t flags, uint32_t data) override { return input_.mouse(flags, data); }
    std::unique_ptr<platform::StopSignal> makeStopSignal() override;
    // Wayland shows no program the keys the user holds: only the run's own.
    uint32_t heldModifiers() override { return input_.heldModifiers(); }
    void raisePlaybackPriority() override;

private:
    WaylandInput input_;
};

}  // namespace orvane::wayland
