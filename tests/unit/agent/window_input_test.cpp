/*
 * Pins down how timeline steps turn into the window messages posted in place of real input,
 * comparing message and parameter but no position. Steps go through one BackgroundInput in order,
 * and it remembers the buttons and keys they leave held, so what a step gives depends on the steps
 * before it. Typed characters take a separate const call, and what is still down at the end comes
 * back as a list of releases.
 */
#include <gtest/gtest.h>

#include "agent/window_input.h"
#include "platform/input_codes.h"

namespace orvane {
namespace {

namespace wm = platform::wm;
namespace mk = platform::mk;
using agent::PostedMessage;

timeline::Event step(std::string type, std::string button = "", int64_t key = 0) {
    timeline::Event e;
    e.Type = std::move(type), e.Button = std::move(button), e.Key = key;
    return e;
}

TEST(BackgroundInput, StepsBecomeTheMessagesOfRealInput) {
    timeline::Event twice = step("click", "left");
    twice.Count = 2;
    timeline::Event wheel = step("scroll");
    // The wheel distance travels in the high word of the parameter: -120 as 16 bits is 0xFF88,
    // which gives 0xFF880000 with no button or key flag in the low word.
    wheel.Delta = -120;
    struct Case {
        const char* what;
        std::vector<timeline::Event> steps;
        std::vector<PostedMessage> want;  // of the last step
    } cases[] = {
        {"click", {step("click", "left")}, {{wm::MouseMove, 0}, {wm::LButtonDown, mk::LButton}, {wm::LButtonUp, 0}}},
        {"right click", {step("click", "right")},
         {{wm::MouseMove, 0}, {wm::RButtonDown, mk::RButton}, {wm::RButtonUp, 0}}},
        {"double click", {twice},
         {{wm::MouseMove, 0}, {wm::LButtonDown, mk::LButton}, {wm::LButtonUp, 0}, {wm::LButtonDblClk, mk::LButton},
          {wm::LButtonUp, 0}}},
        {"drag: a move holds the button", {step("mouse_down", "left"), step("move")}, {{wm::MouseMove, mk::LButton}}},
        {"release after a drag", {step("mouse_down", "middle"), step("mouse_up", "middle")},
         {{wm::MouseMove, mk::MButton}, {wm::MButtonUp, 0}}},
        {"wheel down", {wheel}, {{wm::MouseMove, 0}, {wm::MouseWheel, 0xFF880000u}}},
        {"shift-click", {step("key_down", "", platform::vk::LShift), step("click", "left")},
         {{wm::MouseMove, mk::Shift}, {wm::LButtonDown, mk::Shift | mk::LButton}, {wm::LButtonUp, mk::Shift}}},
        {"key", {step("key_down", "", 'A')}, {{wm::KeyDown, 'A'}}},
        {"key release", {step("key_down", "", 'A'), step("key_up", "", 'A')}, {{wm::KeyUp, 'A'}}},
        {"alt", {step("key_down", "", platform::vk::Menu)}, {{wm::SysKeyDown, platform::vk::Menu}}},
        {"a key with alt down", {step("key_down", "", platform::vk::LMenu), step("key_down", "", 'F')},
         {{wm::SysKeyDown, 'F'}}},
        {"alt released: plain again",
         {step("key_down", "", platform::vk::Menu), step("key_up", "", platform::vk::Menu), step("key_down", "", 'F')},
         {{wm::KeyDown, 'F'}}},
        {"F10", {step("key_up", "", platform::vk::F10)}, {{wm::SysKeyUp, platform::vk::F10}}},
        {"a wait posts nothing", {step("wait")}, {}},
    };
    for (const auto& c : cases) {
        agent::BackgroundInput input;
        std::vector<PostedMessage> last;
        // Earlier steps only build up held state; each call replaces `last`, so a case compares
        // the messages of its final step, and a wait must return an empty list to pass.
        for (const auto& s : c.steps) last = input.messages(s);
        EXPECT_EQ(last, c.want) << c.what;
    }
}

// Typed characters as the WM_CHAR messages a key of each gives.
TEST(BackgroundInput, TypedCharactersBecomeCharMessages) {
    const agent::BackgroundInput input;
    // U+1F600 lies 0xF600 above 0x10000: its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00. Enter and Tab come as key presses instead of characters.
    struct Case {
        char32_t c;
        std::vector<PostedMessage> want;
    } cases[] = {
        {U'a', {{wm::Char, 'a'}}},
        {U'한', {{wm::Char, 0xD55C}}},
        {U'😀', {{wm::Char, 0xD83D}, {wm::Char, 0xDE00}}},  // beyond the first plane: a surrogate pair
        {U'\n', {{wm::KeyDown, platform::vk::Return}, {wm::KeyUp, platform::vk::Return}}},
        {U'\t', {{wm::KeyDown, platform::vk::Tab}, {wm::KeyUp, platform::vk::Tab}}},
    };
    for (const auto& c : cases) EXPECT_EQ(input.typed(c.c), c.want) << static_cast<uint32_t>(c.c);
}

TEST(BackgroundInput, ReleasesWhatItStillHolds) {
    agent::BackgroundInput input;
    EXPECT_FALSE(input.holdsAnything());
    input.messages(step("mouse_down", "right"));
    input.messages(step("key_down", "", platform::vk::LControl));
    input.messages(step("mouse_down", "left"));
    ASSERT_TRUE(input.holdsAnything());
    // Buttons go before keys, and left before right although right was pressed first. Each message
    // carries what is still held after it: the left release shows right and Control, the right
    // release only Control.
    const std::vector<PostedMessage> want = {{wm::LButtonUp, mk::RButton | mk::Control},
                                             {wm::RButtonUp, mk::Control},
                                             {wm::KeyUp, platform::vk::LControl}};
    EXPECT_EQ(input.releases(), want);
}

}  // namespace
}  // namespace orvane
