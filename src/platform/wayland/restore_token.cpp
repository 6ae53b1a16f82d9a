/*
 * Reads, writes and removes one small token file, applying the same plausibility test in both
 * directions so a stored token can be loaded again.
 */
#include "platform/wayland/restore_token.h"

#include <algorithm>

namespace orvane::wayland {

namespace {

bool plausible(const std::string& token) {
    return !token.empty() && token.size() <= maxRestoreTokenBytes &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

fsx::Path restoreTokenFile(const fsx::Path& folder) { return folder / "wayland-restore-token"; }

std::string loadRestoreToken(fsx::FileSystem& fs, const fsx::Path& file) {
    auto text = fs.ReadFile(file);
    if (!text) return {};
    std::string token = *text;
    // Only the newline keepRestoreToken() appends is dropped; "abc\r\n" keeps its carriage return
    // and is refused.
    if (!token.empty() && token.back() == '\n') token.pop_back();
    return plausible(token) ? token : std::string();
}

Status keepRestoreToken(fsx::FileSystem& fs, const fsx::Path& file, const std::string& token) {
    if (token.empty() || !plausible(token)) {
        // A missing file is no error, so clearing twice succeeds; another failure returns before
        // the backup is tried.
        for (const fsx::Path& f : {file, fsx::BackupOf(file)})
            if (auto err = fs.Remove(f); err && !err->notFound()) return err;
        return std::nullopt;
    }
    return fsx::ReplaceKeepingBackup(fs, file, ".wayland-token-", ".tmp", token + "\n");
}

}  // namespace orvane::wayland
