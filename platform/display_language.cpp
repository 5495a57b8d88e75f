/*
 * Picks the display language from sources that each answer an optional: the first to hold a value
 * ends the search, and French stands in when none does. The option and the environment share the
 * codes of LanguageFromCode, while the settings file has its own digits. The result is only
 * returned, so the caller must store it.
 */
#include "platform/display_language.h"

#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "platform/settings_folder.h"

namespace {

constexpr const char* kSettingsFile = "Quorvane.ini";
constexpr const char* kSettingsSection = "Quorvane";
constexpr const char* kDisplayLanguageKey = "DisplayLanguage";

std::optional<Language> FromEnvironment() {
    const char* value = std::getenv("QUORVANE_LANG");
    if (value == nullptr) return std::nullopt;
    return LanguageFromCode(value);
}

std::optional<Language> FromSettings() {
    std::string folder = SettingsFolder();
    if (folder.empty()) return std::nullopt;
    std::string value = GetPrivateProfileString(kSettingsSection, kDisplayLanguageKey, "",
                                                folder + "/" + kSettingsFile);
    // Matched as exact text: "01" gives nothing here, though ProfileInteger would read it as 1.
    if (value == "0") return kEnglish;
    if (value == "1") return kFrench;
    return std::nullopt;
}

}  // namespace

std::optional<Language> LanguageFromCode(std::string_view code) {
    if (code == "en") return kEnglish;
    if (code == "fr") return kFrench;
    return std::nullopt;
}

Language ChooseDisplayLanguage(std::optional<std::string_view> option) {
    std::optional<Language> chosen = option ? LanguageFromCode(*option) : std::nullopt;
    if (!chosen) chosen = FromEnvironment();
    if (!chosen) chosen = FromSettings();
    return chosen.value_or(kFrench);
}
