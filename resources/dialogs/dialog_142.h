// Tool paths dialog (dialog 142): 265 x 143 dialog units, MS Sans Serif 8.
#pragma once

#include "dialog_types.h"

namespace dialog142 {

// Lays out the tool paths window as constant data: an OK button above seven rows, each with a
// label, an edit field and a browse button for one path. Nothing in the table links the three, so
// code has to pair them by id. kTemplate points at the table and carries its row count.
constexpr int kOk = 1;

// Labels, edit fields and browse buttons, one row per path.
constexpr int kShrinkLabel = 1061;
constexpr int kPreviewLabel = 1062;
constexpr int kTool1Label = 1063;
constexpr int kTool2Label = 1064;
constexpr int kTool3Label = 1065;
constexpr int kTool4Label = 1066;
constexpr int kTool5Label = 1067;

// Edit ids do not follow row order: kTool1Edit + 1 is 1017, which is kTool3Edit, not kTool2Edit.
// Use the names, not arithmetic.
constexpr int kShrinkEdit = 1015;
constexpr int kPreviewEdit = 1044;
constexpr int kTool1Edit = 1016;
constexpr int kTool2Edit = 1045;
constexpr int kTool3Edit = 1017;
constexpr int kTool4Edit = 1046;
constexpr int kTool5Edit = 1047;

// Browse ids do follow row order, and each is its label's id less 12, as in 1061 - 12 = 1049 for
// the first row.
constexpr int kShrinkBrowse = 1049;
constexpr int kPreviewBrowse = 1050;
constexpr int kTool1Browse = 1051;
constexpr int kTool2Browse = 1052;
constexpr int kTool3Browse = 1053;
constexpr int kTool4Browse = 1054;
constexpr int kTool5Browse = 1055;

// Leaves out the read-only flag so that a path can be typed in; one longer than the field scrolls
// sideways.
constexpr unsigned kEditStyle = kStyleAutoHScroll | kStyleBorder;

// Row spacing is not quite even, so positions cannot be computed from a step: edit fields start at
// y 26 and mostly step by 15, yet the last is at 115, not 26 + 6 * 15 = 116. The label and edit
// columns also move right by one unit from tool 3 on.
inline constexpr ControlTemplate kControls[] = {
    {kOk, ControlKind::kDefPushButton, "OK", kStyleNone, 7, 7, 50, 14},
    {kShrinkLabel, ControlKind::kStatic, "Path to DVDShrink", kStyleNone, 7, 28, 88, 8},
    {kShrinkEdit, ControlKind::kEdit, "", kEditStyle, 95, 26, 139, 12},
    {kShrinkBrowse, ControlKind::kPushButton, ".", kStyleNone, 241, 27, 15, 9},
    {kPreviewLabel, ControlKind::kStatic, "Path to soft player", kStyleNone, 7, 43, 88, 8},
    {kPreviewEdit, ControlKind::kEdit, "", kEditStyle, 95, 41, 139, 12},
    {kPreviewBrowse, ControlKind::kPushButton, ".", kStyleNone, 241, 42, 15, 9},
    {kTool1Label, ControlKind::kStatic, "Path for tool 1", kStyleNone, 7, 58, 88, 8},
    {kTool1Edit, ControlKind::kEdit, "", kEditStyle, 95, 56, 139, 12},
    {kTool1Browse, ControlKind::kPushButton, ".", kStyleNone, 241, 58, 15, 9},
    {kTool2Label, ControlKind::kStatic, "Path for tool 2", kStyleNone, 7, 73, 88, 8},
    {kTool2Edit, ControlKind::kEdit, "", kEditStyle, 95, 71, 139, 12},
    {kTool2Browse, ControlKind::kPushButton, ".", kStyleNone, 241, 73, 15, 9},
    {kTool3Label, ControlKind::kStatic, "Path for tool 3", kStyleNone, 8, 88, 88, 8},
    {kTool3Edit, ControlKind::kEdit, "", kEditStyle, 96, 86, 139, 12},
    {kTool3Browse, ControlKind::kPushButton, ".", kStyleNone, 241, 88, 15, 9},
    {kTool4Label, ControlKind::kStatic, "Path for tool 4", kStyleNone, 8, 103, 88, 8},
    {kTool4Edit, ControlKind::kEdit, "", kEditStyle, 96, 101, 139, 12},
    {kTool4Browse, ControlKind::kPushButton, ".", kStyleNone, 241, 102, 15, 9},
    {kTool5Label, ControlKind::kStatic, "Path for tool 5", kStyleNone, 8, 117, 88, 8},
    {kTool5Edit, ControlKind::kEdit, "", kEditStyle, 96, 115, 139, 12},
    {kTool5Browse, ControlKind::kPushButton, ".", kStyleNone, 242, 116, 15, 9},
};

inline constexpr DialogTemplate kTemplate = {
    142,         "Set tool paths", 265,
    143,         "MS Sans Serif",  8,
    kDialogNone, kControls,        sizeof kControls / sizeof kControls[0]};

}  // namespace dialog142
