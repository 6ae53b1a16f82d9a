#include "core/hotkeys/file.h"

#include <cmath>

#include "core/profiles/run_limits.h"

namespace orvane::hotkeys {
namespace {

using jsonio::Json;
using jsonio::OJson;

constexpr std::string_view kDamaged =
    "단축키 설정 파일이 손상되어 기본 단축키로 시작했어요. 손상된 파일은 hotkeys.json.bak으로 남겨 두었어요.";

OJson RunJson(const std::optional<RunSettings>& s) {
    if (!s) return nullptr;
    return OJson{{"repeat", s->Repeat}, {"speed", s->Speed}, {"jitter", s->Jitter},
                 {"scatter", s->Scatter}};
}

Status ReadRun(const Json* v, std::string_view key, std::optional<RunSettings>& out) {
    if (!v) return std::nullopt;
    if (auto err = jsonio::ExpectObject(*v, key)) return err;
    RunSettings s;
    Status err = jsonio::ReadInt(jsonio::Member(*v, "repeat"), "repeat", s.Repeat);
    if (!err) err = jsonio::ReadDouble(jsonio::Member(*v, "speed"), "speed", s.Speed);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "jitter"), "jitter", s.Jitter);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "scatter"), "scatter", s.Scatter);
    if (err) return err;
    if (!ValidRunSettings(s)) return Error("json: \"" + std::string(key) + "\" is out of range");
    out = s;
    return std::nullopt;
}

}  // namespace

MacroKind KindOf(const timeline::Events& steps) {
    bool clicks = false;
    for (const auto& s : steps) {
        const bool click = s.Type == "click" || s.Type == "click_here";
        // Colour waits are placed on the click screen's overlay, between its clicks.
        if (!click && s.Type != "wait_color") return MacroKind::Record;
        clicks = clicks || click;
    }
    return clicks ? MacroKind::Click : MacroKind::Record;
}

bool ValidRunSettings(const RunSettings& s) {
    using profiles::PlayLimit;
    using profiles::Within;
    return Within(PlayLimit("repeat"), double(s.Repeat)) && Within(PlayLimit("speed"), s.Speed) &&
           Within(PlayLimit("jitter"), double(s.Jitter)) && Within(PlayLimit("scatter"), double(s.Scatter));
}

Result<std::string> Encode(const Config& c) {
    if (auto err = Check(c.Keys)) return *err;
    OJson doc = ToJson(c.Keys);
    OJson out{{"version", FormatVersion}};
    out["hotkeys"] = doc["hotkeys"];
    out["macros"] = doc["macros"];
    out["lastRun"] = OJson{{"click", RunJson(c.LastClick)}, {"record", RunJson(c.LastRecord)}};
    return jsonio::Write(out, jsonio::Layout::Indented);
}

Result<Config> Decode(std::string_view bytes) {
    auto parsed = jsonio::ParseWhole(bytes);
    if (!parsed) return parsed.error();
    const Json& doc = *parsed;
    if (auto err = jsonio::ExpectObject(doc, "the hotkeys file")) return *err;
    int64_t version = 0;
    if (auto err = jsonio::ReadInt(jsonio::Member(doc, "version"), "version", version)) return *err;
    if (version != FormatVersion) return Error("지원하지 않는 저장 형식: " + std::to_string(version));
    Config c;
    auto keys = FromJson(doc);
    if (!keys) return keys.error();
    c.Keys = std::move(*keys);
    if (const Json* last = jsonio::Member(doc, "lastRun")) {
        if (auto err = jsonio::ExpectObject(*last, "lastRun")) return *err;
        if (auto err = ReadRun(jsonio::Member(*last, "click"), "click", c.LastClick)) return *err;
        if (auto err = ReadRun(jsonio::Member(*last, "record"), "record", c.LastRecord)) return *err;
    }
    return c;
}

Status Save(const fsx::Path& path, const Config& c, fsx::FileSystem& fs) {
    auto bytes = Encode(c);
    if (!bytes) return bytes.error();
    // A damaged file kept for the user in the backup stays there: while the
    // backup does not read as a hotkeys file, the new copy replaces the file
    // in one rename instead of rotating the current copy into the backup.
    auto kept = fs.ReadFile(fsx::BackupOf(path));
    if (!kept || Decode(*kept)) return fsx::ReplaceKeepingBackup(fs, path, "hotkeys-", ".tmp", *bytes);
    const fsx::Path dir = fsx::FolderOf(path);
    auto tmp = fsx::WriteTemp(fs, dir, "hotkeys-", ".tmp", *bytes);
    if (!tmp) return tmp.error();
    Status err = fs.Rename(*tmp, path);
    if (err) fs.Remove(*tmp);
    fs.SyncFolder(dir);
    return err;
}

Loaded Load(const fsx::Path& path, fsx::FileSystem& fs) {
    const fsx::Path backup = fsx::BackupOf(path);
    auto bytes = fs.ReadFile(path);
    if (!bytes && bytes.error().notFound()) {
        // A save interrupted between its two renames leaves only the backup.
        auto old = fs.ReadFile(backup);
        auto config = old ? Decode(*old) : Result<Config>(old.error());
        return {config ? std::move(*config) : Config{}, {}};
    }
    auto config = bytes ? Decode(*bytes) : Result<Config>(bytes.error());
    if (config) return {std::move(*config), {}};
    // Kept for the user rather than overwritten by the next save.
    fs.Remove(backup);
    fs.Rename(path, backup);
    fs.SyncFolder(fsx::FolderOf(path));
    return {Config{}, std::string(kDamaged)};
}

}  // namespace orvane::hotkeys
