/*
 * Tests hotkeys from the name of a key up to the settings file on disk. Names are parsed into a
 * chord, a set of modifiers plus a Windows virtual-key code; Merge lays a JSON change over
 * existing bindings and refuses clashes; Save and Load carry the result, with the last run
 * settings, through a file and its backup. Two return styles meet here: a Result is true on
 * success, while the Status from Save is true on failure, so ASSERT_FALSE(Save(...)) means it
 * worked. File tests work in temporary directories of their own, since Load may rename files.
 */
#include <gtest/gtest.h>

#include "core/hotkeys/bindings.h"
#include "core/hotkeys/file.h"
#include "core/hotkeys/keys.h"
#include "test_support.h"

namespace orvane::hotkeys {
namespace {

using test::ReadText;
using test::TempDir;
using test::WriteText;

// Names and codes must map both ways without loss. The function keys are consecutive codes, so F24
// is 0x70 + 23 = 0x87, and the number pad digits likewise run from 0x60 to 0x69.
TEST(KeyNames, ReadAndWrittenBack) {
    struct Case {
        const char* name;
        Chord chord;
    } cases[] = {
        {"F1", {0, 0x70}},         {"F24", {0, 0x87}},          {"A", {0, 'A'}},
        {"Z", {0, 'Z'}},           {"0", {0, '0'}},             {"9", {0, '9'}},
        {"Num0", {0, 0x60}},       {"Num9", {0, 0x69}},         {"Ctrl+1", {ModCtrl, '1'}},
        {"Ctrl+Shift+F6", {ModCtrl | ModShift, 0x75}},          {"Alt+Num3", {ModAlt, 0x63}},
        {"Ctrl+Alt+Shift+Win+Q", {ModCtrl | ModAlt | ModShift | ModWin, 'Q'}},
        {"MouseBack", {0, 0x05}},  {"MouseForward", {0, 0x06}}, {"Ctrl+MouseMiddle", {ModCtrl, 0x04}},
        {"Alt+Shift+MouseBack", {ModAlt | ModShift, 0x05}},
    };
    for (const auto& c : cases) {
        auto chord = ParseKey(c.name);
        // ASSERT stops the test here, because the next line dereferences the result.
        ASSERT_TRUE(chord) << c.name;
        EXPECT_EQ(*chord, c.chord) << c.name;
        EXPECT_EQ(KeyName(c.chord), c.name);
    }
}

// PressKeyName covers more than ParseKey accepts: "Enter" and "Esc" are shown for a run's keys but
// refused as hotkeys. A code without a name of its own falls back to its decimal number, so 0xE2
// becomes VK226.
TEST(KeyNames, EveryKeyARunPressesHasAName) {
    struct Case {
        uint16_t vk;
        uint32_t mods;
        const char* name;
    } cases[] = {
        {0x20, 0, "Space"},        {0x0D, 0, "Enter"},      {0x25, 0, "←"},        {0x28, 0, "↓"},
        {0x20, ModCtrl, "Ctrl+Space"}, {'A', 0, "A"},       {'7', ModShift, "Shift+7"}, {0x75, 0, "F6"},
        {0x63, ModAlt, "Alt+Num3"}, {0x1B, 0, "Esc"},       {0x08, 0, "Backspace"}, {0xBA, ModCtrl | ModWin, "Ctrl+Win+;"},
        {0x14, 0, "CapsLock"},     {0x15, 0, "한/영"},      {0xE2, ModAlt, "Alt+VK226"},
    };
    for (const auto& c : cases) EXPECT_EQ(PressKeyName(c.vk, c.mods), c.name);
}

TEST(KeyNames, AnythingElseIsRefused) {
    // A chord has a single accepted spelling: exact case, no spaces or leading zeros, and
    // modifiers in the order Ctrl, Alt, Shift, Win before the key. "Shift+Ctrl+F6" fails for its
    // order alone.
    for (const char* name : {"", "F0", "F25", "F06", "f6", "a", "Num", "Num10", "Shift+Ctrl+F6",
                             "Ctrl+Ctrl+F6", "Ctrl+", "Ctrl+F6 ", " F6", "Enter", "Esc", "F8+Ctrl",
                             "Control+F6", "Ctrl-F6", "Mouse", "MouseLeft", "mouseback",
                             "MouseBack+Ctrl", "Ctrl+MouseBack "})
        EXPECT_FALSE(ParseKey(name)) << name;
}

// A recording ended by a key leaves none of that key's modifiers
// half-pressed: their presses after the last other input go, whatever moves
// lie between (their delays kept); one still down is released at the end.
// Other keys are the user's.
TEST(KeyNames, ARecordingEndedByAKeyLeavesNothingPressed) {
    // These steps are filled in by position, with the key code fifth and the delay seventh. A
    // field inserted earlier in Event would shift the values.
    auto down = [](int64_t vk, int64_t delay = 0) { return timeline::Event{"key_down", 0, 0, "", vk, 0, delay, 0}; };
    auto up = [](int64_t vk) { return timeline::Event{"key_up", 0, 0, "", vk, 0, 0, 0}; };
    auto move = [](int64_t x, int64_t delay) { return timeline::Event{"move", x, 0, "", 0, 0, delay, 0}; };
    auto press = [](const char* type) { return timeline::Event{type, 5, 5, "left", 0, 0, 0, 0}; };
    // A chord says Ctrl without a side, while recorded steps carry 0xA2 for left, 0xA3 for right
    // or 0x11 for neither. All three have to count as the chord's Ctrl.
    const Chord ctrlShiftF9{ModCtrl | ModShift, 0x78}, ctrlF9{ModCtrl, 0x78}, f8{0, 0x77};
    struct Case {
        const char* name;
        timeline::Events steps;
        Chord chord;
        timeline::Events want;
    } cases[] = {
        // Left Ctrl repeating, then right Shift: the earlier press and release stay.
        {"PressesJustBeforeTheKey", {down(0xA2), up(0xA2), down('A'), up('A'), down(0xA2), down(0xA2), down(0xA1)},
         ctrlShiftF9, {down(0xA2), up(0xA2), down('A'), up('A')}},
        {"MovesBetweenTheModifierAndTheKey", {move(1, 10), down(0xA2, 20), move(2, 30), move(3, 40)}, ctrlF9,
         {move(1, 10), move(2, 50), move(3, 40)}},
        // Ctrl held for a Ctrl+click, then the stop key: the click keeps its Ctrl.
        {"AModifierThatServedAClick", {down(0xA2), press("mouse_down"), press("mouse_up"), move(4, 5)}, ctrlF9,
         {down(0xA2), press("mouse_down"), press("mouse_up"), move(4, 5), up(0xA2)}},
        {"BothSidesAndTheNeutralCode", {down(0x11), press("mouse_down"), down(0xA3), up(0x11), press("mouse_up")},
         ctrlF9, {down(0x11), press("mouse_down"), down(0xA3), up(0x11), press("mouse_up"), up(0xA3)}},
        {"AKeyTheUserHolds", {down('W'), down('W'), down(0xA2)}, ctrlF9, {down('W'), down('W')}},
        {"AModifierNoPartOfTheKey", {down(0xA4), down(0xA2)}, ctrlF9, {down(0xA4)}},
        {"APlainKey", {down(0xA0), down('B'), up(0xA0)}, f8, {down(0xA0), down('B'), up(0xA0)}},
        {"Nothing", {}, ctrlF9, {}},
    };
    for (auto& c : cases) {
        // Edits the steps in place. In the case with moves, the dropped Ctrl press hands its 20 ms
        // to the next move, 30 + 20 = 50, so the recording still lasts 100 ms in all.
        TrimChordEnd(c.steps, c.chord);
        // Releases are matched by code, not by modifier. In the case with both sides, the release
        // of 0x11 leaves 0xA3 down, so exactly one release, of 0xA3, is added at the end.
        EXPECT_EQ(c.steps, c.want) << c.name;
    }
}

// Text that does not parse comes back as the error, the same way as a refused merge. The library
// is fixed to two macro names, so a test that binds any other name gets the unknown macro message.
Result<Bindings> MergeText(std::string_view body, const Bindings& from = Defaults()) {
    auto parsed = jsonio::ParseWhole(body);
    if (!parsed) return parsed.error();
    return Merge(from, *parsed, {"매크로", "other"});
}

TEST(Bindings, MergeTakesAnySubset) {
    // Spaces around a macro's name are trimmed before it is looked up. The stop key is not
    // mentioned and keeps its default F8.
    auto b = MergeText(R"({"hotkeys":{"record":"Ctrl+F7","play":""},"macros":{" 매크로 ":"Ctrl+1"}})");
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(jsonio::Write(ToJson(*b), jsonio::Layout::Compact),
              R"({"hotkeys":{"play":"","record":"Ctrl+F7","stop":"F8"},"macros":{"매크로":"Ctrl+1"}})");
    // An empty key removes a macro's entry altogether, whereas an action stays in the map with an
    // empty string, as play does above.
    auto cleared = MergeText(R"({"macros":{"매크로":""}})", *b);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->Macros.empty());
    EXPECT_EQ(cleared->Actions.at("record"), "Ctrl+F7");
    EXPECT_TRUE(MergeText("{}").ok());
}

// Hold mode is written only where chosen; it goes with its macro's key, and
// "toggle" takes it back.
TEST(Bindings, HoldModes) {
    // The key and its hold mode arrive in one change. The mode is therefore checked against the
    // merged keys, since a macro without a key cannot have one.
    auto b = MergeText(R"({"macros":{"매크로":"F9"},"modes":{"play":"hold","macros":{"매크로":"hold"}}})");
    ASSERT_TRUE(b) << b.error().message();
    const std::string written = jsonio::Write(ToJson(*b), jsonio::Layout::Compact);
    EXPECT_EQ(written, R"({"hotkeys":{"play":"F6","record":"","stop":"F8"},"macros":{"매크로":"F9"},)"
                       R"("modes":{"play":"hold","macros":{"매크로":"hold"}}})");
    auto back = FromJson(*jsonio::ParseWhole(written));
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, *b);
    // Only play's mode is taken back by name. The macro's hold mode goes because its key is
    // cleared, and with no mode left the whole "modes" object disappears from the output.
    auto toggled = MergeText(R"({"modes":{"play":"toggle"},"macros":{"매크로":""}})", *b);
    ASSERT_TRUE(toggled) << toggled.error().message();
    EXPECT_EQ(jsonio::Write(ToJson(*toggled), jsonio::Layout::Compact),
              R"({"hotkeys":{"play":"F6","record":"","stop":"F8"},"macros":{}})");
    // A key with modifiers cannot become the play key while it holds.
    auto withCtrl = MergeText(R"({"hotkeys":{"play":"Ctrl+F6"}})", *b);
    ASSERT_FALSE(withCtrl);
    EXPECT_EQ(withCtrl.error().message().rfind("Ctrl+F6 키는 누르고 있는 동안만 모드로 쓸 수 없어요", 0), 0u);
    struct Case {
        const char* body;
        std::string_view want;
    } refused[] = {
        {R"({"hotkeys":{"play":"Alt+F6"},"modes":{"play":"hold"}})",
         "Alt+F6 키는 누르고 있는 동안만 모드로 쓸 수 없어요. 실행은 Ctrl, Alt, Shift, Win이 "
         "눌려 있는 동안 첫 입력을 기다리니, 조합키 없는 키를 지정해 주세요"},
        {R"({"hotkeys":{"play":"MouseBack"},"modes":{"play":"hold"}})",
         "MouseBack 버튼은 누르고 있는 동안만 모드로 쓸 수 없어요"},
        {R"({"modes":{"macros":{"other":"hold"}}})", "단축키가 없는 매크로예요: \"other\""},
        {R"({"modes":{"play":"press"}})", "단축키 모드는 \"toggle\" 또는 \"hold\"여야 해요"},
        {R"({"modes":{"play":true}})", "단축키 모드는 \"toggle\" 또는 \"hold\"여야 해요"},
        {R"({"modes":{"stop":"hold"}})", "알 수 없는 단축키 모드예요: \"stop\""},
        {R"({"modes":["hold"]})", "json: \"modes\" must be an object, not array"},
        {R"({"modes":{"macros":"hold"}})", "json: \"modes.macros\" must be an object, not string"},
    };
    for (const auto& c : refused) {
        auto r = MergeText(c.body);
        // A refused merge has to be established first, because the message is read from the error
        // on the next line.
        ASSERT_FALSE(r) << c.body;
        EXPECT_EQ(r.error().message(), c.want) << c.body;
    }
}

// The rows merge into the defaults, play on F6 and stop on F8, so a change to one key can clash
// with one it never mentions. {"play":"F8"} meets the default stop key, and {"stop":"Alt+F6"} is
// refused with F6, the default play key, named as the one in the way.
TEST(Bindings, MergeRefusals) {
    struct Case {
        const char* body;
        std::string_view want;
    } cases[] = {
        {R"({"hotkeys":{"pause":"F9"}})", "알 수 없는 단축키 동작이에요: \"pause\""},
        {R"({"hotkeys":{"Play":"F9"}})", "알 수 없는 단축키 동작이에요: \"Play\""},
        {R"({"hotkeys":{"play":"F25"}})", "알 수 없는 키 이름이에요: \"F25\""},
        {R"({"hotkeys":{"play":"F8"}})", "F8 키를 두 곳에 지정할 수 없어요"},
        {R"({"hotkeys":{"record":"F9"},"macros":{"other":"F9"}})", "F9 키를 두 곳에 지정할 수 없어요"},
        {R"({"hotkeys":{"stop":""}})", "긴급 중지 단축키는 비워 둘 수 없어요"},
        {R"({"macros":{"없는 것":"F9"}})", "라이브러리에 없는 매크로예요: \"없는 것\""},
        {R"({"macros":{"other":"Ctrl+"}})", "알 수 없는 키 이름이에요: \"Ctrl+\""},
        {R"({"hotkeys":{"play":7}})", "json: \"hotkeys\" values must be strings, not number"},
        {R"({"hotkeys":["F6"]})", "json: \"hotkeys\" must be an object, not array"},
        // Browsers and editors use the middle button alone.
        {R"({"hotkeys":{"play":"MouseMiddle"}})",
         "마우스 가운데 버튼은 브라우저와 편집기에서 쓰는 버튼이라 혼자서는 지정할 수 없어요. "
         "Ctrl, Alt, Shift 또는 Win과 함께 지정해 주세요"},
        {R"({"hotkeys":{"stop":"Ctrl+MouseBack","play":"MouseBack"}})",
         "MouseBack 키는 긴급 중지 키(Ctrl+MouseBack)와 겹쳐서 지정할 수 없어요. "
         "긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요"},
        // The stop key stops whatever modifiers are held: no other key on it.
        {R"({"hotkeys":{"play":"Ctrl+F8"}})", "Ctrl+F8 키는 긴급 중지 키(F8)와 겹쳐서 지정할 수 없어요. "
                                              "긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요"},
        {R"({"hotkeys":{"stop":"Alt+F6"}})", "F6 키는 긴급 중지 키(Alt+F6)와 겹쳐서 지정할 수 없어요. "
                                             "긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요"},
        {R"({"macros":{"other":"Shift+F8"}})", "Shift+F8 키는 긴급 중지 키(F8)와 겹쳐서 지정할 수 없어요. "
                                               "긴급 중지 키는 Ctrl, Alt, Shift, Win을 누른 채로 눌러도 멈춰요"},
        // Keys that take typing or a system shortcut from the user.
        {R"({"hotkeys":{"play":"A"}})",
         "A 키는 단축키로 지정할 수 없어요. 글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요"},
        {R"({"hotkeys":{"record":"Shift+7"}})",
         "Shift+7 키는 단축키로 지정할 수 없어요. 글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요"},
        {R"({"macros":{"other":"Num4"}})",
         "Num4 키는 단축키로 지정할 수 없어요. 글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요"},
        {R"({"hotkeys":{"stop":"Shift+Num0"}})",
         "Shift+Num0 키는 단축키로 지정할 수 없어요. 글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요"},
        {R"({"hotkeys":{"play":"Ctrl+C"}})", "Ctrl+C 키는 단축키로 지정할 수 없어요. 복사에 쓰는 시스템 단축키예요"},
        {R"({"hotkeys":{"play":"Ctrl+Z"}})", "Ctrl+Z 키는 단축키로 지정할 수 없어요. 실행 취소에 쓰는 시스템 단축키예요"},
        {R"({"hotkeys":{"play":"Alt+F4"}})", "Alt+F4 키는 단축키로 지정할 수 없어요. 창 닫기에 쓰는 시스템 단축키예요"},
        {R"({"macros":{"other":"Win+L"}})", "Win+L 키는 단축키로 지정할 수 없어요. 화면 잠금에 쓰는 시스템 단축키예요"},
        {R"({"hotkeys":{"record":"Win+D"}})",
         "Win+D 키는 단축키로 지정할 수 없어요. 바탕 화면 보기에 쓰는 시스템 단축키예요"},
    };
    for (const auto& c : cases) {
        auto b = MergeText(c.body);
        ASSERT_FALSE(b) << c.body;
        // The whole text is compared, so it also pins which key or name the message quotes.
        EXPECT_EQ(b.error().message(), c.want) << c.body;
    }
}

TEST(Bindings, KeysThatLeaveTypingAndTheSystemAlone) {
    // Near misses of the refused keys. System shortcuts match on their exact modifiers: Ctrl+C is
    // refused but Ctrl+Shift+C is free, and Alt+F4 is refused while Alt+F3, Ctrl+F4 and Shift+F4
    // are free. Digits and letters become usable once Ctrl, Alt or Win is held.
    for (const char* key : {"F4", "F12", "Ctrl+1", "Alt+Q", "Win+5", "Ctrl+Alt+Num1", "Ctrl+Shift+C",
                            "Alt+F3", "Ctrl+F4", "Shift+F4", "Ctrl+Shift+S", "Shift+Win+L", "Ctrl+B"}) {
        EXPECT_FALSE(StolenUse(key)) << key;
        auto b = MergeText(std::string(R"({"hotkeys":{"play":")") + key + "\"}}");
        // The error is read only when the check fails, because the streamed message is not
        // evaluated on success.
        EXPECT_TRUE(b) << key << ": " << b.error().message();
    }
    // Shift alone does not free a typing key, since Shift+Q still types a letter.
    for (const char* key : {"Ctrl+V", "Ctrl+X", "Ctrl+Y", "Ctrl+A", "Ctrl+S", "Z", "0", "Num9", "Shift+Q"})
        EXPECT_TRUE(StolenUse(key)) << key;
}

// A stored key that steals typing stays usable: only a new one is refused,
// and the page is told about the stored one.
TEST(Bindings, AStoredKeyThatStealsTypingStaysWithAWarning) {
    // The keys are set directly in the maps because Merge would refuse them as new ones.
    Bindings stored = Defaults();
    stored.Actions["play"] = "A";
    stored.Macros["other"] = "Ctrl+S";
    // The change sends the stored keys again along with a new record key. A value that is
    // unchanged in its own place must not block the rest.
    auto kept = MergeText(R"({"hotkeys":{"play":"A","record":"F7"},"macros":{"other":"Ctrl+S"}})", stored);
    ASSERT_TRUE(kept) << kept.error().message();
    EXPECT_EQ(kept->Actions.at("record"), "F7");
    // Warnings maps the key's name to the reason, so the page can place the text beside the key.
    EXPECT_EQ(Warnings(*kept), (std::map<std::string, std::string>{
                                   {"A", "글자를 입력할 때 쓰는 키예요. Ctrl, Alt 또는 Win과 함께 지정해 주세요"},
                                   {"Ctrl+S", "저장에 쓰는 시스템 단축키예요"}}));
    EXPECT_FALSE(MergeText(R"({"macros":{"매크로":"A"}})", stored)) << "the same key anew elsewhere";
    EXPECT_TRUE(Warnings(Defaults()).empty());
}

TEST(HotkeysFile, SavedAndLoadedBack) {
    TempDir dir;
    Config c;
    c.Keys.Actions["record"] = "Ctrl+F7";
    c.Keys.Macros["매크로"] = "Alt+Num1";
    // By position these are repeat, speed, jitter and scatter, as the expected text below shows.
    c.LastClick = RunSettings{25, 1, 30, 4};
    ASSERT_FALSE(Save(dir / "hotkeys.json", c));
    // Compares exact bytes: two-space indent, no newline at the end, and null for a kind of macro
    // that has not been run. Unused hold modes and run lengths leave no trace.
    EXPECT_EQ(ReadText(dir / "hotkeys.json"),
              "{\n  \"version\": 1,\n  \"hotkeys\": {\n    \"play\": \"F6\",\n"
              "    \"record\": \"Ctrl+F7\",\n    \"stop\": \"F8\"\n  },\n"
              "  \"macros\": {\n    \"매크로\": \"Alt+Num1\"\n  },\n"
              "  \"lastRun\": {\n    \"click\": {\n      \"repeat\": 25,\n      \"speed\": 1,\n"
              "      \"jitter\": 30,\n      \"scatter\": 4\n    },\n    \"record\": null\n  }\n}");
    Loaded back = Load(dir / "hotkeys.json");
    EXPECT_EQ(back.Config, c);
    EXPECT_EQ(back.Notice, "");
}

// A run until stopped or for some minutes is noted beside its count; a run
// by its count keeps the bytes above.
TEST(HotkeysFile, RunLengthsAreNotedOnlyWhenChosen) {
    TempDir dir;
    Config c;
    // Named fields leave the others at their defaults, which the reload below must restore as
    // well.
    c.LastClick = RunSettings{.Repeat = 5, .UntilStopped = true};
    c.LastRecord = RunSettings{.Repeat = 1, .Speed = 2, .Minutes = 30};
    ASSERT_FALSE(Save(dir / "hotkeys.json", c));
    const std::string text = ReadText(dir / "hotkeys.json");
    EXPECT_NE(text.find("\"scatter\": 0,\n      \"until_stopped\": true\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"scatter\": 0,\n      \"minutes\": 30\n"), std::string::npos) << text;
    EXPECT_EQ(Load(dir / "hotkeys.json").Config, c);
    // Refused run lengths: 1441 minutes, where a day has 1440, a negative number, both kinds at
    // once, and a number where a boolean belongs. One bad value costs the whole file, so Load
    // gives plain defaults.
    for (const char* bad : {R"({"version":1,"lastRun":{"click":{"repeat":1,"minutes":1441}}})",
                            R"({"version":1,"lastRun":{"click":{"repeat":1,"minutes":-1}}})",
                            R"({"version":1,"lastRun":{"click":{"repeat":1,"minutes":5,"until_stopped":true}}})",
                            R"({"version":1,"lastRun":{"click":{"repeat":1,"until_stopped":1}}})"}) {
        TempDir damaged;
        WriteText(damaged / "hotkeys.json", bad);
        EXPECT_EQ(Load(damaged / "hotkeys.json").Config, Config{}) << bad;
    }
}

TEST(HotkeysFile, MissingGivesTheDefaultsOrWhatAnInterruptedSaveLeft) {
    TempDir dir;
    // No file and no backup is an ordinary first start, so there is no notice.
    Loaded none = Load(dir / "hotkeys.json");
    EXPECT_EQ(none.Config, Config{});
    EXPECT_EQ(none.Notice, "");
    Config c;
    c.Keys.Actions["play"] = "F2";
    // Save is pointed straight at the backup's name, which leaves a sound backup and no main file,
    // as when a save stops halfway. Load must find it there.
    ASSERT_FALSE(Save(dir / "hotkeys.json.bak", c));
    EXPECT_EQ(Load(dir / "hotkeys.json").Config, c);
}

// Damage is more than broken JSON: a version of 0, a repeat of 0 and play on the very key of stop
// are readable but not acceptable. Play on Ctrl+F8 would be different, since Load drops such an
// overlapping key and keeps the rest.
const char* const damagedFiles[] = {"{not json", R"({"version":0})", R"({"version":1,"hotkeys":{"play":"F8"}})",
                                     R"({"version":1,"lastRun":{"click":{"repeat":0}}})", "{\"version\": 1, \"hot"};

TEST(HotkeysFile, DamagedWithoutABackupGivesTheDefaultsAndIsKeptAside) {
    for (const char* damaged : damagedFiles) {
        TempDir dir;
        WriteText(dir / "hotkeys.json", damaged);
        Loaded loaded = Load(dir / "hotkeys.json");
        EXPECT_EQ(loaded.Config, Config{}) << damaged;
        EXPECT_EQ(loaded.Notice, "단축키 설정 파일이 손상되어 기본 단축키로 시작했어요. 손상된 파일은 "
                                 "hotkeys.damaged.json으로 남겨 두었어요.");
        // Damage does not block saving. Only a newer build's file sets this flag.
        EXPECT_FALSE(loaded.ReadOnly);
        EXPECT_EQ(ReadText(dir / "hotkeys.damaged.json"), damaged);
        // The damaged file was renamed rather than copied, so the settings name is free again.
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"hotkeys.damaged.json"});
        // The next start finds no file; saves never touch the kept copy.
        EXPECT_EQ(Load(dir / "hotkeys.json").Notice, "");
        Config changed;
        changed.Keys.Actions["play"] = "F7";
        // Two saves in a row, because the second one finds a file already in place and goes
        // through the backup step that the first one skips.
        for (const Config& c : {Config{}, changed}) {
            ASSERT_FALSE(Save(dir / "hotkeys.json", c));
            EXPECT_EQ(ReadText(dir / "hotkeys.damaged.json"), damaged);
            EXPECT_EQ(Load(dir / "hotkeys.json").Config, c);
        }
    }
}

// A torn file beside a sound backup: the agent starts with the backup's keys
// and last runs, the torn copy kept aside; later starts and saves go on from
// the backup.
TEST(HotkeysFile, DamagedBesideASoundBackupStartsWithTheBackup) {
    for (const char* damaged : damagedFiles) {
        TempDir dir;
        Config before;
        before.Keys.Actions["play"] = "Ctrl+F2";
        before.LastRecord = RunSettings{3, 2, 10, 0};
        ASSERT_FALSE(Save(dir / "hotkeys.json", before));
        ASSERT_FALSE(Save(dir / "hotkeys.json", Config{}));  // `before` is now the backup
        // Written directly and not through Save, so the backup made just above stays as it is.
        WriteText(dir / "hotkeys.json", damaged);
        Loaded loaded = Load(dir / "hotkeys.json");
        EXPECT_EQ(loaded.Config, before) << damaged;
        EXPECT_EQ(loaded.Notice, "단축키 설정 파일이 손상되어 백업해 둔 단축키로 시작했어요. 손상된 파일은 "
                                 "hotkeys.damaged.json으로 남겨 두었어요.");
        EXPECT_EQ(ReadText(dir / "hotkeys.damaged.json"), damaged);
        // Load does not write the backup's content into a new main file. Until the next save the
        // backup is the only good copy, and the load that follows has to read it again.
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"hotkeys.damaged.json", "hotkeys.json.bak"}));
        Loaded again = Load(dir / "hotkeys.json");
        EXPECT_EQ(again.Config, before);
        EXPECT_EQ(again.Notice, "");
        // This save runs while no main file exists. The bindings taken from the backup must
        // survive it.
        ASSERT_FALSE(Save(dir / "hotkeys.json", again.Config));
        EXPECT_EQ(Load(dir / "hotkeys.json").Config, before);
    }
}

// A damaged copy an older build kept as the backup stays through saves.
TEST(HotkeysFile, ADamagedBackupStaysThroughSaves) {
    TempDir dir;
    // There is no main file here, so Load turns to the backup, cannot use it and ends with the
    // defaults.
    WriteText(dir / "hotkeys.json.bak", "{not json");
    EXPECT_EQ(Load(dir / "hotkeys.json").Config, Config{});
    Config changed;
    changed.Keys.Actions["play"] = "F7";
    // The second save would normally turn the first one's file into the backup. It must not do so
    // here, because that would destroy the unreadable copy.
    for (const Config& c : {Config{}, changed}) {
        ASSERT_FALSE(Save(dir / "hotkeys.json", c));
        EXPECT_EQ(ReadText(dir / "hotkeys.json.bak"), "{not json");
        EXPECT_EQ(Load(dir / "hotkeys.json").Config, c);
    }
}

// A newer build's file is no damage: left as it is, never overwritten.
TEST(HotkeysFile, ANewerBuildsFileIsLeftAlone) {
    // The keys in it look usable, but version 2 alone must keep them from being read. A version of
    // 0, in contrast, counts as damage.
    const std::string newer = R"({"version":2,"hotkeys":{"play":"F3","stop":"F9"},"chords":[]})";
    // The newer file may stand under either name, and in both cases it must be neither renamed nor
    // rewritten.
    for (const char* name : {"hotkeys.json", "hotkeys.json.bak"}) {
        TempDir dir;
        WriteText(dir / name, newer);
        Loaded loaded = Load(dir / "hotkeys.json");
        EXPECT_EQ(loaded.Config, Config{}) << name;
        EXPECT_TRUE(loaded.ReadOnly) << name;
        EXPECT_EQ(loaded.Notice, "단축키 설정 파일을 더 새로운 버전의 Orvane이 저장해서 읽을 수 없어요. "
                                 "기본 단축키로 시작했고, 그 파일은 덮어쓰지 않아요.");
        EXPECT_EQ(dir.Names(), std::vector<std::string>{name});
        EXPECT_EQ(ReadText(dir / name), newer);
    }
    // A torn file beside a newer build's backup: kept aside, and the backup
    // is left for that build.
    TempDir dir;
    WriteText(dir / "hotkeys.json.bak", newer);
    WriteText(dir / "hotkeys.json", "{torn");
    Loaded loaded = Load(dir / "hotkeys.json");
    EXPECT_EQ(loaded.Config, Config{});
    // The torn main file has been moved away, yet the flag is still set, because the backup beside
    // it belongs to the newer build.
    EXPECT_TRUE(loaded.ReadOnly);
    // Both things happened, so both notices are given, the damage first, joined by a space.
    EXPECT_EQ(loaded.Notice, "단축키 설정 파일이 손상되어 기본 단축키로 시작했어요. 손상된 파일은 "
                             "hotkeys.damaged.json으로 남겨 두었어요. 단축키 설정 파일을 더 새로운 버전의 "
                             "Orvane이 저장해서 읽을 수 없어요. 기본 단축키로 시작했고, 그 파일은 덮어쓰지 않아요.");
    EXPECT_EQ(ReadText(dir / "hotkeys.json.bak"), newer);
    EXPECT_EQ(ReadText(dir / "hotkeys.damaged.json"), "{torn");
}

// A stored key on the stop key's own key goes, the stop key staying; the
// page is told which.
TEST(HotkeysFile, AKeyOnTheStopKeyIsDroppedAtLoad) {
    TempDir dir;
    WriteText(dir / "hotkeys.json", R"({"version":1,"hotkeys":{"play":"Ctrl+F8","record":"F7","stop":"F8"},)"
                                    R"("macros":{"a":"Alt+F8","b":"Ctrl+2"}})");
    Loaded loaded = Load(dir / "hotkeys.json");
    Config want;
    // The two kinds of binding are dropped differently: an action keeps its entry with an empty
    // key, while macro "a" leaves the map. F7 and Ctrl+2 do not touch F8 and stay.
    want.Keys.Actions = {{"play", ""}, {"record", "F7"}, {"stop", "F8"}};
    want.Keys.Macros = {{"b", "Ctrl+2"}};
    EXPECT_EQ(loaded.Config, want);
    // The dropped keys are listed by name, the action's before the macro's.
    EXPECT_EQ(loaded.Notice, "긴급 중지 키와 겹치는 단축키를 지웠어요: Ctrl+F8, Alt+F8");
    // An overlapping key is not damage, so no copy is set aside.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"hotkeys.json"});
}

// Decides between the two sets of last run settings. A macro counts as Click when it holds clicks
// and otherwise only waits or jumps; a single key step makes it Record.
TEST(HotkeysFile, MacroKindDecidesWhichSettingsApply) {
    timeline::Event click{"click", 1, 1, "left", 0, 0, 0, 0};
    timeline::Event here{"click_here", 0, 0, "left", 0, 0, 0, 0};
    timeline::Event key{"key_down", 0, 0, "", 65, 0, 0, 0};
    timeline::Event color{"wait_color", 1, 1, "", 0, 0, 0, 0};
    EXPECT_EQ(KindOf({click, here}), MacroKind::Click);
    EXPECT_EQ(KindOf({click, color, here, color}), MacroKind::Click);
    EXPECT_EQ(KindOf({click, key}), MacroKind::Record);
    EXPECT_EQ(KindOf({color, key, click}), MacroKind::Record);
    // A colour wait is neutral, so with no click beside it, or with no steps at all, the answer
    // falls back to Record.
    EXPECT_EQ(KindOf({color}), MacroKind::Record);
    EXPECT_EQ(KindOf({}), MacroKind::Record);
    // Only the type is given and the other fields keep their defaults. The mark "top" exists
    // nowhere, which does not matter because KindOf is called without Validate.
    timeline::Event jump{"jump"};
    jump.To = "top";
    EXPECT_EQ(KindOf({click, color, jump}), MacroKind::Click);  // clicks repeated by a loop
    EXPECT_EQ(KindOf({key, jump}), MacroKind::Record);
}

}  // namespace
}  // namespace orvane::hotkeys
