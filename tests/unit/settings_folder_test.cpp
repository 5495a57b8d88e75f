/*
 * Checks where the settings folder lies and that it can be created. SettingsFolder works the path
 * out from XDG_CONFIG_HOME, then HOME, then the user database, and EnsureSettingsFolder makes the
 * folders on that path. The tests steer both through environment variables, set by ScopedEnv
 * objects for one case at a time, and keep created folders below a temporary directory.
 */
#include "platform/settings_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/fixture.h"

namespace {

// Follows links, so a link to a folder counts as one. A missing path gives false, just like a
// file.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

TEST(SettingsFolder, FromEnvironment) {
    struct Case {
        const char* xdg;   // nullptr: unset
        const char* home;  // nullptr: unset
        const char* expected;
    };
    // The name is joined with a single slash, so "/cfg/" and "/cfg" agree and "/" gives
    // "/Quorvane". An unset or empty XDG_CONFIG_HOME falls back to HOME, and "~" is not expanded,
    // which makes "~/cfg" a relative path.
    const Case cases[] = {
        {"/cfg", "/home/u", "/cfg/Quorvane"},
        {"/cfg/", "/home/u", "/cfg/Quorvane"},
        {"/my config", "/home/u", "/my config/Quorvane"},
        {"/", "/home/u", "/Quorvane"},
        {nullptr, "/home/u", "/home/u/.config/Quorvane"},
        {"", "/home/u", "/home/u/.config/Quorvane"},
        // A relative XDG_CONFIG_HOME is not valid and is ignored.
        {"relative/cfg", "/home/u", "/home/u/.config/Quorvane"},
        {"./cfg", "/home/u/", "/home/u/.config/Quorvane"},
        {"~/cfg", "/home/u", "/home/u/.config/Quorvane"},
    };
    for (const Case& c : cases) {
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(SettingsFolder(), c.expected)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

TEST(SettingsFolder, WithoutHomeUsesTheUserDatabase) {
    ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
    // The cast gives the list one element type. A bare nullptr has a type of its own, and the loop
    // could not deduce a common one with the string literals.
    for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
        ScopedEnv h("HOME", home);
        std::string folder = SettingsFolder();
        // Whatever the database says, it is an absolute folder ending in .config/Quorvane.
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(folder.front(), '/') << folder;
        EXPECT_NE(folder.find("/.config/Quorvane"), std::string::npos) << folder;
        // A relative HOME must be dropped entirely and not joined into the result.
        EXPECT_EQ(folder.find("relative"), std::string::npos) << folder;
    }
}

TEST(SettingsFolder, EnsureCreatesMissingFolders) {
    TempDir dir;
    struct Case {
        const char* xdg;  // below dir; nullptr: unset, HOME used
        const char* expected;
    };
    const Case cases[] = {
        {"/cfg", "/cfg/Quorvane"},
        {"/deep/er/cfg", "/deep/er/cfg/Quorvane"},
        {nullptr, "/home/.config/Quorvane"},
    };
    for (const Case& c : cases) {
        // The temporary directory's name is known only at run time, so the full value is built
        // here and the table holds the part below it.
        std::string xdgValue = c.xdg ? dir.path() + c.xdg : std::string();
        ScopedEnv xdg("XDG_CONFIG_HOME", c.xdg ? xdgValue.c_str() : nullptr);
        ScopedEnv home("HOME", (dir.path() + "/home").c_str());
        const std::string expected = dir.path() + c.expected;
        ASSERT_EQ(SettingsFolder(), expected);
        // Makes sure the folder is absent first. Otherwise the check after EnsureSettingsFolder
        // would not prove that the call created it.
        ASSERT_FALSE(IsFolder(expected));
        EXPECT_TRUE(EnsureSettingsFolder()) << expected;
        EXPECT_TRUE(IsFolder(expected)) << expected;
        struct stat st {};
        ASSERT_EQ(stat(expected.c_str(), &st), 0);
        // 077 covers the group and other permission bits, none of which may be set. The owner's
        // bits are not checked here.
        EXPECT_EQ(st.st_mode & 077, 0u) << "new folders are private";
        // A second call finds it there.
        EXPECT_TRUE(EnsureSettingsFolder()) << expected;
    }
}

TEST(SettingsFolder, EnsureFailsWhenAFileIsInTheWay) {
    TempDir dir;
    const std::string cfg = dir.path() + "/cfg";
    ScopedEnv xdg("XDG_CONFIG_HOME", cfg.c_str());
    struct Case {
        const char* name;
        std::string file;  // a regular file created here
    };
    const Case cases[] = {
        {"the folder itself is a file", cfg + "/Quorvane"},
        {"a parent is a file", cfg},
    };
    for (const Case& c : cases) {
        // Clears the obstacle of the case before, which may be a file or a folder at this path.
        std::filesystem::remove_all(cfg);
        // The parent is created only when the obstacle goes inside it. When cfg itself is to be
        // the file, a folder of that name would keep the stream from opening it.
        if (c.file != cfg) std::filesystem::create_directories(cfg);
        std::ofstream(c.file) << "x";
        EXPECT_FALSE(EnsureSettingsFolder()) << c.name;
        EXPECT_FALSE(IsFolder(cfg + "/Quorvane")) << c.name;
    }
}
