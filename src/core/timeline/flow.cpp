#include "core/timeline/flow.h"

#include "core/text/format.h"
#include "core/timeline/event.h"

namespace orvane::timeline {
namespace {

bool IsControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

std::optional<std::string> CheckLabel(std::string_view label) {
    size_t count = 0;
    for (size_t i = 0; i < label.size();) {
        bool valid = false;
        const char32_t c = text::DecodeUtf8(label, i, valid);
        if (!valid || IsControl(c)) return "이름표에 넣을 수 없는 글자가 있어요";
        if (++count > MaxLabelChars) return "이름표는 40자까지 넣을 수 있어요";
    }
    return std::nullopt;
}

// One outcome: its value among `allowed`, and a label exactly when it jumps.
std::optional<std::string> CheckOutcome(std::string_view value, std::string_view to,
                                        std::initializer_list<std::string_view> allowed, std::string_view what) {
    bool known = false;
    for (std::string_view a : allowed) known = known || a == value;
    if (!known) return std::string(what) + " 할 일 오류";
    if (value == "jump" && to.empty()) return "이동할 이름표를 정하세요";
    if (value != "jump" && !to.empty()) return "이동하지 않는 결과에는 이름표를 넣을 수 없어요";
    return std::nullopt;
}

std::optional<std::string> CheckJump(const Event& e) {
    if (e.To.empty()) return "이동할 이름표를 정하세요";
    if (e.Times < 0 || e.Times > MaxJumpTimes) return "반복 횟수는 0~10000으로 입력하세요 (0은 멈출 때까지)";
    return std::nullopt;
}

bool HasOutcome(const Event& e) {
    return e.OnTimeout != DefaultOnTimeout || !e.OnTimeoutTo.empty() || e.OnFound != DefaultOnFound ||
           !e.OnFoundTo.empty();
}

// A step that takes time whatever the screen shows: a delay before it, or a
// plain wait of some length.
bool Timed(const Event& e) { return e.DelayMs > 0 || (e.Type == "wait" && e.Ms > 0); }

// A timed-out colour or picture wait has waited its `ms` (at least 1): a loop
// closed by it always takes that long.
// A window wait, its own `wait_ms` when that is not zero.
bool TimeoutTakesTime(const Event& e) {
    if (e.Type == "wait_color" || e.Type == "wait_image") return true;
    return e.Window && e.Window->WaitMs > 0;
}

Error StepError(size_t n, std::string_view message) {
    return Error(std::to_string(n) + ": " + std::string(message));
}

struct Edge {
    size_t from;          // 0-based
    std::string_view to;  // label
};

// Every jump of the macro, in step order: jump steps and outcomes that jump.
std::vector<Edge> EdgesOf(const std::vector<Event>& events, bool timedOnly) {
    std::vector<Edge> out;
    for (size_t i = 0; i < events.size(); ++i) {
        const Event& e = events[i];
        if (e.Type == "jump") out.push_back({i, e.To});
        if (e.OnFound == "jump") out.push_back({i, e.OnFoundTo});
        if (e.OnTimeout == "jump" && !(timedOnly && TimeoutTakesTime(e))) out.push_back({i, e.OnTimeoutTo});
    }
    return out;
}

Status CheckLoops(const std::vector<Event>& events, const Marks& marks) {
    // timed[i]: steps before i that take time, so a range is checked in one step.
    std::vector<size_t> timed(events.size() + 1, 0);
    for (size_t i = 0; i < events.size(); ++i) timed[i + 1] = timed[i] + (Timed(events[i]) ? 1 : 0);
    for (const Edge& edge : EdgesOf(events, true)) {
        const size_t target = marks.at(edge.to);
        if (target > edge.from || timed[edge.from + 1] != timed[target]) continue;
        return StepError(edge.from + 1, "반복 구간('" + std::string(edge.to) +
                                            "'부터 여기까지)에 대기 동작이나 지연 시간이 없어 쉬지 않고 돌게 돼요");
    }
    return std::nullopt;
}

}  // namespace

bool TakesOutcome(const Event& e) { return e.Type == "wait_color" || e.Type == "wait_image" || e.Window.has_value(); }

std::optional<std::string> CheckFlowFields(const Event& e) {
    if (auto why = CheckLabel(e.Label)) return why;
    if (e.Type == "jump") {
        if (auto why = CheckJump(e)) return why;
    } else if (!e.To.empty() || e.Times != 1) {
        return "이동 설정을 넣을 수 없는 동작";
    }
    if (!HasOutcome(e)) return std::nullopt;
    if (!TakesOutcome(e)) return "대기 결과를 정할 수 없는 동작";
    if (auto why = CheckOutcome(e.OnTimeout, e.OnTimeoutTo, {"fail", "next", "end", "jump"}, "못 찾았을 때"))
        return why;
    return CheckOutcome(e.OnFound, e.OnFoundTo, {"next", "jump"}, "찾았을 때");
}

void PassLabelOn(std::vector<Event>& events, size_t i) {
    if (i >= events.size() || events[i].Label.empty()) return;
    Event* heir = i + 1 < events.size() ? &events[i + 1] : i > 0 ? &events[i - 1] : nullptr;
    if (heir && heir->Label.empty()) heir->Label = std::move(events[i].Label);
}

Marks MarksOf(const std::vector<Event>& events) {
    Marks marks;
    for (size_t i = 0; i < events.size(); ++i)
        if (!events[i].Label.empty()) marks.emplace(events[i].Label, i);
    return marks;
}

Status CheckFlow(const std::vector<Event>& events) {
    Marks marks;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i].Label.empty()) continue;
        auto [at, added] = marks.emplace(events[i].Label, i);
        if (!added)
            return StepError(i + 1, "이름표가 " + std::to_string(at->second + 1) + "번 동작과 같아요 ('" +
                                        events[i].Label + "')");
    }
    for (const Edge& edge : EdgesOf(events, false))
        if (!marks.contains(edge.to))
            return StepError(edge.from + 1, "이동할 이름표를 찾을 수 없어요 ('" + std::string(edge.to) + "')");
    return CheckLoops(events, marks);
}

}  // namespace orvane::timeline
