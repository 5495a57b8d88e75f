// Frame selection (dialog 143): 294 x 222 dialog units, MS Sans Serif 8, a
// caption, a system menu and a sizing border. All controls sit in one row; the
// preview's picture goes below it, at pixel (5, 30) of the client area.
#pragma once

#include "dialog_types.h"

namespace dialog143 {

constexpr int kOk = 1;
constexpr int kAbort = 2;
constexpr int kAuto = 3;
constexpr int kKeep = 5;
constexpr int kSlider = 1047;
constexpr int kFirst = 1053;
constexpr int kBack = 1051;
constexpr int kForward = 1052;
constexpr int kLast = 1054;

constexpr int kPreviewX = 5;
constexpr int kPreviewY = 30;

inline constexpr ControlTemplate kControls[] = {
    {kOk, ControlKind::kDefPushButton, "OK", kStyleNone, 5, 3, 28, 12},
    {kKeep, ControlKind::kPushButton, "Keep", kStyleNone, 35, 3, 31, 12},
    {kAbort, ControlKind::kPushButton, "Abort", kStyleNone, 68, 3, 28, 12},
    {kAuto, ControlKind::kPushButton, "Auto.", kStyleNone, 98, 3, 22, 12},
    {kSlider, ControlKind::kSlider, "", kStyleNoTicks, 122, 3, 86, 12},
    {kFirst, ControlKind::kPushButton, "<<", kStyleNone, 209, 3, 18, 12},
    {kBack, ControlKind::kPushButton, "<", kStyleNone, 228, 3, 18, 12},
    {kForward, ControlKind::kPushButton, ">", kStyleNone, 250, 3, 18, 12},
    {kLast, ControlKind::kPushButton, ">>", kStyleNone, 269, 3, 18, 12},
};

inline constexpr DialogTemplate kTemplate = {
    143,
    "Frame Selection",
    294,
    222,
    "MS Sans Serif",
    8,
    kDialogSizable,
    kControls,
    sizeof kControls / sizeof kControls[0],
};

}  // namespace dialog143
