/*
 * Ties the program to the desktop session: it works out the XDG paths, writes or removes the
 * autostart entry, takes the lock that admits one agent, and starts other programs without a
 * shell. Both ways of starting a program resolve its name and build argv before the child exists.
 * spawnDetached then leaves the program running on its own and reports only whether it started,
 * while runAndWait blocks until it ends. The instance lock lasts as long as the descriptor
 * lockSingleInstance returns, so the caller must keep it.
 */
#include "platform/x11/session.h"

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace orvane::x11 {

namespace {

fsx::Path homeDir() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buf[4096];
    // pw_dir points into buf, so it is copied into the returned path before buf goes out of scope.
    if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return {};
}

// An XDG base folder: the variable when it holds an absolute path (relative
// ones are to be ignored), else the default under the home folder.
fsx::Path xdgBase(const char* variable, const char* underHome) {
    if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
    fsx::Path home = homeDir();
    // An unknown home gives an empty path, which the callers test for, rather than a bare relative
    // default.
    return home.empty() ? fsx::Path() : home / underHome;
}

std::string systemText(int err) { return std::strerror(err); }

std::string findProgram(const std::string& program) {
    // A name with a slash skips PATH and is not checked here; a bad one shows up when it is
    // executed.
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry stands for the current folder.
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A program found on PATH (or named by its path) with its arguments.
struct Command {
    std::string path;
    std::vector<std::string> words;  // the program's name, then its arguments
    // The pointers lead into words, so the Command must outlive them and stay unchanged. exec
    // needs the closing null.
    std::vector<char*> argv() {
        std::vector<char*> out;
        for (auto& w : words) out.push_back(w.data());
        out.push_back(nullptr);
        return out;
    }
};

Result<Command> lookUp(const std::string& program, const std::vector<std::string>& args) {
    Command cmd{findProgram(program), {program}};
    if (cmd.path.empty()) return Error(program + ": " + systemText(ENOENT));
    cmd.words.insert(cmd.words.end(), args.begin(), args.end());
    return cmd;
}

// In the forked children only async-signal-safe calls are made: the parent
// may have other threads holding locks.
[[noreturn]] void execDetached(const char* path, char* const* argv, int reportFd) {
    ::setsid();
    // The second fork lets the middle process exit at once, so the parent can reap it without
    // waiting for the program. The grandchild is no session leader and so cannot acquire a
    // controlling terminal by opening one.
    const pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    const int devnull = ::open("/dev/null", O_RDWR);
    ::dup2(devnull, 0);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    // Load-bearing: an inherited lock or listening socket would outlive us
    // in the started program (a browser lives long).
    if (reportFd > 3) ::close_range(3, reportFd - 1, 0);
    ::close_range(reportFd + 1, UINT_MAX, 0);
    ::execve(path, argv, environ);
    // Reached only when execve failed. errno is saved before write can change it, then sent to the
    // waiting parent.
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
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
    for (char c : arg) {
        // A dollar sign becomes \$ here and \\$ after the second pass; a single backslash ends up
        // as four.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        // A single percent sign would start a field code in Exec, so it is doubled.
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
    // A missing or unreadable entry counts as off.
    if (!text) return false;
    std::stringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        // Lines are compared whole, so a carriage return from a CRLF file has to go first.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false") return false;
    }
    return true;
}

Status setAutostart(bool on, const fsx::Path& exe) {
    auto& fs = fsx::Real();
    const fsx::Path entry = autostartEntryPath();
    if (!on) {
        // An entry that is already gone counts as success.
        if (auto err = fs.Remove(entry); err && !err->notFound())
            return Error::wrap("자동 시작 해제 실패: ", *err);
        return std::nullopt;
    }
    const fsx::Path dir = fsx::FolderOf(entry);
    if (auto err = fs.MakeDirs(dir)) return Error::wrap("자동 시작 등록 실패: ", *err);
    // The temporary file is in the entry's own folder, so the rename stays on one file system and
    // replaces the old entry in one step.
    auto temp = fsx::WriteTemp(fs, dir, ".orvane-", ".tmp", autostartEntry(exe));
    if (!temp) return Error::wrap("자동 시작 등록 실패: ", temp.error());
    if (auto err = fs.Rename(*temp, entry)) {
        fs.Remove(*temp);
        return Error::wrap("자동 시작 등록 실패: ", *err);
    }
    return std::nullopt;
}

fsx::Path instanceLockPath() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        return fsx::Path(runtime) / "orvane-agent.lock";
    // The user id in the name gives each user a separate lock.
    return fsx::Path("/tmp") / ("orvane-" + std::to_string(getuid())) / "agent.lock";
}

UniqueFd lockSingleInstance(bool& taken) {
    taken = false;
    const fsx::Path path = instanceLockPath();
    ::mkdir(path.parent_path().c_str(), 0700);  // the /tmp fallback; exists otherwise
    // Close-on-exec keeps started programs from inheriting the descriptor and with it the lock.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        // taken is set only when someone else holds the lock. Other failures also return an empty
        // descriptor but leave taken false, so callers need to look at both.
        taken = errno == EWOULDBLOCK;
        return {};
    }
    return fd;
}

Status spawnDetached(const std::string& program, const std::vector<std::string>& args) {
    auto cmd = lookUp(program, args);
    if (!cmd) return cmd.error();
    const std::string& path = cmd->path;
    // Built before the fork because allocating memory is not async-signal-safe in the child.
    std::vector<char*> argv = cmd->argv();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Error("pipe: " + systemText(errno));
    UniqueFd readEnd(report[0]), writeEnd(report[1]);
    const pid_t child = ::fork();
    if (child < 0) return Error("fork: " + systemText(errno));
    if (child == 0) execDetached(path.c_str(), argv.data(), writeEnd.get());
    // The parent's own copy must be closed, or the read below would never reach end of file.
    writeEnd.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int execError = 0;
    // End of file: the program was started (the descriptor closed on exec).
    if (::read(readEnd.get(), &execError, sizeof execError) == sizeof execError)
        return Error(path + ": " + systemText(execError));
    // Here the second fork failed. Its errno stayed in the child, so EAGAIN supplies the text.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error("fork: " + systemText(EAGAIN));
    return std::nullopt;
}

Status runAndWait(const std::string& program, const std::vector<std::string>& args) {
    auto cmd = lookUp(program, args);
    if (!cmd) return cmd.error();
    std::vector<char*> argv = cmd->argv();
    pid_t child = 0;
    if (const int err = ::posix_spawn(&child, cmd->path.c_str(), nullptr, nullptr, argv.data(), environ))
        return Error(cmd->path + ": " + systemText(err));
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    // The exit status is not looked at: success means the program was started and has ended.
    return std::nullopt;
}

void openUrl(const std::string& url) { spawnDetached("xdg-open", {url}); }

Result<fsx::Path> runningExecutable() {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) return Error("readlink /proc/self/exe: " + systemText(errno));
    return fsx::Path(std::string(buf, static_cast<size_t>(n)));
}

bool waylandSession() {
    const char* type = std::getenv("XDG_SESSION_TYPE");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    // Either variable is enough, and an empty WAYLAND_DISPLAY counts as unset.
    return (type && std::string_view(type) == "wayland") || (display && display[0] != '\0');
}

}  // namespace orvane::x11
