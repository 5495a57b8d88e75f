// The language both programs show their texts in, chosen once at start.
#pragma once

#include <optional>
#include <string_view>

#include "platform/language.h"

// The language named by `code`: "en" English, "fr" French; nothing for any other text.
std::optional<Language> LanguageFromCode(std::string_view code);

// The display language, from the first of these that names one:
// 1. `option`, the command line's choice ("en" or "fr");
// 2. the environment variable QUORVANE_LANG ("en" or "fr");
// 3. the choice the desktop program saves: DisplayLanguage in the [Quorvane] section of
//    Quorvane.ini in SettingsFolder() ("0" English, "1" French);
// 4. French.
// Any other value, in any of them, is passed over for the next one.
Language ChooseDisplayLanguage(std::optional<std::string_view> option = std::nullopt);
