// The installer's Windows calls: folders, the copy, the agent's start, the
// browser and the message box. What to do and in which order is install.cpp's.
#include <windows.h>
#include <sddl.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "installer/install.h"
#include "installer/installer.h"
#include "platform/win32/error_text.h"
#include "platform/win32/handles.h"
#include "platform/win32/session.h"

namespace orvane::installer {

namespace {

// The agent's single-instance lock (platform/win32/process.cpp takes it).
constexpr wchar_t kAgentMutexName[] = L"Local\\OrvaneAgentSingleV2";

// For handles from CreateFileW only. The mutex, token, process and thread handles below go into
// win32::UniqueHandle instead, because their calls report failure as null.
struct FileTraits {  // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null
    using Type = HANDLE;
    static Type none() { return INVALID_HANDLE_VALUE; }
    static void close(Type h) { CloseHandle(h); }
};
using UniqueFile = win32::Unique<FileTraits>;

// Owns both the SID string and the security descriptor in ownerOnlyDescriptor(); each is memory
// the caller has to release with LocalFree.
struct LocalMemTraits {  // what the security functions allocate
    using Type = void*;
    static Type none() { return nullptr; }
    static void close(Type p) { LocalFree(p); }
};
using UniqueLocal = win32::Unique<LocalMemTraits>;

// The code is passed in, not read here: callers evaluate GetLastError() as the argument, before
// building the text can overwrite it.
Error sysError(std::string_view op, const fsx::Path& path, DWORD code) {
    return Error(std::string(op) + " " + fsx::PathToUtf8(path) + ": " + win32::ErrorText(code));
}

// rundll32 by its full path in the system folder: CreateProcess would
// otherwise look in the program's own folder and the current folder first.
std::wstring systemTool(const wchar_t* name) {
    wchar_t dir[MAX_PATH];
    UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    // 0 means the call failed, and a value of MAX_PATH or more means the buffer was too small; in
    // both cases dir holds no usable path and the bare name is returned.
    if (n == 0 || n >= MAX_PATH) return name;
    return std::wstring(dir, n) + L"\\" + name;
}

// Full control for the current user alone, inherited by everything inside;
// the parent's entries are not inherited (the folder holds the API's files).
Result<UniqueLocal> ownerOnlyDescriptor() {
    HANDLE rawToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &rawToken))
        return Error("process token: " + win32::LastErrorText());
    win32::UniqueHandle token(rawToken);
    DWORD size = 0;
    // Called without a buffer only to learn the size, so its failure is expected and not checked.
    // If it fails for another reason size stays 0, which the next test catches.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    if (size == 0 || !GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size))
        return Error("process token user: " + win32::LastErrorText());
    // The copied struct's Sid still points into buffer, so buffer has to live until the SID has
    // been converted to text.
    TOKEN_USER user;
    std::memcpy(&user, buffer.data(), sizeof user);
    wchar_t* rawSid = nullptr;
    if (!ConvertSidToStringSidW(user.User.Sid, &rawSid))
        return Error("user SID: " + win32::LastErrorText());
    UniqueLocal sid(rawSid);
    // D:P is a protected access list, A an allow entry, OICI makes files and subfolders inherit
    // it, and FA is full file access. With the SID S-1-5-18 the text would be
    // D:P(A;OICI;FA;;;S-1-5-18).
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(rawSid) + L")";
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
        return Error("security descriptor: " + win32::LastErrorText());
    return UniqueLocal(sd);
}

// False for a missing path, for a plain file and when the attributes cannot be read.
bool isDir(const fsx::Path& p) {
    DWORD attrs = GetFileAttributesW(p.c_str());
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// Works from the top down: for C:\a\b\c with only C:\a present, the call for c first recurses to
// make b, then makes c. Every folder made on the way gets the same descriptor. The parent != dir
// test ends the recursion at a root, whose parent is itself.
Status makeDirs(const fsx::Path& dir, SECURITY_ATTRIBUTES& sa) {
    if (dir.empty() || isDir(dir)) return std::nullopt;
    if (fsx::Path parent = dir.parent_path(); !parent.empty() && parent != dir)
        if (auto err = makeDirs(parent, sa)) return err;
    if (CreateDirectoryW(dir.c_str(), &sa)) return std::nullopt;
    DWORD e = GetLastError();
    // A plain file of that name gives the same error code, so only a real folder counts as
    // success. The code was saved in e first because isDir() can change the last error.
    if (e == ERROR_ALREADY_EXISTS && isDir(dir)) return std::nullopt;  // made meanwhile
    return sysError("mkdir", dir, e);
}

bool fileId(const fsx::Path& p, BY_HANDLE_FILE_INFORMATION& info) {
    // Access 0 asks for metadata only and all sharing is allowed, so a file in use, such as a
    // running program, can still be identified. Backup semantics are needed to open a folder.
    UniqueFile f(CreateFileW(p.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return f && GetFileInformationByHandle(f.get(), &info);
}

Status copyBytes(HANDLE from, const fsx::Path& fromPath, HANDLE to, const fsx::Path& toPath) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
            return sysError("read", fromPath, GetLastError());
        // A successful read of 0 bytes is the end of the file: a 600 KB file arrives as 256, 256
        // and 88 KB, then 0.
        if (got == 0) break;
        DWORD written = 0;
        if (!WriteFile(to, buffer.data(), got, &written, nullptr) || written != got)
            return sysError("write", toPath, GetLastError());
    }
    // The copy is renamed into place next: without the flush a power cut
    // could leave an empty program there.
    if (!FlushFileBuffers(to)) return sysError("sync", toPath, GetLastError());
    return std::nullopt;
}

class WinSystem final : public System {
public:
    LetterCase pathCase() override { return LetterCase::Ignored; }
    fsx::Path appPath() override { return session_.appPath(); }
    fsx::FileSystem& files() override { return fsx::Real(); }

    Status makePrivateDirs(const fsx::Path& dir) override {
        if (isDir(dir)) return std::nullopt;
        auto sd = ownerOnlyDescriptor();
        if (!sd) return Error::wrap("mkdir " + fsx::PathToUtf8(dir) + ": ", sd.error());
        // sa only borrows the descriptor, so sd has to stay alive until makeDirs() returns.
        SECURITY_ATTRIBUTES sa{sizeof sa, sd->get(), FALSE};
        return makeDirs(dir, sa);
    }

    Result<fsx::Path> runningExecutable() override {
        std::wstring path(MAX_PATH, L'\0');
        for (;;) {
            DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
            if (n == 0) return Error("executable path: " + win32::LastErrorText());
            // On success n leaves out the terminating null and is below the buffer size; a
            // truncated path returns the full size, so the buffer grows from 260 to 520, 1040 and
            // so on.
            if (n < path.size()) return fsx::Path(path.substr(0, n));
            path.resize(path.size() * 2);  // truncated: try a larger buffer
        }
    }

    bool sameFile(const fsx::Path& a, const fsx::Path& b) override {
        BY_HANDLE_FILE_INFORMATION x{}, y{};
        // The volume serial number and both halves of the file index must match, since an index is
        // unique only within its volume.
        return fileId(a, x) && fileId(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
               x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
    }

    Status copyFile(const fsx::Path& from, const fsx::Path& to) override {
        UniqueFile src(CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!src) return sysError("open", from, GetLastError());
        // Share mode 0 keeps others from opening the target until it is closed; CREATE_ALWAYS
        // empties a copy left there earlier.
        UniqueFile dst(CreateFileW(to.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!dst) return sysError("open", to, GetLastError());
        Status copied = copyBytes(src.get(), from, dst.get(), to);
        // Closed by hand, after a failed copy too, so that a close error can be reported;
        // release() keeps the destructor from closing it a second time. A copy error takes
        // precedence.
        const bool closed = CloseHandle(dst.release());
        if (copied) return copied;
        if (!closed) return sysError("close", to, GetLastError());
        return std::nullopt;
    }

    Status enableAutoStart() override { return session_.setAutoStart(true); }

    bool agentLockHeld() override {
        // Opening, unlike creating, never makes the mutex, so the check cannot itself look like a
        // running agent. The handle is closed on return and does not keep the mutex alive.
        win32::UniqueHandle lock(OpenMutexW(SYNCHRONIZE, FALSE, kAgentMutexName));
        return static_cast<bool>(lock);
    }

    // By its full path with the path quoted in the command line (never through
    // the shell or the search path), in its own folder, inheriting no handles.
    Status startAgent(const fsx::Path& exe) override {
        std::error_code ec;
        fsx::Path abs = std::filesystem::absolute(exe, ec);
        if (ec) abs = exe;
        // The quotes keep a path with spaces as one argument, so main() sees --agent as argv[1].
        // The string is not const because CreateProcessW may write to its command line.
        std::wstring cmd = L"\"" + abs.wstring() + L"\" --agent";
        const std::wstring dir = abs.parent_path().wstring();
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // Without this flag wShowWindow is ignored.
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = SW_HIDE;
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(abs.c_str(), cmd.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                            nullptr, dir.empty() ? nullptr : dir.c_str(), &si, &pi))
            return sysError("start", abs, GetLastError());
        win32::UniqueHandle process(pi.hProcess), thread(pi.hThread);  // not waited on
        return std::nullopt;
    }

    void openPage() override { installer::openPage(); }
    void pause(std::chrono::milliseconds d) override { std::this_thread::sleep_for(d); }

    std::unique_ptr<HttpClient> agentClient(std::chrono::milliseconds timeout) override {
        return makeHttpClient(agentHost, agentPort, timeout);
    }

private:
    win32::Session session_;  // the installed path and the Run value
};

}  // namespace

Status install() {
    return guarded([] {
        // Built inside the guarded call, so an exception from its construction also ends as a
        // Status.
        WinSystem system;
        return install(system);
    });
}

void openPage() {
    std::wstring exe = systemTool(L"rundll32.exe");
    std::wstring cmd = L"\"" + exe + L"\" url.dll,FileProtocolHandler " + win32::Wide(pageAddress);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (CreateProcessW(exe.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        win32::UniqueHandle process(pi.hProcess), thread(pi.hThread);
    }
}

// Blocks until the user closes the box, so main() returns only after that.
void messageBox(const std::string& caption, const std::string& text) {
    MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(caption).c_str(), MB_ICONERROR);
}

}  // namespace orvane::installer
