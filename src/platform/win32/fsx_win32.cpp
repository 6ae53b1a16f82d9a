// Files on Windows, on the wide-character API so that any folder name works,
// whatever the system's ANSI code page.
#include <windows.h>

#include "core/fsx/fsx.h"
#include "platform/win32/error_text.h"

namespace orvane::fsx {
namespace {

// WriteFile and ReadFile take 32-bit counts.
constexpr size_t kChunk = 1u << 30;

// Both codes mean the name is absent: the last part is missing, or a folder on the way to it is.
bool IsNotFoundCode(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// Callers pass GetLastError() as an argument, so the code is read before the strings built here
// can change it. Only the two "not found" codes give ErrorKind::NotFound, which lets a caller tell
// a missing file from a failed call.
Error SysError(std::string_view op, const Path& path, DWORD code) {
    std::string message = std::string(op) + " " + PathToUtf8(path) + ": " + win32::ErrorText(code);
    return Error(std::move(message), IsNotFoundCode(code) ? ErrorKind::NotFound : ErrorKind::Other);
}

// Sole owner of a handle from CreateFileW. Copying is deleted because two owners would close the
// same handle twice.
class Handle {
public:
    explicit Handle(HANDLE h) : h_(h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    HANDLE get() const { return h_; }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not null; both count as no handle here.
    bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // Returns false when CloseHandle fails; the handle is gone either way.
    bool Close() {
        if (!valid()) return true;
        HANDLE h = h_;
        // Cleared before CloseHandle, so the destructor or a second Close finds nothing left to
        // close, even when this close fails.
        h_ = INVALID_HANDLE_VALUE;
        return CloseHandle(h) != 0;
    }

private:
    HANDLE h_;
};

// Separate from Handle because a search handle must be closed with FindClose, not CloseHandle.
class FindHandle {
public:
    explicit FindHandle(HANDLE h) : h_(h) {}
    FindHandle(const FindHandle&) = delete;
    FindHandle& operator=(const FindHandle&) = delete;
    ~FindHandle() {
        if (h_ != INVALID_HANDLE_VALUE) FindClose(h_);
    }
    HANDLE get() const { return h_; }

private:
    HANDLE h_;
};

// An open temporary file that owns its handle. Destroying it closes the handle but leaves the file
// on disk; deleting or renaming it is up to the caller, through path().
class WinTempFile final : public TempFile {
public:
    WinTempFile(Path path, HANDLE h) : path_(std::move(path)), h_(h) {}

    const Path& path() const override { return path_; }

    Status Write(std::string_view bytes) override {
        while (!bytes.empty()) {
            // Larger input goes out in pieces: 2.5 GiB takes writes of 1 GiB, 1 GiB and 0.5 GiB.
            // Empty input makes no call and succeeds.
            DWORD want = static_cast<DWORD>(bytes.size() < kChunk ? bytes.size() : kChunk);
            DWORD written = 0;
            if (!WriteFile(h_.get(), bytes.data(), want, &written, nullptr))
                return SysError("write", path_, GetLastError());
            // Advances by what was written, not by what was asked, so a short write continues at
            // the right byte.
            bytes.remove_prefix(written);
        }
        return std::nullopt;
    }

    Status Sync() override {
        // Needs the handle still open, so Sync has to come before Close.
        if (!FlushFileBuffers(h_.get())) return SysError("sync", path_, GetLastError());
        return std::nullopt;
    }

    Status Close() override {
        // A second Close reports success, because the handle is already cleared.
        if (!h_.Close()) return SysError("close", path_, GetLastError());
        return std::nullopt;
    }

private:
    Path path_;
    Handle h_;
};

// INVALID_FILE_ATTRIBUTES leaves the reason in `code`.
DWORD Attributes(const Path& p, DWORD& code) {
    DWORD attrs = GetFileAttributesW(p.c_str());
    // The last error means something only after a failure, so success sets the code explicitly.
    code = attrs == INVALID_FILE_ATTRIBUTES ? GetLastError() : ERROR_SUCCESS;
    return attrs;
}

// False has two meanings, told apart by `code`: ERROR_SUCCESS says the path exists but is no
// folder, anything else says why it could not be looked up.
bool IsDir(const Path& p, DWORD& code) {
    DWORD attrs = Attributes(p, code);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

Status ReadAll(HANDLE h, const Path& file, std::string& out) {
    char buf[64 * 1024];
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) return SysError("read", file, GetLastError());
        // A successful read of zero bytes is the end of the file.
        if (got == 0) return std::nullopt;
        out.append(buf, got);
    }
}

// FILETIME counts 100 ns ticks from 1601-01-01 UTC.
Time TimeOf(const FILETIME& ft) {
    constexpr int64_t kTicksFrom1601To1970 = 116444736000000000LL;
    // The two halves form one 64-bit count: high 1 and low 5 give 4294967301.
    const int64_t ticks = static_cast<int64_t>((uint64_t{ft.dwHighDateTime} << 32) | ft.dwLowDateTime);
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10000000>>;
    // A count of 116444736010000000 leaves 10000000 ticks after the subtraction, one second past
    // 1970-01-01 UTC. Earlier times come out negative.
    return Time(std::chrono::duration_cast<Time::duration>(Ticks(ticks - kTicksFrom1601To1970)));
}

class WinFileSystem final : public FileSystem {
public:
    Status MakeDirs(const Path& dir) override {
        // A trailing separator leaves an empty last name: "C:\a\b\" is handled as "C:\a\b". A bare
        // root such as "C:\" has no relative path and goes on below.
        if (!dir.has_filename() && dir.has_relative_path()) return MakeDirs(dir.parent_path());
        DWORD code = 0;
        if (dir.empty() || IsDir(dir, code)) return std::nullopt;
        // ERROR_SUCCESS here means a file has this name; it passes through, and CreateDirectoryW
        // then fails and supplies the error.
        if (code != ERROR_SUCCESS && !IsNotFoundCode(code)) return SysError("mkdir", dir, code);
        // Parents are made first, since CreateDirectoryW makes only the last level. A root is its
        // own parent, so the comparison ends the recursion.
        if (Path parent = dir.parent_path(); !parent.empty() && parent != dir)
            if (auto err = MakeDirs(parent)) return err;
        if (!CreateDirectoryW(dir.c_str(), nullptr)) {
            DWORD e = GetLastError();
            // Another process may have made it in the meantime.
            if (e == ERROR_ALREADY_EXISTS && IsDir(dir, code)) return std::nullopt;
            return SysError("mkdir", dir, e);
        }
        return std::nullopt;
    }

    Result<std::unique_ptr<TempFile>> CreateTemp(const Path& dir, std::string_view prefix,
                                                 std::string_view suffix) override {
        for (int attempt = 0; attempt < TempAttempts; ++attempt) {
            auto path = TempCandidate(dir, prefix, suffix);
            if (!path) return path.error();
            // CREATE_NEW makes the check and the creation one step, so two processes cannot both
            // get the same name. Sharing is for reading only, so the file must be closed before it
            // can be renamed or removed.
            HANDLE h = CreateFileW(path->c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (h != INVALID_HANDLE_VALUE) return std::unique_ptr<TempFile>(new WinTempFile(*path, h));
            DWORD e = GetLastError();
            // Only a taken name is worth another candidate; any other failure is returned at once.
            if (e != ERROR_FILE_EXISTS && e != ERROR_ALREADY_EXISTS) return SysError("open", *path, e);
        }
        return NoFreeTempName(dir, prefix, suffix);
    }

    Result<std::string> ReadFile(const Path& file) override {
        // Full sharing lets others write, rename or delete the file while it is being read.
        Handle h(CreateFileW(file.c_str(), GENERIC_READ,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h.valid()) return SysError("open", file, GetLastError());
        std::string out;
        if (auto err = ReadAll(h.get(), file, out)) return *err;
        return out;
    }

    Status Remove(const Path& file) override {
        if (!DeleteFileW(file.c_str())) return SysError("remove", file, GetLastError());
        return std::nullopt;
    }

    Status Rename(const Path& from, const Path& to) override {
        // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a
        // copy and delete.
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            DWORD e = GetLastError();
            return Error("rename " + PathToUtf8(from) + " -> " + PathToUtf8(to) + ": " +
                             win32::ErrorText(e),
                         IsNotFoundCode(e) ? ErrorKind::NotFound : ErrorKind::Other);
        }
        return std::nullopt;
    }

    // MOVEFILE_WRITE_THROUGH has made every rename durable already, and
    // Windows has no flush for a folder.
    void SyncFolder(const Path&) override {}

    // A folder counts as existing too. A failure such as denied access is returned as an error,
    // not as false, since the file may well be there.
    Result<bool> Exists(const Path& file) override {
        DWORD code = 0;
        if (Attributes(file, code) != INVALID_FILE_ATTRIBUTES) return true;
        if (IsNotFoundCode(code)) return false;
        return SysError("stat", file, code);
    }

    Result<Time> ModifiedTime(const Path& file) override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!GetFileAttributesExW(file.c_str(), GetFileExInfoStandard, &data))
            return SysError("stat", file, GetLastError());
        return TimeOf(data.ftLastWriteTime);
    }

    Result<std::vector<DirEntry>> ListDir(const Path& dir) override {
        WIN32_FIND_DATAW data{};
        // The first call already fills `data`, which is why the loop below handles an entry before
        // asking for the next.
        FindHandle find(FindFirstFileW((dir / L"*").c_str(), &data));
        std::vector<DirEntry> entries;
        if (find.get() == INVALID_HANDLE_VALUE) {
            DWORD e = GetLastError();
            DWORD code = 0;
            // "No match" in a folder that exists is an empty folder.
            if (e == ERROR_FILE_NOT_FOUND && IsDir(dir, code)) return entries;
            return SysError("open", dir, e);
        }
        do {
            std::wstring_view name = data.cFileName;
            // The folder itself and its parent are left out, or a recursive walk would never end.
            if (name != L"." && name != L"..")
                entries.push_back({win32::Utf8(name), (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        } while (FindNextFileW(find.get(), &data));
        DWORD e = GetLastError();
        // FindNextFileW returns false at the end and on failure alike; only the last error tells
        // them apart. On failure the partial list is dropped.
        if (e != ERROR_NO_MORE_FILES) return SysError("readdir", dir, e);
        return entries;
    }
};

}  // namespace

FileSystem& Real() {
    // Built on first use, and the language makes that initialisation thread-safe.
    static WinFileSystem fs;
    return fs;
}

// The wide-character conversions never fail: a malformed byte becomes U+FFFD
// instead of an exception in the middle of a save.
Path PathFromUtf8(std::string_view utf8) { return Path(win32::Wide(utf8)); }

// A name with an unpaired surrogate gets U+FFFD, so converting the text back may not name the same
// file.
std::string PathToUtf8(const Path& p) { return win32::Utf8(p.native()); }

}  // namespace orvane::fsx
