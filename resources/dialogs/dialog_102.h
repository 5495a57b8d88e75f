// Main window (dialog 102): 322 x 118 dialog units, MS Sans Serif 8.
#pragma once

#include "dialog_types.h"

namespace dialog102 {

// Lays out the main window as constant data. An id names a control, kControls gives it a kind,
// text, starting state and rectangle, and kTemplate passes the table on by pointer and row count.
// Ids are unique within this table but not across dialogs: 1009 is kTool2 here and kLogText in
// dialog 129, so an id means something only together with its window.
constexpr int kOpen = 1069;
constexpr int kProcess = 1000;
constexpr int kRestore = 1005;
constexpr int kLog = 1010;
constexpr int kKeepAudio = 1004;
constexpr int kAdvanced = 1011;
constexpr int kHint = 1057;
constexpr int kAbout = 1012;
constexpr int kProgress = 1001;
constexpr int kStatus = 1002;
constexpr int kTools = 1053;
constexpr int kSetPaths = 1015;
constexpr int kShrinkTool = 1006;
constexpr int kPlayer = 1007;
constexpr int kOpenFiles = 1017;
// The five tool ids have gaps, so counting up from kTool1 goes wrong: kTool1 + 2 is 1010, which is
// kLog.
constexpr int kTool1 = 1008;
constexpr int kTool2 = 1009;
constexpr int kTool3 = 1013;
constexpr int kTool4 = 1014;
constexpr int kTool5 = 1016;
constexpr int kVerify = 1018;

// Hidden and disabled are separate bits, so the player and F1 to F5 buttons need both cleared
// before they can be clicked. Rectangles are measured from the dialog, not from the tools box:
// SetPaths sits at x 180, more than the box's whole width of 143.
inline constexpr ControlTemplate kControls[] = {
    {kOpen, ControlKind::kPushButton, "Open", kStyleNone, 7, 7, 29, 14},
    {kProcess, ControlKind::kPushButton, "Process!", kStyleDisabled, 40, 7, 59, 14},
    {kRestore, ControlKind::kPushButton, "Restore Backup", kStyleDisabled, 103, 8, 67, 11},
    {kLog, ControlKind::kPushButton, "log", kStyleNone, 7, 25, 17, 11},
    {kKeepAudio, ControlKind::kCheckBox, "Keep Audio", kStyleNone, 28, 26, 77, 10},
    {kAdvanced, ControlKind::kPushButton, "Advanced options", kStyleNone, 7, 38, 73, 11},
    {kHint, ControlKind::kStatic, "Drag/Drop file or folder, press Process, that's it!", kStyleNone,
     7, 52, 166, 8},
    {kAbout, ControlKind::kPushButton, "About / Help", kStyleNone, 7, 66, 55, 15},
    {kProgress, ControlKind::kProgress, "Progress1", kStyleNone, 7, 87, 308, 8},
    {kStatus, ControlKind::kEdit, "", kStyleReadOnly | kStyleAutoHScroll | kStyleBorder, 7, 99, 308,
     12},
    {kTools, ControlKind::kGroupBox, "tools", kStyleNone, 174, 3, 143, 78},
    {kSetPaths, ControlKind::kPushButton, "SetPaths", kStyleNone, 180, 14, 65, 11},
    {kVerify, ControlKind::kPushButton, "Verify", kStyleDisabled, 248, 14, 59, 11},
    {kShrinkTool, ControlKind::kPushButton, "DVD Shrink", kStyleDisabled, 182, 30, 59, 10},
    {kPlayer, ControlKind::kPushButton, "Soft DVD Player", kStyleHidden | kStyleDisabled, 248, 30,
     59, 10},
    {kOpenFiles, ControlKind::kPushButton, "Open DVD Files", kStyleDisabled, 182, 42, 59, 10},
    {kTool1, ControlKind::kPushButton, "F1", kStyleHidden | kStyleDisabled, 248, 42, 59, 10},
    {kTool2, ControlKind::kPushButton, "F2", kStyleHidden | kStyleDisabled, 182, 54, 59, 10},
    {kTool3, ControlKind::kPushButton, "F3", kStyleHidden | kStyleDisabled, 248, 54, 59, 10},
    {kTool4, ControlKind::kPushButton, "F4", kStyleHidden | kStyleDisabled, 182, 66, 59, 10},
    {kTool5, ControlKind::kPushButton, "F5", kStyleHidden | kStyleDisabled, 248, 66, 59, 10},
};

// The row count, 21 here, comes from the array's size, so it follows when a row is added.
inline constexpr DialogTemplate kTemplate = {
    102,         "Quorvane",      322,
    118,         "MS Sans Serif", 8,
    kDialogNone, kControls,       sizeof kControls / sizeof kControls[0]};

}  // namespace dialog102
