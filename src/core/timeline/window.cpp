/*
 * Describes, checks, stores and finds the window a step's point belongs to. FromJson checks only
 * the JSON types, so a target read from a file still has to pass CheckWindow, which holds the
 * limits and the title rules. PickWindow then compares the target with a list of windows, and
 * WindowMoved and MapToScreen work on the window that was found. TargetFor goes the other way,
 * from a window to a target, and puts its result through the same CheckWindow.
 */
#include "core/timeline/window.h"

#include <algorithm>

namespace orvane::timeline {
namespace {

bool OneOf(std::string_view s, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), s) != set.end();
}

// The screen's reach, as for every point of a step.
bool Outside(int64_t v) { return v < -100000 || v > 100000; }

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// ASCII letters without case; every other byte as it is (a Korean program
// name compares byte for byte).
bool SameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

}  // namespace

// Byte for byte, unlike NameMatches: targets for "Notepad.exe" and "notepad.exe" differ here
// although both pick the same window.
bool SameWindow(const WindowTarget& a, const WindowTarget& b) {
    return a.Exe == b.Exe && a.Class == b.Class && a.Title == b.Title && a.TitleMatch == b.TitleMatch;
}

bool TakesWindow(std::string_view type) {
    return OneOf(type, {"click", "move", "mouse_down", "mouse_up", "scroll", "wait_color", "wait_image", "key_down", "key_up",
                  "type_text"});
}

std::optional<std::string> CheckWindow(const WindowTarget& w) {
    if (w.Exe.size() > MaxWindowExe || w.Class.size() > MaxWindowClass || w.Title.size() > MaxWindowTitle)
        return "창 정보가 너무 깁니다";
    // An unknown rule has to stop here, because TitleMatches would treat it like "any". The next
    // check relies on it too: the title "Notes" alone passes with "contains" but not with "any".
    if (!OneOf(w.TitleMatch, {"any", "exact", "contains"})) return "창 제목 비교 방식 오류";
    // A target must tell its window from the others: by program, by class,
    // or by a title that is compared.
    if (w.Exe.empty() && w.Class.empty() && (w.TitleMatch == "any" || w.Title.empty()))
        return "창 대상 오류: 프로그램이나 창 종류가 필요합니다";
    if (w.WaitMs < 0 || w.WaitMs > MaxWindowWaitMs) return "창 대기 시간 오류";
    if (w.Origin && (Outside(w.Origin->x) || Outside(w.Origin->y))) return "창 위치 범위 오류";
    return std::nullopt;
}

jsonio::OJson ToJson(const WindowTarget& w) {
    jsonio::OJson o = jsonio::OJson::object();
    if (!w.Exe.empty()) o["exe"] = w.Exe;
    if (!w.Class.empty()) o["class"] = w.Class;
    if (!w.Title.empty()) o["title"] = w.Title;
    if (w.TitleMatch != "any") o["title_match"] = w.TitleMatch;
    if (w.WaitMs != DefaultWindowWaitMs) o["wait_ms"] = w.WaitMs;
    if (w.Background) o["background"] = true;
    // Written even at (0, 0): being present is what counts, as a missing origin means the place is
    // unknown.
    if (w.Origin) o["origin"] = jsonio::OJson{{"x", w.Origin->x}, {"y", w.Origin->y}};
    return o;
}

Status FromJson(const jsonio::Json& v, WindowTarget& out) {
    using namespace jsonio;
    // Reset first, so that nothing of an earlier target stays in `out`, even on an error.
    out = WindowTarget{};
    if (!v.is_object()) return Error(std::string("json: \"window\" must be an object, not ") + v.type_name());
    // The first error ends the chain and is the one returned; fields read before it stay set in
    // `out`.
    Status err = ReadString(Member(v, "exe"), "exe", out.Exe);
    if (!err) err = ReadString(Member(v, "class"), "class", out.Class);
    if (!err) err = ReadString(Member(v, "title"), "title", out.Title);
    if (!err) err = ReadString(Member(v, "title_match"), "title_match", out.TitleMatch);
    if (!err) err = ReadInt(Member(v, "wait_ms"), "wait_ms", out.WaitMs);
    if (!err) err = ReadBool(Member(v, "background"), "background", out.Background);
    const Json* origin = err ? nullptr : Member(v, "origin");
    // Returns the pending error, or success when there is simply no origin.
    if (!origin) return err;
    if (!origin->is_object()) return Error(std::string("json: \"origin\" must be an object, not ") + origin->type_name());
    out.Origin.emplace();
    if (auto e = ReadInt(Member(*origin, "x"), "x", out.Origin->x)) return e;
    return ReadInt(Member(*origin, "y"), "y", out.Origin->y);
}

bool TitleMatches(const WindowTarget& t, std::string_view title) {
    if (t.TitleMatch == "exact") return title == t.Title;
    // Bytes are compared with case. An empty title is contained in every title, while under
    // "exact" it takes only an untitled window.
    if (t.TitleMatch == "contains") return title.find(t.Title) != std::string_view::npos;
    return true;
}

bool NameMatches(std::string_view want, std::string_view have) { return want.empty() || SameIgnoringCase(want, have); }

bool WindowMatches(const WindowTarget& target, const WindowInfo& window) {
    return NameMatches(target.Exe, window.exe) && NameMatches(target.Class, window.cls) && TitleMatches(target, window.title);
}

// The result points into `windows`, so it holds only as long as that vector is neither changed nor
// destroyed.
const WindowInfo* PickWindow(const WindowTarget& target, const std::vector<WindowInfo>& windows) {
    for (const WindowInfo& w : windows)
        if (WindowMatches(target, w)) return &w;
    return nullptr;
}

bool WindowMoved(const WindowTarget& target, const WindowInfo& window) {
    return target.Origin && (target.Origin->x != window.left || target.Origin->y != window.top);
}

// The point is not held within the client area. With left = -1920, x = 100 gives -1820.
ScreenPoint MapToScreen(const WindowInfo& window, int64_t x, int64_t y) {
    return {int64_t{window.left} + x, int64_t{window.top} + y};
}

std::optional<WindowTarget> TargetFor(const WindowInfo& window) {
    WindowTarget t;
    t.Exe = window.exe, t.Class = window.cls;
    // A title over the limit is dropped rather than cut; the rule stays "any", so it would not be
    // compared anyway.
    if (window.title.size() <= MaxWindowTitle) t.Title = window.title;
    t.Origin = ScreenPoint{window.left, window.top};
    if (t.Exe.size() > MaxWindowExe || t.Class.size() > MaxWindowClass || CheckWindow(t)) return std::nullopt;
    return t;
}

std::string DescribeWindow(const WindowTarget& target) {
    const std::string& name = !target.Title.empty() ? target.Title : !target.Class.empty() ? target.Class : target.Exe;
    // Compares addresses, not text: it asks whether the program file was itself the name chosen,
    // which avoids "a.exe (a.exe)". A title that merely reads the same still gets the suffix.
    if (target.Exe.empty() || &name == &target.Exe) return name;
    return name + " (" + target.Exe + ")";
}

}  // namespace orvane::timeline
