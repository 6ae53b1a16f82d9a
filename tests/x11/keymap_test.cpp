/*
 * Checks the translation between Windows virtual-key codes and X keysyms, and from characters to
 * keysyms, without opening a display. The first tests walk keyTable() itself and let each entry's
 * way decide which directions must hold, so a new entry is covered as soon as it is added. The
 * later ones compare the lookups with fixed pairs, which catches an entry that is consistent but
 * wrong. A failed lookup is 0 from vkForKeysym and an empty optional from keysymForVk.
 */
#include <gtest/gtest.h>

#include <X11/keysym.h>

#include <map>
#include <set>

#include "platform/x11/keymap.h"

namespace orvane::x11 {
namespace {

using Way = KeyPair::Way;

TEST(KeyTable, EveryVkRoundTripsThroughItsKeysym) {
    for (const auto& k : keyTable()) {
        if (k.way == Way::ToVkOnly) continue;
        auto keysym = keysymForVk(k.vk);
        ASSERT_TRUE(keysym) << "vk " << k.vk;
        // For example, 0x10 types XK_Shift_L, which reads back as 0xA0, so the way back can't be
        // asked of such an entry.
        if (k.way == Way::ToSymOnly) continue;  // a generic VK typed with a sided keysym
        EXPECT_EQ(vkForKeysym(*keysym), k.vk) << "vk " << k.vk;
    }
}

TEST(KeyTable, EveryKeysymRoundTripsThroughItsVk) {
    for (const auto& k : keyTable()) {
        // One-way entries can't return to where they began: XK_KP_Enter reads as 0x0D, but 0x0D
        // types XK_Return.
        if (k.way != Way::Both) continue;
        EXPECT_EQ(keysymForVk(vkForKeysym(k.keysym)), k.keysym) << "keysym " << k.keysym;
    }
}

TEST(KeyTable, NoKeysymReadsAsTwoVks) {
    std::map<KeySymValue, uint16_t> seen;
    for (const auto& k : keyTable()) {
        if (k.way == Way::ToSymOnly) continue;
        // emplace keeps an earlier entry and reports fresh as false, so a repeated keysym passes
        // only if it names the same code. With two codes, the result of a lookup would depend on
        // the order of the table.
        auto [it, fresh] = seen.emplace(k.keysym, k.vk);
        EXPECT_TRUE(fresh || it->second == k.vk) << "keysym " << k.keysym;
    }
}

struct Pair {
    uint16_t vk;
    KeySymValue keysym;
};

// Keys of the US and the Korean layout, with the VK codes Windows' hooks report.
TEST(KeyTable, KnowsTheKeysOfUsAndKoreanLayouts) {
    const Pair pairs[] = {
        {'A', XK_a},           {'Z', XK_z},           {'0', XK_0},          {'9', XK_9},
        {0x70, XK_F1},         {0x77, XK_F8},         {0x87, XK_F24},       {0x60, XK_KP_0},
        {0x69, XK_KP_9},       {0x6A, XK_KP_Multiply}, {0x6B, XK_KP_Add},   {0x6D, XK_KP_Subtract},
        {0x6E, XK_KP_Decimal}, {0x6F, XK_KP_Divide},  {0x21, XK_Prior},     {0x22, XK_Next},
        {0x23, XK_End},        {0x24, XK_Home},       {0x25, XK_Left},      {0x26, XK_Up},
        {0x27, XK_Right},      {0x28, XK_Down},       {0x2D, XK_Insert},    {0x2E, XK_Delete},
        {0x08, XK_BackSpace},  {0x09, XK_Tab},        {0x0D, XK_Return},    {0x1B, XK_Escape},
        {0x20, XK_space},      {0x14, XK_Caps_Lock},  {0x90, XK_Num_Lock},  {0x91, XK_Scroll_Lock},
        {0x2C, XK_Print},      {0x13, XK_Pause},      {0x5B, XK_Super_L},   {0x5C, XK_Super_R},
        {0x5D, XK_Menu},       {0xA0, XK_Shift_L},    {0xA1, XK_Shift_R},   {0xA2, XK_Control_L},
        {0xA3, XK_Control_R},  {0xA4, XK_Alt_L},      {0xA5, XK_Alt_R},     {0xBA, XK_semicolon},
        {0xBB, XK_equal},      {0xBC, XK_comma},      {0xBD, XK_minus},     {0xBE, XK_period},
        {0xBF, XK_slash},      {0xC0, XK_grave},      {0xDB, XK_bracketleft}, {0xDC, XK_backslash},
        {0xDD, XK_bracketright}, {0xDE, XK_apostrophe}, {0xE2, XK_less},    {0x15, XK_Hangul},
        {0x19, XK_Hangul_Hanja},
    };
    // These pairs must hold in both directions, so each keysym here is the one typed for its code.
    for (const auto& p : pairs) {
        EXPECT_EQ(vkForKeysym(p.keysym), p.vk) << "keysym " << p.keysym;
        EXPECT_EQ(keysymForVk(p.vk), p.keysym) << "vk " << p.vk;
    }
}

TEST(KeyTable, ReadsOtherKeysymsOfTheSameKey) {
    const Pair pairs[] = {
        {'A', XK_A},          {'Q', XK_Q},           {0x0D, XK_KP_Enter},   {0x24, XK_KP_Home},
        {0x2E, XK_KP_Delete}, {0x0C, XK_KP_Begin},   {0xA5, XK_ISO_Level3_Shift},
        {0x09, XK_ISO_Left_Tab}, {0xDC, XK_WonSign},
    };
    // Checked in this direction only: XK_A reads as 'A', but 'A' types XK_a.
    for (const auto& p : pairs) EXPECT_EQ(vkForKeysym(p.keysym), p.vk) << "keysym " << p.keysym;
}

TEST(KeyTable, TypesGenericModifiersWithTheLeftKey) {
    EXPECT_EQ(keysymForVk(0x10), XK_Shift_L);
    EXPECT_EQ(keysymForVk(0x11), XK_Control_L);
    EXPECT_EQ(keysymForVk(0x12), XK_Alt_L);
}

TEST(KeyTable, UnknownCodesHaveNoCounterpart) {
    EXPECT_EQ(vkForKeysym(XK_Hiragana), 0);
    EXPECT_FALSE(keysymForVk(0xFF));
    // 0 is what vkForKeysym returns for an unknown keysym, so it must not lead to a key when
    // passed on.
    EXPECT_FALSE(keysymForVk(0));
}

// Latin-1 keysyms are their code points; everything else is typed by its
// Unicode keysym, whether or not X has an older keysym for it (Hangul has).
TEST(CharKeysyms, LatinOneAsItselfTheRestAsUnicode) {
    // A Unicode keysym is 0x1000000 plus the code point: U+C548 gives 0x100C548 and U+1F600 gives
    // 0x101F600. U+00FF and U+0100 sit on either side of the border between the two rules.
    const std::pair<char32_t, KeySymValue> cases[] = {
        {U' ', XK_space},       {U'a', XK_a},           {U'~', XK_asciitilde},
        {U'\u00A0', XK_nobreakspace}, {U'\u00E9', XK_eacute}, {U'\u00FF', XK_ydiaeresis},
        {U'\u0100', 0x1000100}, {U'안', 0x100C548},      {U'\U0001F600', 0x101F600},
    };
    for (const auto& [c, keysym] : cases) EXPECT_EQ(keysymForChar(c), keysym) << std::hex << uint32_t(c);
}

}  // namespace
}  // namespace orvane::x11
