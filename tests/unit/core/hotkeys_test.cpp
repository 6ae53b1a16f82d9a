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
    };
    for (const auto& c : cases) {
        auto chord = ParseKey(c.name);
        ASSERT_TRUE(chord) << c.name;
        EXPECT_EQ(*chord, c.chord) << c.name;
        EXPECT_EQ(KeyName(c.chord), c.name);
    }
}

TEST(KeyNames, AnythingElseIsRefused) {
    for (const char* name : {"", "F0", "F25", "F06", "f6", "a", "Num", "Num10", "Shift+Ctrl+F6",
                             "Ctrl+Ctrl+F6", "Ctrl+", "Ctrl+F6 ", " F6", "Enter", "Esc", "F8+Ctrl",
                             "Control+F6", "Ctrl-F6"})
        EXPECT_FALSE(ParseKey(name)) << name;
}

TEST(KeyNames, ModifierPressesBeforeAStopKeyLeaveTheRecording) {
    auto down = [](int64_t vk) { return timeline::Event{"key_down", 0, 0, "", vk, 0, 0, 0}; };
    auto up = [](int64_t vk) { return timeline::Event{"key_up", 0, 0, "", vk, 0, 0, 0}; };
    // Ctrl pressed for Ctrl+Shift+F9 (left Ctrl repeating), Shift (right):
    // the presses at the end go; the earlier Ctrl press and release stay.
    timeline::Events steps = {down(0xA2), up(0xA2), down('A'), down(0xA2), down(0xA2), down(0xA1)};
    DropChordPrefix(steps, {ModCtrl | ModShift, 0x78});
    EXPECT_EQ(steps, (timeline::Events{down(0xA2), up(0xA2), down('A')}));
    timeline::Events alt = {down(0xA4)};
    DropChordPrefix(alt, {ModCtrl, 0x78});  // Alt is no part of Ctrl+F9
    EXPECT_EQ(alt.size(), 1u);
}

Result<Bindings> MergeText(std::string_view body, const Bindings& from = Defaults()) {
    auto parsed = jsonio::ParseWhole(body);
    if (!parsed) return parsed.error();
    return Merge(from, *parsed, {"매크로", "other"});
}

TEST(Bindings, MergeTakesAnySubset) {
    auto b = MergeText(R"({"hotkeys":{"record":"Ctrl+F7","play":""},"macros":{" 매크로 ":"Ctrl+1"}})");
    ASSERT_TRUE(b) << b.error().message();
    EXPECT_EQ(jsonio::Write(ToJson(*b), jsonio::Layout::Compact),
              R"({"hotkeys":{"play":"","record":"Ctrl+F7","stop":"F8"},"macros":{"매크로":"Ctrl+1"}})");
    auto cleared = MergeText(R"({"macros":{"매크로":""}})", *b);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->Macros.empty());
    EXPECT_EQ(cleared->Actions.at("record"), "Ctrl+F7");
    EXPECT_TRUE(MergeText("{}").ok());
}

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
    };
    for (const auto& c : cases) {
        auto b = MergeText(c.body);
        ASSERT_FALSE(b) << c.body;
        EXPECT_EQ(b.error().message(), c.want) << c.body;
    }
}

TEST(HotkeysFile, SavedAndLoadedBack) {
    TempDir dir;
    Config c;
    c.Keys.Actions["record"] = "Ctrl+F7";
    c.Keys.Macros["매크로"] = "Alt+Num1";
    c.LastClick = RunSettings{25, 1, 30, 4};
    ASSERT_FALSE(Save(dir / "hotkeys.json", c));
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

TEST(HotkeysFile, MissingGivesTheDefaultsOrWhatAnInterruptedSaveLeft) {
    TempDir dir;
    Loaded none = Load(dir / "hotkeys.json");
    EXPECT_EQ(none.Config, Config{});
    EXPECT_EQ(none.Notice, "");
    Config c;
    c.Keys.Actions["play"] = "F2";
    ASSERT_FALSE(Save(dir / "hotkeys.json.bak", c));
    EXPECT_EQ(Load(dir / "hotkeys.json").Config, c);
}

TEST(HotkeysFile, DamagedGivesTheDefaultsOnceAndIsKeptAsBackup) {
    for (const char* damaged :
         {"{not json", R"({"version":2})", R"({"version":1,"hotkeys":{"play":"F8"}})",
          R"({"version":1,"lastRun":{"click":{"repeat":0}}})"}) {
        TempDir dir;
        WriteText(dir / "hotkeys.json", damaged);
        Loaded loaded = Load(dir / "hotkeys.json");
        EXPECT_EQ(loaded.Config, Config{}) << damaged;
        EXPECT_NE(loaded.Notice.find("hotkeys.json.bak"), std::string::npos) << damaged;
        EXPECT_EQ(ReadText(dir / "hotkeys.json.bak"), damaged);
        EXPECT_EQ(dir.Names(), std::vector<std::string>{"hotkeys.json.bak"});
        // The next start finds no file and the damaged one still kept; saves keep it
        // too, the second one included, which finds a current copy to replace.
        EXPECT_EQ(Load(dir / "hotkeys.json").Notice, "");
        Config changed;
        changed.Keys.Actions["play"] = "F7";
        for (const Config& c : {Config{}, changed}) {
            ASSERT_FALSE(Save(dir / "hotkeys.json", c));
            EXPECT_EQ(ReadText(dir / "hotkeys.json.bak"), damaged);
            EXPECT_EQ(Load(dir / "hotkeys.json").Config, c);
        }
    }
}

TEST(HotkeysFile, MacroKindDecidesWhichSettingsApply) {
    timeline::Event click{"click", 1, 1, "left", 0, 0, 0, 0};
    timeline::Event here{"click_here", 0, 0, "left", 0, 0, 0, 0};
    timeline::Event key{"key_down", 0, 0, "", 65, 0, 0, 0};
    timeline::Event color{"wait_color", 1, 1, "", 0, 0, 0, 0};
    EXPECT_EQ(KindOf({click, here}), MacroKind::Click);
    EXPECT_EQ(KindOf({click, color, here, color}), MacroKind::Click);
    EXPECT_EQ(KindOf({click, key}), MacroKind::Record);
    EXPECT_EQ(KindOf({color, key, click}), MacroKind::Record);
    EXPECT_EQ(KindOf({color}), MacroKind::Record);
    EXPECT_EQ(KindOf({}), MacroKind::Record);
}

}  // namespace
}  // namespace orvane::hotkeys
