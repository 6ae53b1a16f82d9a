#include "core/hotkeys/file.h"

#include <cmath>

#include "core/profiles/run_limits.h"

namespace orvane::hotkeys {
namespace {

using jsonio::Json;
using jsonio::OJson;

constexpr std::string_view kDamagedToDefaults =
    "단축키 설정 파일이 손상되어 기본 단축키로 시작했어요. 손상된 파일은 hotkeys.damaged.json으로 남겨 두었어요.";
constexpr std::string_view kDamagedToBackup =
    "단축키 설정 파일이 손상되어 백업해 둔 단축키로 시작했어요. 손상된 파일은 hotkeys.damaged.json으로 남겨 두었어요.";
constexpr std::string_view kNewer =
    "단축키 설정 파일을 더 새로운 버전의 Orvane이 저장해서 읽을 수 없어요. 기본 단축키로 시작했고, 그 파일은 "
    "덮어쓰지 않아요.";

OJson RunJson(const std::optional<RunSettings>& s) {
    if (!s) return nullptr;
    OJson run{{"repeat", s->Repeat}, {"speed", s->Speed}, {"jitter", s->Jitter}, {"scatter", s->Scatter}};
    // Only when chosen: a file of runs by their count keeps its bytes.
    if (s->UntilStopped) run["until_stopped"] = true;
    if (s->Minutes > 0) run["minutes"] = s->Minutes;
    if (s->PressKey > 0) run["press_key"] = s->PressKey;
    if (s->PressKeyMods > 0) run["press_key_mods"] = s->PressKeyMods;
    return run;
}

Status ReadRun(const Json* v, std::string_view key, std::optional<RunSettings>& out) {
    if (!v) return std::nullopt;
    if (auto err = jsonio::ExpectObject(*v, key)) return err;
    RunSettings s;
    Status err = jsonio::ReadInt(jsonio::Member(*v, "repeat"), "repeat", s.Repeat);
    if (!err) err = jsonio::ReadDouble(jsonio::Member(*v, "speed"), "speed", s.Speed);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "jitter"), "jitter", s.Jitter);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "scatter"), "scatter", s.Scatter);
    if (!err) err = jsonio::ReadBool(jsonio::Member(*v, "until_stopped"), "until_stopped", s.UntilStopped);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "minutes"), "minutes", s.Minutes);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "press_key"), "press_key", s.PressKey);
    if (!err) err = jsonio::ReadInt(jsonio::Member(*v, "press_key_mods"), "press_key_mods", s.PressKeyMods);
    if (err) return err;
    if (!ValidRunSettings(s)) return Error("json: \"" + std::string(key) + "\" is out of range");
    out = s;
    return std::nullopt;
}

// A file of a format this build does not know yet: no damage, and no copy
// to overwrite.
bool FromNewerBuild(std::string_view bytes) {
    auto parsed = jsonio::ParseWhole(bytes);
    if (!parsed || !parsed->is_object()) return false;
    int64_t version = 0;
    return !jsonio::ReadInt(jsonio::Member(*parsed, "version"), "version", version) && version > FormatVersion;
}

std::string DroppedNotice(const std::vector<std::string>& dropped) {
    if (dropped.empty()) return {};
    std::string keys;
    for (const auto& key : dropped) keys += (keys.empty() ? "" : ", ") + key;
    return "긴급 중지 키와 겹치는 단축키를 지웠어요: " + keys;
}

std::string Joined(std::string_view first, const std::string& second) {
    if (second.empty()) return std::string(first);
    return first.empty() ? second : std::string(first) + " " + second;
}

// What a copy holds, for the agent to start with: its config, or nothing
// when it is damaged (or missing); a copy from a newer build is kept as it is.
struct Copy {
    std::optional<Config> config;
    std::string notice;  // the keys it dropped
    bool newer = false;
};

Copy Read(const Result<std::string>& bytes) {
    if (!bytes) return {};
    if (FromNewerBuild(*bytes)) return {std::nullopt, {}, true};
    std::vector<std::string> dropped;
    auto config = Decode(*bytes, &dropped);
    if (!config) return {};
    return {std::move(*config), DroppedNotice(dropped), false};
}

Loaded Started(Copy copy, std::string_view notice) {
    if (copy.newer) return {Config{}, Joined(notice, std::string(kNewer)), true};
    if (!copy.config) return {Config{}, std::string(notice), false};
    return {std::move(*copy.config), Joined(notice, copy.notice), false};
}

}  // namespace

MacroKind KindOf(const timeline::Events& steps) {
    bool clicks = false;
    for (const auto& s : steps) {
        const bool click = s.Type == "click" || s.Type == "click_here";
        // Colour waits are placed on the click screen's overlay, between its
        // clicks; a jump repeats some of them.
        if (!click && s.Type != "wait_color" && s.Type != "jump") return MacroKind::Record;
        clicks = clicks || click;
    }
    return clicks ? MacroKind::Click : MacroKind::Record;
}

bool ValidRunSettings(const RunSettings& s) {
    using profiles::PlayLimit;
    using profiles::Within;
    return Within(PlayLimit("repeat"), double(s.Repeat)) && Within(PlayLimit("speed"), s.Speed) &&
           Within(PlayLimit("jitter"), double(s.Jitter)) && Within(PlayLimit("scatter"), double(s.Scatter)) &&
           Within(PlayLimit("minutes"), double(s.Minutes)) && !(s.UntilStopped && s.Minutes > 0) &&
           (s.PressKey == 0 || Within(PlayLimit("press_key"), double(s.PressKey))) &&
           (s.PressKeyMods == 0 || Within(PlayLimit("press_key_mods"), double(s.PressKeyMods)));
}

Result<std::string> Encode(const Config& c) {
    // Refused before writing, because Decode would not read such bindings back.
    if (auto err = Check(c.Keys)) return *err;
    OJson doc = ToJson(c.Keys);
    // OJson keeps insertion order, so the order of these assignments is the order in the file.
    OJson out{{"version", FormatVersion}};
    out["hotkeys"] = doc["hotkeys"];
    out["macros"] = doc["macros"];
    out["lastRun"] = OJson{{"click", RunJson(c.LastClick)}, {"record", RunJson(c.LastRecord)}};
    return jsonio::Write(out, jsonio::Layout::Indented);
}

Result<Config> Decode(std::string_view bytes, std::vector<std::string>* dropped) {
    auto parsed = jsonio::ParseWhole(bytes);
    if (!parsed) return parsed.error();
    const Json& doc = *parsed;
    if (auto err = jsonio::ExpectObject(doc, "the hotkeys file")) return *err;
    int64_t version = 0;
    if (auto err = jsonio::ReadInt(jsonio::Member(doc, "version"), "version", version)) return *err;
    if (version != FormatVersion) return Error("지원하지 않는 저장 형식: " + std::to_string(version));
    Config c;
    auto keys = FromJson(doc, dropped);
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
    // A backup that cannot be read takes the rotating path, as does one that decodes; only a
    // readable backup that fails to decode goes on below.
    if (!kept || Decode(*kept)) return fsx::ReplaceKeepingBackup(fs, path, "hotkeys-", ".tmp", *bytes);
    const fsx::Path dir = fsx::FolderOf(path);
    // The temporary file is written in the target's own folder, so the rename does not have to
    // cross file systems.
    auto tmp = fsx::WriteTemp(fs, dir, "hotkeys-", ".tmp", *bytes);
    if (!tmp) return tmp.error();
    Status err = fs.Rename(*tmp, path);
    // A failed rename would otherwise leave the temporary file behind; the caller still gets the
    // rename's error.
    if (err) fs.Remove(*tmp);
    fs.SyncFolder(dir);
    return err;
}

Loaded Load(const fsx::Path& path, fsx::FileSystem& fs) {
    const fsx::Path backup = fsx::BackupOf(path);
    auto bytes = fs.ReadFile(path);
    // A save interrupted between its two renames, or a damaged copy moved
    // aside at an earlier start, leaves only the backup.
    if (!bytes && bytes.error().notFound()) return Started(Read(fs.ReadFile(backup)), {});
    Copy current = Read(bytes);
    if (current.config || current.newer) return Started(std::move(current), {});
    // Kept for the user under a name no save touches; the backup, the copy
    // before the damage, is what the agent starts with when it is sound.
    const fsx::Path dir = fsx::FolderOf(path);
    const fsx::Path damaged = dir / fsx::PathFromUtf8(DamagedName);
    fs.Remove(damaged);
    fs.Rename(path, damaged);
    fs.SyncFolder(dir);
    Copy old = Read(fs.ReadFile(backup));
    const std::string_view notice = old.config ? kDamagedToBackup : kDamagedToDefaults;
    return Started(std::move(old), notice);
}

}  // namespace orvane::hotkeys
