// The two languages of every text the programs show, and the one they show.
#pragma once

enum Language : int { kEnglish = 0, kFrench = 1 };

// The language of every text shown to the user. French as delivered; a front
// end may select another once at start, before the first message.
extern int DisplayLanguage;
