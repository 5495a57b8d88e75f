// About dialog (dialog 100): 367 x 117 dialog units, MS Sans Serif 8.
#pragma once

#include "dialog_types.h"

namespace dialog100 {

// Describes the About window as constant data: the ids name rows of kControls, and kTemplate joins
// that table to the caption, size and font.
constexpr int kVersion = 1044;
constexpr int kMailLine = 1068;
constexpr int kAboutText = 1043;
constexpr int kUserManual = 1045;
constexpr int kHomePage = 1046;

// The application icon has no id; the dialog finds it by its rectangle.
constexpr int kIconX = 11, kIconY = 9, kIconCx = 21, kIconCy = 20;

// The icon row is built from the kIcon constants, so a lookup by rectangle still matches when they
// change. The about text has no word wrap and just a vertical scroll bar, so a long line runs past
// the right edge.
inline constexpr ControlTemplate kControls[] = {
    {-1, ControlKind::kIcon, "", kStyleNone, kIconX, kIconY, kIconCx, kIconCy},
    {kVersion, ControlKind::kEdit, "", kStyleReadOnly | kStyleDisabled, 42, 13, 104, 14},
    {kMailLine, ControlKind::kStatic,
     "E-mail problems, feedback and suggestions to bugs@quorvane.example", kStyleNone, 12, 33, 219,
     8},
    {kAboutText, ControlKind::kEdit, "",
     kStyleReadOnly | kStyleMultiline | kStyleAutoHScroll | kStyleBorder | kStyleVScroll, 7, 44,
     353, 66},
    {kUserManual, ControlKind::kDefPushButton, "User Manual", kStyleNone, 288, 7, 72, 11},
    {kHomePage, ControlKind::kDefPushButton, "Home Page", kStyleNone, 288, 23, 72, 11},
};

inline constexpr DialogTemplate kTemplate = {
    100,         "About Quorvane", 367,
    117,         "MS Sans Serif",  8,
    kDialogNone, kControls,        sizeof kControls / sizeof kControls[0]};

}  // namespace dialog100
