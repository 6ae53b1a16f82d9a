#pragma once
// The file operations the stores are built from. One real implementation per
// platform (src/platform/*/fsx_*.cpp); tests wrap it to make chosen steps fail.
// Failures carry the platform's own text, prefixed with the operation and the
// path ("rename a -> b: Access is denied."); a missing file has ErrorKind::NotFound.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orvane::fsx {

using Path = std::filesystem::path;
using Time = std::chrono::system_clock::time_point;

// A file created by CreateTemp, open for writing.
class TempFile {
public:
    virtual ~TempFile() = default;
    virtual const Path& path() const = 0;
    virtual Status Write(std::string_view bytes) = 0;
    virtual Status Sync() = 0;   // flush to the storage device
    virtual Status Close() = 0;  // closing twice is harmless
};

struct DirEntry {
    std::string name;  // UTF-8
    bool isDir = false;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // Creates the folder and its missing parents, owner-only where the
    // platform has permission bits.
    virtual Status MakeDirs(const Path& dir) = 0;
    // Creates prefix + random decimal + suffix in dir, owner read/write only,
    // never opening an existing file (a new number is drawn while taken).
    virtual Result<std::unique_ptr<TempFile>> CreateTemp(const Path& dir, std::string_view prefix,
                                                         std::string_view suffix) = 0;
    virtual Result<std::string> ReadFile(const Path& file) = 0;
    virtual Status Remove(const Path& file) = 0;
    // Replaces an existing target. Durable only once SyncFolder has run on
    // the target's folder (at once on platforms that write renames through).
    virtual Status Rename(const Path& from, const Path& to) = 0;
    // Flushes the folder's entries (new names, renames) to the storage
    // device. Best effort: what it flushes has happened either way, and some
    // file systems cannot flush a folder.
    virtual void SyncFolder(const Path& dir) = 0;
    // false when nothing is there; an error for any other failure of the test.
    virtual Result<bool> Exists(const Path& file) = 0;
    virtual Result<std::vector<DirEntry>> ListDir(const Path& dir) = 0;
    // When the file's contents were last written (a replace counts: the new
    // file's own time moves in with it).
    virtual Result<Time> ModifiedTime(const Path& file) = 0;
};

// The platform's real file system.
FileSystem& Real();

// The first half of every crash-safe replace: a new temporary file in dir
// holding bytes, flushed to the device and closed. On any failure the file is
// removed again and the error returned, so nothing is left behind.
Result<Path> WriteTemp(FileSystem& fs, const Path& dir, std::string_view prefix,
                       std::string_view suffix, std::string_view bytes);

// The second half: moves tmp to path and flushes the folder once. The
// caller's move of the current copy to its backup is in the same folder, so
// that one flush makes both renames durable. When the move fails, a backup
// beside path (moved aside by the caller) is moved back and tmp removed, so
// the previous copy stays where readers look for it.
Status PutInPlace(FileSystem& fs, const Path& tmp, const Path& path, const Path& backup);

// The whole replace of a file that keeps its previous copy as path + ".bak":
// the folder made if missing, a temporary file (prefix, random number,
// suffix) written and flushed, the current copy moved to the backup, the new
// one moved into place. With no current file, an existing backup (perhaps
// the only copy left by an interrupted save) stays until the new file is in
// place.
Status ReplaceKeepingBackup(FileSystem& fs, const Path& path, std::string_view prefix,
                            std::string_view suffix, std::string_view bytes);

// For the CreateTemp implementations: a candidate name, prefix + random
// decimal number + suffix in dir, and the failure when every draw was taken.
inline constexpr int TempAttempts = 10000;
Result<Path> TempCandidate(const Path& dir, std::string_view prefix, std::string_view suffix);
Error NoFreeTempName(const Path& dir, std::string_view prefix, std::string_view suffix);

// The folder a file lives in ("." for a bare file name).
Path FolderOf(const Path& file);

// file + ".bak".
Path BackupOf(const Path& file);

// UTF-8 text <-> path, the same on every platform.
Path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const Path& p);

}  // namespace orvane::fsx
