// What a Process job is asked to do: one value, with the one set of defaults
// that the command line, the desktop program and the settings file start from.
#pragma once

#include <cstdint>

#include "frame_select_hook.h"

// Where in the menu the still is taken, in percent of its I-frames; or one of
// the special choices of frame_select_hook.h (the largest I-frame).
constexpr int kDefaultFrameSelect = 85;
constexpr int kDefaultMinButtonSize = 5;

struct ShrinkOptions {
    // Keep each cell's audio: the still is repeated in every VOBU of the cell.
    bool keepAudio = false;
    int frameSelect = kDefaultFrameSelect;
    // Remove the stop commands of the button subpictures that would end them
    // before the still does.
    bool fixSubpictures = true;
    // Stills without buttons are held for ever instead of for their playing time.
    bool infiniteStills = false;
    // A still left without buttons is held for one second.
    bool oneSecondStill = false;
    // Cells without buttons (clips between menus) are skipped in the menus.
    bool skipButtonlessClips = true;
    // Buttons smaller than this, in pixels, do not count as buttons.
    int minButtonSize = kDefaultMinButtonSize;
    // Offer the frame selection for every cell, not only those with buttons.
    bool previewAllCells = false;

    friend bool operator==(const ShrinkOptions&, const ShrinkOptions&) = default;
};
