#include "platform/xdg/session.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/posix/process.h"

namespace orvane::xdg {

namespace {

fsx::Path homeDir() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    // A zero return alone does not mean success: a user without an entry also gives 0, with found
    // left null. pw_dir points into buf, so it has to become a Path before this function returns.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are to be ignored), else the default under the home folder.
fsx::Path xdgBase(const char* variable, const char* underHome) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    fsx::Path home = homeDir();
    return home.empty() ? fsx::Path() : home / underHome;
}

}  // namespace

fsx::Path installedPath() {
    const fsx::Path tail = fsx::Path("orvane") / "orvane";
    fsx::Path base = xdgBase("XDG_DATA_HOME", ".local/share");
    return base.empty() ? tail : base / tail;
}

fsx::Path autostartEntryPath() {
    const fsx::Path tail = fsx::Path("autostart") / "orvane.desktop";
    fsx::Path base = xdgBase("XDG_CONFIG_HOME", ".config");
    return base.empty() ? tail : base / tail;
}

std::string execArgument(std::string_view arg) {
    // First the Exec quoting rules, then the escapes of every string value
    // (which double the backslashes once more).
    std::string quoted = "\"";
    // Example: a$b becomes "a\$b" here and "a\\$b" after the second loop, while one backslash
    // grows to two and then four. A percent sign is doubled because Exec would otherwise read it
    // as the start of a field code.
    for (char c : arg) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    std::string out;
    for (char c : quoted) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string autostartEntry(const fsx::Path& exe) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Orvane\n"
           "Exec=" + execArgument(fsx::PathToUtf8(exe)) + " --agent\n"
           "Terminal=false\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool autostartEnabled() {
    auto text = fsx::Real().ReadFile(autostartEntryPath());
    if (!text) return false;
    std::stringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // getline leaves the carriage return of a CRLF file on the line, which would defeat the
        // exact comparisons below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

Status setAutostart(bool on, const fsx::Path& exe) {
    auto& fs = fsx::Real();
    const fsx::Path entry = autostartEntryPath();
    if (!on) {
        if (auto err = fs.Remove(entry); err && !err->notFound())
            return Error::wrap("자동 시작 해제 실패: ", *err);
        return std::nullopt;
    }
    const fsx::Path dir = fsx::FolderOf(entry);
    if (auto err = fs.MakeDirs(dir)) return Error::wrap("자동 시작 등록 실패: ", *err);
    // The temporary file sits in the entry's own folder so that the rename stays within one file
    // system and replaces the entry in one step.
    auto temp = fsx::WriteTemp(fs, dir, ".orvane-", ".tmp", autostartEntry(exe));
    if (!temp) return Error::wrap("자동 시작 등록 실패: ", temp.error());
    // The rename's result is held until the leftover temporary file is removed and the folder
    // synced; a failed rename leaves the former entry in place.
    Status err = fs.Rename(*temp, entry);
    if (err) fs.Remove(*temp);
    fs.SyncFolder(dir);
    if (err) return Error::wrap("자동 시작 등록 실패: ", *err);
    return std::nullopt;
}

fsx::Path instanceLockPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return fsx::Path(runtime) / "orvane-agent.lock";
    return fsx::Path("/tmp") / ("orvane-" + std::to_string(getuid())) / "agent.lock";
}

posix::UniqueFd lockSingleInstance(bool& taken) {
    taken = false;
    const fsx::Path path = instanceLockPath();
    ::mkdir(path.parent_path().c_str(), 0700);  // the /tmp fallback; exists otherwise
    // Close-on-exec matters for the lock: a launched program that inherited the descriptor would
    // keep the lock held after this process ends.
    posix::UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // errno is read before the return closes fd, which could overwrite it. EWOULDBLOCK means
        // the lock is held elsewhere; other errors leave taken false.
        taken = errno == EWOULDBLOCK;
        return {};
    }
    return fd;
}

void openUrl(const std::string& url) { posix::spawnDetached("xdg-open", {url}); }

bool waylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return (type && std::string_view(type) == "wayland") || (display && display[0] != '\0');
}

bool waylandCompositor() {
    const char* display = std::getenv("WAYLAND_DISPLAY");
    return display && display[0] != '\0';
}

bool Session::acquireSingleInstance() {
    if (instanceLock_) return true;  // held already: asked again by the same agent
    bool taken = false;
    posix::UniqueFd lock = lockSingleInstance(taken);
    if (taken) return false;
    instanceLock_ = std::move(lock);
    return true;
}

}  // namespace orvane::xdg
