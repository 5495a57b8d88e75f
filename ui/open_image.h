// A DVD the main window opened from a DVD-Video image.
#pragma once

#include <string>

#include "main_window.h"
#include "platform/scratch_folder.h"

struct CQuorvaneDlg::OpenImage {
    std::string image;   // only read
    std::string output;  // the new image a job writes
    std::string volumeLabel;
    // The working copy beside `output`: the image's VIDEO_TS files, which
    // the jobs change; it goes with this.
    ScratchFolder copy;
    std::string VideoTs() const { return copy.path() + "/VIDEO_TS"; }
};
