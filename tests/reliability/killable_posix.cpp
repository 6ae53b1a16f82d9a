/*
 * Runs the child on POSIX with fork and exec, its standard output feeding a pipe that read()
 * drains until end of file.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "killable_process.h"

namespace orvane::reliability {

struct Killable::Process::Handles {
    pid_t pid = -1;
    int out = -1;
    bool reaped = false;
};

Result<std::unique_ptr<Killable::Process>> Killable::Process::spawn(const std::string& program,
                                                                   const std::vector<std::string>& args) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return Error(std::string("pipe: ") + std::strerror(errno));
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return Error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // dup2 clears close-on-exec on the copy, so standard output survives the exec while both
        // original pipe descriptors close.
        dup2(fds[1], STDOUT_FILENO);
        execv(program.c_str(), argv.data());
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // While the parent held a write end, read() would never see end of file.
    close(fds[1]);
    auto p = std::make_unique<Process>();
    p->h = std::make_unique<Handles>();
    p->h->pid = pid;
    p->h->out = fds[0];
    return p;
}

Killable::Process::~Process() {
    terminate();
    if (h->out >= 0) close(h->out);
}

size_t Killable::Process::read(char* buffer, size_t size) {
    for (;;) {
        ssize_t n = ::read(h->out, buffer, size);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return 0;
    }
}

void Killable::Process::terminate() {
    // Once reaped, the pid may belong to another process, so it must not be signalled again.
    if (h->reaped) return;
    ::kill(h->pid, SIGKILL);
    while (waitpid(h->pid, nullptr, 0) < 0 && errno == EINTR) {}
    h->reaped = true;
}

}  // namespace orvane::reliability
