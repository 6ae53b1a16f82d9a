// Files on POSIX systems, straight on the system calls so that every step of a
// crash-safe replace is explicit: exclusive creation, fsync, rename(2), and
// the folder's fsync.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fsx/fsx.h"
#include "platform/posix/file_io.h"
#include "platform/posix/unique_fd.h"

namespace orvane::fsx {
namespace {

using posix::sysError;
using posix::UniqueFd;

// Owns the descriptor of a file CreateTemp has just made. Destruction closes it but does not
// delete it: a file neither renamed nor removed stays on disk.
class PosixTempFile final : public TempFile {
public:
    PosixTempFile(Path path, int fd) : path_(std::move(path)), fd_(fd) {}
    // The status is dropped here, so a caller that must know whether closing failed calls Close
    // itself first.
    ~PosixTempFile() override { Close(); }

    const Path& path() const override { return path_; }
    Status Write(std::string_view bytes) override { return posix::writeAll(fd_.get(), bytes, path_); }

    Status Sync() override {
        if (::fsync(fd_.get()) != 0) return sysError("sync", path_, errno);
        return std::nullopt;
    }

    Status Close() override {
        if (!fd_) return std::nullopt;
        // The descriptor is gone even when close reports an error.
        if (::close(fd_.release()) != 0) return sysError("close", path_, errno);
        return std::nullopt;
    }

private:
    Path path_;
    UniqueFd fd_;
};

// False has two meanings, told apart by err: 0 when something other than a folder is there,
// otherwise stat's errno. Links are followed, so a link to a folder counts.
bool IsDir(const Path& p, int& err) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
        err = errno;
        return false;
    }
    err = 0;
    return S_ISDIR(st.st_mode);
}

bool EntryIsDir(int dirFd, const dirent* d) {
    // The type in the entry saves a stat call. Links and file systems that report no type need
    // fstatat, which follows the link; a dangling one counts as no folder.
    if (d->d_type != DT_UNKNOWN && d->d_type != DT_LNK) return d->d_type == DT_DIR;
    struct stat st {};
    return ::fstatat(dirFd, d->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

class PosixFileSystem final : public FileSystem {
public:
    Status MakeDirs(const Path& dir) override {
        // "a/b/" has no file name and its parent is "a/b", so this drops the trailing slash. "/"
        // has no relative part and goes on, or it would recurse forever.
        if (!dir.has_filename() && dir.has_relative_path()) return MakeDirs(dir.parent_path());
        int err = 0;
        if (dir.empty() || IsDir(dir, err)) return std::nullopt;
        if (err != ENOENT) return sysError("mkdir", dir, err);
        // Parents come first: for "a/b/c" where only "a" exists, the inner call makes "a/b", then
        // this one makes "c".
        if (Path parent = dir.parent_path(); !parent.empty() && parent != dir)
            if (auto perr = MakeDirs(parent)) return perr;
        if (::mkdir(dir.c_str(), 0700) != 0) {
            // Kept because IsDir's stat below can overwrite errno.
            int e = errno;
            // Another process may have made it in the meantime.
            if (e == EEXIST && IsDir(dir, err)) return std::nullopt;
            return sysError("mkdir", dir, e);
        }
        return std::nullopt;
    }

    Result<std::unique_ptr<TempFile>> CreateTemp(const Path& dir, std::string_view prefix,
                                                 std::string_view suffix) override {
        for (int attempt = 0; attempt < TempAttempts; ++attempt) {
            auto path = TempCandidate(dir, prefix, suffix);
            if (!path) return path.error();
            // O_EXCL refuses a name that exists, even as a link, so the file is always new. Only
            // that refusal leads to another attempt.
            int fd = ::open(path->c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (fd >= 0) return std::unique_ptr<TempFile>(new PosixTempFile(*path, fd));
            if (errno != EEXIST) return sysError("open", *path, errno);
        }
        return NoFreeTempName(dir, prefix, suffix);
    }

    Result<std::string> ReadFile(const Path& file) override {
        UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd) return sysError("open", file, errno);
        std::string out;
        auto append = [&out](std::string_view block) -> Status {
            out.append(block);
            return std::nullopt;
        };
        if (auto err = posix::readAll(fd.get(), file, append)) return *err;
        return out;
    }

    Status Remove(const Path& file) override {
        if (::unlink(file.c_str()) != 0) return sysError("remove", file, errno);
        return std::nullopt;
    }

    // Replaces an existing `to` in one step; both paths must lie on the same file system. NotFound
    // can also mean that the folder of `to` is missing.
    Status Rename(const Path& from, const Path& to) override {
        if (::rename(from.c_str(), to.c_str()) != 0) {
            int e = errno;
            return Error("rename " + PathToUtf8(from) + " -> " + PathToUtf8(to) + ": " +
                             std::strerror(e),
                         e == ENOENT ? ErrorKind::NotFound : ErrorKind::Other);
        }
        return std::nullopt;
    }

    // A rename or a new file survives a power cut only once its folder is
    // flushed too.
    void SyncFolder(const Path& dir) override {
        // Best effort: a failure is not reported. It belongs after the Rename or creation it is to
        // make durable.
        UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (fd) ::fsync(fd.get());
    }

    Result<bool> Exists(const Path& file) override {
        struct stat st {};
        // lstat looks at the link itself, so a dangling link exists here, while ModifiedTime,
        // which follows it, reports NotFound.
        if (::lstat(file.c_str(), &st) == 0) return true;
        if (errno == ENOENT) return false;
        return sysError("stat", file, errno);
    }

    Result<Time> ModifiedTime(const Path& file) override {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return sysError("stat", file, errno);
        using namespace std::chrono;
        // 5 s and 250,000,000 ns add up to 5.25 s, then cut to the precision of Time.
        return Time(duration_cast<Time::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
    }

    Result<std::vector<DirEntry>> ListDir(const Path& dir) override {
        DIR* d = ::opendir(dir.c_str());
        if (!d) return sysError("open", dir, errno);
        std::vector<DirEntry> entries;
        // readdir returns null both at the end and on an error, and only errno tells which. It is
        // cleared before every call because EntryIsDir may have set it.
        errno = 0;
        while (const dirent* e = ::readdir(d)) {
            std::string_view name = e->d_name;
            if (name != "." && name != "..")
                entries.push_back({std::string(name), EntryIsDir(::dirfd(d), e)});
            errno = 0;
        }
        // Read before closedir can change it. After an error the entries gathered so far are
        // discarded.
        int err = errno;
        ::closedir(d);
        if (err != 0) return sysError("readdir", dir, err);
        return entries;
    }
};

}  // namespace

FileSystem& Real() {
    static PosixFileSystem fs;
    return fs;
}

Path PathFromUtf8(std::string_view utf8) {
    // The char8_t type is what makes Path take the bytes as UTF-8.
    return Path(std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}

std::string PathToUtf8(const Path& p) {
    std::u8string s = p.u8string();
    return std::string(reinterpret_cast<const char*>(s.data()), s.size());
}

}  // namespace orvane::fsx
