#pragma once
// The library of named macros: one JSON file per name in a folder, named by
// the SHA-256 of the name, holding the steps and the page's play settings.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "core/timeline/event.h"

namespace orvane::profiles {

inline constexpr int64_t FormatVersion = 3;
inline constexpr size_t MaxNameChars = 48;

using Settings = std::optional<std::map<std::string, double>>;

struct Document {
    std::string Name;
    int64_t Version = 0;
    timeline::Events Events;
    profiles::Settings Settings;
};

struct Loaded {
    timeline::Events Events;
    profiles::Settings Settings;
};

Result<std::string> ValidateName(std::string_view name);
fsx::Path FileName(const fsx::Path& folder, std::string_view trimmedName);
Status ValidateSettings(const Settings& settings);

Status SaveWithSettings(const fsx::Path& folder, std::string_view name,
                        const timeline::Events& events, const Settings& settings,
                        fsx::FileSystem& fs = fsx::Real());
Result<Loaded> LoadWithSettings(const fsx::Path& folder, std::string_view name,
                                fsx::FileSystem& fs = fsx::Real());
// When the macro was last saved: its file's time, or its backup's when an
// interrupted save left only that (the copy a load reads).
Result<fsx::Time> SavedAt(const fsx::Path& folder, std::string_view name, fsx::FileSystem& fs = fsx::Real());
Result<std::vector<std::string>> List(const fsx::Path& folder, fsx::FileSystem& fs = fsx::Real());
Status Delete(const fsx::Path& folder, std::string_view name, fsx::FileSystem& fs = fsx::Real());

}  // namespace orvane::profiles
