#pragma once
// The process role on a Wayland session: the same places and lock as on
// X11 (xdg/), and what the session cannot do, said before the user tries.
// The injection goes to every window here, so there is no "X programs only"
// warning as under XWayland alone.
#include "platform/posix/unique_fd.h"
#include "platform/session.h"

namespace orvane::wayland {

inline constexpr std::string_view noWindowTargetsText =
    "Wayland 세션에서는 다른 프로그램의 창을 찾을 수 없어 창을 따라가는 단계를 재생할 수 없어요";
inline constexpr std::string_view noPicturesText =
    "Wayland 세션에서는 다른 프로그램의 화면을 볼 수 없어 그림 찾기를 재생할 수 없어요";

class WaylandSession final : public platform::Session {
public:
    void setDpiAwareness() override {}  // layout pixels are what every role speaks
    bool acquireSingleInstance() override;
    fsx::Path appPath() override;
    bool autoStartEnabled() override;
    Status setAutoStart(bool on) override;
    platform::SessionLimits limits() override;

private:
    posix::UniqueFd lock_;
};

}  // namespace orvane::wayland
