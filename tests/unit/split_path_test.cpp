/*
 * Runs SplitPath over a table of paths and checks that the folder keeps its trailing separator,
 * the extension keeps its dot, and both slash and backslash end a folder.
 */
#include <gtest/gtest.h>

#include "menu_processor.h"

TEST(SplitPath, FolderNameAndExtension) {
    struct Case {
        const char* source;
        const char* folder;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"VTS_01_0.VOB", "", "VTS_01_0", ".VOB"},
        {"/dvd/VIDEO_TS/VIDEO_TS.IFO", "/dvd/VIDEO_TS/", "VIDEO_TS", ".IFO"},
        {"/dvd/VIDEO_TS", "/dvd/", "VIDEO_TS", ""},
        // A dot in a folder name is not an extension.
        {"/films/My.Movie/VIDEO_TS", "/films/My.Movie/", "VIDEO_TS", ""},
        {"/films/My.Movie", "/films/", "My", ".Movie"},
        {"D:\\my.dvd\\VIDEO_TS", "D:\\my.dvd\\", "VIDEO_TS", ""},
        {"", "", "", ""},
        {"/", "/", "", ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a result left by one path cannot pass for the next one's.
        std::string folder, name, extension;
        SplitPath(c.source, &folder, &name, &extension);
        EXPECT_EQ(folder, c.folder) << c.source;
        EXPECT_EQ(name, c.name) << c.source;
        EXPECT_EQ(extension, c.extension) << c.source;
    }
}
