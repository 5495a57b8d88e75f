// The display language of both programs: --lang, then QUORVANE_LANG, then the
// saved DisplayLanguage setting, then French.
#include "platform/display_language.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/fixture.h"

namespace {

// The saved setting is a digit, 0 for English and 1 for French, unlike the codes en and fr that
// --lang and the environment take.
constexpr const char* kSavedEnglish = "[Quorvane]\nDisplayLanguage=0\n";
constexpr const char* kSavedFrench = "[Quorvane]\nDisplayLanguage=1\n";

// A null pointer means that the source is absent, while "" means that it is there but empty; the
// table has rows for both.
struct Case {
    const char* what;
    const char* option;    // the value of --lang; nullptr: no --lang
    const char* env;       // QUORVANE_LANG; nullptr: unset
    const char* settings;  // Quorvane.ini; nullptr: no file
    Language expected;
};

// A value that is not valid counts as absent, and the next source decides. With option de,
// environment xx and a saved 0, the first two drop out and the result is English; with a saved 9
// all three drop out and French remains. The saved text must match exactly, so 00 is not 0.
const Case kCases[] = {
    {"nothing at all", nullptr, nullptr, nullptr, kFrench},
    {"a settings file without the key", nullptr, nullptr, "[Quorvane]\nLastDVD=/dvd\n", kFrench},
    {"saved English", nullptr, nullptr, kSavedEnglish, kEnglish},
    {"saved French", nullptr, nullptr, kSavedFrench, kFrench},
    {"saved 2", nullptr, nullptr, "[Quorvane]\nDisplayLanguage=2\n", kFrench},
    {"saved 00", nullptr, nullptr, "[Quorvane]\nDisplayLanguage=00\n", kFrench},
    {"saved empty", nullptr, nullptr, "[Quorvane]\nDisplayLanguage=\n", kFrench},
    {"saved en", nullptr, nullptr, "[Quorvane]\nDisplayLanguage=en\n", kFrench},
    {"saved in another section", nullptr, nullptr, "[Other]\nDisplayLanguage=0\n", kFrench},
    {"environment en", nullptr, "en", nullptr, kEnglish},
    {"environment en over saved French", nullptr, "en", kSavedFrench, kEnglish},
    {"environment fr over saved English", nullptr, "fr", kSavedEnglish, kFrench},
    {"environment EN, then saved English", nullptr, "EN", kSavedEnglish, kEnglish},
    {"environment empty, then saved English", nullptr, "", kSavedEnglish, kEnglish},
    {"environment de, nothing saved", nullptr, "de", nullptr, kFrench},
    {"option en over environment fr and saved French", "en", "fr", kSavedFrench, kEnglish},
    {"option fr over environment en and saved English", "fr", "en", kSavedEnglish, kFrench},
    {"option de, then environment en", "de", "en", kSavedFrench, kEnglish},
    {"option de, environment xx, then saved English", "de", "xx", kSavedEnglish, kEnglish},
    {"option de, environment xx, saved 9", "de", "xx", "[Quorvane]\nDisplayLanguage=9\n", kFrench},
};

// A settings folder as the desktop program leaves it.
class ConfigHome {
public:
    explicit ConfigHome(const char* settings) {
        // The folder itself still exists, but without a settings file in it.
        if (settings == nullptr) return;
        std::filesystem::create_directories(dir_.path() + "/Quorvane");
        WriteFileText(dir_.path() + "/Quorvane/Quorvane.ini", settings);
    }
    const std::string& path() const { return dir_.path(); }

private:
    TempDir dir_;
};

}  // namespace

TEST(DisplayLanguage, OptionThenEnvironmentThenSavedSettingThenFrench) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ConfigHome home(c.settings);
        // Points the lookup at the temporary folder, so the settings of whoever runs the tests
        // cannot decide the result.
        ScopedEnv xdg("XDG_CONFIG_HOME", home.path().c_str());
        ScopedEnv lang("QUORVANE_LANG", c.env);
        std::optional<std::string_view> option;
        // The option stays unset for a null pointer, from which a string_view must not be built.
        if (c.option != nullptr) option = c.option;
        EXPECT_EQ(ChooseDisplayLanguage(option), c.expected);
    }
}

// Runs the same table through the program itself, where an invalid --lang is a usage error
// although the language is still chosen from the next source.
TEST(DisplayLanguage, TheCommandLineProgramSpeaksTheChosenLanguage) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ConfigHome home(c.settings);
        ChildSetup setup;
        setup.env = {{"XDG_CONFIG_HOME", home.path()}};
        if (c.env != nullptr) setup.env.push_back({"QUORVANE_LANG", c.env});
        std::vector<std::string> lang;
        if (c.option != nullptr) lang = {"--lang", c.option};
        const bool en = c.expected == kEnglish;

        // A usage error: for an invalid --lang value, that value is the error.
        std::vector<std::string> args = lang;
        // scan without a folder fails with status 2 in each case, so there is an error text to
        // judge the language by.
        args.push_back("scan");
        CliRun usage = RunCli(args, setup);
        EXPECT_EQ(usage.status, 2) << usage.err;
        const std::string tryHelp =
            en ? "\nTry 'quorvane-cli --help'.\n" : "\nEssayez 'quorvane-cli --help'.\n";
        // Without this check a shorter text would make the subtraction below wrap around, and
        // substr would throw.
        ASSERT_GE(usage.err.size(), tryHelp.size()) << usage.err;
        // Only the end is compared, because the line before it differs: a bad --lang value is
        // reported in place of the missing folder.
        EXPECT_EQ(usage.err.substr(usage.err.size() - tryHelp.size()), tryHelp) << usage.err;

        // With an invalid code, --help would end in the usage error already checked above.
        if (c.option != nullptr && !LanguageFromCode(c.option)) continue;
        args = lang;
        args.push_back("--help");
        CliRun help = RunCli(args, setup);
        EXPECT_EQ(help.status, 0) << help.err;
        // If the output had no line end, npos + 1 would wrap to 0 and the empty text would fail
        // the comparison.
        EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1), en ? "Usage:\n" : "Utilisation:\n");
    }
}

// Codes match exactly: no other case, no trailing space, no longer word. The digits of the saved
// setting are not codes either.
TEST(DisplayLanguage, LanguageCodes) {
    EXPECT_EQ(LanguageFromCode("en"), kEnglish);
    EXPECT_EQ(LanguageFromCode("fr"), kFrench);
    for (const char* other : {"", "EN", "Fr", "en ", "eng", "de", "0", "1"})
        EXPECT_EQ(LanguageFromCode(other), std::nullopt) << other;
}
