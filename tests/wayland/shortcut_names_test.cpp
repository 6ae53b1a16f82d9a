// The agent's keys in the GlobalShortcuts portal's forms: the shortcut's id
// and description in the agent's own key names, the trigger in the XDG
// shortcut form (modifiers CTRL, ALT, SHIFT, LOGO; then the XKB keysym).
#include <gtest/gtest.h>

#include "platform/input_codes.h"
#include "platform/wayland/portal_hotkeys.h"

namespace orvane::wayland {
namespace {

namespace mod = platform::hotkeymod;

TEST(ShortcutNames, EachKeyTheGlobalKeysTakeHasItsTrigger) {
    struct Case {
        uint32_t modifiers;
        uint16_t vk;
        const char *id, *description, *trigger;
    };
    const Case cases[] = {
        {0, 0x77, "key-F8", "Orvane F8", "F8"},
        {0, 0x70, "key-F1", "Orvane F1", "F1"},
        {0, 0x87, "key-F24", "Orvane F24", "F24"},
        {mod::Control | mod::Shift, 'K', "key-Ctrl+Shift+K", "Orvane Ctrl+Shift+K", "CTRL+SHIFT+k"},
        {mod::Alt, '7', "key-Alt+7", "Orvane Alt+7", "ALT+7"},
        {mod::Win | mod::Alt | mod::Control | mod::Shift, 0x63, "key-Ctrl+Alt+Shift+Win+Num3",
         "Orvane Ctrl+Alt+Shift+Win+Num3", "CTRL+ALT+SHIFT+LOGO+KP_3"},
    };
    for (const Case& c : cases) {
        const auto s = shortcutOf(c.modifiers, c.vk);
        ASSERT_TRUE(s) << c.id;
        EXPECT_EQ(s->id, c.id);
        EXPECT_EQ(s->description, c.description);
        EXPECT_EQ(s->trigger, c.trigger);
    }
}

// The middle and side mouse buttons, and keys no global key takes, have no
// shortcut: the backend beneath keeps them.
TEST(ShortcutNames, MouseButtonsAndOtherKeysHaveNone) {
    for (uint16_t vk : {uint16_t{0x04}, uint16_t{0x05}, uint16_t{0x06}, uint16_t{0x0D}, uint16_t{0x88}, uint16_t{0x6A}})
        EXPECT_FALSE(shortcutOf(0, vk)) << vk;
}

}  // namespace
}  // namespace orvane::wayland
