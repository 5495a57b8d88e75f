// Advanced options panel (dialog 130): 222 x 143 dialog units, MS Sans Serif 8,
// a caption and a system menu, no sizing border.
#pragma once

#include "dialog_types.h"

namespace dialog130 {

// Lays out the advanced options panel as constant data: a frame slider with a percent field, a
// column of check boxes, and a check list with its All and None buttons. The ids tie code to rows
// of kControls, and kTemplate points at that table. Some ids mean something else in other dialogs:
// 1016 is kTool5 in dialog 102.
constexpr int kFrameGroup = 1059;
constexpr int kFrameSlider = 1047;
constexpr int kStartLabel = 1058;
constexpr int kFramePercent = 1048;
constexpr int kEndLabel = 1061;
constexpr int kPreviewSelect = 1052;
constexpr int kFixSubPic = 1016;
constexpr int kInfiniteStills = 1017;
constexpr int kSkipClips = 1045;
constexpr int kPreviewAllCells = 1046;
constexpr int kAll = 1042;
// A button id, unrelated to the zero style values kStyleNone and kDialogNone.
constexpr int kNone = 1043;
constexpr int kVobListLabel = 1060;
constexpr int kVobList = 1054;

// All and None start disabled, so they do not respond until code enables them. The percent field
// is read-only to the user, and its value has to be set by code.
inline constexpr ControlTemplate kControls[] = {
    {kFrameGroup, ControlKind::kGroupBox, "Frame Select", kStyleNone, 7, 7, 88, 46},
    {kFrameSlider, ControlKind::kSlider, "", kStyleNoTicks, 9, 15, 84, 12},
    {kStartLabel, ControlKind::kStatic, "start       ", kStyleNone, 10, 27, 28, 8},
    {kFramePercent, ControlKind::kEdit, "", kStyleReadOnly | kStyleCenter | kStyleBorder, 39, 27,
     22, 12},
    {kEndLabel, ControlKind::kStatic, "end", kStyleRight, 62, 27, 28, 8},
    {kPreviewSelect, ControlKind::kCheckBox, "Preview select", kStyleNone, 12, 40, 80, 10},
    {kFixSubPic, ControlKind::kCheckBox, "Remove \"stop\" in subpics", kStyleNone, 104, 9, 117, 8},
    {kInfiniteStills, ControlKind::kCheckBox, "Inf. still times (no audio)", kStyleNone, 104, 18,
     117, 8},
    {kSkipClips, ControlKind::kCheckBox, "Skip intro/outro clips", kStyleNone, 104, 27, 117, 8},
    {kPreviewAllCells, ControlKind::kCheckBox, "Preview all cells", kStyleNone, 104, 36, 116, 8},
    {kAll, ControlKind::kPushButton, "All", kStyleDisabled, 7, 59, 28, 9},
    {kNone, ControlKind::kPushButton, "None", kStyleDisabled, 37, 59, 28, 9},
    {kVobListLabel, ControlKind::kStatic, "Video Titleset Menu Selection", kStyleNone, 74, 59, 100,
     8},
    {kVobList, ControlKind::kCheckList, "", kStyleBorder, 7, 73, 208, 63},
};

// DialogStyle has a flag for the sizing border alone, so kDialogNone says nothing about the
// caption or system menu.
inline constexpr DialogTemplate kTemplate = {
    130,         "Advanced options", 222,
    143,         "MS Sans Serif",    8,
    kDialogNone, kControls,          sizeof kControls / sizeof kControls[0]};

}  // namespace dialog130
