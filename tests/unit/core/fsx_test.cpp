/*
 * Runs the path helpers and the real file system, the latter inside temporary folders that each
 * test makes for itself. A Status holds a value only on failure, so ASSERT_FALSE on a call means
 * that it succeeded. Calls that return data are checked with ok() before the data is read.
 * WriteTemp is tested last, on top of the same file system.
 */
#include "core/fsx/fsx.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace orvane::fsx {
namespace {

using test::ReadText;
using test::TempDir;

FileSystem& fs = Real();

TEST(Paths, Utf8RoundTrips) {
    // The samples hold characters of two, three and four UTF-8 bytes; the four-byte one needs a
    // surrogate pair where paths are UTF-16, as on Windows.
    for (std::string_view s : {"plain", "매크로/저장", "é\xE3\x80\x80x", "\xF0\x9F\x98\x80.json"}) {
        EXPECT_EQ(PathToUtf8(PathFromUtf8(s)), s);
    }
    EXPECT_EQ(PathFromUtf8("가"), Path(u8"가"));
}

TEST(Paths, FolderAndBackup) {
    // A bare file name gives "." and not an empty path, so the result can be used as a folder.
    EXPECT_EQ(FolderOf(PathFromUtf8("workspace.json")), Path("."));
    EXPECT_EQ(FolderOf(PathFromUtf8("a/workspace.json")), PathFromUtf8("a"));
    // The suffix is added after the extension and does not replace it: w.json becomes w.json.bak.
    EXPECT_EQ(PathToUtf8(BackupOf(PathFromUtf8("a/w.json"))), PathToUtf8(PathFromUtf8("a/w.json")) + ".bak");
}

TEST(RealFileSystem, MakeDirsCreatesParentsAndAcceptsExisting) {
    TempDir dir;
    Path nested = dir / "한글/b/c";
    ASSERT_FALSE(fs.MakeDirs(nested));
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_FALSE(fs.MakeDirs(nested));
    // A trailing slash on an existing folder must not turn into an error.
    EXPECT_FALSE(fs.MakeDirs(dir / "한글/b/"));
#ifndef _WIN32
    auto perms = std::filesystem::status(nested).permissions();
    // The mask drops the special mode bits, leaving the plain permissions to compare: full access
    // for the owner, none for others.
    EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
#endif
    test::WriteText(dir / "file", "x");
    // A plain file stands where a parent folder is needed, so this must fail.
    Status err = fs.MakeDirs(dir / "file/sub");
    ASSERT_TRUE(err);
    EXPECT_TRUE(err->message().starts_with("mkdir ")) << err->message();
}

TEST(RealFileSystem, TempFilesAreNewOwnerOnlyAndNamedByPattern) {
    TempDir dir;
    auto a = fs.CreateTemp(dir.path(), "macro-", ".tmp");
    auto b = fs.CreateTemp(dir.path(), "macro-", ".tmp");
    ASSERT_TRUE(a.ok() && b.ok());
    std::string name = PathToUtf8((*a)->path().filename());
    ASSERT_TRUE(name.starts_with("macro-") && name.ends_with(".tmp")) << name;
    // The prefix has 6 characters and the ending 4, so size minus 10 is the middle:
    // "macro-123.tmp" has 13 and leaves "123".
    std::string digits = name.substr(6, name.size() - 10);
    EXPECT_FALSE(digits.empty());
    EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << name;
    EXPECT_NE((*a)->path(), (*b)->path());
    EXPECT_EQ((*a)->path().parent_path(), dir.path());
#ifndef _WIN32
    auto perms = std::filesystem::status((*a)->path()).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    ASSERT_FALSE((*a)->Write("hello "));
    ASSERT_FALSE((*a)->Write("world"));
    ASSERT_FALSE((*a)->Sync());
    ASSERT_FALSE((*a)->Close());
    // Closing a second time is allowed and reports no error.
    EXPECT_FALSE((*a)->Close());
    EXPECT_EQ(ReadText((*a)->path()), "hello world");
    ASSERT_FALSE((*b)->Close());

    // CreateTemp does not make the folder; a missing one is reported as not found.
    auto missing = fs.CreateTemp(dir / "no-such-folder", "tmp-", ".json");
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().notFound()) << missing.error().message();
}

TEST(RealFileSystem, MissingFilesAreNotFound) {
    TempDir dir;
    Path gone = dir / "gone.json";
    auto read = fs.ReadFile(gone);
    ASSERT_FALSE(read.ok());
    EXPECT_TRUE(read.error().notFound());
    EXPECT_EQ(read.error().message().rfind("open " + PathToUtf8(gone) + ": ", 0), 0u) << read.error().message();
    Status rm = fs.Remove(gone);
    ASSERT_TRUE(rm);
    EXPECT_TRUE(rm->notFound());
    EXPECT_TRUE(rm->message().starts_with("remove " + PathToUtf8(gone) + ": ")) << rm->message();
    // For Exists a missing file is an ordinary answer of false, where the other calls here report
    // an error.
    auto exists = fs.Exists(gone);
    ASSERT_TRUE(exists.ok());
    EXPECT_FALSE(*exists);
    Status mv = fs.Rename(gone, dir / "other");
    ASSERT_TRUE(mv);
    EXPECT_TRUE(mv->notFound());
    EXPECT_TRUE(mv->message().starts_with("rename ")) << mv->message();
    auto list = fs.ListDir(dir / "no-folder");
    ASSERT_FALSE(list.ok());
    EXPECT_TRUE(list.error().notFound());
}

TEST(RealFileSystem, RenameReplacesAnExistingFile) {
    TempDir dir;
    test::WriteText(dir / "a", "new");
    test::WriteText(dir / "b", "old");
    ASSERT_FALSE(fs.Rename(dir / "a", dir / "b"));
    EXPECT_EQ(ReadText(dir / "b"), "new");
    // Only the target is left: the source name is gone and no extra file stays behind.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"b"});
    auto exists = fs.Exists(dir / "b");
    ASSERT_TRUE(exists.ok());
    EXPECT_TRUE(*exists);
}

TEST(RealFileSystem, ListDirNamesEntriesAndFolders) {
    TempDir dir;
    // An empty folder gives an empty list, not an error.
    auto empty = fs.ListDir(dir.path());
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->empty());
    test::WriteText(dir / "매크로.json", "{}");
    ASSERT_FALSE(fs.MakeDirs(dir / "sub"));
    auto list = fs.ListDir(dir.path());
    ASSERT_TRUE(list.ok());
    // Listing order is not fixed, so the entries go into a map and are compared by name.
    std::map<std::string, bool> seen;
    for (const auto& e : *list) seen[e.name] = e.isDir;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"sub", true}, {"매크로.json", false}}));
}

TEST(WriteTemp, LeavesAClosedFlushedFile) {
    TempDir dir;
    auto tmp = WriteTemp(fs, dir.path(), "tmp-", ".json", "bytes");
    ASSERT_TRUE(tmp.ok());
    EXPECT_EQ(ReadText(*tmp), "bytes");
    // Closed: it can be renamed over another file, which Windows refuses for open files.
    test::WriteText(dir / "target", "old");
    ASSERT_FALSE(fs.Rename(*tmp, dir / "target"));
    EXPECT_EQ(ReadText(dir / "target"), "bytes");
}

}  // namespace
}  // namespace orvane::fsx
