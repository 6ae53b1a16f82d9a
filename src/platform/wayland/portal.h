#pragma once
// The RemoteDesktop portal (org.freedesktop.portal.RemoteDesktop) on the
// session bus: a session with a pointer and a keyboard, kept by the user's
// leave (persist_mode 2) through a restore token, and its connection to the
// compositor's EIS server for libei. The first session shows the desktop's
// permission dialog; one started with a valid token asks nothing. A token
// serves one start: Start hands back the next one to keep.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/posix/unique_fd.h"

namespace orvane::wayland {

class PortalBus;

inline constexpr std::string_view noPortalMessage =
    "이 데스크톱은 원격 입력 포털(RemoteDesktop)을 제공하지 않아 Wayland 창에 입력할 수 없어요. X11 세션에서 실행해 주세요";
inline constexpr std::string_view portalRefusedMessage =
    "입력 권한이 거부되었어요. 다음에 실행하면 다시 물어볼게요";
inline constexpr std::string_view portalEndedMessage =
    "입력 권한을 받지 못했어요. 다음에 실행하면 다시 물어볼게요";
inline constexpr std::string_view portalNoAnswerMessage =
    "입력 권한 창에 응답이 없어 실행을 시작하지 못했어요";
inline constexpr std::string_view portalStoppedMessage = "입력 권한을 기다리는 중에 멈췄어요";

class RemoteDesktop {
public:
    // `restoreToken`: the kept token, or empty for a first session. While
    // the permission dialog waits, `stopped` is asked every 50 ms and ends the
    // wait when true; `within` bounds the whole start. The errors are the
    // Korean messages above, some with the portal's own text after them.
    static Result<std::unique_ptr<RemoteDesktop>> start(const std::string& restoreToken,
                                                        const std::function<bool()>& stopped,
                                                        std::chrono::milliseconds within);
    // Closes the session: the desktop's "being controlled" notice goes.
    ~RemoteDesktop();
    RemoteDesktop(const RemoteDesktop&) = delete;
    RemoteDesktop& operator=(const RemoteDesktop&) = delete;

    // The token to keep for the next session; empty when the portal gave none.
    const std::string& restoreToken() const { return token_; }
    // The session's connection to the compositor's input server.
    Result<posix::UniqueFd> connectToEis();

private:
    RemoteDesktop(std::unique_ptr<PortalBus> bus, std::string session, std::string token);
    std::unique_ptr<PortalBus> bus_;
    std::string session_;
    std::string token_;
};

}  // namespace orvane::wayland
