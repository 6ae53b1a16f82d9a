#pragma once
// What a Wayland session cannot do for the agent, each with the user's
// reason: the process role is xdg::Session, made with these.
#include <string_view>

#include "platform/session.h"

namespace orvane::wayland {

inline constexpr std::string_view noWindowTargetsText =
    "Wayland 세션에서는 다른 프로그램의 창을 찾을 수 없어 창을 따라가는 단계를 재생할 수 없어요";
inline constexpr std::string_view noPicturesText =
    "Wayland 세션에서는 다른 프로그램의 화면을 볼 수 없어 그림 찾기를 재생할 수 없어요";

platform::SessionLimits waylandLimits();

}  // namespace orvane::wayland
