/*
 * Exercises the macro library against real temporary folders: names, run settings, the stored
 * JSON, backups, listing, loading and deleting. A macro lives in a file named after the SHA-256 of
 * its trimmed name, and a second save keeps the previous copy beside it with ".bak" added. The
 * tests compute these paths themselves, plant or remove files to imitate damage and interrupted
 * saves, then ask the library what it sees. FailingFs takes the place of the file system where a
 * chosen step has to fail or the order of steps is checked.
 */
#include "core/profiles/profiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "core/crypto.h"
#include "core/profiles/run_limits.h"
#include "test_support.h"

namespace orvane::profiles {
namespace {

using test::FailingFs;
using test::ReadText;
using test::Step;
using test::TempDir;
using test::WriteText;
using timeline::Events;

using Map = std::map<std::string, double>;

// Two macros that differ, so a load shows which save it read. The values are positional and must
// follow the order of Event's members; 600 is the delay, as the file layout test shows.
const Events kFirst = {{"click", 100, 200, "left", 0, 0, 600, 0}};
const Events kSecond = {{"key_down", 0, 0, "", 13, 0, 0, 0}, {"key_up", 0, 0, "", 13, 0, 40, 0}};

// Repeats whole strings, not bytes: "가" takes 3 bytes in UTF-8, so 48 of them make 144 bytes. A
// count of 0 or less gives an empty string.
std::string Repeat(std::string_view s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Hashes the name exactly as given, without trimming, and adds no extension. It is computed apart
// from FileName, so a mistake there cannot hide itself in the tests that use this.
std::string Digest(std::string_view name) {
    auto d = crypto::Sha256(name);
    return crypto::Hex(d.data(), d.size());
}

TEST(ValidateName, TrimsAndChecksLengthAndControls) {
    const std::string kLength = "매크로 이름은 1~48자로 입력하세요";
    const std::string kControl = "매크로 이름에 제어 문자를 사용할 수 없습니다";
    // Trimming comes before the length check, so 48 letters between two spaces pass. Length counts
    // characters, not bytes: 48 of "가" pass at 144 bytes. Trimming includes Unicode blanks such as
    // U+3000 and U+00A0, and a tab is dropped at the ends but refused inside. The name with a zero
    // byte needs its explicit length of 3, or it would end after "a". A byte that is not valid
    // UTF-8 gets the control character message.
    struct Case {
        std::string in;
        std::string want;  // the trimmed name, or the error
        bool ok;
    } cases[] = {
        {"  abc  ", "abc", true},
        {"\tabc\t", "abc", true},
        {"\xE3\x80\x80매크로 1\xC2\xA0\xE2\x80\xA8", "매크로 1", true},
        {Repeat("가", 48), Repeat("가", 48), true},
        {Repeat("가", 49), kLength, false},
        {Repeat("a", 48), Repeat("a", 48), true},
        {Repeat("a", 49), kLength, false},
        {" " + Repeat("a", 48) + " ", Repeat("a", 48), true},
        {"", kLength, false},
        {"   ", kLength, false},
        {"\xE3\x80\x80", kLength, false},
        {"a\tb", kControl, false},
        {"a\nb", kControl, false},
        {std::string("a\0b", 3), kControl, false},
        {"a\x7f", kControl, false},
        {"a\xC2\x9F", kControl, false},  // U+009F
        {"a\xC2\xA1", "a\xC2\xA1", true},  // U+00A1 is printable
        {"a\xE2\x80\x8B", "a\xE2\x80\x8B", true},  // above U+00FF: never a control here
        {"a\xFF", kControl, false},
    };
    for (const auto& c : cases) {
        auto r = ValidateName(c.in);
        // Stops the test on a mismatch, since the next line reads either the value or the error
        // depending on ok().
        ASSERT_EQ(r.ok(), c.ok) << c.in;
        EXPECT_EQ(r.ok() ? *r : r.error().message(), c.want) << c.in;
    }
}

TEST(ValidateSettings, KeysAndBounds) {
    // A NaN compares false with both bounds, so a check written as "below min or above max" would
    // let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The failing rows hold a single entry, so the key in the message can only be that one. A
    // fraction within the range passes even for a repeat count, as 2.5 shows. Key names are
    // case-sensitive: "ClickInterval" is unknown.
    struct Case {
        Map settings;
        std::string_view badKey;  // empty: passes
    } cases[] = {
        {{}, ""},
        {{{"clickInterval", 0.1}, {"clickRepeat", 1}, {"clickCountdown", 0}, {"recordRepeat", 1},
          {"recordSpeed", 0.1}},
         ""},
        {{{"clickInterval", 600}, {"clickRepeat", 10000}, {"clickCountdown", 15},
          {"recordRepeat", 10000}, {"recordSpeed", 10}},
         ""},
        {{{"clickRepeat", 2.5}}, ""},
        {{{"clickInterval", 0.05}}, "clickInterval"},
        {{{"clickInterval", 600.01}}, "clickInterval"},
        {{{"clickRepeat", 10000.5}}, "clickRepeat"},
        {{{"clickRepeat", 0}}, "clickRepeat"},
        {{{"clickCountdown", -0.001}}, "clickCountdown"},
        {{{"clickCountdown", 15.5}}, "clickCountdown"},
        {{{"recordRepeat", 0.99}}, "recordRepeat"},
        {{{"recordSpeed", 10.0001}}, "recordSpeed"},
        {{{"recordSpeed", nan}}, "recordSpeed"},
        {{{"recordRepeat", inf}}, "recordRepeat"},
        {{{"clickInterval", -inf}}, "clickInterval"},
        {{{"speed", 1}}, "speed"},
        {{{"ClickInterval", 1}}, "ClickInterval"},
    };
    // Absent settings are valid, just like the empty map in the first row.
    EXPECT_FALSE(ValidateSettings(std::nullopt));
    for (const auto& c : cases) {
        Status err = ValidateSettings(c.settings);
        if (c.badKey.empty()) {
            EXPECT_FALSE(err) << err->message();
        } else {
            ASSERT_TRUE(err) << c.badKey;
            EXPECT_EQ(err->message(), "지원하지 않는 매크로 실행 설정: " + std::string(c.badKey));
        }
    }
}

// Every row of the limits table, including rows added later, is what the
// library accepts: its default and both ends pass, the next number outside
// either end does not.
TEST(ValidateSettings, FollowsTheLimitsTable) {
    for (const RunLimit& limit : kRunLimits) {
        const std::string key(limit.key);
        EXPECT_LE(limit.min, limit.def) << key;
        EXPECT_LE(limit.def, limit.max) << key;
        // This concerns the numbers in the table itself: a limit marked whole must have a whole
        // default and whole ends. It does not say that fractional input is refused.
        if (limit.whole) {
            for (double v : {limit.def, limit.min, limit.max}) EXPECT_EQ(v, std::round(v)) << key;
        }
        for (double v : {limit.def, limit.min, limit.max})
            EXPECT_FALSE(ValidateSettings(Map{{key, v}})) << key << " " << v;
        // nextafter gives the neighbouring double, the smallest possible step outside the range.
        // For a minimum of 0 that is a tiny negative number, which must still be refused, so a
        // tolerance in the comparison would fail here.
        const double below = std::nextafter(limit.min, -INFINITY);
        const double above = std::nextafter(limit.max, INFINITY);
        for (double v : {below, above}) EXPECT_TRUE(ValidateSettings(Map{{key, v}})) << key << " " << v;
    }
}

TEST(Filename, IsTheDigestOfTheName) {
    // The expected text is the known SHA-256 of "abc", written out instead of computed. If the
    // scheme changed, macros already on disk would no longer be found under their names.
    EXPECT_EQ(fsx::PathToUtf8(FileName(fsx::PathFromUtf8("lib"), "abc").filename()),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.json");
    EXPECT_EQ(FileName(fsx::PathFromUtf8("lib"), "abc").parent_path(), fsx::PathFromUtf8("lib"));
}

class LibraryTest : public ::testing::Test {
protected:
    // Must be declared before lib, which is initialised from it; members are initialised in
    // declaration order. The profiles folder does not exist until a save or a test creates it.
    TempDir dir;
    fsx::Path lib = dir / "profiles";

    // Takes the name as stored, so callers pass it already trimmed.
    fsx::Path FileOf(std::string_view name) { return lib / fsx::PathFromUtf8(Digest(name) + ".json"); }
    // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded
    // and a marker entry is returned. No expected list contains it, so the caller's comparison
    // fails too.
    std::vector<std::string> Listed() {
        auto r = List(lib);
        EXPECT_TRUE(r.ok()) << r.error().message();
        return r.ok() ? *r : std::vector<std::string>{"<list failed>"};
    }
    // On failure the test continues with an empty Loaded instead of reading a missing value.
    Loaded MustLoad(std::string_view name) {
        auto r = LoadWithSettings(lib, name);
        EXPECT_TRUE(r.ok()) << r.error().message();
        return r.ok() ? *r : Loaded{};
    }
};

TEST_F(LibraryTest, SaveWritesTheExactFileLayout) {
    // The padded name must be stored trimmed. The settings are given out of order on purpose: the
    // map sorts them by key, so recordSpeed ends up last.
    ASSERT_FALSE(SaveWithSettings(lib, "  abc  ", kFirst,
                                  Map{{"recordSpeed", 0.5}, {"clickInterval", 600}, {"clickRepeat", 10000}}));
    // Compares the whole text, including the indentation and the missing line end after the last
    // brace. Whole doubles are written without a fraction, 600 and not 600.0, and step fields that
    // do not apply to a click are left out.
    EXPECT_EQ(ReadText(FileOf("abc")),
              "{\n"
              "  \"name\": \"abc\",\n"
              "  \"version\": 3,\n"
              "  \"events\": [\n"
              "    {\n"
              "      \"type\": \"click\",\n"
              "      \"x\": 100,\n"
              "      \"y\": 200,\n"
              "      \"button\": \"left\",\n"
              "      \"delay_ms\": 600\n"
              "    }\n"
              "  ],\n"
              "  \"settings\": {\n"
              "    \"clickInterval\": 600,\n"
              "    \"clickRepeat\": 10000,\n"
              "    \"recordSpeed\": 0.5\n"
              "  }\n"
              "}");
}

TEST_F(LibraryTest, EmptyOrAbsentSettingsAreLeftOut) {
    // No settings and an empty map must give the same file, and both read back as no settings.
    for (const Settings& s : {Settings{}, Settings{Map{}}}) {
        ASSERT_FALSE(SaveWithSettings(lib, "<&>", {}, s));
        // The characters <, & and > are escaped in the JSON text, but the file name is the digest
        // of the plain name. A macro without steps can be saved, and its events are written as an
        // empty array.
        EXPECT_EQ(ReadText(FileOf("<&>")),
                  "{\n  \"name\": \"\\u003c\\u0026\\u003e\",\n  \"version\": 3,\n  \"events\": []\n}");
        Loaded back = MustLoad("<&>");
        EXPECT_TRUE(back.Events.empty());
        EXPECT_FALSE(back.Settings.has_value());
    }
}

TEST_F(LibraryTest, TrimmedNameFindsTheMacro) {
    ASSERT_FALSE(SaveWithSettings(lib, "  abc  ", kFirst, Map{{"clickCountdown", 3}}));
    // The last literal is split because a hex escape takes as many hex digits as follow, and "abc"
    // would be read as part of it.
    for (std::string_view name : {"abc", " abc", "abc\t", "\xE3\x80\x80" "abc"}) {
        Loaded back = MustLoad(name);
        EXPECT_EQ(back.Events, kFirst) << name;
        EXPECT_EQ(back.Settings, Settings(Map{{"clickCountdown", 3}})) << name;
    }
    // The spellings above all lead to one macro, listed under its trimmed name.
    EXPECT_EQ(Listed(), std::vector<std::string>{"abc"});
}

TEST_F(LibraryTest, BadInputIsRefusedInOrderBeforeAnyFileIsTouched) {
    // Only the type is given; the other members keep their defaults.
    Events bad = {{"fly"}};
    // Each row removes the fault reported by the row before, which shows the order of the checks:
    // settings first, then the name, then the steps. In the first row all three are wrong and only
    // the settings are reported.
    struct Case {
        std::string name;
        Events events;
        Settings settings;
        std::string want;
    } cases[] = {
        {"", bad, Map{{"speed", 1}}, "지원하지 않는 매크로 실행 설정: speed"},
        {"", bad, Map{}, "매크로 이름은 1~48자로 입력하세요"},
        {"ok", bad, std::nullopt, "1: 지원하지 않는 동작 \"fly\""},
    };
    for (const auto& c : cases) {
        Status err = SaveWithSettings(lib, c.name, c.events, c.settings);
        ASSERT_TRUE(err);
        EXPECT_EQ(err->message(), c.want);
    }
    // Even the folder must not have been created, so the checks have to run before the save
    // touches the disk.
    EXPECT_FALSE(std::filesystem::exists(lib));
}

TEST_F(LibraryTest, SecondSaveKeepsTheFirstAsBackup) {
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    // Read before the second save replaces the file, so the backup can be compared with it byte
    // for byte.
    std::string first = ReadText(FileOf("m"));
    ASSERT_FALSE(SaveWithSettings(lib, "m", kSecond, Map{{"recordRepeat", 2}}));
    EXPECT_EQ(MustLoad("m").Events, kSecond);
    fsx::Path backup = FileOf("m");
    backup += ".bak";
    EXPECT_EQ(ReadText(backup), first);
    // The backup also holds a valid macro named "m", yet it must not appear as a second entry.
    EXPECT_EQ(Listed(), std::vector<std::string>{"m"});
}

TEST_F(LibraryTest, LoadChecksTheStoredFile) {
    // This save creates the folder; the rows below then overwrite its file by hand.
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    // Loading applies the same rules as saving, because a file may have been edited outside the
    // program. The stored name has to equal the requested one exactly, so " m" is refused even
    // though it would trim to "m". Only the start of the message is compared, which leaves room
    // for further detail in JSON errors.
    struct Case {
        const char* what;
        std::string content;
        std::string wantPrefix;
    } cases[] = {
        {"other name", R"({"name":"other","version":3,"events":[]})", "매크로 저장 형식이 일치하지 않습니다"},
        {"untrimmed name", R"({"name":" m","version":3,"events":[]})", "매크로 저장 형식이 일치하지 않습니다"},
        {"old version", R"({"name":"m","version":2,"events":[]})", "매크로 저장 형식이 일치하지 않습니다"},
        {"bad step", R"({"name":"m","version":3,"events":[{"type":"move","x":100001}]})",
         "1: 화면 좌표 범위 오류"},
        {"bad settings", R"({"name":"m","version":3,"settings":{"recordSpeed":11}})",
         "지원하지 않는 매크로 실행 설정: recordSpeed"},
        {"not JSON", "{", "json: parse error"},
        {"wrong type", R"({"name":"m","version":3,"settings":[]})", "json: \"settings\""},
    };
    for (const auto& c : cases) {
        WriteText(FileOf("m"), c.content);
        auto r = LoadWithSettings(lib, "m");
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_TRUE(r.error().message().starts_with(c.wantPrefix)) << c.what << ": " << r.error().message();
    }
    // Top-level keys match regardless of case and unknown ones are ignored. This is looser than
    // the keys inside settings, where case counts and an unknown key is an error.
    WriteText(FileOf("m"), R"({"Name":"m","VERSION":3,"Events":[{"type":"wait"}],"extra":1})");
    EXPECT_EQ(MustLoad("m").Events, (Events{{"wait"}}));
}

TEST_F(LibraryTest, LoadOfAMissingNameReportsTheSystemError) {
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    auto r = LoadWithSettings(lib, "gone");
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(r.error().notFound()) << r.error().message();
    // The message has to name the file that was looked for, recognisable by the digest in its
    // path.
    EXPECT_NE(r.error().message().find(Digest("gone")), std::string::npos);
    // A lone backup stands in for a missing file only with the macro of its own name.
    fsx::Path backup = FileOf("gone");
    backup += ".bak";
    // The content is a valid macro, but its name is "m". The error changes from not found to a
    // format mismatch, which shows that the backup was read and then refused.
    WriteText(backup, ReadText(FileOf("m")));
    EXPECT_EQ(LoadWithSettings(lib, "gone").error().message(), "매크로 저장 형식이 일치하지 않습니다");
    // A name of blanks trims to nothing and fails the name check, so the error is not about a
    // missing file.
    auto bad = LoadWithSettings(lib, "  ");
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "매크로 이름은 1~48자로 입력하세요");
}

TEST_F(LibraryTest, ListShowsOnlyValidMacrosSortedByBytes) {
    EXPECT_EQ(Listed(), std::vector<std::string>{});  // no folder yet
    // The names are saved out of order so that the listing has to sort them.
    for (auto name : {"b", "A", "a", "매크로"}) ASSERT_FALSE(SaveWithSettings(lib, name, kFirst, std::nullopt));
    ASSERT_FALSE(SaveWithSettings(lib, "b", kSecond, std::nullopt));  // leaves b's backup

    // Files that must not appear.
    WriteText(FileOf("misnamed"), R"({"name":"other","version":3})");
    WriteText(FileOf("old"), R"({"name":"old","version":2})");
    WriteText(FileOf("broken"), "{");
    WriteText(FileOf("bad steps"), R"({"name":"bad steps","version":3,"events":[{"type":"x"}]})");
    WriteText(FileOf("bad settings"), R"({"name":"bad settings","version":3,"settings":{"x":1}})");
    WriteText(lib / fsx::PathFromUtf8("short.json"), R"({"name":"short","version":3})");
    WriteText(lib / fsx::PathFromUtf8(Digest("txt") + ".txt"), R"({"name":"txt","version":3})");
    std::filesystem::create_directory(FileOf("folder"));

    // The order is by byte value: "A" is 0x41, "a" 0x61, "b" 0x62, and the Korean name starts with
    // 0xEB. A sort by locale could order them differently.
    EXPECT_EQ(Listed(), (std::vector<std::string>{"A", "a", "b", "매크로"}));
}

TEST_F(LibraryTest, ListKeepsStoredNamesAsTheyAre) {
    // A file written by hand may hold a name the name rule would refuse.
    std::string name = "tab\there";
    // No save has created the folder, since SaveWithSettings would refuse this name.
    std::filesystem::create_directories(lib);
    // In the raw string \t is two characters, the JSON escape for a tab. Parsed, it gives the same
    // name that FileOf hashed, so the file counts as valid.
    WriteText(FileOf(name), R"({"name":"tab\there","version":3})");
    EXPECT_EQ(Listed(), std::vector<std::string>{name});
}

TEST_F(LibraryTest, BackupLeftByAnInterruptedSaveStillHoldsTheMacro) {
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    // The second save moves the first macro into the backup, which is why kFirst is what survives
    // below.
    ASSERT_FALSE(SaveWithSettings(lib, "m", kSecond, std::nullopt));
    EXPECT_EQ(Listed(), std::vector<std::string>{"m"});  // beside its file, a backup is not listed again
    // A save cut off after moving the current copy aside leaves only the backup.
    std::filesystem::remove(FileOf("m"));
    EXPECT_EQ(Listed(), std::vector<std::string>{"m"});
    EXPECT_EQ(MustLoad("m").Events, kFirst);
    // Delete has to succeed with only the backup present and must remove it, or the macro would
    // come back in the next listing.
    ASSERT_FALSE(Delete(lib, "m"));
    EXPECT_TRUE(std::filesystem::is_empty(lib));
    EXPECT_EQ(Listed(), std::vector<std::string>{});
}

// The time a macro was saved is that of the copy a load reads: its file, or
// the backup an interrupted save left; a name never saved has none.
TEST_F(LibraryTest, SavedAtIsTheTimeOfTheCopyALoadReads) {
    using namespace std::chrono;
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    ASSERT_FALSE(SaveWithSettings(lib, "m", kSecond, std::nullopt));
    // Sets the times explicitly, because two saves in quick succession could get times too close
    // to tell apart. from_sys converts system time to the clock of the file system.
    const auto fileTime = [](const fsx::Path& p, sys_seconds at) {
        std::filesystem::last_write_time(p, std::filesystem::file_time_type::clock::from_sys(at));
    };
    const sys_seconds current{seconds(1767456600)}, older{seconds(1700000000)};
    // The main file gets the later time, so a result of "older" would mean that the backup was
    // consulted while the main file exists.
    fileTime(FileOf("m"), current);
    fileTime(fsx::BackupOf(FileOf("m")), older);
    auto saved = SavedAt(lib, " m ");
    ASSERT_TRUE(saved.ok()) << saved.error().message();
    // Compared in whole seconds, as the stored time may come back in a finer unit.
    EXPECT_EQ(time_point_cast<seconds>(*saved), current);

    std::filesystem::remove(FileOf("m"));
    saved = SavedAt(lib, "m");
    ASSERT_TRUE(saved.ok()) << saved.error().message();
    EXPECT_EQ(time_point_cast<seconds>(*saved), older);

    ASSERT_FALSE(SavedAt(lib, "never saved").ok());
    // The error keeps its not found mark, so a caller can tell a macro that was never saved from a
    // real failure to read.
    EXPECT_TRUE(SavedAt(lib, "never saved").error().notFound());
    EXPECT_EQ(SavedAt(lib, "").error().message(), "매크로 이름은 1~48자로 입력하세요");
}

TEST_F(LibraryTest, DeleteRemovesTheMacroAndItsBackup) {
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    ASSERT_FALSE(SaveWithSettings(lib, "m", kSecond, std::nullopt));
    ASSERT_FALSE(Delete(lib, " m "));
    // The library folder itself stays; only its contents are removed.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"profiles"});
    EXPECT_TRUE(std::filesystem::is_empty(lib));

    Status err = Delete(lib, "never saved");
    ASSERT_TRUE(err);
    // The error wraps the system error: its text is a fixed prefix followed by the message of the
    // cause, and notFound() still answers for that cause.
    EXPECT_TRUE(err->message().starts_with("매크로 삭제 실패: remove ")) << err->message();
    EXPECT_TRUE(err->notFound());
    // Has to come before the next line, which dereferences the cause.
    ASSERT_NE(err->cause(), nullptr);
    EXPECT_EQ(err->message(), "매크로 삭제 실패: " + err->cause()->message());
    EXPECT_EQ(Delete(lib, "")->message(), "매크로 이름은 1~48자로 입력하세요");
}

// What a name's files on disk mean to List, Load and Delete. A delete that
// succeeds leaves nothing that List or Load would find; one that fails leaves
// the macro as it was.
TEST(LibraryFiles, ListLoadAndDeleteAgreeOnEveryStateOfTheFiles) {
    enum class Files { Main, MainAndBackup, BackupOnly, Neither };
    struct Case {
        const char* what;
        Files files;
        // With both files present the main one wins and gives kSecond. With only the backup the
        // result is kFirst, the older macro.
        std::optional<Events> loads;  // none: not found
        // The second flag is the expected result when removing the backup is made to fail. Only
        // the state with a main file and no backup still succeeds then.
        bool deletes, deletesWhileBackupStays;
    } cases[] = {
        {"main", Files::Main, kFirst, true, true},
        {"main+bak", Files::MainAndBackup, kSecond, true, false},
        {"bak only", Files::BackupOnly, kFirst, true, false},
        {"neither", Files::Neither, std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        for (bool backupStays : {false, true}) {
            const std::string what = std::string(c.what) + (backupStays ? ", backup stays" : "");
            // A fresh folder for each combination, so files left by a failed delete cannot affect
            // the next one.
            TempDir d;
            const fsx::Path lib = d / "profiles";
            const fsx::Path main = FileName(lib, "m");
            ASSERT_FALSE(fsx::Real().MakeDirs(lib));
            // The files come from real saves: one leaves a main file, two leave a main file and a
            // backup. The state with only a backup also needs two, after which the main file is
            // removed.
            const int saves = c.files == Files::Neither ? 0 : c.files == Files::Main ? 1 : 2;
            for (int i = 0; i < saves; ++i)
                ASSERT_FALSE(SaveWithSettings(lib, "m", i == 0 ? kFirst : kSecond, std::nullopt));
            if (c.files == Files::BackupOnly) std::filesystem::remove(main);

            // Checks List and LoadWithSettings together, as they must agree on whether the macro
            // exists. An ASSERT inside the lambda leaves only the lambda, so the rest of the loop
            // body still runs.
            auto expectFound = [&](const std::optional<Events>& events, const std::string& when) {
                auto listed = List(lib);
                ASSERT_TRUE(listed.ok()) << what << when;
                EXPECT_EQ(*listed, events ? std::vector<std::string>{"m"} : std::vector<std::string>{})
                    << what << when;
                auto loaded = LoadWithSettings(lib, "m");
                if (events) {
                    ASSERT_TRUE(loaded.ok()) << what << when << ": " << loaded.error().message();
                    EXPECT_EQ(loaded->Events, *events) << what << when;
                } else {
                    ASSERT_FALSE(loaded.ok()) << what << when;
                    EXPECT_TRUE(loaded.error().notFound()) << what << when << ": " << loaded.error().message();
                }
            };
            expectFound(c.loads, "");

            FailingFs fs;
            if (backupStays) fs.fail = {Step::RemoveBackup};
            Status err = Delete(lib, "m", fs);
            const bool wantDeleted = backupStays ? c.deletesWhileBackupStays : c.deletes;
            // A Status without an error is false, so !err means that the delete succeeded.
            ASSERT_EQ(!err, wantDeleted) << what << (err ? ": " + err->message() : "");
            if (wantDeleted) {
                expectFound(std::nullopt, ", after the delete");
                EXPECT_TRUE(std::filesystem::is_empty(lib)) << what;
                continue;
            }
            EXPECT_TRUE(err->message().starts_with("매크로 삭제 실패: ")) << what << ": " << err->message();
            // An injected failure must not look like a missing macro; only the empty folder may
            // report not found.
            EXPECT_EQ(err->notFound(), c.files == Files::Neither) << what;
            // With both files present this expects kSecond again. If the main file were gone after
            // the backup could not be removed, the older kFirst would come back as the current
            // macro.
            expectFound(c.loads, ", after the failed delete");
        }
    }
}

TEST_F(LibraryTest, FailureAtAnyStepKeepsThePreviousMacro) {
    // These are the steps of replacing an existing macro, failed one at a time, from creating the
    // temporary file to renaming it into place.
    const std::set<Step> cases[] = {
        {Step::CreateTemp}, {Step::Write}, {Step::Sync}, {Step::Close}, {Step::RenameToBackup},
        {Step::RenameIntoPlace},
    };
    for (const auto& failing : cases) {
        TempDir d;
        fsx::Path folder = d / "profiles";
        // The first save uses the real file system, so a good macro exists before anything fails.
        ASSERT_FALSE(SaveWithSettings(folder, "m", kFirst, std::nullopt));
        FailingFs fs;
        fs.fail = failing;
        std::string name = test::StepName(*failing.begin());
        Status err = SaveWithSettings(folder, "m", kSecond, std::nullopt, fs);
        ASSERT_TRUE(err) << name;
        // The injected error comes out of the save unchanged, without a prefix such as the one
        // Delete adds.
        EXPECT_EQ(err->message(), "injected " + name);
        // Read through the real file system. When the rename into place fails, the previous file
        // has already been moved aside, so this also requires that it can still be found.
        auto r = LoadWithSettings(folder, "m");
        ASSERT_TRUE(r.ok()) << name << ": " << r.error().message();
        EXPECT_EQ(r->Events, kFirst) << name;
        // A failed save has to remove its temporary file, or such files would pile up in the
        // folder.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            EXPECT_FALSE(fsx::PathToUtf8(entry.path().filename()).starts_with("tmp-")) << name;
    }
}

TEST_F(LibraryTest, FailedMoveBackLeavesThePreviousCopyInTheBackup) {
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt));
    std::string first = ReadText(FileOf("m"));
    FailingFs fs;
    // The new file cannot be put in place and the old one cannot be moved back, so the backup
    // holds the only copy of the macro.
    fs.fail = {Step::RenameIntoPlace, Step::RenameBack};
    ASSERT_TRUE(SaveWithSettings(lib, "m", kSecond, std::nullopt, fs));
    fsx::Path backup = FileOf("m");
    backup += ".bak";
    EXPECT_EQ(ReadText(backup), first);

    // The next save keeps that backup until its own file is in place.
    ASSERT_FALSE(SaveWithSettings(lib, "m", kSecond, std::nullopt));
    // There was no main file to move aside, so the save must not replace or drop the backup. It
    // still holds the first macro next to the new file.
    EXPECT_EQ(ReadText(backup), first);
    EXPECT_EQ(MustLoad("m").Events, kSecond);
}

TEST_F(LibraryTest, SaveFlushesTheFileBeforeRenaming) {
    FailingFs fs;
    ASSERT_FALSE(SaveWithSettings(lib, "m", kFirst, std::nullopt, fs));
    // The exact order matters: if the rename came before the flush, a power loss could leave the
    // final name on incomplete data. The folder is flushed last so that the rename itself is kept.
    // No move to a backup appears, because a first save has nothing to set aside.
    EXPECT_EQ(fs.taken, (std::vector<Step>{Step::CreateTemp, Step::Write, Step::Sync, Step::Close,
                                           Step::RenameIntoPlace, Step::SyncFolder}));
}

}  // namespace
}  // namespace orvane::profiles
