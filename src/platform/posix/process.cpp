/*
 * Starts programs either detached, through two forks, or attended, through posix_spawn. Both ways
 * first resolve the path and build the argument vector in the parent. For a detached start, a pipe
 * carries the errno of a failed exec back, so the caller learns of it although the program is
 * never waited for.
 */
#include "platform/posix/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/posix/unique_fd.h"

extern char** environ;

namespace orvane::posix {

namespace {

std::string systemText(int err) { return std::strerror(err); }

// A name with a slash is taken as it is, unchecked, so a bad one fails only at exec. An empty
// entry means the current folder: "/a::/b" tries /a/x, ./x and /b/x for the program x. Returns an
// empty string when nothing fits.
std::string findProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/local/bin:/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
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
    // finds the end of the list by the closing null.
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
    // The process in between exits at once, so the grandchild is adopted by the system and leaves
    // us no zombie. Not being the session's leader, it cannot gain a controlling terminal either.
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
    // Reached only when execve failed, since a successful one does not return.
    const int err = errno;
    [[maybe_unused]] ssize_t n = ::write(reportFd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

Status spawnDetached(const std::string& program, const std::vector<std::string>& args) {
    auto cmd = lookUp(program, args);
    if (!cmd) return cmd.error();
    const std::string& path = cmd->path;
    // Built before the fork because allocating memory in the child could block on a lock another
    // thread held.
    std::vector<char*> argv = cmd->argv();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return Error("pipe: " + systemText(errno));
    UniqueFd readEnd(report[0]), writeEnd(report[1]);
    const pid_t child = ::fork();
    if (child < 0) return Error("fork: " + systemText(errno));
    if (child == 0) execDetached(path.c_str(), argv.data(), writeEnd.get());
    // While the parent held its own write end, the read below would never see the end of file.
    writeEnd.reset();
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    int execError = 0;
    // End of file: the program was started (the descriptor closed on exec).
    if (::read(readEnd.get(), &execError, sizeof execError) == sizeof execError)
        return Error(path + ": " + systemText(execError));
    // Exit code 1 says the second fork failed. Its errno is not passed on, so EAGAIN stands in for
    // it.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error("fork: " + systemText(EAGAIN));
    return std::nullopt;
}

Status runAndWait(const std::string& program, const std::vector<std::string>& args) {
    auto cmd = lookUp(program, args);
    if (!cmd) return cmd.error();
    std::vector<char*> argv = cmd->argv();
    pid_t child = 0;
    // posix_spawn returns the error number instead of setting errno.
    if (const int err = ::posix_spawn(&child, cmd->path.c_str(), nullptr, nullptr, argv.data(), environ))
        return Error(cmd->path + ": " + systemText(err));
    int status = 0;
    // The exit status is collected but not judged: a program that ran and failed still gives
    // success here.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return std::nullopt;
}

Result<fsx::Path> runningExecutable() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n < 0) return Error("readlink /proc/self/exe: " + systemText(errno));
    // readlink adds no terminating null, so the length has to come from n.
    return fsx::Path(std::string(buf, static_cast<size_t>(n)));
}

}  // namespace orvane::posix
