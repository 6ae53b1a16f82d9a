// Typing text: characters reach another program as the keysyms they are,
// and the keyboard mapping is as before once typing is done.
#include "support.h"  // first: GoogleTest before the X headers and their macros

#include "platform/x11/keyboard.h"
#include "platform/x11/typist.h"

namespace orvane::x11::test {
namespace {

// The XKB view of every key beyond its keysyms: key types, groups, actions
// and which parts were set explicitly, one line per keycode.
std::vector<std::string> xkbKeys(Display* d) {
    XkbDescPtr xkb = XkbGetMap(d, XkbAllClientInfoMask | XkbAllServerInfoMask, XkbUseCoreKbd);
    std::vector<std::string> keys;
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        const XkbSymMapRec& m = xkb->map->key_sym_map[kc];
        std::string line = std::to_string(m.group_info) + " " + std::to_string(m.width) + " " +
                           std::to_string(xkb->server->c_explicit[kc]) + " :";
        for (int g = 0; g < XkbNumGroups(m.group_info); ++g) line += " " + std::to_string(m.kt_index[g]);
        line += " :";
        if (XkbKeyHasActions(xkb, kc))
            for (int a = 0; a < XkbKeyNumActions(xkb, kc); ++a) line += " " + std::to_string(XkbKeyAction(xkb, kc, a)->type);
        keys.push_back(line);
    }
    XkbFreeKeyboard(xkb, 0, True);
    return keys;
}

class Typing : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_WITHOUT_DISPLAY();
        d_.reset(XOpenDisplay(nullptr));
        ASSERT_TRUE(d_);
        keys_.emplace(d_.get());
        typist_.emplace(d_.get(), *keys_, own_);
        before_ = keyboardMapping(d_.get());
        xkbBefore_ = xkbKeys(d_.get());
    }
    void expectMappingAsBefore() {
        EXPECT_EQ(keyboardMapping(d_.get()), before_);
        EXPECT_EQ(xkbKeys(d_.get()), xkbBefore_);
    }
    void type(std::u32string_view text) {
        for (size_t i = 0; i < text.size(); ++i) ASSERT_FALSE(typist_->type(text[i], text.substr(i + 1))) << i;
    }

    UniqueDisplay d_;
    std::optional<KeyboardMap> keys_;
    OwnInput own_;
    std::optional<Typist> typist_;
    std::vector<KeySym> before_;
    std::vector<std::string> xkbBefore_;
};

TEST_F(Typing, TextArrivesAsItsCharactersAndTheMappingIsRestored) {
    const std::u32string text = U"안녕하세요, Orvane 123!😀 café ÿ~";
    TextReader reader(text.size());
    type(text);
    EXPECT_EQ(reader.text(), text);
    EXPECT_TRUE(typist_->holdsKeycodes());
    typist_->restore();
    EXPECT_FALSE(typist_->holdsKeycodes());
    expectMappingAsBefore();
}

// More distinct characters than the typist takes keycodes: the keycodes
// move on to new characters, and every character still arrives as itself.
TEST_F(Typing, MoreDistinctCharactersThanKeycodes) {
    std::u32string text;
    for (char32_t c = U'가'; text.size() < 3 * Typist::maxKeycodes; c += 7) text += c;
    text += text.substr(0, 10);
    TextReader reader(text.size());
    type(text);
    EXPECT_EQ(reader.text(), text);
    typist_->restore();
    expectMappingAsBefore();
}

// A keycode another program changes meanwhile is its own from then on.
TEST_F(Typing, AnotherProgramsChangeStays) {
    TextReader reader(1);
    type(U"é");
    reader.text();
    Inspector other;
    const auto now = keyboardMapping(other.display());
    int min = 0, max = 0;
    XDisplayKeycodes(other.display(), &min, &max);
    const size_t per = now.size() / size_t(max - min + 1);
    int taken = 0;
    for (int kc = min; kc <= max && !taken; ++kc)
        if (now[size_t(kc - min) * per] == XK_eacute && before_[size_t(kc - min) * per] == NoSymbol) taken = kc;
    ASSERT_NE(taken, 0);
    KeySym f19 = XK_F19;
    XChangeKeyboardMapping(other.display(), taken, 1, &f19, 1);
    XSync(other.display(), False);
    typist_->restore();
    const auto after = keyboardMapping(d_.get());
    EXPECT_EQ(after[size_t(taken - min) * per], XK_F19);
    KeySym none = NoSymbol;
    XChangeKeyboardMapping(other.display(), taken, 1, &none, 1);
    XSync(other.display(), False);
    // The other program's own change through the core map leaves its mark in
    // XKB's view of that key; the keysyms are all as before.
    EXPECT_EQ(keyboardMapping(d_.get()), before_);
}

}  // namespace
}  // namespace orvane::x11::test

namespace orvane::x11::test {
namespace {

// What a program makes of the press with the modifiers it came with
// (XLookupString, as Xlib programs read keys): Caps Lock and a held Shift
// change no character.
TEST_F(Typing, CapsLockAndShiftChangeNoCharacter) {
    Inspector other;
    const KeyCode shift = XKeysymToKeycode(other.display(), XK_Shift_L);
    for (bool caps : {false, true})
        for (bool shifted : {false, true}) {
            XkbLockModifiers(other.display(), XkbUseCoreKbd, LockMask, caps ? LockMask : 0);
            if (shifted) XTestFakeKeyEvent(other.display(), shift, True, CurrentTime);
            XSync(other.display(), False);
            Probe probe(100, 100, 300, 200);
            type(U"aB한");
            std::u32string got;
            for (int i = 0; i < 3; ++i) {
                auto e = probe.waitFor([](const XEvent& e) { return e.type == KeyPress; });
                ASSERT_TRUE(e);
                XKeyEvent k = e->xkey;
                char buf[16];
                KeySym keysym = NoSymbol;
                XLookupString(&k, buf, sizeof buf, &keysym, nullptr);
                got += keysym >= 0x1000000 ? char32_t(keysym - 0x1000000) : char32_t(keysym);
            }
            if (shifted) XTestFakeKeyEvent(other.display(), shift, False, CurrentTime);
            XkbLockModifiers(other.display(), XkbUseCoreKbd, LockMask, 0);
            XSync(other.display(), False);
            EXPECT_EQ(got, U"aB한") << "caps " << caps << ", shift " << shifted;
        }
    typist_->restore();
    expectMappingAsBefore();
}

}  // namespace
}  // namespace orvane::x11::test
