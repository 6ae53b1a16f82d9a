// The installer's calls on a Linux desktop: the installed copy under the
// XDG data folder, the autostart entry, the agent and the browser started
// without a shell. What to do and in which order is install.cpp's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <thread>

#include "installer/install.h"
#include "installer/installer.h"
#include "platform/posix/file_io.h"
#include "platform/posix/process.h"
#include "platform/posix/unique_fd.h"
#include "platform/xdg/session.h"

namespace orvane::installer {

namespace {

using posix::sysError;
using posix::UniqueFd;

class PosixSystem final : public System {
public:
    LetterCase pathCase() override { return LetterCase::Significant; }
    fsx::Path appPath() override { return xdg::installedPath(); }
    fsx::FileSystem& files() override { return fsx::Real(); }
    Status makePrivateDirs(const fsx::Path& dir) override { return fsx::Real().MakeDirs(dir); }
    Result<fsx::Path> runningExecutable() override { return posix::runningExecutable(); }

    bool sameFile(const fsx::Path& a, const fsx::Path& b) override {
        struct stat sa {}, sb {};
        return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }

    // A new file every time (a ".new" left by a failed run is replaced), so
    // it gets the executable mode whatever that one had.
    Status copyFile(const fsx::Path& from, const fsx::Path& to) override {
        UniqueFd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
        if (!in) return sysError("open", from, errno);
        if (::unlink(to.c_str()) != 0 && errno != ENOENT) return sysError("remove", to, errno);
        UniqueFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0755));
        if (!out) return sysError("create", to, errno);
        auto write = [&](std::string_view block) { return posix::writeAll(out.get(), block, to); };
        if (auto err = posix::readAll(in.get(), from, write)) return err;
        if (::fsync(out.get()) != 0) return sysError("flush", to, errno);
        if (::close(out.release()) != 0) return sysError("close", to, errno);
        return std::nullopt;
    }

    Status enableAutoStart() override { return xdg::setAutostart(true, xdg::installedPath()); }

    bool agentLockHeld() override {
        bool taken = false;
        xdg::lockSingleInstance(taken);  // released again at once
        return taken;
    }

    Status startAgent(const fsx::Path& exe) override { return posix::spawnDetached(exe.string(), {"--agent"}); }
    void openPage() override { installer::openPage(); }
    void pause(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

    std::unique_ptr<HttpClient> agentClient(std::chrono::milliseconds timeout) override {
        return makeHttpClient(agentHost, agentPort, timeout);
    }
};

// Waits for a dialog program; false when it could not be started.
bool showWith(const std::string& program, const std::vector<std::string>& args) {
    if (auto err = posix::runAndWait(program, args)) return false;
    return true;
}

}  // namespace

Status install() {
    return guarded([] {
        PosixSystem system;
        return install(system);
    });
}

void openPage() { xdg::openUrl(pageAddress); }

// The terminal gets the text in any case; a desktop dialog shows it where a
// dialog program is installed (Xlib's own fonts cannot show Korean).
void messageBox(const std::string& caption, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    if (showWith("zenity", {"--error", "--no-markup", "--title=" + caption, "--text=" + text})) return;
    showWith("kdialog", {"--title", caption, "--error", text});
}

}  // namespace orvane::installer
