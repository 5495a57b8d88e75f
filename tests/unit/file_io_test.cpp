// The program's one file reader and one write-then-rename.
#include "platform/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "support/fixture.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the file calls on real files and compares the error codes they return with errno values.
// Tests that need files make them in their own TempDir, so no state passes between tests. The
// replace tests judge a call by two things afterwards, the target's contents and the names left in
// its folder, so a forgotten temporary shows up as an extra name. Names are sorted because
// directory iteration has no set order.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ReadWholeFile, ReadsRegularFilesUpToTheLimitAndRefusesTheRest) {
    TempDir dir;
    const std::string d = dir.path();
    WriteFileBytes(d + "/five", {1, 2, 3, 4, 5});
    fs::create_directory(d + "/folder");
    // Nothing opens the other end of this pipe, so a reader that opened it in blocking mode would
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((d + "/pipe").c_str(), 0600), 0);
    // An error of 0 stands for success. The limit is inclusive: five bytes pass at limit 5, and
    // limit 4 gives EFBIG with the first four bytes.
    const struct {
        const char* name;
        std::size_t limit;
        int error;
        Bytes contents;
    } cases[] = {
        {"five", 5, 0, {1, 2, 3, 4, 5}},  {"five", 100, 0, {1, 2, 3, 4, 5}},
        {"five", 4, EFBIG, {1, 2, 3, 4}},  // the part that fits is kept
        {"five", 0, EFBIG, {}},           {"missing", 100, ENOENT, {}},
        {"folder", 100, EINVAL, {}},      {"pipe", 100, EINVAL, {}},  // refused, not waited on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        // The two 9s are stale data. Rows that expect empty contents fail if a refused read leaves
        // them in place.
        Bytes bytes{9, 9};
        FileResult read = ReadWholeFile(d + "/" + c.name, c.limit, &bytes);
        EXPECT_EQ(read.error(), c.error);
        EXPECT_EQ(read.ok(), c.error == 0);
        EXPECT_EQ(bytes, c.contents);
    }
    std::string text;
    unsigned mode = 0;
    ::chmod((d + "/five").c_str(), 0640);
    // The same reader fills a std::string and, through the fourth argument, reports the permission
    // bits alone, without the file type. The chmod before it fixes the mode whatever the umask is.
    ASSERT_TRUE(ReadWholeFile(d + "/five", 10, &text, &mode).ok());
    EXPECT_EQ(text, std::string("\1\2\3\4\5"));
    EXPECT_EQ(mode, 0640u);
}

TEST(ReplaceFile, PutsTheWholeNewFileInPlaceAndLeavesNoTemporary) {
    TempDir dir;
    const std::string target = dir.path() + "/file";
    WriteFileText(target, "old contents");
    ASSERT_TRUE(ReplaceFile(target, std::string_view("new")).ok());
    EXPECT_EQ(ReadFileText(target), "new");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"file"});

    // A temporary of the caller's name, and exact permissions.
    const Bytes bytes{1, 2, 3};
    // The temporary sits beside the target because rename cannot cross file systems.
    ASSERT_TRUE(ReplaceFile(target, bytes, {target + ".tmp", 0640u}).ok());
    EXPECT_EQ(ReadFileBytes(target), (std::vector<unsigned char>{1, 2, 3}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"file"});

    // Left for the caller to sync: the same whole file in place.
    ASSERT_TRUE(
        ReplaceFile(target, std::string_view("later"), {target + ".tmp", 0600u, false}).ok());
    EXPECT_EQ(ReadFileText(target), "later");
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"file"});
}

// The files are synced together; the first that cannot be is named by its
// index, and the ones after it are left alone.
TEST(SyncFiles, SyncsEveryFileOrNamesTheOneThatFailed) {
    TempDir dir;
    const std::string d = dir.path();
    WriteFileText(d + "/a", "a");
    WriteFileText(d + "/b", "b");
    const struct {
        std::vector<std::string> names;
        int error;
        std::size_t failed;
    } cases[] = {
        {{}, 0, 99},
        {{"a", "b"}, 0, 99},
        {{"a", "missing", "b"}, ENOENT, 1},
        {{"missing", "a"}, ENOENT, 0},
    };
    for (const auto& c : cases) {
        std::vector<std::string> paths;
        for (const std::string& name : c.names)
            paths.push_back(d + "/" + name);
        SCOPED_TRACE(::testing::PrintToString(c.names));
        // 99 is an index no row can produce, so finding it afterwards shows that success leaves
        // the output alone.
        std::size_t failed = 99;
        FileResult synced = SyncFiles(paths, &failed);
        EXPECT_EQ(synced.error(), c.error);
        EXPECT_EQ(failed, c.failed);
    }
    EXPECT_EQ(ReadFileText(d + "/a"), "a");
}

TEST(ReplaceFile, AFailureLeavesTheTargetAsItWasAndSaysWhy) {
    TempDir dir;
    const std::string target = dir.path() + "/file";
    WriteFileText(target, "old contents");
    // The calls are stored as lambdas and run in the loop, under their own trace. They share one
    // target, which works because a failed replace must leave it unchanged for the next row.
    const struct {
        const char* what;
        std::function<FileResult()> replace;
        int error;
    } cases[] = {
        {"the contents cannot be written",
         [&] { return ReplaceFileWith(target, [](int) { return FileResult::Failed(ENOSPC); }); },
         ENOSPC},
        {"the same through a named temporary",
         [&] {
             return ReplaceFileWith(target, [](int) { return FileResult::Failed(EIO); },
                                    {target + ".part", {}});
         },
         EIO},
        {"the copy's source is missing",
         [&] { return ReplaceFileWithCopy(target, dir.path() + "/missing"); }, ENOENT},
        {"the folder is missing",
         [&] { return ReplaceFile(dir.path() + "/no/file", std::string_view("x")); }, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileResult result = c.replace();
        EXPECT_FALSE(result.ok());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(ReadFileText(target), "old contents");
        // For the missing folder this also shows that "no" was not created on the way.
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"file"});
    }
}

TEST(ReplaceFileWithCopy, CopiesTheSourceWhole) {
    TempDir dir;
    std::vector<unsigned char> big(200 * 1024);
    // The cast keeps the low eight bits, so index 37 gives 259, stored as 3. Neighbouring bytes
    // differ, which exposes a shifted copy.
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<unsigned char>(i * 7);
    WriteFileBytes(dir.path() + "/source", big);
    ASSERT_TRUE(ReplaceFileWithCopy(dir.path() + "/copy", dir.path() + "/source").ok());
    EXPECT_EQ(ReadFileBytes(dir.path() + "/copy"), big);
}

TEST(WriteAll, AFullDiskIsNoSpace) {
    // On Linux, writes to /dev/full fail with ENOSPC, which tests a full disk without filling one.
    int fd = ::open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    FileResult result = WriteAll(fd, "abc", 3);
    ::close(fd);
    EXPECT_EQ(result.error(), ENOSPC);
}

}  // namespace
