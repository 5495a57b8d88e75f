// A folder the user never gave, named in messages as what the user gave: the
// working copy of an image's VIDEO_TS folder is shown as the image.
#pragma once

#include <string>

// From now on the messages that name the folder `real` itself name `shown`
// instead; a path below it ("REAL/VTS_01_0.VOB") is left as it is, as it names
// a real file. An empty `real` ends the substitution.
void ShowPathAs(const std::string& real, const std::string& shown);

// `text` with the substitution made.
std::string WithShownPath(const std::string& text);
