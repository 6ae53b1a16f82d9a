#pragma once
// Making an agent that holds the port quit before a new one is installed: ask
// whatever answers there who it is, ask our own agents (major versions 2 to 7)
// to quit through their token-guarded API, and wait until the port is free.
// The old agent is never killed; anything else on the port stops the
// installation.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "installer/http_client.h"

namespace orvane::installer {

using namespace std::chrono_literals;

inline constexpr const char* agentHost = "127.0.0.1";
inline constexpr int agentPort = 8765;
inline constexpr const char* bootPath = "/api/boot";
inline constexpr const char* quitPath = "/api/quit";

inline constexpr auto handshakeTimeout = 1200ms;  // every request, one client for all
inline constexpr size_t identityLimit = 4096;     // bytes of the identity read
inline constexpr int leaveProbes = 35;
inline constexpr auto leavePause = 100ms;          // before each of them

inline constexpr std::string_view portTakenMessage =
    "포트 8765를 다른 프로그램이 사용 중입니다. 종료한 후 다시 실행해 주세요";
inline constexpr std::string_view quitFailedPrefix = "이전 실행 도구 종료 실패: ";
inline constexpr std::string_view quitRefusedPrefix = "이전 실행 도구 종료 거부: ";
inline constexpr std::string_view notLeftMessage =
    "이전 실행 도구가 종료되지 않았습니다. 작업 관리자에서 종료 후 다시 실행해 주세요";

using Pause = std::function<void(std::chrono::milliseconds)>;

struct Identity {
    std::string token;
    std::string version;
};

// The identity in a reply of /api/boot when it comes from one of our agents:
// the first 4096 bytes parse as one JSON record whose "version" begins with
// "2." to "7." and whose "token" is 64 bytes long. None for anything else.
std::optional<Identity> agentIdentity(std::string_view body);

// None when no agent holds the port any more, else the one message for the
// user. Every wait goes through `pause`.
Status stopPreviousVersion(HttpClient& client, const Pause& pause);

}  // namespace orvane::installer
