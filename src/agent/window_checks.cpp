/*
 * Goes through the steps once and reports the targets that are missing or elevated. Each distinct
 * target is looked up once in the given window list, and later steps with the same target only
 * raise its count. Background steps are counted apart from this, so one step can count in both.
 */
#include "agent/window_checks.h"

namespace orvane::agent {

namespace {

struct Checked {
    timeline::WindowTarget target;
    WindowWarning warning;  // code empty: the window is fine
};

}  // namespace

std::vector<WindowWarning> windowWarnings(const timeline::Events& events,
                                          const std::vector<timeline::WindowInfo>& open,
                                          const std::function<bool(uint64_t)>& elevated, bool canPost) {
    std::vector<Checked> checked;
    WindowWarning background{"background_unsupported"};
    for (const auto& e : events) {
        if (!e.Window) continue;
        if (e.Window->Background && !canPost && background.count++ == 0) background.window = *e.Window;
        auto it = checked.begin();
        while (it != checked.end() && !timeline::SameWindow(it->target, *e.Window)) ++it;
        if (it == checked.end()) {
            // Only new targets are refused: steps of a target already listed still count, and the
            // background count above is already taken.
            if (checked.size() >= maxCheckedWindows) continue;  // past the cap: not asked
            Checked c{*e.Window, {}};
            const timeline::WindowInfo* w = timeline::PickWindow(*e.Window, open);
            if (!w) c.warning.code = "window_missing";
            else if (elevated(w->handle)) c.warning.code = "window_elevated";
            c.warning.window = *e.Window;
            // The insert may move the storage, so the iterator is taken afresh for the count
            // below.
            it = checked.insert(checked.end(), std::move(c));
        }
        ++it->warning.count;
    }
    std::vector<WindowWarning> out;
    for (auto& c : checked)
        if (!c.warning.code.empty()) out.push_back(std::move(c.warning));
    if (background.count) out.push_back(std::move(background));
    return out;
}

}  // namespace orvane::agent
