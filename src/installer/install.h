#pragma once
// Installing and launching, written once against what the installer needs
// from the operating system (System). Each system's side (installer_win32.cpp,
// installer_posix.cpp) only makes the calls.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "installer/handshake.h"
#include "installer/http_client.h"

namespace orvane::installer {

inline constexpr int backupAttempts = 20;
inline constexpr auto backupPause = 150ms;  // after each failed attempt
inline constexpr int readyProbes = 50;
inline constexpr auto readyPause = 100ms;   // before each probe
inline constexpr auto readyTimeout = 250ms;
inline constexpr size_t readyLimit = 1024;  // bytes of a probe's reply read
// How long a start waits for an agent that has closed its port but not yet
// ended (its single-instance lock would make the new agent end at once).
inline constexpr int lockWaits = 30;
inline constexpr auto lockPause = 100ms;

inline constexpr std::string_view backupLockedPrefix = "기존 실행 도구 백업 중 잠금: ";
inline constexpr std::string_view replaceFailedPrefix = "설치 파일 교체: ";
inline constexpr std::string_view notConnectedMessage =
    "설치는 완료되었지만 실행 도구 연결에 실패했습니다. Windows 방화벽, 포트 충돌 및 보안 "
    "프로그램을 확인하세요. 이전 실행 파일은 .previous로 보관됩니다";

// Whether the system's file names tell letter case apart.
enum class LetterCase { Ignored, Significant };

// The operating system as install() sees it. Failures carry the platform's
// own text.
class System {
public:
    virtual ~System() = default;
    // How the file system compares names (Windows: Ignored, Linux: Significant).
    virtual LetterCase pathCase() = 0;
    // Where the agent is installed (the same path the agent and its Run value use).
    virtual fsx::Path appPath() = 0;
    virtual fsx::FileSystem& files() = 0;
    // The folder and its missing parents, accessible to the current user only;
    // an existing folder is left as it is.
    virtual Status makePrivateDirs(const fsx::Path& dir) = 0;
    virtual Result<fsx::Path> runningExecutable() = 0;
    // Whether two existing paths name one file (links, short names); false
    // when either cannot be opened.
    virtual bool sameFile(const fsx::Path& a, const fsx::Path& b) = 0;
    // Creates or truncates `to` and copies every byte of `from` into it,
    // flushed to the device and closed.
    virtual Status copyFile(const fsx::Path& from, const fsx::Path& to) = 0;
    // The Run value naming appPath() with "--agent".
    virtual Status enableAutoStart() = 0;
    // Whether some agent of this logon still holds the single-instance lock.
    virtual bool agentLockHeld() = 0;
    // Starts `exe --agent` hidden and without waiting for it.
    virtual Status startAgent(const fsx::Path& exe) = 0;
    virtual void openPage() = 0;
    virtual void pause(std::chrono::milliseconds d) = 0;
    virtual std::unique_ptr<HttpClient> agentClient(std::chrono::milliseconds timeout) = 0;
};

// Whether a reply of /api/boot (its first 1024 bytes) names this very build.
bool readyReply(std::string_view body);

// Path comparison on the absolute forms (a path whose absolute form cannot be
// made is compared as it is), ignoring letter case where the system does.
bool samePath(const fsx::Path& a, const fsx::Path& b, LetterCase letterCase);

// Stops an old agent, puts this executable in place (unless it is the
// installed copy), registers the start with Windows, starts the agent, waits
// until it answers with this build's version and opens the page. None on
// success, else the one message for the user.
Status install(System& system);

// Runs an entry of the installer so that nothing escapes it: what the library
// code beneath could throw (out of memory, mostly) ends as the installer's one
// message like any failure.
Status guarded(const std::function<Status()>& entry);

}  // namespace orvane::installer
