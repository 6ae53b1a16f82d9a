#pragma once
// Commands for the running agent from a command line: "--stop" stops what
// runs, "--play" does what the play key does. They send the requests the
// page sends, with the token the agent hands out at /api/boot, so that a
// desktop's own key settings can bind them where the agent's global keys
// cannot reach (a Wayland session without a shortcuts portal).
#include <optional>
#include <string_view>

#include "core/result.h"
#include "installer/http_client.h"

namespace orvane::installer {

enum class RemoteCommand { Stop, Play };

inline constexpr const char* stopPath = "/api/stop";
inline constexpr const char* playKeyPath = "/api/play-key";

inline constexpr std::string_view noAgentMessage =
    "실행 중인 Orvane이 없어요. Orvane을 먼저 실행해 주세요";
inline constexpr std::string_view commandFailedPrefix = "Orvane에 명령을 보내지 못했어요: ";
inline constexpr std::string_view commandRefusedPrefix = "Orvane이 명령을 거절했어요: ";

// The command an argument names ("--stop", "--play"); none for others.
std::optional<RemoteCommand> remoteCommandOf(std::string_view argument);

// Asks the agent behind `client` to carry out `command`. The error is the
// one message for the user: no agent, something else on the port, a request
// that failed, or the agent's own answer when it refused.
Status sendRemoteCommand(HttpClient& client, RemoteCommand command);

// The same on the agent's own address.
Status sendRemoteCommand(RemoteCommand command);

}  // namespace orvane::installer
