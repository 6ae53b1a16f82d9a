/*
 * Turns a list of events into versioned JSON and back, and keeps it in one file with a backup
 * beside it. Save encodes before it touches the disk, so a list that fails validation leaves the
 * stored copy as it was. Load reads the main file first and turns to the backup when that file is
 * missing or cannot be decoded. Encode and Decode both validate, so a list that breaks the
 * timeline's rules is neither written nor returned.
 */
#include "core/storage/workspace.h"

namespace orvane::storage {
namespace {

constexpr std::string_view kDamaged = "매크로 저장 파일 손상: ";

// Only the backup is left when a save was interrupted after moving the old
// file aside and before the new one was in place.
Result<timeline::Events> LoadBackupOnly(const fsx::Path& backup, fsx::FileSystem& fs) {
    auto bytes = fs.ReadFile(backup);
    if (!bytes) {
        // Neither file exists, as before a first save, so the list is empty.
        if (bytes.error().notFound()) return timeline::Events{};
        return bytes.error();
    }
    auto events = Decode(*bytes);
    if (!events) return Error::wrap(std::string(kDamaged), events.error());
    return events;
}

}  // namespace

Result<std::string> Encode(const timeline::Events& events) {
    if (auto err = timeline::Validate(events)) return *err;
    // {"version": …, "events": […]} as jsonio::Write lays it out, with the
    // steps streamed rather than built as a document first.
    constexpr auto layout = jsonio::Layout::Indented;
    std::string out = "{";
    jsonio::NewlineTo(out, layout, 1);
    out += "\"version\": " + std::to_string(FormatVersion) + ",";
    jsonio::NewlineTo(out, layout, 1);
    out += "\"events\": ";
    timeline::WriteJson(out, events, layout, 1);
    jsonio::NewlineTo(out, layout, 0);
    out += '}';
    return out;
}

Result<timeline::Events> Decode(std::string_view bytes) {
    auto parsed = jsonio::ParseWhole(bytes);
    if (!parsed) return parsed.error();
    const jsonio::Json& doc = *parsed;
    if (auto err = jsonio::ExpectObject(doc, "the workspace")) return *err;
    Workspace ws;
    if (auto err = jsonio::ReadInt(jsonio::Member(doc, "version"), "version", ws.Version)) return *err;
    if (auto err = timeline::FromJson(jsonio::Member(doc, "events"), "events", ws.Events)) return *err;
    // Another version is an error like any other here, so Load then tries the backup.
    if (ws.Version != FormatVersion)
        return Error("지원하지 않는 저장 형식: " + std::to_string(ws.Version));
    if (auto err = timeline::Validate(ws.Events)) return *err;
    // A plain return would copy this member; the move hands the list over.
    return std::move(ws.Events);
}

Status Save(const fsx::Path& path, const timeline::Events& events, fsx::FileSystem& fs) {
    auto bytes = Encode(events);
    if (!bytes) return bytes.error();
    return fsx::ReplaceKeepingBackup(fs, path, "macro-", ".tmp", *bytes);
}

Result<timeline::Events> Load(const fsx::Path& path, fsx::FileSystem& fs) {
    auto bytes = fs.ReadFile(path);
    if (!bytes) {
        if (bytes.error().notFound()) return LoadBackupOnly(fsx::BackupOf(path), fs);
        // Other read failures are passed on without trying the backup, whose steps may be older.
        return bytes.error();
    }
    auto events = Decode(*bytes);
    if (events) return events;
    auto backup = fs.ReadFile(fsx::BackupOf(path));
    if (backup) {
        auto fromBackup = Decode(*backup);
        if (fromBackup) return fromBackup;
    }
    // The error reported is the main file's, even when the backup failed too.
    return Error::wrap(std::string(kDamaged), events.error());
}

}  // namespace orvane::storage
