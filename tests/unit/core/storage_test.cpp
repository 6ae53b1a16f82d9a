/*
 * Checks saving and loading an event list on real files, including what is left on disk when a
 * save fails half way. Save writes a temporary file, moves the old main file to the backup and
 * renames the new one into place. Load reads the main file and turns to the backup when the main
 * one is missing or damaged. FailingFs, passed as the third argument of Save, breaks chosen steps
 * and records those taken. Save returns an error or nothing, so ASSERT_FALSE on it means success.
 */
#include "core/storage/workspace.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace orvane::storage {
namespace {

using test::FailingFs;
using test::ReadText;
using test::Step;
using test::TempDir;
using test::WriteText;
using timeline::Event;
using timeline::Events;

// The seventh field is delay_ms and the eighth is ms, as the bytes below show.
const Events kFirst = {{"click", 10, -20, "left", 0, 0, 600, 0}, {"wait", 0, 0, "", 0, 0, 0, 1500}};
const Events kSecond = {{"key_down", 0, 0, "", 65, 0, 5, 0}};

// The keys written depend on the event type: the click leaves out its zero ms, while the wait has
// no x, y or button but keeps its zero delay_ms. The text ends without a newline.
constexpr std::string_view kFirstBytes =
    "{\n"
    "  \"version\": 3,\n"
    "  \"events\": [\n"
    "    {\n"
    "      \"type\": \"click\",\n"
    "      \"x\": 10,\n"
    "      \"y\": -20,\n"
    "      \"button\": \"left\",\n"
    "      \"delay_ms\": 600\n"
    "    },\n"
    "    {\n"
    "      \"type\": \"wait\",\n"
    "      \"delay_ms\": 0,\n"
    "      \"ms\": 1500\n"
    "    }\n"
    "  ]\n"
    "}";

class WorkspaceTest : public ::testing::Test {
protected:
    // Must stay first: the two paths are built from it, and members are initialized in the order
    // of declaration.
    TempDir dir;
    fsx::Path file = dir / "workspace.json";
    fsx::Path backup = dir / "workspace.json.bak";

    Events Loaded() {
        auto r = Load(file);
        EXPECT_TRUE(r.ok()) << r.error().message();
        // The marker event equals no list the tests expect, so after a failed load the caller's
        // comparison fails too instead of reading a missing value.
        return r.ok() ? *r : Events{{"<load failed>"}};
    }
    std::string LoadError() {
        auto r = Load(file);
        return r.ok() ? "<no error>" : r.error().message();
    }
};

TEST_F(WorkspaceTest, SaveWritesTheExactFileLayout) {
    ASSERT_FALSE(Save(file, kFirst));
    EXPECT_EQ(ReadText(file), kFirstBytes);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"workspace.json"});
}

TEST_F(WorkspaceTest, EmptyListIsWrittenAsEmptyArray) {
    ASSERT_FALSE(Save(file, {}));
    EXPECT_EQ(ReadText(file), "{\n  \"version\": 3,\n  \"events\": []\n}");
    EXPECT_EQ(Loaded(), Events{});
}

TEST_F(WorkspaceTest, SaveCreatesMissingFolders) {
    fsx::Path nested = dir / "a/b/c/workspace.json";
    ASSERT_FALSE(Save(nested, kSecond));
    auto r = Load(nested);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, kSecond);
}

TEST_F(WorkspaceTest, SecondSaveKeepsTheFirstAsBackup) {
    ASSERT_FALSE(Save(file, kFirst));
    ASSERT_FALSE(Save(file, kSecond));
    EXPECT_EQ(Loaded(), kSecond);
    EXPECT_EQ(ReadText(backup), kFirstBytes);
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"workspace.json", "workspace.json.bak"}));
}

TEST_F(WorkspaceTest, InvalidListTouchesNoFile) {
    ASSERT_FALSE(Save(file, kFirst));
    ASSERT_FALSE(Save(file, kSecond));
    // 600001 sits in the delay_ms field and is refused. The message starts with the event's
    // position, counted from 1.
    Events bad = {{"move", 0, 0, "", 0, 0, 600001, 0}};
    Status err = Save(file, bad);
    ASSERT_TRUE(err);
    EXPECT_EQ(err->message(), "1: 잘못된 대기 시간");
    EXPECT_EQ(Loaded(), kSecond);
    // Had the refused save already moved files, the backup would now hold kSecond.
    EXPECT_EQ(ReadText(backup), kFirstBytes);
    EXPECT_EQ(dir.Names().size(), 2u);
}

TEST_F(WorkspaceTest, LoadCases) {
    const std::string v2 = R"({"version":2,"events":[]})";
    const std::string good = R"({"version":3,"events":[{"type":"wait","delay_ms":1,"ms":2}]})";
    const Events goodEvents = {{"wait", 0, 0, "", 0, 0, 1, 2}};
    struct Case {
        const char* what;
        // nullopt means the file does not exist, which differs from a damaged one: with both
        // absent, Load returns an empty list and no error.
        std::optional<std::string> main, bak;
        Events want;
        std::string wantError;  // prefix; empty: success
    } cases[] = {
        {"nothing saved", std::nullopt, std::nullopt, {}, ""},
        {"no events key", R"({"version":3})", std::nullopt, {}, ""},
        {"null events", R"({"version":3,"events":null})", std::nullopt, {}, ""},
        {"old version, good backup", v2, good, goodEvents, ""},
        {"old version, no backup", v2, std::nullopt, {}, "매크로 저장 파일 손상: 지원하지 않는 저장 형식: 2"},
        {"no version", R"({"events":[]})", std::nullopt, {}, "매크로 저장 파일 손상: 지원하지 않는 저장 형식: 0"},
        {"invalid step", R"({"version":3,"events":[{"type":"fly"}]})", std::nullopt, {},
         "매크로 저장 파일 손상: 1: 지원하지 않는 동작 \"fly\""},
        {"neither is JSON", "not json", "also not", {}, "매크로 저장 파일 손상: json: parse error"},
        {"main not JSON, good backup", "{", good, goodEvents, ""},
        {"wrong type", R"({"version":"3"})", std::nullopt, {}, "매크로 저장 파일 손상: json: \"version\""},
        {"trailing data", good + "{}", std::nullopt, {}, "매크로 저장 파일 손상: json: parse error"},
        // Left by a save interrupted between moving the old file aside and
        // renaming the new one into place.
        {"only a backup", std::nullopt, good, goodEvents, ""},
        {"only a damaged backup", std::nullopt, v2, {}, "매크로 저장 파일 손상: 지원하지 않는 저장 형식: 2"},
    };
    for (const auto& c : cases) {
        // The cases share one folder, so the files of the previous case must go first. Removing a
        // file that is not there is no error.
        std::filesystem::remove(file);
        std::filesystem::remove(backup);
        if (c.main) WriteText(file, *c.main);
        if (c.bak) WriteText(backup, *c.bak);
        auto r = Load(file);
        if (c.wantError.empty()) {
            ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message();
            EXPECT_EQ(*r, c.want) << c.what;
        } else {
            ASSERT_FALSE(r.ok()) << c.what;
            EXPECT_TRUE(r.error().message().starts_with(c.wantError)) << c.what << ": " << r.error().message();
            // The damage message wraps the underlying error, which must stay reachable as its
            // cause.
            ASSERT_NE(r.error().cause(), nullptr) << c.what;
        }
    }
}

TEST_F(WorkspaceTest, LoadReportsOtherReadErrorsUnchanged) {
    // Reading a folder fails for a reason other than bad content, so the message must name the
    // path and not claim damage.
    std::filesystem::create_directory(file);  // a folder where the file should be
    auto r = Load(file);
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.error().message().starts_with("매크로 저장 파일 손상"));
    EXPECT_NE(r.error().message().find("workspace.json"), std::string::npos) << r.error().message();
}

// Whatever step of a save fails, the previous macro is still what Load finds
// and no temporary file is left behind.
TEST_F(WorkspaceTest, FailureAtAnyStepKeepsThePreviousMacro) {
    // In the last case the old file has been moved aside and cannot be moved back, so Load has to
    // find it in the backup. The folder flush is not listed because it returns nothing and so
    // cannot make a save fail.
    const std::set<Step> cases[] = {
        {Step::CreateTemp}, {Step::Write}, {Step::Sync}, {Step::Close}, {Step::RenameToBackup},
        {Step::RenameIntoPlace}, {Step::RenameIntoPlace, Step::RenameBack},
    };
    for (const auto& failing : cases) {
        TempDir d;
        fsx::Path f = d / "workspace.json";
        ASSERT_FALSE(Save(f, kFirst));
        ASSERT_FALSE(Save(f, kFirst));  // a backup of the same content exists too
        FailingFs fs;
        fs.fail = failing;
        // A set iterates in enum order, so its last element tells the two final cases apart. The
        // first element names the error Save must report: RenameIntoPlace, not the failed attempt
        // to undo it.
        std::string name = test::StepName(*failing.rbegin());
        Status err = Save(f, kSecond, fs);
        ASSERT_TRUE(err) << name;
        EXPECT_EQ(err->message(), std::string("injected ") + test::StepName(*failing.begin())) << name;
        auto r = Load(f);
        ASSERT_TRUE(r.ok()) << name << ": " << r.error().message();
        EXPECT_EQ(*r, kFirst) << name;
        for (const auto& entry : d.Names()) EXPECT_FALSE(entry.starts_with("macro-")) << name << ": " << entry;
    }
}

TEST_F(WorkspaceTest, FailedFinalRenameMovesTheBackupBack) {
    ASSERT_FALSE(Save(file, kFirst));
    FailingFs fs;
    fs.fail = {Step::RenameIntoPlace};
    ASSERT_TRUE(Save(file, kSecond, fs));
    EXPECT_EQ(ReadText(file), kFirstBytes);
    // The undo is followed by a folder flush of its own. It moves the backup rather than copying
    // it, so that name is gone afterwards.
    EXPECT_EQ(std::vector<Step>(fs.taken.end() - 2, fs.taken.end()),
              (std::vector<Step>{Step::RenameBack, Step::SyncFolder}));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"workspace.json"});
}

TEST_F(WorkspaceTest, SaveFlushesBeforeRenaming) {
    FailingFs fs;
    ASSERT_FALSE(Save(file, kFirst, fs));
    ASSERT_FALSE(Save(file, kSecond, fs));
    // One folder flush, after the final rename, makes both renames durable.
    std::vector<Step> once = {Step::CreateTemp, Step::Write, Step::Sync, Step::Close,
                              Step::RenameIntoPlace, Step::SyncFolder};
    std::vector<Step> twice = once;
    // Two from the end is just before RenameIntoPlace, which gives the second save seven steps
    // against six for the first. Nothing clears the record between the saves, so the expected list
    // holds all thirteen.
    twice.insert(twice.end() - 2, Step::RenameToBackup);
    once.insert(once.end(), twice.begin(), twice.end());
    EXPECT_EQ(fs.taken, once);
}

TEST_F(WorkspaceTest, BackupThatIsTheOnlyCopySurvivesTheNextSave) {
    // The state an interrupted save leaves: the old macro only in ".bak".
    ASSERT_FALSE(Save(file, kFirst));
    std::filesystem::rename(file, backup);
    EXPECT_EQ(Loaded(), kFirst);

    // A save that fails now still leaves the old macro findable...
    FailingFs fs;
    fs.fail = {Step::Write};
    ASSERT_TRUE(Save(file, kSecond, fs));
    EXPECT_EQ(ReadText(backup), kFirstBytes);
    EXPECT_EQ(Loaded(), kFirst);

    // ...and a failed final rename puts it back in place.
    fs.fail = {Step::RenameIntoPlace};
    // This save had no main file to move aside, yet its undo still turns the existing backup into
    // the main file.
    ASSERT_TRUE(Save(file, kSecond, fs));
    EXPECT_EQ(ReadText(file), kFirstBytes);
    // Recreates the state with just a backup, which the undo has ended.
    std::filesystem::rename(file, backup);

    // Once the new file is in place the old one stays as the backup.
    ASSERT_FALSE(Save(file, kSecond));
    EXPECT_EQ(Loaded(), kSecond);
    EXPECT_EQ(ReadText(backup), kFirstBytes);
}

TEST(WorkspaceCodec, EncodeRefusesAnInvalidListAndDecodeReadsItBack) {
    auto bad = Encode({{"wait", 0, 0, "", 0, 0, 0, -1}});
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().message(), "1: 잘못된 대기 시간");
    auto bytes = Encode(kFirst);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, kFirstBytes);
    auto back = Decode(*bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, kFirst);
    // The key is matched without regard to case: were Version ignored, the message would end in 0,
    // as it does for a file with no version. Decode reports the bare error, without the damage
    // prefix that Load puts in front.
    auto v4 = Decode(R"({"Version":4})");
    ASSERT_FALSE(v4.ok());
    EXPECT_EQ(v4.error().message(), "지원하지 않는 저장 형식: 4");
}

}  // namespace
}  // namespace orvane::storage
