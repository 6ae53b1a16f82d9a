/*
 * Runs the child on Windows with its standard output on an inherited pipe. spawn() builds one
 * command line from the arguments and keeps the process handle and the read end, which read() and
 * terminate() use until the destructor closes both.
 */
#include <windows.h>

#include <string>

#include "killable_process.h"

namespace orvane::reliability {
namespace {

std::wstring widen(const std::string& s) {
    // The first call only measures. With the length passed in, n counts no terminator: the two
    // UTF-8 bytes of "é" give n = 1.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

std::wstring quoted(const std::string& arg) {
    return L"\"" + widen(arg) + L"\"";  // the arguments here hold no quotes
}

}  // namespace

struct Killable::Process::Handles {
    HANDLE process = nullptr;
    HANDLE out = nullptr;
    bool reaped = false;
};

Result<std::unique_ptr<Killable::Process>> Killable::Process::spawn(const std::string& program,
                                                                   const std::vector<std::string>& args) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return Error("CreatePipe failed");
    // Only the write end goes to the child: the read end must see the pipe's
    // end once the child is gone.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring line = quoted(program);
    for (const auto& a : args) line += L" " + quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = writeEnd;
    si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    si.hStdInput = nullptr;
    PROCESS_INFORMATION pi{};
    // With no application name given, the program is taken from the first quoted part of the line,
    // so a path with spaces stays whole. The buffer must be writable, as CreateProcessW may change
    // it.
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                             nullptr, &si, &pi);
    // The parent's copy has to close too, or ReadFile would go on waiting after the child's death.
    CloseHandle(writeEnd);
    if (!ok) {
        CloseHandle(readEnd);
        return Error("CreateProcessW failed: " + std::to_string(GetLastError()));
    }
    CloseHandle(pi.hThread);
    auto p = std::make_unique<Process>();
    p->h = std::make_unique<Handles>();
    p->h->process = pi.hProcess;
    p->h->out = readEnd;
    return p;
}

Killable::Process::~Process() {
    terminate();
    CloseHandle(h->out);
    CloseHandle(h->process);
}

size_t Killable::Process::read(char* buffer, size_t size) {
    DWORD n = 0;
    // ReadFile fails once the last write end is closed and the pipe is empty; that counts as the
    // end.
    if (!ReadFile(h->out, buffer, static_cast<DWORD>(size), &n, nullptr)) return 0;
    return n;
}

void Killable::Process::terminate() {
    if (h->reaped) return;
    TerminateProcess(h->process, 9);
    // TerminateProcess only starts the ending, so the wait makes sure the child is gone on return.
    WaitForSingleObject(h->process, INFINITE);
    h->reaped = true;
}

}  // namespace orvane::reliability
