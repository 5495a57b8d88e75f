// The IFO of a menu family as the job reads it.
#pragma once

#include <optional>
#include <string>

#include "dvd_folder.h"
#include "ifo/ifo_image.h"

// The IFO of family `base` (VIDEO_TS or VTS_nn_0) as it was before any
// processing, from whichever of the IFO and its BUP is sound, as players read
// it: the backup folder's copy where it holds one, else the DVD folder's.
// Empty when neither is sound. With IfoReport::kSay it says which copy is
// missing or damaged and which one is used.
enum class IfoReport { kSay, kQuiet };
std::optional<IfoImage> LoadOriginalIfo(const DvdFolder& folder, const std::string& base,
                                        IfoReport report = IfoReport::kSay);
