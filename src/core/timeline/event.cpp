/*
 * Checks macro steps and turns them into JSON and back. Validate applies the limits on the whole
 * list, then each step's own rules, then the jumps between steps, and stops at the first failure.
 * ToJson builds a document, while WriteJson appends text straight to the caller's string through
 * writeSteps and StepWriter. A new field therefore has to go into ToJson, StepWriter::write and
 * FromJson alike, at the same place in both writers. FromJson does no range checks of its own, so
 * what it reads still needs Validate.
 */
#include "core/timeline/event.h"

#include <array>
#include <charconv>
#include <string>

#include "core/text/format.h"
#include "core/timeline/color.h"
#include "core/timeline/flow.h"
#include "core/timeline/picture.h"
#include "core/timeline/typed_text.h"

namespace orvane::timeline {
namespace {

// Dropping a name without lowering the 13 would leave an empty entry, and a step with an empty
// Type would then count as known.
constexpr std::array<std::string_view, 13> kTypes = {
    "move", "click", "mouse_down", "mouse_up", "scroll", "key_down",
    "key_up", "wait", "wait_color", "click_here", "type_text", "wait_image", "jump",
};

bool OneOf(std::string_view s, std::initializer_list<std::string_view> set) {
    for (std::string_view item : set)
        if (s == item) return true;
    return false;
}

bool Outside(int64_t v, int64_t lo, int64_t hi) { return v < lo || v > hi; }

Error StepError(size_t n, std::string_view message) {
    return Error(std::to_string(n) + ": " + std::string(message));
}

Status ValidateTyping(const Event& e, size_t n) {
    if (Outside(e.CharDelayMs, 0, MaxCharDelayMs)) return StepError(n, "글자 간격 범위 오류");
    if (auto err = CheckTypedText(e.Text)) return StepError(n, err->message());
    return std::nullopt;
}

// The type is checked first, since the tests below pick their rules by it; type_text and
// wait_image then leave early through checks of their own.
Status ValidateFields(const Event& e, size_t n) {
    if (!IsKnownType(e.Type)) return StepError(n, "지원하지 않는 동작 " + text::Quote(e.Type));
    if (Outside(e.DelayMs, 0, MaxPauseMs)) return StepError(n, "잘못된 대기 시간");
    if (e.Type == "wait" && Outside(e.Ms, 0, MaxPauseMs)) return StepError(n, "잘못된 대기 시간");
    // At least 1 here, while a plain wait may be 0: the loop check in flow.cpp counts a timed-out
    // colour wait as taking time.
    if (e.Type == "wait_color" && Outside(e.Ms, 1, MaxPauseMs)) return StepError(n, "잘못된 대기 시간");
    if (OneOf(e.Type, {"key_down", "key_up"}) && Outside(e.Key, 1, MaxKey))
        return StepError(n, "키 코드 범위 오류");
    if (OneOf(e.Type, {"click", "mouse_down", "mouse_up", "click_here"}) &&
        !OneOf(e.Button, {"left", "right", "middle"}))
        return StepError(n, "클릭 버튼 오류");
    if (Outside(e.Delta, -MaxWheel, MaxWheel)) return StepError(n, "스크롤 값 오류");
    // click_here is left out because it has no position, and wait_image because CheckPictureStep
    // checks its coordinates together with the search area.
    if (OneOf(e.Type, {"click", "move", "mouse_down", "mouse_up", "scroll", "wait_color"}) &&
        (Outside(e.X, -MaxCoordinate, MaxCoordinate) || Outside(e.Y, -MaxCoordinate, MaxCoordinate)))
        return StepError(n, "화면 좌표 범위 오류");
    if (OneOf(e.Type, {"click", "click_here"}) && Outside(e.Count, 1, 2)) return StepError(n, "클릭 횟수 오류");
    if (e.Type == "type_text") return ValidateTyping(e, n);
    if (e.Type == "wait_image") {
        // The costly check: besides time, area and sizes it decodes the picture, unless the digest
        // of its text is already known.
        if (auto why = CheckPictureStep(e)) return StepError(n, *why);
        return std::nullopt;
    }
    if (!e.Image.empty()) return StepError(n, "그림을 넣을 수 없는 동작");
    if (e.Type != "wait_color") return std::nullopt;
    if (!ParseColor(e.Color)) return StepError(n, "색상 값 오류");
    if (Outside(e.Tolerance, 0, MaxTolerance)) return StepError(n, "색상 허용 오차 범위 오류");
    if (!OneOf(e.Until, {"appears", "disappears"})) return StepError(n, "색상 대기 조건 오류");
    return std::nullopt;
}

Status ValidateStep(const Event& e, size_t n) {
    if (auto err = ValidateFields(e, n)) return err;
    if (auto why = CheckFlowFields(e)) return StepError(n, *why);
    if (!e.Window) return std::nullopt;
    if (!TakesWindow(e.Type)) return StepError(n, "창을 지정할 수 없는 동작");
    if (auto why = CheckWindow(*e.Window)) return StepError(n, *why);
    return std::nullopt;
}

}  // namespace

bool IsKnownType(std::string_view type) {
    for (std::string_view t : kTypes)
        if (t == type) return true;
    return false;
}

// Both limits on the list come before the loop, so an oversized one is refused before any picture
// is decoded. CheckFlow is last and takes the whole list, since a jump may name a label further
// on. An empty list passes.
Status Validate(const Events& events) {
    if (events.size() > MaxEvents) return Error("최대 20,000개의 동작만 지원합니다");
    if (auto err = CheckPictureTotals(events)) return err;
    for (size_t i = 0; i < events.size(); ++i)
        if (auto err = ValidateStep(events[i], i + 1)) return err;
    return CheckFlow(events);
}

// Each value left out equals the default in Event, which FromJson starts from, so nothing is lost.
// Changing a default would change what JSON written earlier means.
jsonio::OJson ToJson(const Event& e) {
    jsonio::OJson o = jsonio::OJson::object();
    o["type"] = e.Type;
    if (e.X != 0) o["x"] = e.X;
    if (e.Y != 0) o["y"] = e.Y;
    if (!e.Button.empty()) o["button"] = e.Button;
    if (e.Key != 0) o["key"] = e.Key;
    if (e.Delta != 0) o["delta"] = e.Delta;
    o["delay_ms"] = e.DelayMs;
    if (e.Ms != 0) o["ms"] = e.Ms;
    if (!e.Color.empty()) o["color"] = e.Color;
    if (e.Tolerance != 0) o["tolerance"] = e.Tolerance;
    if (!e.Until.empty()) o["until"] = e.Until;
    if (!e.Text.empty()) o["text"] = e.Text;
    if (e.CharDelayMs != 0) o["char_delay_ms"] = e.CharDelayMs;
    if (e.Count != 1) o["count"] = e.Count;
    if (!e.Image.empty()) o["image"] = e.Image;
    if (e.W != 0) o["w"] = e.W;
    if (e.H != 0) o["h"] = e.H;
    if (e.Threshold != DefaultThreshold) o["threshold"] = e.Threshold;
    if (e.ScaleMin != DefaultScale) o["scale_min"] = e.ScaleMin;
    if (e.ScaleMax != DefaultScale) o["scale_max"] = e.ScaleMax;
    if (e.Action != DefaultAction) o["action"] = e.Action;
    if (e.Dx != 0) o["dx"] = e.Dx;
    if (e.Dy != 0) o["dy"] = e.Dy;
    if (e.Window) o["window"] = ToJson(*e.Window);
    if (!e.Label.empty()) o["label"] = e.Label;
    if (!e.To.empty()) o["to"] = e.To;
    // Until stopped (0) is always written; a plain step has no count at all.
    if (e.Times != 1) o["times"] = e.Times;
    if (e.OnTimeout != DefaultOnTimeout) o["on_timeout"] = e.OnTimeout;
    if (!e.OnTimeoutTo.empty()) o["on_timeout_to"] = e.OnTimeoutTo;
    if (e.OnFound != DefaultOnFound) o["on_found"] = e.OnFound;
    if (!e.OnFoundTo.empty()) o["on_found_to"] = e.OnFoundTo;
    return o;
}

jsonio::OJson ToJson(const Events& events) {
    jsonio::OJson a = jsonio::OJson::array();
    for (const Event& e : events) a.push_back(ToJson(e));
    return a;
}

namespace {

// Writes the steps of one list as text, one write call per step. depth_ is the nesting level of a
// step's braces; its keys and a nested window sit one deeper.
class StepWriter {
public:
    StepWriter(std::string& out, jsonio::Layout layout, int depth)
        : out_(out), layout_(layout), depth_(depth) {}

    void write(const Event& e) {
        out_ += '{';
        // The same writer serves the whole list, so the previous step has left this false.
        first_ = true;
        key("type");
        jsonio::WriteStringTo(out_, e.Type);
        number("x", e.X);
        number("y", e.Y);
        text("button", e.Button);
        number("key", e.Key);
        number("delta", e.Delta);
        key("delay_ms");
        integer(e.DelayMs);
        number("ms", e.Ms);
        text("color", e.Color);
        number("tolerance", e.Tolerance);
        text("until", e.Until);
        text("text", e.Text);
        number("char_delay_ms", e.CharDelayMs);
        number("count", e.Count, 1);
        text("image", e.Image);
        number("w", e.W);
        number("h", e.H);
        number("threshold", e.Threshold, DefaultThreshold);
        number("scale_min", e.ScaleMin, DefaultScale);
        number("scale_max", e.ScaleMax, DefaultScale);
        // Spelled out because text() would drop an empty Action, which ToJson does write.
        if (e.Action != DefaultAction) {
            key("action");
            jsonio::WriteStringTo(out_, e.Action);
        }
        number("dx", e.Dx);
        number("dy", e.Dy);
        if (e.Window) {  // rare, and small: the document writer's own form
            key("window");
            jsonio::WriteTo(out_, ToJson(*e.Window), layout_, depth_ + 1);
        }
        text("label", e.Label);
        text("to", e.To);
        number("times", e.Times, 1);
        text("on_timeout", e.OnTimeout, DefaultOnTimeout);
        text("on_timeout_to", e.OnTimeoutTo);
        text("on_found", e.OnFound, DefaultOnFound);
        text("on_found_to", e.OnFoundTo);
        jsonio::NewlineTo(out_, layout_, depth_);
        out_ += '}';
    }

private:
    // Keys are plain ASCII: no escaping to do.
    void key(std::string_view k) {
        // The comma goes before a key instead of after a value, so skipped fields leave none
        // hanging.
        if (!first_) out_ += ',';
        first_ = false;
        jsonio::NewlineTo(out_, layout_, depth_ + 1);
        out_ += '"';
        out_ += k;
        out_ += layout_ == jsonio::Layout::Indented ? "\": " : "\":";
    }
    void integer(int64_t v) {
        // The longest int64_t takes 20 characters, sign included, so to_chars cannot run out of
        // room.
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
    }
    void text(std::string_view k, const std::string& v, std::string_view omitted = {}) {
        if (v.empty() || v == omitted) return;
        key(k);
        jsonio::WriteStringTo(out_, v);
    }
    // `omitted` has to be the field's default in Event: count 1 is skipped and 2 written, while
    // times 0 is written because its default is 1.
    void number(std::string_view k, int64_t v, int64_t omitted = 0) {
        if (v == omitted) return;
        key(k);
        integer(v);
    }

    std::string& out_;
    jsonio::Layout layout_;
    int depth_;
    bool first_ = true;
};

}  // namespace

namespace {

// at(i) may hand back the same Event each time, refilled, so a step is written out before the next
// one is asked for.
template <class StepAt>
void writeSteps(std::string& out, size_t count, StepAt&& at, jsonio::Layout layout, int depth) {
    if (count == 0) {
        out += "[]";
        return;
    }
    // A guess that saves regrowing, not a limit: 1,000 compact steps set aside 64,000 bytes, and
    // long texts or pictures grow the string further.
    out.reserve(out.size() + count * (layout == jsonio::Layout::Indented ? 120 : 64));
    StepWriter step(out, layout, depth + 1);
    out += '[';
    for (size_t i = 0; i < count; ++i) {
        if (i) out += ',';
        jsonio::NewlineTo(out, layout, depth + 1);
        step.write(at(i));
    }
    jsonio::NewlineTo(out, layout, depth);
    out += ']';
}

}  // namespace

void WriteJson(std::string& out, const Events& events, jsonio::Layout layout, int depth) {
    // The return type is spelled out because the lambda would otherwise return a copy of each
    // Event.
    writeSteps(out, events.size(), [&](size_t i) -> const Event& { return events[i]; }, layout, depth);
}

void WriteJson(std::string& out, size_t count, const std::function<void(size_t, Event&)>& make,
               jsonio::Layout layout, int depth) {
    // One Event for all the steps, so its strings can reuse their memory. It is not reset between
    // calls: make finds the previous step's values in it and has to overwrite or clear them.
    Event step;
    writeSteps(
        out, count,
        [&](size_t i) -> const Event& {
            make(i, step);
            return step;
        },
        layout, depth);
}

// Each read is skipped once err is set, so the first bad member is the one reported, and out then
// holds just what was read before it.
Status FromJson(const jsonio::Json& v, Event& out) {
    using namespace jsonio;
    // Puts the defaults in place before any key is read, and drops whatever a reused out still
    // held, Window included.
    out = Event{};
    if (auto err = ExpectObject(v, "a step")) return err;
    Status err;
    if (!err) err = ReadString(Member(v, "type"), "type", out.Type);
    if (!err) err = ReadInt(Member(v, "x"), "x", out.X);
    if (!err) err = ReadInt(Member(v, "y"), "y", out.Y);
    if (!err) err = ReadString(Member(v, "button"), "button", out.Button);
    if (!err) err = ReadInt(Member(v, "key"), "key", out.Key);
    if (!err) err = ReadInt(Member(v, "delta"), "delta", out.Delta);
    if (!err) err = ReadInt(Member(v, "delay_ms"), "delay_ms", out.DelayMs);
    if (!err) err = ReadInt(Member(v, "ms"), "ms", out.Ms);
    if (!err) err = ReadString(Member(v, "color"), "color", out.Color);
    if (!err) err = ReadInt(Member(v, "tolerance"), "tolerance", out.Tolerance);
    if (!err) err = ReadString(Member(v, "until"), "until", out.Until);
    if (!err) err = ReadString(Member(v, "text"), "text", out.Text);
    if (!err) err = ReadInt(Member(v, "char_delay_ms"), "char_delay_ms", out.CharDelayMs);
    if (!err) err = ReadInt(Member(v, "count"), "count", out.Count);
    if (!err) err = ReadString(Member(v, "image"), "image", out.Image);
    if (!err) err = ReadInt(Member(v, "w"), "w", out.W);
    if (!err) err = ReadInt(Member(v, "h"), "h", out.H);
    if (!err) err = ReadInt(Member(v, "threshold"), "threshold", out.Threshold);
    if (!err) err = ReadInt(Member(v, "scale_min"), "scale_min", out.ScaleMin);
    if (!err) err = ReadInt(Member(v, "scale_max"), "scale_max", out.ScaleMax);
    if (!err) err = ReadString(Member(v, "action"), "action", out.Action);
    if (!err) err = ReadInt(Member(v, "dx"), "dx", out.Dx);
    if (!err) err = ReadInt(Member(v, "dy"), "dy", out.Dy);
    if (!err) err = ReadString(Member(v, "label"), "label", out.Label);
    if (!err) err = ReadString(Member(v, "to"), "to", out.To);
    if (!err) err = ReadInt(Member(v, "times"), "times", out.Times);
    if (!err) err = ReadString(Member(v, "on_timeout"), "on_timeout", out.OnTimeout);
    if (!err) err = ReadString(Member(v, "on_timeout_to"), "on_timeout_to", out.OnTimeoutTo);
    if (!err) err = ReadString(Member(v, "on_found"), "on_found", out.OnFound);
    if (!err) err = ReadString(Member(v, "on_found_to"), "on_found_to", out.OnFoundTo);
    // "#FFAA00" becomes "#ffaa00", so two spellings of a colour compare equal. Text that is no
    // colour stays as it is, and Validate refuses it on a wait_color step.
    if (!err) out.Color = LowerColor(std::move(out.Color));
    // Window is made only when the key is there, so a step without one keeps nullopt. It has to
    // exist before FromJson can fill it.
    if (const Json* w = err ? nullptr : Member(v, "window")) {
        out.Window.emplace();
        err = FromJson(*w, *out.Window);
    }
    return err;
}

// A missing key and a JSON null both give an empty list. Reading stops at the first bad step with
// the earlier ones already in out, so after an error out is incomplete. `key` serves only the
// message.
Status FromJson(const jsonio::Json* v, std::string_view key, Events& out) {
    out.clear();
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_array())
        return Error("json: \"" + std::string(key) + "\" must be an array, not " + v->type_name());
    out.reserve(v->size());
    for (const auto& item : *v) {
        Event e;
        if (auto err = FromJson(item, e)) return err;
        out.push_back(std::move(e));
    }
    return std::nullopt;
}

}  // namespace orvane::timeline
