// The windows' texts in the display language (DisplayLanguage, platform/language.h):
// each is given in English and in French, in UTF-8.
#pragma once

#include <QString>

#include "platform/language.h"

// The windows speak French.
inline bool InFrench() {
    return DisplayLanguage == kFrench;
}

// The text of `language` (kEnglish or kFrench).
inline QString TextIn(int language, const char* english, const char* french) {
    return QString::fromUtf8(language == kFrench ? french : english);
}

// The text of the display language.
inline QString DisplayText(const char* english, const char* french) {
    return TextIn(DisplayLanguage, english, french);
}
