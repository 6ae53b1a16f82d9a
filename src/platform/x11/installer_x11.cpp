// The installer's calls on a Linux desktop: the installed copy under the
// XDG data folder, the autostart entry, the agent and the browser started
// without a shell. What to do and in which order is installer/install.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "installer/install.h"
#include "installer/installer.h"
#include "platform/x11/session.h"

namespace orvane::installer {

namespace {

Error sysError(std::string_view op, const fsx::Path& path, int err) {
    return Error(std::string(op) + " " + fsx::PathToUtf8(path) + ": " + std::strerror(err));
}

Status writeAll(int fd, const char* data, size_t n, const fsx::Path& path) {
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) return sysError("write", path, errno);
        data += w;
        n -= static_cast<size_t>(w);
    }
    return std::nullopt;
}

Status copyBytes(int in, int out, const fsx::Path& from, const fsx::Path& to) {
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return sysError("read", from, errno);
        if (n == 0) return std::nullopt;
        if (auto err = writeAll(out, buf, static_cast<size_t>(n), to)) return err;
    }
}

class LinuxSystem final : public System {
public:
    fsx::Path appPath() override { return x11::installedPath(); }
    fsx::FileSystem& files() override { return fsx::Real(); }
    Status makePrivateDirs(const fsx::Path& dir) override { return fsx::Real().MakeDirs(dir); }
    Result<fsx::Path> runningExecutable() override { return x11::runningExecutable(); }

    bool sameFile(const fsx::Path& a, const fsx::Path& b) override {
        struct stat sa {}, sb {};
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }

    // A new file every time (a ".new" left by a failed run is replaced), so
    // it gets the executable mode whatever that one had.
    Status copyFile(const fsx::Path& from, const fsx::Path& to) override {
        x11::UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in) return sysError("open", from, errno);
        if (::unlink(to.c_str()) != 0 && errno != ENOENT) return sysError("remove", to, errno);
        x11::UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
        if (!out) return sysError("create", to, errno);
        if (auto err = copyBytes(in.get(), out.get(), from, to)) return err;
        if (::fsync(out.get()) != 0) return sysError("flush", to, errno);
        if (::close(out.get()) != 0) return sysError("close", to, errno);
        (void)out.release();
        return std::nullopt;
    }

    Status enableAutoStart() override { return x11::setAutostart(true, x11::installedPath()); }

    bool agentLockHeld() override {
        bool taken = false;
        x11::lockSingleInstance(taken);  // released again at once
        return taken;
    }

    Status startAgent(const fsx::Path& exe) override { return x11::spawnDetached(exe.string(), {"--agent"}); }
    void openPage() override { installer::openPage(); }
    void pause(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

    std::unique_ptr<HttpClient> agentClient(std::chrono::milliseconds timeout) override {
        return makeHttpClient(agentHost, agentPort, timeout);
    }
};

// Waits for a dialog program; false when it could not be started.
bool showWith(const std::string& program, const std::vector<std::string>& args) {
    return !x11::runAndWait(program, args);
}

}  // namespace

Status install() {
    LinuxSystem system;
    return install(system);
}

Status stopPreviousVersion() {
    auto client = makeHttpClient(agentHost, agentPort, handshakeTimeout);
    return stopPreviousVersion(*client, [](auto d) { std::this_thread::sleep_for(d); });
}

void openPage() { x11::openUrl(pageAddress); }

// The terminal gets the text in any case; a desktop dialog shows it where a
// dialog program is installed (Xlib's own fonts cannot show Korean).
void messageBox(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (showWith("zenity", {"--error", "--no-markup", "--title=" + caption, "--text=" + text})) return;
    showWith("kdialog", {"--title", caption, "--error", text});
}

}  // namespace orvane::installer
