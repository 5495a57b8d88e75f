#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "log.h"
#include "support/log_capture.h"

TEST(LogPair, HandsEnglishThenFrenchToOneSinkWithTheirTags) {
    LogCapture capture(kFrench);
    LogPair(InfoSink, "Found %d at %s\n", "Trouvé %d à %s\n", 7, "x");
    ASSERT_EQ(capture.raw().size(), 2u);
    EXPECT_EQ(capture.raw()[0], (std::pair<std::string, int>("Found 7 at x\n", kEnglish)));
    EXPECT_EQ(capture.raw()[1], (std::pair<std::string, int>("Trouvé 7 à x\n", kFrench)));
    EXPECT_EQ(capture.info(), "Trouvé 7 à x\n");  // only the display language is shown
    EXPECT_EQ(capture.errors(), "");
}

TEST(FormatMessage, CutsLongTextsWithinTheBufferKeepingTheLineFeed) {
    char out[kMessageBufferSize];
    std::string longPath(400, 'a');
    FormatMessage(out, "Can't open %s for reading\n", longPath.c_str());
    std::string text = out;
    EXPECT_EQ(text.size(), kMessageBufferSize - 1);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.rfind("Can't open aaa", 0), 0u);
}

namespace {

bool IsValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

}  // namespace

TEST(FormatMessage, NeverEndsACutTextInsideAMultiByteLetter) {
    char out[kMessageBufferSize];
    // 'é' is two bytes and '€' three: walk the cut across every byte of them.
    for (const char* letter : {"é", "€"}) {
        for (int lead = 240; lead < 256; ++lead) {
            std::string text(static_cast<std::size_t>(lead), 'a');
            for (int k = 0; k < 20; ++k)
                text += letter;
            for (bool newline : {false, true}) {
                if (newline)
                    FormatMessage(out, "%s\n", text.c_str());
                else
                    FormatMessage(out, "%s", text.c_str());
                std::string cut = out;
                EXPECT_LE(cut.size(), kMessageBufferSize - 1);
                EXPECT_GT(cut.size(), 240u);
                EXPECT_TRUE(IsValidUtf8(cut)) << "lead=" << lead << " letter=" << letter;
                EXPECT_EQ(cut.back() == '\n', newline);
            }
        }
    }
}
