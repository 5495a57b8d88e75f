// How a front end takes part in the choice of a cell's still frame: the
// callback the engine asks when manual selection is on, its answers, and the
// frame-selection value that asks for the largest I-frame.
#pragma once

// Asked for a cell's still frame when manual selection is on. Arguments: VOB ID,
// cell ID, lower bound sector, upper bound sector, automatic choice sector, cell
// sector count, 1 when the cell has no usable buttons. Result: a sector (>= 0),
// kFrameKill or kFrameKeepAnimated. Null until a front end installs a handler.
using FrameSelectFn = int (*)(int, int, int, int, int, int, int);
extern FrameSelectFn FrameSelectCallback;
constexpr int kFrameKill = -1;
constexpr int kFrameKeepAnimated = -2;

// The frame-selection value (ShrinkOptions::frameSelect, otherwise a
// percentage into the menu) that takes the largest I-frame.
constexpr int kFrameSelectLargest = 9999;
