/*
 * Checks a log in two languages: how a message is formatted and cut to a fixed buffer, how its
 * English and French texts reach the sinks, and which messages a LogTap keeps. The sink tests set
 * up a LogCapture first, log through LogPair or LogOne, and then read the capture or call Take()
 * on the tap. InfoSink and ErrorSink are shared by all threads and can be reassigned, while a tap
 * belongs to the thread that made it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "log.h"
#include "support/log_capture.h"

TEST(LogPair, HandsEnglishThenFrenchToOneSinkWithTheirTags) {
    LogCapture capture(kFrench);
    // The arguments are given once and formatted into both texts, so the two formats must take the
    // same conversions in the same order.
    LogPair(InfoSink, "Found %d at %s\n", "Trouvé %d à %s\n", 7, "x");
    ASSERT_EQ(capture.raw().size(), 2u);
    // The extra parentheses keep the comma between the template arguments from splitting the
    // macro's arguments.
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
    // One byte of the buffer goes to the closing NUL, so a text that was cut fills exactly the
    // rest.
    EXPECT_EQ(text.size(), kMessageBufferSize - 1);
    // The line feed stood after the 400 letters, so a plain cut would have lost it.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.rfind("Can't open aaa", 0), 0u);
}

namespace {

// The lead byte gives the letter's length n, and 0 marks a continuation byte where a lead should
// be. For 'é' (C3 A9) n is 2 and A9 passes the mask test; cut after C3, i + n runs past the end
// and the text is refused. Only lengths and continuation bytes are looked at, as these are what a
// cut can break.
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
        // Each step moves the letters on by one byte. Sixteen steps cover every remainder for
        // letters of two and of three bytes, so a cut at a fixed place falls on each of their
        // bytes in turn.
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
                // Sets a floor as well, so that dropping much more than the split letter fails
                // too.
                EXPECT_GT(cut.size(), 240u);
                EXPECT_TRUE(IsValidUtf8(cut)) << "lead=" << lead << " letter=" << letter;
                EXPECT_EQ(cut.back() == '\n', newline);
            }
        }
    }
}

// A tap keeps the notes, warnings and errors, in both languages, and nothing
// else; the sinks get every message as before.
TEST(LogTap, KeepsNotesWarningsAndErrorsInBothLanguages) {
    // The English text decides whether an information message is kept, so a note without a prefix
    // in French still counts. On the error sink everything is kept, but a text that begins with
    // "WARNING:" is not marked as an error.
    const struct {
        const char* name;
        bool toErrors;
        const char* english;
        const char* french;
        bool kept;
        bool error;
    } cases[] = {
        {"plain info", false, "Found VOB/CELL ID 1/1\n", "Cellule VOB/CELL ID 1/1\n", false, false},
        {"note", false, "NOTE: cut\n", "NOTE: coupé\n", true, false},
        {"note after a line feed", false, "\nNOTE: cut\n", "\nNOTE: coupé\n", true, false},
        {"warning", false, "WARNING: tiny buttons\n", "ATTENTION! boutons minuscules\n", true,
         false},
        {"note whose French has no prefix", false, "NOTE: tiny (2x2)\n", "Minuscules (2x2)\n", true,
         false},
        {"error", true, "Can't read x\n", "Impossible de lire x\n", true, true},
        {"warning given as an error", true, "WARNING: no GOP\n", "ATTENTION: pas de GOP\n", true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture(kEnglish);
        LogTap tap;
        // The texts hold no conversion.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
        LogPair(c.toErrors ? ErrorSink : InfoSink, c.english, c.french);
#pragma GCC diagnostic pop
        EXPECT_EQ(capture.raw().size(), 2u) << "the sink gets both texts";
        const std::vector<LoggedMessage> kept = tap.Take();
        // An ASSERT, because kept[0] is read below.
        ASSERT_EQ(kept.size(), c.kept ? 1u : 0u);
        if (!c.kept) continue;
        EXPECT_EQ(kept[0].error, c.error);
        // Kept without the line feeds around them.
        auto trimmed = [](std::string text) {
            while (!text.empty() && text.front() == '\n')
                text.erase(0, 1);
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            return text;
        };
        EXPECT_EQ(kept[0].english, trimmed(c.english));
        EXPECT_EQ(kept[0].french, trimmed(c.french));
        EXPECT_EQ(kept[0].Text(kEnglish), kept[0].english);
        EXPECT_EQ(kept[0].Text(kFrench), kept[0].french);
    }
}

// Messages given one language at a time make one message when the French
// follows the English on the same sink; a text of one language stands alone.
TEST(LogTap, PairsALogOneInEnglishWithTheFrenchOneAfterIt) {
    LogCapture capture(kFrench);
    LogTap tap;
    LogOne(ErrorSink, kEnglish, "%s is damaged: %s\n", "A.IFO", "short");
    LogOne(ErrorSink, kFrench, "%s est endommagé: %s\n", "A.IFO", "court");
    LogOne(ErrorSink, kEnglish, "English only\n");
    // This French text comes right after an English one, but on the other sink, so the two stay
    // separate messages.
    LogOne(InfoSink, kFrench, "NOTE: français seulement\n");
    LogOne(InfoSink, kEnglish, "Scanned x\n");  // not kept: its French is not either
    // It begins with "NOTE:" and would be kept if it stood alone; as the partner of the dropped
    // English text it is dropped too. That leaves three messages out of six calls.
    LogOne(InfoSink, kFrench, "NOTE: Lecture de x\n");
    const std::vector<LoggedMessage> kept = tap.Take();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].english, "A.IFO is damaged: short");
    EXPECT_EQ(kept[0].french, "A.IFO est endommagé: court");
    EXPECT_EQ(kept[1].english, "English only");
    EXPECT_EQ(kept[1].Text(kFrench), "English only") << "the one text there is";
    EXPECT_TRUE(kept[1].error);
    EXPECT_EQ(kept[2].french, "NOTE: français seulement");
    EXPECT_EQ(kept[2].Text(kEnglish), "NOTE: français seulement");
    EXPECT_FALSE(kept[2].error);
    EXPECT_TRUE(tap.Take().empty()) << "taken once";
}

// The innermost tap takes a message; once it is gone, the outer one takes
// them again. Another thread's messages are not this thread's.
TEST(LogTap, NestsAndKeepsTheMessagesOfItsOwnThreadOnly) {
    LogCapture capture(kEnglish);
    LogTap outer;
    LogPair(ErrorSink, "first\n", "premier\n");
    {
        LogTap inner;
        LogPair(ErrorSink, "inner\n", "intérieur\n");
        std::thread other([] { LogPair(ErrorSink, "other thread\n", "autre fil\n"); });
        // Joined before Take(), so the other thread's message has surely been logged by then and
        // its absence from the tap means something.
        other.join();
        const std::vector<LoggedMessage> kept = inner.Take();
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].english, "inner");
    }
    LogPair(ErrorSink, "last\n", "dernier\n");
    const std::vector<LoggedMessage> kept = outer.Take();
    // The outer tap has two messages, not three: what the inner one took is not passed on when it
    // goes.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].english, "first");
    EXPECT_EQ(kept[1].english, "last");
    EXPECT_NE(capture.errors().find("other thread"), std::string::npos) << "still logged";
}

// Where one sink takes both kinds of message, an information message is not
// taken for an error.
TEST(LogTap, TellsNoErrorWhereOneSinkTakesEverything) {
    LogCapture capture(kEnglish);
    const LogSink saved = ErrorSink;
    // Both names now stand for the same sink, so comparing sinks can no longer tell an error from
    // information.
    ErrorSink = InfoSink;
    LogTap tap;
    LogPair(InfoSink, "Found a cell\n", "Cellule trouvée\n");
    LogPair(InfoSink, "NOTE: a note\n", "NOTE: une note\n");
    // Put back before the checks, since a failing ASSERT_EQ leaves the test at once and would skip
    // a later line.
    ErrorSink = saved;
    const std::vector<LoggedMessage> kept = tap.Take();
    // Had "Found a cell" been taken for an error, it would have been kept as well and the count
    // would be 2.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].english, "NOTE: a note");
    EXPECT_FALSE(kept[0].error);
}
