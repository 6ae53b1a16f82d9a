#include "core/profiles/profiles.h"

#include <algorithm>
#include <cmath>

#include "core/crypto.h"
#include "core/profiles/run_limits.h"
#include "core/text/format.h"

namespace orvane::profiles {
namespace {

// 64 hexadecimal digits + ".json".
constexpr size_t kFileNameBytes = 69;

bool SettingAllowed(const std::string& key, double value) {
    const RunLimit* limit = FindRunLimit(key);
    return limit && Within(*limit, value);
}

bool IsControl(char32_t c) { return c <= 0x1F || (c >= 0x7F && c <= 0x9F); }

std::string EncodeDocument(const Document& doc) {
    // {"name", "version", "events", "settings"} as jsonio::Write lays it
    // out, with the steps streamed rather than built as a document first.
    constexpr auto layout = jsonio::Layout::Indented;
    std::string out = "{";
    jsonio::NewlineTo(out, layout, 1);
    out += "\"name\": ";
    jsonio::WriteStringTo(out, doc.Name);
    out += ',';
    jsonio::NewlineTo(out, layout, 1);
    out += "\"version\": " + std::to_string(doc.Version) + ",";
    jsonio::NewlineTo(out, layout, 1);
    out += "\"events\": ";
    timeline::WriteJson(out, doc.Events, layout, 1);
    if (doc.Settings && !doc.Settings->empty()) {
        jsonio::OJson settings = jsonio::OJson::object();
        for (const auto& [key, value] : *doc.Settings) settings[key] = value;
        out += ',';
        jsonio::NewlineTo(out, layout, 1);
        out += "\"settings\": ";
        jsonio::WriteTo(out, settings, layout, 1);
    }
    jsonio::NewlineTo(out, layout, 0);
    out += '}';
    return out;
}

Result<Document> ParseDocument(std::string_view bytes) {
    using namespace jsonio;
    auto parsed = ParseWhole(bytes);
    if (!parsed) return parsed.error();
    const Json& j = *parsed;
    Document doc;
    Status err = ExpectObject(j, "a saved macro");
    if (!err) err = ReadString(Member(j, "name"), "name", doc.Name);
    if (!err) err = ReadInt(Member(j, "version"), "version", doc.Version);
    if (!err) err = timeline::FromJson(Member(j, "events"), "events", doc.Events);
    if (!err) err = ReadNumberMap(Member(j, "settings"), "settings", doc.Settings);
    if (err) return *err;
    return doc;
}

// Every check a file passes before its macro is offered to the user.
Status CheckDocument(const Document& doc) {
    if (auto err = timeline::Validate(doc.Events)) return err;
    return ValidateSettings(doc.Settings);
}

// A save interrupted after the current copy was moved to its backup and
// before the new copy took its place leaves only the backup. That backup is
// then the macro: it is listed, loaded and deleted under its name.
bool OrphanBackup(const fsx::Path& folder, std::string_view n, fsx::FileSystem& fs) {
    if (n.size() != kFileNameBytes + 4 || !n.ends_with(".json.bak")) return false;
    auto main = fs.Exists(folder / fsx::PathFromUtf8(n.substr(0, kFileNameBytes)));
    return main && !*main;
}

bool Listable(const fsx::Path& folder, const fsx::DirEntry& entry, fsx::FileSystem& fs,
              std::string& name) {
    std::string_view n = entry.name;
    if (entry.isDir) return false;
    const bool orphan = OrphanBackup(folder, n, fs);
    if (!orphan && (n.size() != kFileNameBytes || !n.ends_with(".json"))) return false;
    fsx::Path path = folder / fsx::PathFromUtf8(n);
    auto bytes = fs.ReadFile(path);
    if (!bytes) return false;
    auto doc = ParseDocument(*bytes);
    if (!doc || doc->Version != FormatVersion) return false;
    fsx::Path expected = FileName(folder, doc->Name);
    if (orphan) expected = fsx::BackupOf(expected);
    if (expected.native() != path.native()) return false;
    if (CheckDocument(*doc)) return false;
    name = std::move(doc->Name);
    return true;
}

// The current copy, or the backup when an interrupted save left only that.
Result<std::string> ReadCurrent(const fsx::Path& path, fsx::FileSystem& fs) {
    auto bytes = fs.ReadFile(path);
    if (bytes || !bytes.error().notFound()) return bytes;
    auto backup = fs.ReadFile(fsx::BackupOf(path));
    if (backup) return backup;
    return bytes;
}

// Moves the current copy aside so that the new one can take its place.
Status MoveToBackup(const fsx::Path& path, const fsx::Path& backup, fsx::FileSystem& fs) {
    auto exists = fs.Exists(path);
    if (!exists) return exists.error();
    if (!*exists) return std::nullopt;  // a backup of an earlier copy stays as it is
    if (auto err = fs.Remove(backup); err && !err->notFound()) return err;
    // A concurrent save under the same name may have moved the copy aside
    // first; then there is nothing left to back up and this save goes on.
    if (auto err = fs.Rename(path, backup); err && !err->notFound()) return err;
    return std::nullopt;
}

}  // namespace

Result<std::string> ValidateName(std::string_view name) {
    std::string_view trimmed = text::TrimUnicodeSpace(name);
    size_t chars = 0;
    bool control = false;
    for (size_t i = 0; i < trimmed.size(); ++chars) {
        bool valid = false;
        char32_t c = text::DecodeUtf8(trimmed, i, valid);
        // A malformed byte would be stored as U+FFFD and the macro could
        // never be found again under its name.
        control = control || !valid || IsControl(c);
    }
    if (chars == 0 || chars > MaxNameChars) return Error("매크로 이름은 1~48자로 입력하세요");
    if (control) return Error("매크로 이름에 제어 문자를 사용할 수 없습니다");
    return std::string(trimmed);
}

fsx::Path FileName(const fsx::Path& folder, std::string_view trimmedName) {
    auto digest = crypto::Sha256(trimmedName);
    return folder / fsx::PathFromUtf8(crypto::Hex(digest.data(), digest.size()) + ".json");
}

Status ValidateSettings(const Settings& settings) {
    if (!settings) return std::nullopt;
    for (const auto& [key, value] : *settings)
        if (!SettingAllowed(key, value)) return Error("지원하지 않는 매크로 실행 설정: " + key);
    return std::nullopt;
}

Status SaveWithSettings(const fsx::Path& folder, std::string_view name,
                        const timeline::Events& events, const Settings& settings,
                        fsx::FileSystem& fs) {
    if (auto err = ValidateSettings(settings)) return err;
    auto trimmed = ValidateName(name);
    if (!trimmed) return trimmed.error();
    if (auto err = timeline::Validate(events)) return err;
    if (auto err = fs.MakeDirs(folder)) return err;

    Document doc{*trimmed, FormatVersion, events, settings};
    auto tmp = fsx::WriteTemp(fs, folder, "tmp-", ".json", EncodeDocument(doc));
    if (!tmp) return tmp.error();

    fsx::Path path = FileName(folder, *trimmed);
    fsx::Path backup = fsx::BackupOf(path);
    if (auto err = MoveToBackup(path, backup, fs)) {
        fs.Remove(*tmp);
        return err;
    }
    return fsx::PutInPlace(fs, *tmp, path, backup);
}

Result<Loaded> LoadWithSettings(const fsx::Path& folder, std::string_view name,
                                fsx::FileSystem& fs) {
    auto trimmed = ValidateName(name);
    if (!trimmed) return trimmed.error();
    auto bytes = ReadCurrent(FileName(folder, *trimmed), fs);
    if (!bytes) return bytes.error();
    auto doc = ParseDocument(*bytes);
    if (!doc) return doc.error();
    if (doc->Version != FormatVersion || doc->Name != *trimmed)
        return Error("매크로 저장 형식이 일치하지 않습니다");
    if (auto err = CheckDocument(*doc)) return *err;
    return Loaded{std::move(doc->Events), std::move(doc->Settings)};
}

Result<fsx::Time> SavedAt(const fsx::Path& folder, std::string_view name, fsx::FileSystem& fs) {
    auto trimmed = ValidateName(name);
    if (!trimmed) return trimmed.error();
    const fsx::Path path = FileName(folder, *trimmed);
    auto time = fs.ModifiedTime(path);
    if (time || !time.error().notFound()) return time;
    auto backup = fs.ModifiedTime(fsx::BackupOf(path));
    if (backup) return backup;
    return time;
}

Result<std::vector<std::string>> List(const fsx::Path& folder, fsx::FileSystem& fs) {
    auto entries = fs.ListDir(folder);
    if (!entries) {
        if (entries.error().notFound()) return std::vector<std::string>{};
        return entries.error();
    }
    std::vector<std::string> names;
    for (const fsx::DirEntry& entry : *entries) {
        std::string name;
        if (Listable(folder, entry, fs, name)) names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

Status Delete(const fsx::Path& folder, std::string_view name, fsx::FileSystem& fs) {
    auto trimmed = ValidateName(name);
    if (!trimmed) return trimmed.error();
    fsx::Path path = FileName(folder, *trimmed);
    // The backup goes first: left behind a removed file it would be listed
    // and loaded as the macro again (the copy an interrupted save leaves), so
    // while it cannot be removed the macro stays whole and the delete fails.
    Status backupError = fs.Remove(fsx::BackupOf(path));
    if (backupError && !backupError->notFound())
        return Error::wrap("매크로 삭제 실패: ", std::move(*backupError));
    if (auto err = fs.Remove(path)) {
        // A macro that only its backup held is gone with the backup.
        if (err->notFound() && !backupError) return std::nullopt;
        return Error::wrap("매크로 삭제 실패: ", std::move(*err));
    }
    return std::nullopt;
}

}  // namespace orvane::profiles
