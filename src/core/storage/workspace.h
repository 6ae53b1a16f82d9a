#pragma once
// The workspace file: the agent's active macro across restarts.
#include <string>
#include <string_view>

#include "core/fsx/fsx.h"
#include "core/result.h"
#include "core/timeline/event.h"

namespace orvane::storage {

inline constexpr int64_t FormatVersion = 3;

struct Workspace {
    int64_t Version = 0;
    timeline::Events Events;
};

Result<std::string> Encode(const timeline::Events& events);
Result<timeline::Events> Decode(std::string_view bytes);

// Crash-safe replace: temp file in the same folder, flushed, previous copy to
// ".bak", rename into place, backup moved back if that rename fails.
Status Save(const fsx::Path& path, const timeline::Events& events,
            fsx::FileSystem& fs = fsx::Real());

// Missing file (and no backup): empty list. Damaged main file: the ".bak".
Result<timeline::Events> Load(const fsx::Path& path, fsx::FileSystem& fs = fsx::Real());

}  // namespace orvane::storage
