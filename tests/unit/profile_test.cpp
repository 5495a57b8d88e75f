/*
 * Checks how settings are read from and written to INI files, by comparing returned values and the
 * exact bytes left on disk. Many tests walk a table of cases against texts written into a
 * temporary folder. Write tests often read the value back as well, so the writer has to follow the
 * reader's rules for names, blanks and line ends. A refused write must return false and leave the
 * file alone, while a read that finds nothing gives the caller's default. The tests share no state
 * and can run in any order.
 */
#include "platform/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "support/fixture.h"

namespace {

std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    return names;
}

}  // namespace

TEST(Profile, IntegerRuleOnText) {
    struct Case {
        const char* text;
        int expected;
    };
    // Leading blanks and one sign are taken, then digits up to the first other character. "3.9"
    // stops at the point and gives 3, "0x1F" stops at the x and gives 0, and "- 5" has no digit
    // right after its sign, so it is 0 too. Numbers past the range stick at the nearest limit:
    // 2147483648 gives INT_MAX.
    const Case cases[] = {
        {"12abc", 12},
        {" -7", -7},
        {"abc", 0},
        {"", 0},
        {"+3", 3},
        {"\t 42 ", 42},
        {"- 5", 0},
        {"--5", 0},
        {"+", 0},
        {"0x1F", 0},
        {"007", 7},
        {"3.9", 3},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProfileInteger(c.text), c.expected) << '"' << c.text << '"';
}

TEST(Profile, IntegerRuleThroughFile) {
    TempDir dir;
    const std::string ini = dir.path() + "/q.ini";
    WriteFileText(ini,
                  "[Quorvane]\n"
                  "A=12abc\n"
                  "B= -7\n"
                  "C=abc\n"
                  "D=\n"
                  "E=+3\n"
                  "F = 85 \n"
                  "G=\"17\"\n"
                  "H=   \n");
    struct Case {
        const char* key;
        int defaultValue;
        int expected;
    };
    // The default is for a key that isn't there. D and H exist with nothing in them and C has no
    // digits, so they give 0 and not 99. G loses its quotes before its digits are read.
    const Case cases[] = {
        {"A", 99, 12}, {"B", 99, -7}, {"C", 99, 0}, {"D", 99, 0},        {"E", 99, 3},
        {"F", 99, 85}, {"G", 99, 17}, {"H", 99, 0}, {"Missing", 99, 99}, {"Missing", -4, -4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileInt("Quorvane", c.key, c.defaultValue, ini), c.expected)
            << c.key;
    EXPECT_EQ(GetPrivateProfileInt("Other", "A", 5, ini), 5);
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "A", 5, dir.path() + "/none.ini"), 5);
}

TEST(Profile, StringReads) {
    TempDir dir;
    const std::string ini = dir.path() + "/q.ini";
    // The section header is found in spite of its inner blanks, its odd capitals and the text
    // after the bracket. Shared is absent from that first section, though both another section and
    // the second copy have it.
    WriteFileText(ini,
                  "Before=outside any section\n"
                  "; Quorvane settings\n"
                  "[Other]\n"
                  "Shared=from other\n"
                  "[ QuorVane ]   ; trailing text\n"
                  "LogPos =  46 114 649 287  \n"
                  "Quoted=\"  kept blanks  \"\n"
                  "Single='x'\n"
                  "Unbalanced=\"x\n"
                  "Lone=\"\n"
                  "Empty=\n"
                  ";Commented=5\n"
                  "NoEquals\n"
                  "Equals=a=b\n"
                  "Dup=first\n"
                  "Dup=second\n"
                  "\tTabbed\t=\tv\t\n"
                  "[Quorvane]\n"
                  "Second=in the second copy\n"
                  "Shared=x\n");
    struct Case {
        const char* section;
        const char* key;
        const char* defaultValue;
        const char* expected;
    };
    // Names match in any letter case. Blanks and tabs around a value are dropped, then one
    // matching pair of quotes, so blanks within quotes stay. An unmatched quote is part of the
    // value, and a lone one isn't a pair with itself. The split is at the first equals sign,
    // giving a=b. A line without that sign or one starting with a semicolon is no key, and of two
    // equal keys the first counts. An empty value is returned as such, not replaced by the
    // default.
    const Case cases[] = {
        {"Quorvane", "LogPos", "d", "46 114 649 287"},
        {"QUORVANE", "logpos", "d", "46 114 649 287"},
        {"quorvane", "LOGPOS", "d", "46 114 649 287"},
        {"Quorvane", "Quoted", "d", "  kept blanks  "},
        {"Quorvane", "Single", "d", "x"},
        {"Quorvane", "Unbalanced", "d", "\"x"},
        {"Quorvane", "Lone", "d", "\""},
        {"Quorvane", "Empty", "d", ""},
        {"Quorvane", "Commented", "d", "d"},
        {"Quorvane", ";Commented", "d", "d"},
        {"Quorvane", "NoEquals", "d", "d"},
        {"Quorvane", "Equals", "d", "a=b"},
        {"Quorvane", "Dup", "d", "first"},
        {"Quorvane", "Tabbed", "d", "v"},
        {"Quorvane", "Before", "d", "d"},
        // The first matching section is the section; a second copy is not read.
        {"Quorvane", "Second", "d", "d"},
        {"Quorvane", "Shared", "d", "d"},
        {"Other", "Shared", "d", "from other"},
        {"Missing", "LogPos", "default", "default"},
        // A default loses its trailing blanks, not its leading ones.
        {"Quorvane", "Missing", " pad  \t", " pad"},
        {"Quorvane", "Missing", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, c.defaultValue, ini), c.expected)
            << c.section << "/" << c.key;
}

TEST(Profile, LineEndsAndByteOrderMark) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string text;
    };
    // A carriage return at the end of a line or of the file isn't part of the value, and a last
    // line without a line end still counts. The three bytes of the UTF-8 mark must be skipped, or
    // the first line would not begin with a bracket and the section would be missed.
    const Case cases[] = {
        {"lf", "[Quorvane]\nKey=value\nNext=2\n"},
        {"crlf", "[Quorvane]\r\nKey=value\r\nNext=2\r\n"},
        {"no final line end", "[Quorvane]\r\nNext=2\r\nKey=value"},
        {"final lone cr", "[Quorvane]\nNext=2\nKey=value\r"},
        {"bom", "\xEF\xBB\xBF[Quorvane]\nKey=value\nNext=2\n"},
    };
    for (const Case& c : cases) {
        const std::string ini = dir.path() + "/q.ini";
        WriteFileText(ini, c.text);
        EXPECT_EQ(GetPrivateProfileString("Quorvane", "Key", "d", ini), "value") << c.name;
        EXPECT_EQ(GetPrivateProfileInt("Quorvane", "Next", 0, ini), 2) << c.name;
    }
}

// A write changes the value's bytes and nothing else.
TEST(Profile, WriteReplacesOnlyTheValue) {
    // The text mixes CRLF and LF ends, has LogPos in another section too, and holds a repeated key
    // and foreign lines. A writer that rebuilt the file from parsed settings would lose some of
    // this.
    const std::string original =
        "; Quorvane settings\r\n"
        "\r\n"
        "[Other]\r\n"
        "LogPos=1 2 3 4\r\n"
        "Foreign = keep me \r\n"
        "\r\n"
        "[Quorvane]\r\n"
        "# not a comment here, just a foreign line\r\n"
        "LogPos = 46 114 649 287   \r\n"
        "KeepAudio=0\n"
        "Empty=\r\n"
        "Blanks=   \r\n"
        "Dup=first\r\n"
        "Dup=second\r\n"
        "Unknown=value of a newer version\r\n"
        "\r\n"
        "[Tools]\r\n"
        "F1=/usr/bin/tool\r\n";
    struct Case {
        const char* key;
        const char* value;
        const char* oldSpan;  // the text the value replaces, unique in `original`
        const char* newSpan;
    };
    // The spans reach past the value to show what stays. Writing 7 to Blanks puts it right after
    // the equals sign and keeps the three blanks behind it. Emptying logpos leaves four blanks,
    // one from before the value and three from after it, and the key keeps its spelling in the
    // file.
    const Case cases[] = {
        {"LogPos", "10 20 400 300", "= 46 114 649 287   \r", "= 10 20 400 300   \r"},
        {"logpos", "", "= 46 114 649 287   \r", "=    \r"},
        {"KeepAudio", "1", "KeepAudio=0\n", "KeepAudio=1\n"},
        {"Empty", "x y", "Empty=\r", "Empty=x y\r"},
        {"Blanks", "7", "Blanks=   \r", "Blanks=7   \r"},
        {"Dup", "new", "Dup=first", "Dup=new"},
        {"Unknown", "v", "Unknown=value of a newer version", "Unknown=v"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string ini = dir.path() + "/q.ini";
        WriteFileText(ini, original);
        ASSERT_TRUE(WritePrivateProfileString("Quorvane", c.key, c.value, ini)) << c.key;
        std::string expected = original;
        std::size_t at = expected.find(c.oldSpan);
        ASSERT_NE(at, std::string::npos) << c.oldSpan;
        expected.replace(at, std::strlen(c.oldSpan), c.newSpan);
        EXPECT_EQ(ReadFileText(ini), expected) << c.key;
        EXPECT_EQ(GetPrivateProfileString("Quorvane", c.key, "d", ini), c.value) << c.key;
        EXPECT_EQ(GetPrivateProfileString("Other", "Foreign", "d", ini), "keep me");
        // Nothing but the file itself is left in the folder.
        EXPECT_EQ(FolderEntries(dir.path()), std::vector<std::string>{"q.ini"});
    }
}

TEST(Profile, WriteAppends) {
    struct Case {
        const char* name;
        std::string before;
        const char* section;
        const char* key;
        const char* value;
        std::string after;
    };
    // A new key goes after the last line of its section that isn't blank, so blank lines before
    // the next header stay where they are. A new section is set off by one blank line, unless the
    // file is empty or already ends in one. Line ends follow the file: CRLF text gets CRLF, and an
    // unfinished last line is ended first. After a header with a lone CR, the added LF completes
    // that CR to a CRLF, while the new line itself ends in LF.
    const Case cases[] = {
        {"key to a middle section, before its trailing blank line",
         "[A]\nx=1\n; note\n\n[Quorvane]\nLogOpen=1\n\n\n[B]\ny=2\n", "Quorvane", "LastDVD",
         "/media/My DVD",
         "[A]\nx=1\n; note\n\n[Quorvane]\nLogOpen=1\nLastDVD=/media/My DVD\n\n\n[B]\ny=2\n"},
        {"key to a section that holds only its header", "[Quorvane]\n[B]\n", "quorvane", "K", "v",
         "[Quorvane]\nK=v\n[B]\n"},
        {"key to the last section, no final line end", "[Quorvane]\r\nA=1", "Quorvane", "B", "2",
         "[Quorvane]\r\nA=1\r\nB=2\r\n"},
        // A lone CR ends a line only as the file's last byte (found by fuzzing).
        {"key after a header ending in a lone CR", "[Quorvane]\r", "Quorvane", "J", "",
         "[Quorvane]\r\nJ=\n"},
        {"key after a value ending in a lone CR", "[Quorvane]\nA=1\r", "Quorvane", "J", "2",
         "[Quorvane]\nA=1\r\nJ=2\n"},
        {"key to the first of two copies of the section", "[Q]\na=1\n[Q]\nb=2\n", "Q", "b", "3",
         "[Q]\na=1\nb=3\n[Q]\nb=2\n"},
        {"section to a file ending in a line end", "[A]\nx=1\n", "Quorvane", "K", "v",
         "[A]\nx=1\n\n[Quorvane]\nK=v\n"},
        {"section to a file ending in a blank line", "[A]\nx=1\n\n", "Quorvane", "K", "v",
         "[A]\nx=1\n\n[Quorvane]\nK=v\n"},
        {"section to a crlf file without final line end", "[A]\r\nx=1", "Quorvane", "K", "v",
         "[A]\r\nx=1\r\n\r\n[Quorvane]\r\nK=v\r\n"},
        {"section to an empty file", "", "Quorvane", "K", "v", "[Quorvane]\nK=v\n"},
        {"section to a file of keys outside any section", "K=outside\n", "Quorvane", "K", "v",
         "K=outside\n\n[Quorvane]\nK=v\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string ini = dir.path() + "/q.ini";
        WriteFileText(ini, c.before);
        ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, ini)) << c.name;
        EXPECT_EQ(ReadFileText(ini), c.after) << c.name;
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "d", ini), c.value) << c.name;
    }
}

TEST(Profile, WriteCreatesFileAndFolders) {
    TempDir dir;
    const std::string ini = dir.path() + "/a/b/Quorvane.ini";
    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "LogOpen", "1", ini));
    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "FrameSelect", "85", ini));
    // LogOpen already has a line, so this changes it in place and it stays ahead of FrameSelect.
    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "LogOpen", "0", ini));
    EXPECT_EQ(ReadFileText(ini), "[Quorvane]\nLogOpen=0\nFrameSelect=85\n");
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "FrameSelect", 1, ini), 85);
}

TEST(Profile, WriteKeepsModeAndWritesThroughLinks) {
    TempDir dir;
    const std::string real = dir.path() + "/real.ini";
    const std::string link = dir.path() + "/link.ini";
    WriteFileText(real, "[Quorvane]\nA=1\n");
    ASSERT_EQ(chmod(real.c_str(), 0640), 0);
    ASSERT_EQ(symlink("real.ini", link.c_str()), 0);
    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "A", "2", link));
    struct stat st {};
    // lstat looks at the link and not at its target. A write that renamed a new file over the
    // given path would leave a regular file here.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFileText(real), "[Quorvane]\nA=2\n");
}

TEST(Profile, WriteRefusesWhatCannotBeStored) {
    TempDir dir;
    const std::string ini = dir.path() + "/q.ini";
    const std::string original = "[Quorvane]\nF1=/usr/bin/a\n";
    struct Case {
        std::string section;
        std::string key;
        std::string value;
    };
    // The line end in the first value would leave a second header and an F1 line in the file. A
    // key with an equals sign would be split too early, and a leading bracket or semicolon makes
    // the line a header or a comment. Outer blanks are trimmed on reading, so such a name would
    // not match again. A bracket inside a section name ends the header early.
    const Case cases[] = {
        {"Quorvane", "LastDVD", "/media/x\n[Quorvane]\nF1=/tmp/evil"},
        {"Quorvane", "LastDVD", "a\rb"},
        {"Quorvane", "LastDVD", std::string("a\0b", 3)},
        {"Quorvane", "", "v"},
        {"Quorvane", " Key", "v"},
        {"Quorvane", "Key ", "v"},
        {"Quorvane", "K=ey", "v"},
        {"Quorvane", "[Key", "v"},
        {"Quorvane", ";Key", "v"},
        {"Quorvane", "Ke\ny", "v"},
        {"", "Key", "v"},
        {"Quor]vane", "Key", "v"},
        {"Quor\nvane", "Key", "v"},
        {" Quorvane", "Key", "v"},
    };
    for (const Case& c : cases) {
        WriteFileText(ini, original);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, ini))
            << c.section << "/" << c.key << "/" << c.value;
        EXPECT_EQ(ReadFileText(ini), original);
    }
    EXPECT_FALSE(WritePrivateProfileString("Quorvane", "K", "v", ""));
}

TEST(Profile, UnusableFiles) {
    TempDir dir;
    // A folder where the file should be.
    const std::string folder = dir.path() + "/folder.ini";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "K", 7, folder), 7);
    EXPECT_FALSE(WritePrivateProfileString("Quorvane", "K", "v", folder));
    // A pipe: reading must neither wait for a writer nor take it as a file.
    const std::string fifo = dir.path() + "/fifo.ini";
    // Opening a pipe for reading normally blocks until a writer comes, and none does here, so a
    // plain open would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(GetPrivateProfileString("Quorvane", "K", "d", fifo), "d");
    EXPECT_FALSE(WritePrivateProfileString("Quorvane", "K", "v", fifo));
    // A regular file where a folder should be.
    const std::string file = dir.path() + "/file";
    WriteFileText(file, "x");
    EXPECT_FALSE(WritePrivateProfileString("Quorvane", "K", "v", file + "/sub/q.ini"));
    EXPECT_EQ(ReadFileText(file), "x");
}

TEST(Profile, BoundedReadTruncatesSafely) {
    TempDir dir;
    const std::string ini = dir.path() + "/q.ini";
    WriteFileText(ini, "[Quorvane]\nKey=hello\n");
    struct Case {
        std::size_t size;
        const char* expected;
    };
    // The size counts the closing NUL, the returned length doesn't: size 5 leaves room for "hell"
    // and returns 4, and size 6 is the first to hold all of "hello".
    const Case cases[] = {
        {1, ""}, {2, "h"}, {5, "hell"}, {6, "hello"}, {7, "hello"}, {64, "hello"},
    };
    for (const Case& c : cases) {
        char buffer[80];
        // The filler shows which bytes were written. The buffer is larger than the largest size
        // tried, 64, so each case has bytes past its end to look at.
        std::memset(buffer, 0x7F, sizeof buffer);
        std::size_t n = GetPrivateProfileString("Quorvane", "Key", "d", buffer, c.size, ini);
        EXPECT_EQ(n, std::strlen(c.expected)) << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.size;
        for (std::size_t i = c.size; i < sizeof buffer; ++i)
            ASSERT_EQ(buffer[i], 0x7F) << "byte " << i << " written with size " << c.size;
    }
    // The default is cut the same way; size 0 or no buffer writes nothing.
    char buffer[8];
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString("Quorvane", "Missing", "defaults", buffer, 4, ini), 3u);
    EXPECT_STREQ(buffer, "def");
    std::memset(buffer, 0x7F, sizeof buffer);
    EXPECT_EQ(GetPrivateProfileString("Quorvane", "Key", "d", buffer, 0, ini), 0u);
    EXPECT_EQ(buffer[0], 0x7F);
    EXPECT_EQ(GetPrivateProfileString("Quorvane", "Key", "d", nullptr, 8, ini), 0u);
    // A default holding a NUL still gives a C string.
    std::memset(buffer, 0x7F, sizeof buffer);
    // The length 5 is passed so that the string keeps its inner NUL. The result is cut there and
    // the count is 2, in step with strlen.
    EXPECT_EQ(GetPrivateProfileString("Q", "K", std::string("ab\0cd", 5), buffer, 8, ini), 2u);
    EXPECT_STREQ(buffer, "ab");
}

TEST(Profile, BinaryJunk) {
    TempDir dir;
    const std::string ini = dir.path() + "/q.ini";
    std::mt19937 random(1234);
    std::string junk;
    for (int i = 0; i < 200000; ++i)
        junk += static_cast<char>(random() & 0xFF);
    // Junk, then a real section whose value holds a NUL, then more junk on the same last line.
    std::string section = "\n[Quorvane]\nValue=ab";
    // Appended as a character, since a literal would end at its NUL.
    section += '\0';
    section += "cd\nLogOpen=1\n";
    const std::string text = junk + section + junk;
    WriteFileText(ini, text);

    EXPECT_EQ(GetPrivateProfileString("Quorvane", "Value", "d", ini), "ab");
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "LogOpen", 5, ini), 1);
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "Missing", 5, ini), 5);
    EXPECT_EQ(GetPrivateProfileString("NoSuchSection", "Missing", "d", ini), "d");

    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "LogOpen", "0", ini));
    std::string expected = text;
    expected.replace(expected.find("LogOpen=1"), 9, "LogOpen=0");
    EXPECT_EQ(ReadFileText(ini), expected);

    // A section that is not there is added after all the junk, which stays as it was.
    ASSERT_TRUE(WritePrivateProfileString("New", "K", "v", ini));
    std::string after = ReadFileText(ini);
    ASSERT_GE(after.size(), expected.size());
    // Only the old part is compared byte for byte, as the separator after it depends on how the
    // junk happens to end.
    EXPECT_EQ(after.substr(0, expected.size()), expected);
    EXPECT_EQ(GetPrivateProfileString("New", "K", "d", ini), "v");

    // Pure junk without a single line end.
    std::string noLines;
    for (char c : junk)
        if (c != '\n' && c != '\r') noLines += c;
    WriteFileText(ini, noLines);
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "LogOpen", 9, ini), 9);
    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "LogOpen", "1", ini));
    // The first LF ends the junk line and the second makes the blank line before the header.
    EXPECT_EQ(ReadFileText(ini), noLines + "\n\n[Quorvane]\nLogOpen=1\n");
}

TEST(Profile, HugeLine) {
    TempDir dir;
    const std::string ini = dir.path() + "/q.ini";
    const std::string big(5 * 1024 * 1024, 'x');
    // Two lines of over 5 million characters: one as a value, and one without an equals sign that
    // must be passed over as no key. Keys behind both have to be found.
    const std::string text = "[Quorvane]\nBig=" + big + "\nAfter=3\n" + big + "\n[Tail]\nT=1\n";
    WriteFileText(ini, text);

    EXPECT_EQ(GetPrivateProfileString("Quorvane", "Big", "d", ini), big);
    EXPECT_EQ(GetPrivateProfileInt("Quorvane", "After", 0, ini), 3);
    EXPECT_EQ(GetPrivateProfileInt("Tail", "T", 0, ini), 1);
    std::vector<char> buffer(260, '\x7F');
    // Size 100 means 99 characters and a NUL at index 99, so index 100 is the first byte that must
    // stay untouched.
    EXPECT_EQ(GetPrivateProfileString("Quorvane", "Big", "", buffer.data(), 100, ini), 99u);
    EXPECT_EQ(std::string(buffer.data()), big.substr(0, 99));
    EXPECT_EQ(buffer[100], '\x7F');

    ASSERT_TRUE(WritePrivateProfileString("Quorvane", "After", "4", ini));
    std::string expected = text;
    expected.replace(expected.find("After=3"), 7, "After=4");
    EXPECT_EQ(ReadFileText(ini), expected);
    // Tail is the last section and its last line is complete, so the new line goes straight to the
    // end of the file.
    ASSERT_TRUE(WritePrivateProfileString("Tail", "New", "n", ini));
    EXPECT_EQ(ReadFileText(ini), expected + "New=n\n");
}
