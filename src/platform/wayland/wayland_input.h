#pragma once
// Playback input on a Wayland session, the backend chosen at run time for
// each run: the wlroots virtual pointer and keyboard where the compositor
// offers them (sway and the others), else the RemoteDesktop portal with libei
// (GNOME, KDE). A run brackets its input with beginRun() and endRun(): the
// portal's session, and with it the desktop's "being controlled" notice,
// lasts one run, and nothing the run pressed stays down after it (the
// wlroots devices stay, holding nothing, for the next run). The
// playback thread only, like every injector.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "platform/wayland/layout.h"

namespace orvane::wayland {

class WlrInjector;
class EiInjector;
class RemoteDesktop;

inline constexpr std::string_view noLibeiMessage =
    "이 시스템에는 libei가 없어 Wayland 창에 입력할 수 없어요. X11 세션에서 실행해 주세요";
inline constexpr std::string_view noInputMessage = "Wayland 입력을 준비하지 못했어요: ";

// How long a first run waits for the user to answer the permission dialog.
inline constexpr auto permissionWait = std::chrono::seconds(60);

class WaylandInput {
public:
    // `tokenFile`: where the portal's restore token is kept.
    explicit WaylandInput(fsx::Path tokenFile);
    ~WaylandInput();

    // Connects for one run. On the portal, the first run shows the desktop's
    // permission dialog and waits for the answer (`stopped` ends the wait);
    // later runs start on the kept token. The error is the user's message.
    Status beginRun(const std::function<bool()>& stopped);
    // Releases what the run holds and ends its connection; harmless twice.
    void endRun();

    Status moveTo(int32_t x, int32_t y);
    Status key(uint16_t vk, bool up);
    Status mouse(uint32_t flags, uint32_t data);
    uint32_t heldModifiers();
    // The monitors' box as the run's connection reports it (empty when none is kept).
    LayoutRect layout();
    // "wlroots" or "portal" once a run has begun; empty before.
    const std::string& backend() const { return backend_; }

private:
    Status beginPortal(const std::function<bool()>& stopped);
    Status notRunning() const;

    fsx::Path tokenFile_;
    std::string backend_;
    std::unique_ptr<WlrInjector> wlr_;
    std::unique_ptr<RemoteDesktop> portal_;
    std::unique_ptr<EiInjector> ei_;
    bool running_ = false;
};

}  // namespace orvane::wayland
