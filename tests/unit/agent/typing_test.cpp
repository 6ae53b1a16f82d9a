// Typing steps and double-clicks as a run plays them on the fake desktop.
#include <gtest/gtest.h>

#include "agent/player.h"
#include "harness.h"

namespace orvane {
namespace {

using namespace std::chrono_literals;
using platform::fake::Injection;
using test::Harness;
using test::eventually;
using test::step;

Injection typed(char32_t c) {
    Injection inj{Injection::Kind::Char};
    inj.ch = c;
    return inj;
}
Injection keyInput(uint16_t vk, bool up) { return {Injection::Kind::Key, 0, 0, vk, up}; }
Injection cursorAt(int32_t x, int32_t y) { return {Injection::Kind::Cursor, x, y}; }
Injection mouseInput(uint32_t flags) { return {Injection::Kind::Mouse, 0, 0, 0, false, flags, 0}; }

timeline::Event typing(std::string text, int64_t charDelay = 0, int64_t delay = 0) {
    auto e = step("type_text", delay);
    e.Text = std::move(text);
    e.CharDelayMs = charDelay;
    return e;
}

void playToEnd(Harness& h, timeline::Events steps, double speed = 1) {
    h.setEvents(std::move(steps));
    ASSERT_FALSE(agent::play(h.agent, {1, speed, 0}));
    h.agent.joinWorkers();
    h.desktop.loop.sync();
}

std::vector<int64_t> injectedAtMs(Harness& h) {
    std::vector<int64_t> out;
    for (auto t : h.desktop.injector.injectionTimes()) out.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
    return out;
}

TEST(TypeText, CharactersAsThemselvesLineBreaksAndTabsAsKeys) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    playToEnd(h, {typing("안녕\n😀\tA")});
    EXPECT_EQ(h.desktop.injector.injections(),
              (std::vector<Injection>{typed(U'안'), typed(U'녕'), keyInput(0x0D, false), keyInput(0x0D, true),
                                      typed(U'\U0001F600'), keyInput(0x09, false), keyInput(0x09, true), typed(U'A')}));
    EXPECT_FALSE(h.desktop.injector.typingOpen());
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_EQ(h.lastError(), "");
}

// The delay between characters is scaled like every wait, and the step
// after the text counts from its last character.
TEST(TypeText, CharacterDelayAtTheSpeedAndTheNextStepAfterTheText) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.start();
    auto after = step("key_down", 10);
    after.Key = 65;
    playToEnd(h, {typing("abc", 100, 40), after}, 2);
    EXPECT_EQ(h.desktop.injector.typedText(), U"abc");
    EXPECT_EQ(injectedAtMs(h), (std::vector<int64_t>{20, 70, 120, 125, 125}));  // the last: the release at the end
}

// The gaps between characters are part of the run's planned length, as
// every wait is: the time left that a run reports comes down to 0 at its end.
TEST(TypeText, CharacterGapsArePartOfThePlannedLength) {
    agent::PlaySettings twiceAtDouble{.repeat = 2, .speed = 2};
    EXPECT_EQ(agent::plannedMs({typing("ab한😀", 100, 40)}, twiceAtDouble), (20 + 3 * 50) * 2);
    EXPECT_EQ(agent::plannedMs({typing("", 100, 40), typing("x", 100)}, twiceAtDouble), 20 * 2);
}

TEST(TypeText, AStopEndsItBetweenCharactersWithNothingLeftBehind) {
    Harness h;  // real waits
    h.start();
    h.setEvents({typing("abcdefghij", 300)});
    ASSERT_FALSE(agent::play(h.agent, {1, 1, 0}));
    ASSERT_TRUE(eventually([&] { return h.desktop.injector.typedText().size() >= 2; }));
    h.agent.stopAll();
    h.agent.joinWorkers();
    h.desktop.loop.sync();
    EXPECT_LT(h.desktop.injector.typedText().size(), 10u);
    EXPECT_FALSE(h.desktop.injector.typingOpen());
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());
    EXPECT_EQ(h.mode(), agent::Mode::Idle);
}

TEST(TypeText, AFailedCharacterEndsTheRunAndGivesTypingBack) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.injector.failInjectionAfter(2, "Access is denied.");
    h.start();
    playToEnd(h, {typing("a\nbc")});
    EXPECT_EQ(h.lastError(), "SendInput keyboard: Access is denied.");
    EXPECT_EQ(h.desktop.injector.typedText(), U"a");
    EXPECT_FALSE(h.desktop.injector.typingOpen());
    EXPECT_TRUE(h.desktop.injector.heldKeys().empty());  // the Enter whose release failed is released at the end
}

TEST(DoubleClick, TwoClicksAGapApartAndTheNextStepAfterThem) {
    Harness h;
    h.desktop.clock.useVirtualWaits();
    h.desktop.injector.setDoubleClickTime(400ms);
    h.start();
    auto twice = step("click", 0);
    twice.X = 30, twice.Y = 40, twice.Button = "right", twice.Count = 2;
    auto here = step("click_here", 20);
    here.Button = "left", here.Count = 2;
    playToEnd(h, {twice, here});
    EXPECT_EQ(h.desktop.injector.injections(),
              (std::vector<Injection>{cursorAt(30, 40), mouseInput(0x0008), mouseInput(0x0010), cursorAt(30, 40),
                                      mouseInput(0x0008), mouseInput(0x0010), mouseInput(0x0002), mouseInput(0x0004),
                                      mouseInput(0x0002), mouseInput(0x0004)}));
    EXPECT_EQ(injectedAtMs(h), (std::vector<int64_t>{0, 0, 0, 50, 50, 50, 70, 70, 120, 120}));
}

TEST(DoubleClick, GapIsAQuarterOfTheSystemTimeUpToFiftyMs) {
    const std::pair<int, int> cases[] = {{500, 50}, {400, 50}, {200, 50}, {100, 25}, {10, 2}, {2, 1}, {0, 1}, {5000, 50}};
    for (auto [system, gap] : cases)
        EXPECT_EQ(agent::doubleClickGap(std::chrono::milliseconds(system)).count(), gap) << system;
}

}  // namespace
}  // namespace orvane
