// The kept restore token: what counts as one, and its replacement.
#include "platform/wayland/restore_token.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvane::wayland {
namespace {

class RestoreToken : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("orvane-token-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        file = restoreTokenFile(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    void write(const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }
    std::filesystem::path dir, file;
    fsx::FileSystem& fs = fsx::Real();
};

TEST_F(RestoreToken, KeptBesideTheWorkspaceAndReadBack) {
    EXPECT_EQ(file.filename(), "wayland-restore-token");
    EXPECT_EQ(loadRestoreToken(fs, file), "");  // none yet
    ASSERT_FALSE(keepRestoreToken(fs, file, "b60ec3a3-7ea6-4947-a9d1-40c33f3842d2"));
    EXPECT_EQ(loadRestoreToken(fs, file), "b60ec3a3-7ea6-4947-a9d1-40c33f3842d2");
    ASSERT_FALSE(keepRestoreToken(fs, file, "next"));
    EXPECT_EQ(loadRestoreToken(fs, file), "next");
    // Refused: nothing kept, the old copy included, so the next run asks.
    ASSERT_FALSE(keepRestoreToken(fs, file, ""));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(fsx::BackupOf(file)));
    EXPECT_FALSE(keepRestoreToken(fs, file, ""));  // removing nothing is fine
}

TEST_F(RestoreToken, AnythingButAPlausibleTokenCountsAsNone) {
    const std::pair<std::string, std::string> cases[] = {
        {"abc\n", "abc"},
        {"abc", "abc"},
        {std::string(256, 'x'), std::string(256, 'x')},
        {std::string(257, 'x'), ""},
        {"", ""},
        {"\n", ""},
        {"two words", ""},
        {"abc\n\n", ""},
        {"a\tb", ""},
        {std::string("a\0b", 3), ""},
        {"\xED\x86\xA0\xED\x81\xB0", ""},  // not ASCII
    };
    for (const auto& [bytes, want] : cases) {
        write(bytes);
        EXPECT_EQ(loadRestoreToken(fs, file), want) << bytes.size() << " bytes";
    }
    // A token the portal handed back that could not be read back is not kept.
    ASSERT_FALSE(keepRestoreToken(fs, file, "a b"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace orvane::wayland
