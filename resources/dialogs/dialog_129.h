// Log panel (dialog 129): 264 x 217 dialog units, Courier 6, sizing border.
#pragma once

#include "dialog_types.h"

namespace dialog129 {

// Describes the log window as constant data: a rich edit box with a save button below it, joined
// to caption and font by kTemplate.
constexpr int kLogText = 1009;
constexpr int kSave = 1050;

// The box lacks the read-only flag, so the template leaves it editable. It ends at y 11 + 58 = 69,
// well above the button at 195.
inline constexpr ControlTemplate kControls[] = {
    {kLogText, ControlKind::kRichEdit, "", kStyleMultiline | kStyleBorder | kStyleVScroll, 8, 11,
     216, 58},
    {kSave, ControlKind::kPushButton, "save", kStyleNone, 8, 195, 40, 13},
};

inline constexpr DialogTemplate kTemplate = {129,
                                             "Log",
                                             264,
                                             217,
                                             "Courier",
                                             6,
                                             kDialogSizable,
                                             kControls,
                                             sizeof kControls / sizeof kControls[0]};

}  // namespace dialog129
