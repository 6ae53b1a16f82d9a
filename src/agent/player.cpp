#include "agent/player.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "agent/image_wait.h"
#include "agent/run_flow.h"
#include "agent/run_report.h"
#include "agent/variation.h"
#include "agent/window_find.h"
#include "agent/window_input.h"
#include "core/hotkeys/keys.h"
#include "core/profiles/run_limits.h"
#include "core/timeline/color.h"
#include "core/timeline/picture.h"
#include "core/timeline/flow.h"
#include "core/timeline/typed_text.h"

namespace orvane::agent {

namespace {

namespace mouseflag = platform::mouseflag;

struct ButtonFlags {
    uint32_t press, release;
};

ButtonFlags flagsFor(const std::string& button) {
    if (button == "right") return {mouseflag::RightDown, mouseflag::RightUp};
    if (button == "middle") return {mouseflag::MiddleDown, mouseflag::MiddleUp};
    return {mouseflag::LeftDown, mouseflag::LeftUp};  // "left"; validation lets no other name through
}

Status cursor(platform::Injector& d, int64_t x, int64_t y) {
    if (auto err = d.setCursor(static_cast<int32_t>(x), static_cast<int32_t>(y)))
        return Error::wrap("SetCursorPos: ", *err);
    return std::nullopt;
}

Status key(platform::Injector& d, int64_t vk, bool up) {
    if (auto err = d.sendKey(static_cast<uint16_t>(vk & 0xFFFF), up))
        return Error::wrap("SendInput keyboard: ", *err);
    return std::nullopt;
}

Status mouse(platform::Injector& d, uint32_t flags, uint32_t data) {
    if (auto err = d.sendMouse(flags, data)) return Error::wrap("SendInput mouse: ", *err);
    return std::nullopt;
}

bool validSettings(const PlaySettings& s) {
    using profiles::PlayLimit, profiles::Within;
    const bool key = s.pressKey == 0 || (Within(PlayLimit("press_key"), static_cast<double>(s.pressKey)) &&
                                         Within(PlayLimit("press_key_mods"), static_cast<double>(s.pressKeyMods)));
    return key && Within(PlayLimit("repeat"), static_cast<double>(s.repeat)) && Within(PlayLimit("speed"), s.speed) &&
           Within(PlayLimit("countdown"), static_cast<double>(s.countdown));
}

// The modifier keys of hotkeymod bits, in the order a key run presses them.
std::vector<uint16_t> modifierKeys(int64_t mods) {
    namespace hk = platform::hotkeymod;
    std::vector<uint16_t> keys;
    if (mods & hk::Control) keys.push_back(platform::vk::LControl);
    if (mods & hk::Alt) keys.push_back(platform::vk::LMenu);
    if (mods & hk::Shift) keys.push_back(platform::vk::LShift);
    if (mods & hk::Win) keys.push_back(platform::vk::LWin);
    return keys;
}

// While the user holds a modifier at the start of a run, how often the run
// looks again. Only while held: an idle agent and a playing run never poll.
constexpr auto modifierPoll = std::chrono::milliseconds(20);
// How long a run waits for the modifiers to be let go before it fails: a key
// whose release never arrived (a program that crashed holding it, a remote
// session cut off) would otherwise keep a run that never starts.
constexpr auto modifierHoldLimit = std::chrono::seconds(10);

// "Ctrl·Alt": the held modifiers by name, in a fixed order.
std::string modifierNames(uint32_t held) {
    namespace modifier = platform::modifier;
    const std::pair<uint32_t, const char*> names[] = {
        {modifier::Ctrl, "Ctrl"}, {modifier::Shift, "Shift"}, {modifier::Alt, "Alt"}, {modifier::Win, "Win"}};
    std::string out;
    for (const auto& [bit, name] : names)
        if (held & bit) out += (out.empty() ? "" : "·") + std::string(name);
    return out;
}

// How long before a step's due time its window is looked for: finding it
// among 200 windows takes well under a millisecond, bringing it to the front
// a few; both are over before the step is due.
constexpr auto windowLead = std::chrono::milliseconds(30);

// One playback run, on its own thread. Owns its copy of the macro, its
// schedule and what it has pressed and not yet released. It sends input and
// reads the screen; the agent hears only how it ends.
class Run {
public:
    Run(Agent& agent, platform::Injector& input, platform::Screen& screen, uint64_t id,
        std::shared_ptr<platform::StopSignal> stop, std::shared_ptr<RunLog> log, timeline::Events steps,
        PlaySettings settings, platform::Clock::time_point countdownEnd)
        : agent_(agent), input_(input), screen_(screen), id_(id), stop_(std::move(stop)),
          log_(std::move(log)), steps_(std::move(steps)), settings_(settings), countdownEnd_(countdownEnd),
          variation_(settings.jitter, settings.scatter, static_cast<uint64_t>(settings.seed.value_or(0)),
                     screen_.bounds()),
          flow_(steps_) {
        if (settings_.minutes > 0) endsAt_ = countdownEnd_ + std::chrono::minutes(settings_.minutes);
    }

    void operator()() {
        input_.raisePlaybackPriority();
        RunEnd how = RunEnd::Stopped;
        if (auto err = input_.beginRun(*stop_))
            how = stop_->raised() ? RunEnd::Stopped : fail(*err);
        else
            how = playAll();
        end(how);
    }

private:
    RunEnd playAll() {
        if (!stop_->waitUntil(countdownEnd_)) return RunEnd::Stopped;
        schedule_.emplace(countdownEnd_);
        schedule_->arrive(input_.now());
        const bool unbounded = settings_.untilStopped || settings_.minutes > 0;
        for (int64_t pass = 0; unbounded || pass < settings_.repeat; ++pass) {
            if (unbounded && flow_.passSpins(input_.now()))
                return fail(Error("반복 재생이 한 번에 1ms도 걸리지 않고 1,000번 이어서 돌아 재생을 멈췄어요 "
                                  "(지연 시간이나 대기 동작을 넣으세요)"));
            log_->progress().atPass(pass + 1);
            if (auto how = playPass()) return *how;
            log_->passDone();
        }
        return RunEnd::Finished;
    }

    // One pass of the macro, the flow going where jumps and outcomes send it.
    std::optional<RunEnd> playPass() {
        flow_.startPass();
        for (size_t i = 0; i < steps_.size(); i = next_) {
            next_ = i + 1;
            log_->stepPlayed();
            if (auto how = playStep(steps_[i], i + 1)) return how;
            log_->progress().stepDone(static_cast<int64_t>(i + 1), schedule_->nominalMs());
        }
        return std::nullopt;
    }

    // How the run ends here, or nothing when it goes on. n: the step's
    // position in the macro, from 1.
    std::optional<RunEnd> playStep(const timeline::Event& step, size_t n) {
        const bool waitStep = step.Type == "wait" || step.Type == "wait_color";
        // The first step after the countdown comes exactly on time; a wait
        // step (for a time or for a colour) and a jump inject nothing, so an
        // offset would change nothing but their length.
        const bool inert = waitStep || step.Type == "jump";
        const auto offset = inert || !begun_ ? platform::Clock::duration{} : variation_.offset();
        begun_ = true;
        if (auto how = waitForDue(step.DelayMs, offset, step.Window ? &step : nullptr, n)) return how;
        if (std::exchange(windowMissed_, false)) return std::nullopt;  // its rule goes on without it
        if (step.Type == "wait_color") return waitForColor(onScreen(step), n);
        if (step.Type == "wait_image") return waitForImage(step, n);
        if (step.Type == "jump") return jump(n - 1);
        if (waitStep) {
            // Each wake-up may find a stall; and catching up never shortens a
            // wait step, so it counts from the moment it begins.
            const auto begins = input_.now();
            schedule_->arrive(begins);
            schedule_->reanchor(begins);
            if (auto how = waitForDue(step.Ms)) return how;
            const auto now = input_.now();
            schedule_->arrive(now);
            reached(now);
            return std::nullopt;
        }
        // A wait may end at the very moment of a stop: never inject after one.
        if (stop_->raised()) return RunEnd::Stopped;
        if (!injectedAny_)
            if (auto how = holdWhileModifiersHeld()) return how;
        const auto now = input_.now();
        const auto late = schedule_->arrive(now);
        const timeline::Event placed = place(onScreen(step));
        if (pressesKey(step)) {
            if (auto how = pressKeyInstead(step)) return how;
        } else if (const auto to = postedTo(step); to && step.Type == "type_text") {
            if (auto how = postTyped(step, *to, n)) return how;
        } else if (to) {
            if (auto err = post(placed, *to, n)) return fail(*err);
        } else {
            if (auto how = perform(placed)) return how;
            track(step);
        }
        injectedAny_ = true;
        log_->injected(late);
        reached(now);
        // A step that waited for its window alone: found, its rule may jump
        // (after its input, as a wait's after its wait).
        return step.Window ? found(n) : std::nullopt;
    }

    // Finds the step's window shortly before its due time, so that finding
    // it (and bringing it to the front) costs the schedule nothing; a window
    // that is not there yet is waited for, and that wait counts as a hold.
    // How the run ends here, or nothing when it goes on.
    std::optional<RunEnd> findAhead(const timeline::Event& step, size_t n) {
        const timeline::WindowTarget& target = *step.Window;
        // A session whose programs' windows cannot be seen (Wayland) ends the
        // run here at once rather than after the wait's whole time.
        if (auto cannot = agent_.session().limits().windows; !cannot.empty())
            return fail(Error(std::to_string(n) + ": " + cannot));
        if (target.Background)
            if (auto why = screen_.cannotPostToWindows())
                return fail(Error(std::to_string(n) + ": 창에 직접 보내기를 쓸 수 없어요: " + why->message()));
        const auto lookAt = schedule_->due() - windowLead;
        if (input_.now() < lookAt && !stop_->waitRoughlyUntil(lookAt)) return RunEnd::Stopped;
        WindowFind found = lookFor(target);
        log_->lookedFor(target, found.how == WindowLook::Found ? &found.window : nullptr, found.waited);
        if (found.how == WindowLook::Stopped) return RunEnd::Stopped;
        if (found.how == WindowLook::Missing) return windowMissing(n, target);
        if (const auto now = input_.now(); now > schedule_->due()) schedule_->holdEndsAt(now);
        // A wait only watches: its window comes forward for input it sends.
        const bool watches = step.Type == "wait_color" || (step.Type == "wait_image" && step.Action == "none");
        if (!target.Background && !watches) toFront(found.window);
        window_ = {target, found.window};
        return std::nullopt;
    }

    // The window did not appear within its wait: the step's time-out rule
    // says what follows (the run fails by default). Going on, the step is
    // left out, and the wait counts as a hold, as a colour wait's does.
    std::optional<RunEnd> windowMissing(size_t n, const timeline::WindowTarget& target) {
        const auto now = input_.now();
        schedule_->holdEndsAt(now);
        reached(now);
        windowMissed_ = true;
        return timedOut(n, Error(windowMissingMessage(n, target)));
    }

    // The window the run found for this target last, when it is still the
    // target's (one question to the desktop); else a search of the desktop.
    WindowFind lookFor(const timeline::WindowTarget& target) {
        if (window_ && timeline::SameWindow(window_->target, target))
            if (auto again = screen_.window(window_->window.handle); again && timeline::WindowMatches(target, *again))
                return {WindowLook::Found, std::move(*again), {}};
        int looks = 0;
        auto look = [&] {
            if (looks++ == 1) log_->waitingForWindow(true);  // the first look missed it
            return screen_.findWindow(target);
        };
        WindowFind found = findWindow(target, look, *stop_, [this] { return input_.now(); });
        log_->waitingForWindow(false);
        return found;
    }

    // Before the first input into a window, and again whenever another
    // window or the user took the front meanwhile, so that keys go where the
    // clicks go. Refused, the step goes on: a click brings its window forward.
    void toFront(timeline::WindowInfo& w) {
        if (w.handle == frontHandle_ && !w.minimized) return;
        (void)input_.bringToFront(w.handle);
        frontHandle_ = w.handle;
        if (!w.minimized) return;
        if (auto restored = screen_.window(w.handle)) w = std::move(*restored);  // its real place now
    }

    // The step with its point on the screen: a point in a window maps
    // through the window's client area as it was just found.
    timeline::Event onScreen(const timeline::Event& step) const {
        if (!step.Window || !window_) return step;
        timeline::Event mapped = step;
        const auto at = timeline::MapToScreen(window_->window, step.X, step.Y);
        mapped.X = at.x, mapped.Y = at.y;
        return mapped;
    }

    // The window a step's input is posted to, or nothing when it is played
    // as input of the desktop: a step sent to its window, and a key without
    // a window of its own after one (it goes where the last step went).
    std::optional<uint64_t> postedTo(const timeline::Event& step) const {
        if (!window_ || !window_->target.Background) return std::nullopt;
        if (step.Window) return step.Window->Background ? std::optional(window_->window.handle) : std::nullopt;
        if (step.Type == "key_down" || step.Type == "key_up" || step.Type == "type_text") return window_->window.handle;
        return std::nullopt;
    }

    Status post(const timeline::Event& placed, uint64_t handle, size_t n) {
        backgroundHandle_ = handle;
        const bool mouse = placed.Type != "key_down" && placed.Type != "key_up";
        if (mouse) lastPosted_ = {placed.X, placed.Y};
        for (const auto& m : background_.messages(placed))
            if (auto err = input_.postToWindow(handle, m.message, m.wParam, static_cast<int32_t>(lastPosted_.x),
                                                 static_cast<int32_t>(lastPosted_.y)))
                return Error(std::to_string(n) + ": 창에 직접 보내지 못했어요: " + err->message());
        return std::nullopt;
    }

    bool pressesKey(const timeline::Event& step) const {
        return settings_.pressKey != 0 && (step.Type == "click" || step.Type == "click_here");
    }

    // A key run's press in place of a click: the modifiers down, the key
    // down and up, the modifiers up again (twice for a double-click).
    std::optional<RunEnd> pressKeyInstead(const timeline::Event& step) {
        const std::vector<uint16_t> mods = modifierKeys(settings_.pressKeyMods);
        for (int i = 0; i < (step.Count == 2 ? 2 : 1); ++i) {
            for (uint16_t m : mods)
                if (auto err = key(input_, m, false)) return fail(*err);
            if (auto err = key(input_, settings_.pressKey, false)) return fail(*err);
            if (auto err = key(input_, settings_.pressKey, true)) return fail(*err);
            for (auto m = mods.rbegin(); m != mods.rend(); ++m)
                if (auto err = key(input_, *m, true)) return fail(*err);
        }
        return std::nullopt;
    }

    // The step's input. Typing and a double-click wait between their parts,
    // and what comes after them counts from their end, as after a hold.
    std::optional<RunEnd> perform(const timeline::Event& step) {
        if (step.Type == "type_text") return typeText(step);
        if (auto err = playEvent(input_, step)) return fail(*err);
        if (step.Count != 2 || (step.Type != "click" && step.Type != "click_here")) return std::nullopt;
        if (!stop_->waitUntil(input_.now() + doubleClickGap(input_.doubleClickTime())) || stop_->raised())
            return RunEnd::Stopped;
        if (auto err = playEvent(input_, step)) return fail(*err);
        schedule_->holdEndsAt(input_.now());
        return std::nullopt;
    }

    // Character by character, each CharDelayMs (scaled) after the one
    // before on the run's schedule; a stop ends it between two characters.
    // `typeOne` gets a character and those after it.
    std::optional<RunEnd> eachChar(const timeline::Event& step,
                                   const std::function<Status(char32_t, std::u32string_view)>& typeOne) {
        const std::u32string chars = timeline::TypedChars(step.Text);
        for (size_t i = 0; i < chars.size(); ++i) {
            if (i > 0 && step.CharDelayMs > 0) {
                if (auto how = waitForDue(step.CharDelayMs)) return how;
                schedule_->arrive(input_.now());
            }
            if (stop_->raised()) return RunEnd::Stopped;
            if (auto err = typeOne(chars[i], std::u32string_view(chars).substr(i + 1))) return fail(*err);
        }
        schedule_->holdEndsAt(input_.now());
        return std::nullopt;
    }

    std::optional<RunEnd> typeText(const timeline::Event& step) {
        typing_ = true;
        auto how = eachChar(step, [this](char32_t c, std::u32string_view next) { return typeChar(c, next); });
        if (!how) endTyping();
        return how;
    }

    // Typing into a window whose input is posted: each character as the
    // messages a key of it gives, with no keyboard layout changed.
    std::optional<RunEnd> postTyped(const timeline::Event& step, uint64_t handle, size_t n) {
        backgroundHandle_ = handle;
        return eachChar(step, [&](char32_t c, std::u32string_view) -> Status {
            for (const auto& m : background_.typed(c))
                if (auto err = input_.postToWindow(handle, m.message, m.wParam, static_cast<int32_t>(lastPosted_.x),
                                                     static_cast<int32_t>(lastPosted_.y)))
                    return Error(std::to_string(n) + ": 창에 직접 보내지 못했어요: " + err->message());
            return std::nullopt;
        });
    }

    // A line break and a tab as the Enter and Tab keys, every other
    // character as itself.
    Status typeChar(char32_t c, std::u32string_view next) {
        if (c != U'\n' && c != U'\t') {
            if (auto err = input_.typeChar(c, next)) return Error::wrap("SendInput keyboard: ", *err);
            return std::nullopt;
        }
        const int64_t vk = c == U'\n' ? platform::vk::Return : platform::vk::Tab;
        if (auto err = key(input_, vk, false)) return err;
        heldKeys_.insert(vk);
        if (auto err = key(input_, vk, true)) return err;
        heldKeys_.erase(vk);
        return std::nullopt;
    }

    void endTyping() {
        if (typing_) input_.endTyping();
        typing_ = false;
    }

    // Samples the step's pixel from its due time on, every colorSampleEvery,
    // until the screen shows what it waits for or its `ms` (never scaled by
    // the speed) have passed. When it holds, the schedule goes on from that
    // moment: the wait counts neither as lateness nor as run length.
    std::optional<RunEnd> waitForColor(const timeline::Event& step, size_t n) {
        // A session that shows no program the screen (Wayland) ends the run
        // here at once rather than after the wait's whole time.
        if (auto cannot = agent_.session().limits().colours; !cannot.empty())
            return fail(Error(std::to_string(n) + ": " + cannot));
        const auto begins = input_.now();
        schedule_->arrive(begins);  // a stall before the wait is no part of it
        const auto want = timeline::ParseColor(step.Color).value_or(timeline::Rgb{});
        const auto deadline = std::min(begins + std::chrono::milliseconds(step.Ms), endsAt_);
        Status lastRead;
        for (auto next = begins;;) {
            lastRead = std::nullopt;
            auto seen = screen_.readPixel(static_cast<int32_t>(step.X), static_cast<int32_t>(step.Y));
            if (!seen) lastRead = seen.error();
            const bool shows = seen && timeline::ColorMatches(want, timeline::FromColorref(*seen), step.Tolerance);
            const auto now = input_.now();
            // An unreadable screen shows neither this colour nor its absence.
            if (seen && shows == (step.Until == "appears")) {
                schedule_->holdEndsAt(now);
                reached(now);
                return found(n);
            }
            if (next >= deadline) break;
            next = std::min(std::max(next + colorSampleEvery, now), deadline);
            if (!stop_->waitRoughlyUntil(next)) return RunEnd::Stopped;
        }
        if (deadline == endsAt_) return RunEnd::Finished;  // the run's minutes are up
        const auto now = input_.now();
        schedule_->holdEndsAt(now);
        reached(now);
        return timedOut(n, Error(colorTimeoutMessage(n, step, lastRead)));
    }

    // What follows a wait that timed out, by its step's rule: the run fails
    // with `why` (the default), goes on with the next step, ends as finished
    // or jumps. n: the step's position, from 1.
    std::optional<RunEnd> timedOut(size_t n, const Error& why) {
        const timeline::Event& step = steps_[n - 1];
        if (step.OnTimeout == timeline::DefaultOnTimeout) return fail(why);
        log_->outcomeTaken(static_cast<int64_t>(n), "timeout", step.OnTimeout, step.OnTimeoutTo);
        if (step.OnTimeout == "end") return RunEnd::Finished;
        if (step.OnTimeout == "jump") return goTo(n - 1, flow_.onTimeoutTarget(n - 1));
        return std::nullopt;
    }

    // What follows a wait whose thing showed: the next step, or a jump.
    std::optional<RunEnd> found(size_t n) {
        const timeline::Event& step = steps_[n - 1];
        if (step.OnFound != "jump") return std::nullopt;
        log_->outcomeTaken(static_cast<int64_t>(n), "found", step.OnFound, step.OnFoundTo);
        return goTo(n - 1, flow_.onFoundTarget(n - 1));
    }

    // A jump step (0-based `i`) whose delay has passed: it costs no time of
    // its own, so the steps of a loop keep the schedule they would have
    // written out one after the other.
    std::optional<RunEnd> jump(size_t i) {
        const auto now = input_.now();
        schedule_->arrive(now);
        reached(now);
        log_->loopReached(static_cast<int64_t>(i + 1), steps_[i].To);
        const size_t to = flow_.atJump(i);
        if (to == RunFlow::none) return std::nullopt;
        return goTo(i, to);
    }

    // The flow goes on at `to` (0-based) instead of the step after `from`.
    std::optional<RunEnd> goTo(size_t from, size_t to) {
        next_ = to;
        if (!flow_.landed(from, to, input_.now())) return std::nullopt;
        return fail(Error(std::to_string(from + 1) +
                          ": 반복 구간이 한 번에 1ms도 걸리지 않고 1,000번 이어서 돌아 재생을 멈췄어요 "
                          "(지연 시간이나 대기 동작을 넣으세요)"));
    }

    // Looks for the step's picture from its due time on (watchForPicture).
    // Once the screen shows what the step waits for, the schedule goes on
    // from that moment, as after a colour wait, and a picture that appeared
    // gets the step's action at its centre plus the offset.
    std::optional<RunEnd> waitForImage(const timeline::Event& step, size_t n) {
        if (auto cannot = agent_.session().limits().pictures; !cannot.empty())
            return fail(Error(std::to_string(n) + ": " + cannot));
        const auto begins = input_.now();
        schedule_->arrive(begins);  // a stall before the wait is no part of it
        auto picture = timeline::DecodePicture(step.Image);
        if (!picture) return fail(Error(std::to_string(n) + ": " + picture.error().message()));
        vision::Matcher matcher(picture.value().view(), {static_cast<int>(step.ScaleMin), static_cast<int>(step.ScaleMax)});
        const std::optional<timeline::Event> cut = cutAtTheEnd(step, begins);
        if (cut && cut->Ms <= 0) return RunEnd::Finished;  // the run's minutes are up
        // A step in a window looks in its client area as found just before.
        const timeline::WindowInfo* window = step.Window && window_ ? &window_->window : nullptr;
        PictureWatch w = watchForPicture(cut ? *cut : step, matcher, screen_, *stop_,
                                               [this] { return input_.now(); }, begins, window);
        if (cut && w.end == PictureWatch::End::TimedOut) return RunEnd::Finished;
        const vision::Found best = w.place.value_or(vision::Found{});
        const vision::Found told = asTheStepSays(best, window);
        log_->lookedAt({.step = static_cast<int64_t>(n), .found = w.end == PictureWatch::End::Seen,
                        .score = vision::ScorePercent(told.Score), .x = told.X, .y = told.Y});
        if (w.end == PictureWatch::End::Stopped) return RunEnd::Stopped;
        if (w.end == PictureWatch::End::TimedOut) {
            keepMissed(n, w, window);  // before the clock is read: part of the wait
            const auto now = input_.now();
            schedule_->holdEndsAt(now);
            reached(now);
            const auto place = w.place ? std::optional(told) : std::nullopt;
            return timedOut(n, Error(imageTimeoutMessage(n, step, place, w.lastRead)));
        }
        schedule_->holdEndsAt(w.at);
        reached(w.at);
        if (step.Until == "appears" && step.Action != "none")
            if (auto how = actAt(best, step, n)) return how;
        return found(n);
    }

    // What the timed-out wait's last look saw, made small, for the page to
    // show beside the picture.
    void keepMissed(size_t n, PictureWatch& w, const timeline::WindowInfo* window) {
        if (!w.frame) return;
        const vision::Found corner = asTheStepSays({.X = w.frameArea.Left, .Y = w.frameArea.Top}, window);
        log_->missed(std::make_shared<const MissedPicture>(static_cast<int64_t>(n), std::move(*w.frame), corner.X,
                                                           corner.Y));
    }

    // The step's action at the place found, through the same path as any
    // step's input (the stop, held modifiers, scatter, a window's posted
    // input, the report).
    std::optional<RunEnd> actAt(const vision::Found& found, const timeline::Event& step, size_t n) {
        if (stop_->raised()) return RunEnd::Stopped;
        if (!injectedAny_)
            if (auto how = holdWhileModifiersHeld()) return how;
        const ActionPoint at = actionPoint(found, step);
        timeline::Event act;
        act.Type = step.Action == "move" ? "move" : "click";
        act.Button = step.Action == "right_click" ? "right" : "left";
        act.X = at.X;
        act.Y = at.Y;
        act.Count = step.Action == "double_click" ? 2 : 1;  // its two presses as a double-click step's
        act.Window = step.Window;
        const auto late = schedule_->arrive(input_.now());
        const timeline::Event placed = place(act);
        if (const auto to = postedTo(act)) {
            if (auto err = post(placed, *to, n)) return fail(*err);
        } else if (auto how = perform(placed)) {
            return how;
        }
        injectedAny_ = true;
        log_->injected(late);
        return std::nullopt;
    }

    // Waits for the next due time, `ms` (unscaled) after the current one
    // and `offset` from there. How the run ends there (stopped, or its
    // minutes up before that time), or nothing when it goes on.
    // A step in a window (`inWindow`, the n-th) has its window found first.
    std::optional<RunEnd> waitForDue(int64_t ms, platform::Clock::duration offset = {},
                                     const timeline::Event* inWindow = nullptr, size_t n = 0) {
        schedule_->advance(scaledMs(ms, settings_.speed), offset);
        if (endsAt_ != platform::Clock::time_point::max() &&
            (schedule_->due() >= endsAt_ || input_.now() >= endsAt_))
            return stop_->waitUntil(endsAt_) ? RunEnd::Finished : RunEnd::Stopped;
        if (inWindow)
            if (auto how = findAhead(*inWindow, n)) return how;
        if (!stop_->waitUntil(schedule_->due())) return RunEnd::Stopped;
        return std::nullopt;
    }

    // A run for some minutes ends at its time even inside a wait: the step
    // with its `ms` cut to what is left from `begins`, or nothing when the
    // wait ends first.
    std::optional<timeline::Event> cutAtTheEnd(const timeline::Event& step, platform::Clock::time_point begins) const {
        if (endsAt_ == platform::Clock::time_point::max()) return std::nullopt;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(endsAt_ - begins).count();
        if (left >= step.Ms) return std::nullopt;
        timeline::Event cut = step;
        cut.Ms = left;
        return cut;
    }

    // The step as it is played: with scatter, a step that places the cursor
    // lands at a point drawn around its own. While the run holds a button,
    // every point keeps the offset its press got, so a press and its release
    // meet at one point and a drag keeps its shape.
    timeline::Event place(const timeline::Event& step) {
        const auto& t = step.Type;
        if (settings_.scatter == 0 ||
            (t != "move" && t != "click" && t != "mouse_down" && t != "mouse_up" && t != "scroll"))
            return step;
        const Point at{step.X, step.Y};
        Point to;
        if (heldButtons_.empty()) {
            to = variation_.scatter(at);
            pressOffset_ = {to.x - at.x, to.y - at.y};
        } else {
            to = variation_.onScreen({at.x + pressOffset_.x, at.y + pressOffset_.y});
        }
        timeline::Event placed = step;
        placed.X = to.x;
        placed.Y = to.y;
        return placed;
    }

    void reached(platform::Clock::time_point now) {
        log_->reached(schedule_->nominalMs(), schedule_->elapsed(now));
    }

    // The first input waits while the user holds Ctrl, Shift, Alt or the
    // Windows key, so that no played key combines with a held one, for at
    // most modifierHoldLimit. How the run ends here, or nothing when it goes on.
    std::optional<RunEnd> holdWhileModifiersHeld() {
        uint32_t held = input_.heldModifiers();
        if (!held) return std::nullopt;
        log_->waitingForModifiers(true);
        const auto giveUp = input_.now() + modifierHoldLimit;
        std::optional<RunEnd> how;
        while (!how && held) {
            if (input_.now() >= giveUp)
                how = fail(Error(modifierNames(held) + " 키가 10초 동안 눌려 있어 재생을 시작하지 못했습니다"));
            else if (!stop_->waitUntil(input_.now() + modifierPoll) || stop_->raised())
                how = RunEnd::Stopped;
            else
                held = input_.heldModifiers();
        }
        log_->waitingForModifiers(false);
        if (!how) schedule_->holdEndsAt(input_.now());
        return how;
    }

    // The run ends with `err` as the agent's last error and the report's.
    RunEnd fail(const Error& err) {
        agent_.markErr(err);
        error_ = err.message();
        return RunEnd::Failed;
    }

    void track(const timeline::Event& step) {
        if (step.Type == "key_down") heldKeys_.insert(step.Key);
        if (step.Type == "key_up") heldKeys_.erase(step.Key);
        if (step.Type == "mouse_down") heldButtons_.insert(step.Button);
        if (step.Type == "mouse_up") heldButtons_.erase(step.Button);
    }

    // The report says how the run ended only once its keys and buttons are
    // released: a reader that sees it ended finds nothing of the run held.
    void end(RunEnd how) {
        endTyping();
        for (int64_t vk : heldKeys_) (void)key(input_, vk, true);
        for (const auto& button : heldButtons_) (void)mouse(input_, flagsFor(button).release, 0);
        for (const auto& m : background_.releases())
            (void)input_.postToWindow(backgroundHandle_, m.message, m.wParam, static_cast<int32_t>(lastPosted_.x),
                                        static_cast<int32_t>(lastPosted_.y));
        input_.endRun();
        log_->end(how, how == RunEnd::Failed ? error_ : std::string());
        agent_.endRun(id_);
    }

    Agent& agent_;
    platform::Injector& input_;
    platform::Screen& screen_;
    uint64_t id_;
    std::shared_ptr<platform::StopSignal> stop_;
    std::shared_ptr<RunLog> log_;
    timeline::Events steps_;
    PlaySettings settings_;
    platform::Clock::time_point countdownEnd_;  // counted from the moment the run was accepted
    Variation variation_;
    RunFlow flow_;
    size_t next_ = 0;  // the step the flow plays next (0-based)
    // When a run for some minutes ends; never, for any other run.
    platform::Clock::time_point endsAt_ = platform::Clock::time_point::max();
    std::optional<Schedule> schedule_;
    bool begun_ = false;
    bool injectedAny_ = false;
    bool typing_ = false;
    Point pressOffset_;
    std::string error_;
    std::set<int64_t> heldKeys_;
    std::set<std::string> heldButtons_;
    // The window of the last step that had one, as found then.
    struct FoundWindow {
        timeline::WindowTarget target;
        timeline::WindowInfo window;
    };
    std::optional<FoundWindow> window_;
    bool windowMissed_ = false;  // the step's window did not appear; its rule goes on
    uint64_t frontHandle_ = 0;  // the window the run last brought to the front
    // Input posted to windows, what of it is still pressed, and where it went.
    BackgroundInput background_;
    uint64_t backgroundHandle_ = 0;
    Point lastPosted_;
};

}  // namespace

std::string colorTimeoutMessage(size_t n, const timeline::Event& step, const Status& lastRead) {
    const bool appears = step.Until == "appears";
    std::string m = std::to_string(n) + ": (" + std::to_string(step.X) + ", " + std::to_string(step.Y) +
                    ") 위치" + (appears ? "에 " : "의 ") + step.Color + " 색이 " + std::to_string(step.Ms) +
                    "ms 동안 " + (appears ? "나타나지" : "사라지지") + " 않았습니다";
    if (lastRead) m += " (화면을 읽지 못했습니다: " + lastRead->message() + ")";
    return m;
}

std::chrono::milliseconds doubleClickGap(std::chrono::milliseconds systemTime) {
    return std::clamp(systemTime / 4, std::chrono::milliseconds(1), std::chrono::milliseconds(50));
}

int64_t scaledMs(int64_t ms, double speed) {
    return static_cast<int64_t>(static_cast<double>(ms) / speed);  // truncates toward zero
}

Status playEvent(platform::Injector& d, const timeline::Event& step) {
    const auto& t = step.Type;
    if (t == "key_down" || t == "key_up") return key(d, step.Key, t == "key_up");
    if (t == "move") return cursor(d, step.X, step.Y);
    const bool here = t == "click_here";  // wherever the cursor is: nothing moves
    if (!here && t != "click" && t != "mouse_down" && t != "mouse_up" && t != "scroll")
        return std::nullopt;
    if (!here)
        if (auto err = cursor(d, step.X, step.Y)) return err;
    if (t == "scroll") return mouse(d, mouseflag::Wheel, static_cast<uint32_t>(step.Delta));
    const auto flags = flagsFor(step.Button);
    if (t != "mouse_up")
        if (auto err = mouse(d, flags.press, 0)) return err;
    if (t != "mouse_down") return mouse(d, flags.release, 0);
    return std::nullopt;
}

namespace {

// How many times each step plays in one pass when every loop runs its count
// and no outcome jumps: the product of (times + 1) over the loops around it,
// by one sweep (a loop multiplies from its label on and divides after its
// jump). Infinite inside a loop until stopped.
std::vector<double> playsPerPass(const timeline::Events& steps) {
    std::vector<double> enter(steps.size() + 1, 1), leave(steps.size() + 1, 1);
    const timeline::Marks marks = timeline::MarksOf(steps);
    for (size_t j = 0; j < steps.size(); ++j) {
        if (steps[j].Type != "jump") continue;
        const auto it = marks.find(steps[j].To);
        if (it == marks.end() || it->second > j) continue;  // a jump forward repeats nothing
        const double factor = steps[j].Times == 0 ? HUGE_VAL : static_cast<double>(steps[j].Times + 1);
        enter[it->second] *= factor;
        leave[j + 1] *= factor;
    }
    std::vector<double> plays(steps.size());
    double running = 1;
    for (size_t i = 0; i < steps.size(); ++i) {
        running = running / leave[i] * enter[i];
        if (std::isnan(running)) running = HUGE_VAL;  // inf / inf: still inside a loop until stopped
        plays[i] = running;
    }
    return plays;
}

}  // namespace

int64_t plannedMs(const timeline::Events& steps, const PlaySettings& settings) {
    if (settings.minutes > 0) return settings.minutes * 60000;
    if (settings.untilStopped) return 0;
    const std::vector<double> plays = playsPerPass(steps);
    double pass = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        int64_t ms = scaledMs(steps[i].DelayMs, settings.speed);
        if (steps[i].Type == "wait") ms += scaledMs(steps[i].Ms, settings.speed);
        if (steps[i].Type == "type_text" && steps[i].CharDelayMs > 0) {
            const auto chars = static_cast<int64_t>(timeline::TypedCharCount(steps[i].Text));
            ms += std::max<int64_t>(chars - 1, 0) * scaledMs(steps[i].CharDelayMs, settings.speed);
        }
        if (ms > 0) pass += static_cast<double>(ms) * plays[i];
    }
    const double all = pass * static_cast<double>(settings.repeat);
    // Past what any run could last (a loop until stopped), no length at all.
    return all < 9.0e15 ? static_cast<int64_t>(all) : 0;
}

Status checkRunLength(const PlaySettings& s) {
    if (s.untilStopped && s.minutes != 0) return Error("'멈출 때까지'와 '몇 분 동안'은 함께 고를 수 없어요");
    if (s.minutes != 0 && !profiles::Within(profiles::PlayLimit("minutes"), static_cast<double>(s.minutes)))
        return Error("반복 시간은 1~1440분으로 입력하세요");
    return std::nullopt;
}

Status checkVariation(const PlaySettings& s) {
    using profiles::PlayLimit;
    auto check = [](const profiles::RunLimit& limit, int64_t value, std::string_view what,
                    std::string_view unit) -> Status {
        if (profiles::Within(limit, static_cast<double>(value))) return std::nullopt;
        return Error(std::string(what) + "는 " + std::to_string(static_cast<int64_t>(limit.min)) + "~" +
                     std::to_string(static_cast<int64_t>(limit.max)) + std::string(unit) + "로 입력하세요");
    };
    if (auto err = check(PlayLimit("jitter"), s.jitter, "간격 변화", "ms")) return err;
    return check(PlayLimit("scatter"), s.scatter, "위치 변화", "px");
}

Status play(Agent& agent, const PlaySettings& given) {
    if (!validSettings(given)) return Error("반복·속도·카운트다운 설정 오류");
    if (auto err = checkVariation(given)) return err;
    if (auto err = checkRunLength(given)) return err;
    static std::atomic<uint64_t> runs{0};
    std::shared_ptr<platform::StopSignal> stop = agent.injector().makeStopSignal();
    timeline::Events copy;
    const uint64_t id = ++runs;
    PlaySettings settings = given;
    if (!settings.seed) settings.seed = static_cast<int64_t>(Variation::freshSeed() & maxDrawnSeed);
    const bool varied = settings.jitter > 0 || settings.scatter > 0;
    auto log = std::make_shared<RunLog>(id, settings.speed, settings.jitter, settings.scatter,
                                        varied ? settings.seed : std::nullopt);
    if (settings.pressKey)
        log->pressesKey(hotkeys::PressKeyName(static_cast<uint16_t>(settings.pressKey),
                                              static_cast<uint32_t>(settings.pressKeyMods)));
    auto takeSteps = [&copy](const timeline::Events& steps) -> Status {
        if (steps.empty()) return Error("재생할 동작이 없습니다");
        if (auto err = timeline::Validate(steps)) return err;
        copy = steps;
        return std::nullopt;
    };
    if (auto err = agent.start({.mode = Mode::Playing,
                                .busy = "현재 다른 작업이 진행 중입니다",
                                .noReply = "긴급 중지 단축키를 준비하지 못했습니다",
                                .takeSteps = takeSteps,
                                .run = id,
                                .cancel = [stop] { stop->raise(); },
                                .report = log})) {
        // A refused start never published this report; an armed one that
        // failed shows why.
        log->end(RunEnd::Failed, err->message());
        return err;
    }
    const auto countdownEnd = agent.injector().now() + std::chrono::seconds(settings.countdown);
    const bool unbounded = settings.untilStopped || settings.minutes > 0;
    log->progress().plan(unbounded ? 0 : settings.repeat, static_cast<int64_t>(copy.size()), plannedMs(copy, settings),
                         countdownEnd);
    if (unbounded) log->progress().planUnbounded(settings.untilStopped, settings.minutes);
    try {
        agent.spawn(Run(agent, agent.injector(), agent.screen(), id, stop, log, std::move(copy), settings,
                        countdownEnd));
    } catch (const std::exception& e) {
        // No thread, no run (the system is out of threads or memory): give
        // back the mode, the stop function and F8, then refuse like any
        // other start that cannot go ahead.
        stop->raise();
        agent.endRun(id);
        Error err("재생을 시작하지 못했습니다: " + std::string(e.what()));
        log->end(RunEnd::Failed, err.message());
        return err;
    }
    return std::nullopt;
}

}  // namespace orvane::agent
