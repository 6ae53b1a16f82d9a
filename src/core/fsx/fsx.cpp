/*
 * Replaces a file so that an interrupted save leaves a full copy under its own name or the
 * backup's. ReplaceKeepingBackup runs the sequence: WriteTemp puts the new bytes on the device,
 * the current file moves to the backup, and PutInPlace renames the new one in. File access goes
 * through the FileSystem passed in.
 */
#include "core/fsx/fsx.h"

#include "core/crypto.h"

namespace orvane::fsx {

Result<Path> WriteTemp(FileSystem& fs, const Path& dir, std::string_view prefix,
                       std::string_view suffix, std::string_view bytes) {
    auto created = fs.CreateTemp(dir, prefix, suffix);
    if (!created) return created.error();
    std::unique_ptr<TempFile> file = std::move(created.value());
    Path path = file->path();
    Status err = file->Write(bytes);
    // Without the flush a power cut after the rename can leave an empty file
    // in place of the macro.
    if (!err) err = file->Sync();
    // Closed before removal, since some platforms refuse to delete an open file; the first error
    // is the one returned.
    if (err) {
        file->Close();
        fs.Remove(path);
        return *err;
    }
    if (auto closeErr = file->Close()) {
        fs.Remove(path);
        return *closeErr;
    }
    return path;
}

Status PutInPlace(FileSystem& fs, const Path& tmp, const Path& path, const Path& backup) {
    Status err = fs.Rename(tmp, path);
    if (err) {
        auto backupExists = fs.Exists(backup);
        if (backupExists.ok() && *backupExists) fs.Rename(backup, path);
        fs.Remove(tmp);
    }
    fs.SyncFolder(FolderOf(path));
    // Still the error of the first rename, even when the backup was moved back.
    return err;
}

Status ReplaceKeepingBackup(FileSystem& fs, const Path& path, std::string_view prefix,
                            std::string_view suffix, std::string_view bytes) {
    // The temporary file shares the target's folder, so the renames stay within one file system.
    Path dir = FolderOf(path);
    if (auto err = fs.MakeDirs(dir)) return err;
    auto tmp = WriteTemp(fs, dir, prefix, suffix, bytes);
    if (!tmp) return tmp.error();
    Path backup = BackupOf(path);
    auto exists = fs.Exists(path);
    if (exists.ok() && *exists) {
        fs.Remove(backup);
        if (auto err = fs.Rename(path, backup)) {
            fs.Remove(*tmp);
            return err;
        }
    }
    return PutInPlace(fs, *tmp, path, backup);
}

Result<Path> TempCandidate(const Path& dir, std::string_view prefix, std::string_view suffix) {
    uint32_t n = 0;
    if (auto err = crypto::RandomBytes(&n, sizeof n)) return *err;
    return dir / PathFromUtf8(std::string(prefix) + std::to_string(n) + std::string(suffix));
}

Error NoFreeTempName(const Path& dir, std::string_view prefix, std::string_view suffix) {
    Path pattern = dir / PathFromUtf8(std::string(prefix) + "*" + std::string(suffix));
    return Error("open " + PathToUtf8(pattern) + ": no free temporary file name");
}

Path FolderOf(const Path& file) {
    Path dir = file.parent_path();
    return dir.empty() ? Path(".") : dir;
}

Path BackupOf(const Path& file) {
    Path bak = file;
    // Appends to the whole name instead of swapping the extension: a.json gives a.json.bak.
    bak += ".bak";
    return bak;
}

}  // namespace orvane::fsx
