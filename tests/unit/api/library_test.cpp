// The library endpoints: the save, list, load and delete flow and its rules.
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/profiles/profiles.h"
#include "fixture.h"

namespace orvane::apitest {
namespace {

using ApiLibraryTest = ApiTest;

const std::string ok = "{\"ok\":true}\n";
const std::string playLong = "{\"repeat\":1,\"speed\":1,\"countdown\":15}";

// The name goes into the JSON as it is, without escaping, so a backslash in it starts a JSON
// escape.
std::string nameBody(const std::string& name) { return "{\"name\":\"" + name + "\"}"; }

// A read answer without its last member, the time of the save (which the
// clock decides), so that the rest can be compared byte for byte.
std::string withoutSaved(const std::string& body) {
    const size_t at = body.rfind(",\"saved\":");
    if (at == std::string::npos) return body;
    return body.substr(0, at) + "}\n";
}

TEST_F(ApiLibraryTest, SaveListLoadAndDelete) {
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[]}\n");

    // The two macros differ in length and position, so a load that returned the wrong one would be
    // noticed.
    timeline::Events first{clickAt(1, 2)}, second{clickAt(3, 4), clickAt(5, 6)};
    setEvents(first);
    EXPECT_EQ(post("/api/profiles/save",
                   "{\"name\":\"b\",\"settings\":{\"recordSpeed\":2,\"clickInterval\":100}}")
                  .body,
              ok);
    setEvents(second);
    EXPECT_EQ(post("/api/profiles/save", nameBody("a")).body, ok);
    // "b" was saved first but comes second: the list is ordered by name, not by time.
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[\"a\",\"b\"]}\n");

    Reply loaded = post("/api/profiles/load", nameBody("b"));
    // The settings come back with their keys in alphabetical order, not in the order they were
    // posted.
    EXPECT_EQ(loaded.body, "{\"ok\":true,\"settings\":{\"clickInterval\":100,\"recordSpeed\":2}}\n");
    // Loading replaces the active macro, which held the second list until now.
    EXPECT_EQ(events(), first);
    EXPECT_EQ(get("/api/events").body, eventsBody(first) + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "workspace.json"));

    loaded = post("/api/profiles/load", nameBody("a"));
    // A macro saved without settings answers null, which a client can tell from an empty set of
    // settings.
    EXPECT_EQ(loaded.body, "{\"ok\":true,\"settings\":null}\n");
    EXPECT_EQ(events(), second);

    EXPECT_EQ(post("/api/profiles/delete", nameBody("a")).body, ok);
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[\"b\"]}\n");
}

TEST_F(ApiLibraryTest, AnEmptyMacroIsSavedAsAnEmptyList) {
    EXPECT_EQ(post("/api/profiles/save", nameBody("empty")).body, ok);
    // Puts a click in first, so that an empty macro after the load can only come from the load.
    setEvents({clickAt(1, 1)});
    EXPECT_EQ(post("/api/profiles/load", nameBody("empty")).body, "{\"ok\":true,\"settings\":null}\n");
    EXPECT_TRUE(events().empty());
}

TEST_F(ApiLibraryTest, SaveAndLoadWaitForIdleButDeleteDoesNot) {
    setEvents({clickAt(1, 1)});
    ASSERT_EQ(post("/api/profiles/save", nameBody("kept")).body, ok);

    ASSERT_EQ(post("/api/record").status, 200);
    expectError(post("/api/profiles/save", nameBody("during")), 409, "Busy");
    // The refused save has left nothing in the library.
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[\"kept\"]}\n");
    ASSERT_EQ(post("/api/stop").status, 200);

    // The recording emptied the active macro, and play needs at least one event, so a new one is
    // posted.
    timeline::Events playing{clickAt(7, 7)};
    ASSERT_EQ(post("/api/events", eventsBody(playing)).status, 200);
    ASSERT_EQ(post("/api/play", playLong).status, 200);
    expectError(post("/api/profiles/load", nameBody("kept")), 409, "Busy");
    // The refused load must not touch the macro that is being played.
    EXPECT_EQ(events(), playing);
    // A file that cannot be read is reported first, busy or not.
    Reply missing = post("/api/profiles/load", nameBody("never saved"));
    // The busy agent would give 409, so this 400 shows that the file is read first. The text is
    // left open; it only has to be longer than its newline.
    EXPECT_EQ(missing.status, 400);
    EXPECT_GT(missing.body.size(), 1u);
    // Deleting works during playback because it changes the library and not the active macro.
    EXPECT_EQ(post("/api/profiles/delete", nameBody("kept")).body, ok);
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[]}\n");
    ASSERT_EQ(post("/api/stop").status, 200);
}

TEST_F(ApiLibraryTest, ANameThatBreaksTheRuleIsRefusedAlike) {
    // No name, only spaces, 49 characters, and a control character.
    for (const std::string& name : std::vector<std::string>{"", "   ", std::string(49, 'n'), "tab\\there"}) {
        SCOPED_TRACE(name);
        // In the body the backslash and t are a JSON escape that the server turns into a real tab,
        // so the rule has to be asked about the tab itself.
        auto rule = profiles::ValidateName(name == "tab\\there" ? "tab\there" : name);
        ASSERT_FALSE(rule.ok());
        // Load and delete check the name before they look for a file; otherwise they would report
        // a missing macro instead of the rule.
        for (std::string path : {"/api/profiles/save", "/api/profiles/load", "/api/profiles/delete"})
            expectError(post(path, nameBody(name)), 400, rule.error().message());
    }
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[]}\n");
}

TEST_F(ApiLibraryTest, SettingsOutsideTheirRangeAreRefused) {
    Reply reply = post("/api/profiles/save", "{\"name\":\"x\",\"settings\":{\"recordSpeed\":99}}");
    // The same value is given to the validator directly, so the expected message is its own
    // wording and need not be repeated here.
    profiles::Settings settings = std::map<std::string, double>{{"recordSpeed", 99}};
    ASSERT_TRUE(profiles::ValidateSettings(settings).has_value());
    expectError(reply, 400, profiles::ValidateSettings(settings)->message());
    // The name was valid, but bad settings stop the whole save and no macro is stored without
    // them.
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[]}\n");
}

}  // namespace
}  // namespace orvane::apitest

namespace orvane::apitest {
namespace {

// A deleted macro is read before it goes and saved back as it was, with its
// settings: reading never changes the agent's macro, and saving given steps
// saves those, not the agent's.
TEST_F(ApiLibraryTest, AMacroIsReadWithoutLoadingAndSavedBackFromItsSteps) {
    const timeline::Events saved{clickAt(1, 2), clickAt(3, 4)}, working{clickAt(9, 9)};
    setEvents(saved);
    ASSERT_EQ(post("/api/profiles/save", "{\"name\":\"m\",\"settings\":{\"clickRepeat\":7}}").body, ok);
    setEvents(working);
    Reply read = post("/api/profiles/read", nameBody("m"));
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(withoutSaved(read.body), "{\"events\":" + eventsBody(saved).substr(10, eventsBody(saved).size() - 11) +
                             ",\"settings\":{\"clickRepeat\":7}}\n");
    EXPECT_EQ(events(), working);
    // Last, when it was saved: milliseconds since 1970 (UTC), the time of the save.
    const size_t savedAt = read.body.rfind(",\"saved\":");
    ASSERT_NE(savedAt, std::string::npos) << read.body;
    const int64_t savedMs = std::stoll(read.body.substr(savedAt + 9));
    const int64_t nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch()).count();
    EXPECT_LE(std::abs(nowMs - savedMs), 60000) << read.body;
    EXPECT_TRUE(read.body.ends_with("}\n")) << read.body;
    EXPECT_EQ(post("/api/profiles/read", nameBody("nothing")).status, 400);

    ASSERT_EQ(post("/api/profiles/delete", nameBody("m")).body, ok);
    const std::string back = "{\"name\":\"m\",\"settings\":{\"clickRepeat\":7},\"events\":" +
                             eventsBody(saved).substr(10, eventsBody(saved).size() - 11) + "}";
    EXPECT_EQ(post("/api/profiles/save", back).body, ok);
    EXPECT_EQ(events(), working) << "the agent's macro stays";
    EXPECT_EQ(post("/api/profiles/load", nameBody("m")).body, "{\"ok\":true,\"settings\":{\"clickRepeat\":7}}\n");
    EXPECT_EQ(events(), saved);
    // Steps that break the rules are refused, and nothing is saved.
    EXPECT_EQ(post("/api/profiles/save", "{\"name\":\"bad\",\"events\":[{\"type\":\"teleport\",\"delay_ms\":0}]}").status, 400);
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[\"m\"]}\n");
}

}  // namespace
}  // namespace orvane::apitest

namespace orvane::apitest {
namespace {

std::string renameBody(const std::string& from, const std::string& to) {
    return "{\"name\":\"" + from + "\",\"to\":\"" + to + "\"}";
}

// A rename takes the steps, the settings and the key along; a name in use,
// a name that breaks the rule and a macro that is not there are refused and
// change nothing.
TEST_F(ApiLibraryTest, ARenameTakesTheStepsTheSettingsAndTheKeyAlong) {
    const timeline::Events steps{clickAt(1, 2)};
    setEvents(steps);
    ASSERT_EQ(post("/api/profiles/save", "{\"name\":\"old\",\"settings\":{\"clickRepeat\":7}}").body, ok);
    ASSERT_EQ(post("/api/profiles/save", nameBody("other")).body, ok);
    ASSERT_EQ(post("/api/hotkeys", "{\"macros\":{\"old\":\"Ctrl+3\"}}").status, 200);

    expectError(post("/api/profiles/rename", renameBody("old", "other")), 409, "같은 이름의 작업이 이미 있어요: \"other\"");
    EXPECT_EQ(post("/api/profiles/rename", renameBody("missing", "new")).status, 400);
    EXPECT_EQ(post("/api/profiles/rename", renameBody("old", "")).status, 400);
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[\"old\",\"other\"]}\n");

    EXPECT_EQ(post("/api/profiles/rename", renameBody("old", "new")).body, ok);
    EXPECT_EQ(get("/api/profiles").body, "{\"profiles\":[\"new\",\"other\"]}\n");
    EXPECT_EQ(withoutSaved(post("/api/profiles/read", nameBody("new")).body),
              "{\"events\":" + eventsBody(steps).substr(10, eventsBody(steps).size() - 11) +
                  ",\"settings\":{\"clickRepeat\":7}}\n");
    EXPECT_NE(get("/api/hotkeys").body.find("\"macros\":{\"new\":\"Ctrl+3\"}"), std::string::npos) << get("/api/hotkeys").body;
    EXPECT_EQ(post("/api/profiles/rename", renameBody("new", "new")).body, ok) << "the same name changes nothing";
}

}  // namespace
}  // namespace orvane::apitest
