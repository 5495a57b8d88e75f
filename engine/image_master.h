// Mastering a DVD folder into a DVD-Video image with genisoimage -dvd-video,
// which lays the files out where the IFOs place them. The backup folder
// (QuorvaneBackup) is left out, so that the image holds the DVD as it now is.
#pragma once

#include <functional>
#include <string>

#include "status.h"

// The program that writes the images.
constexpr const char* kMasteringProgram = "genisoimage";

// True when genisoimage is found on PATH; otherwise says so on the error sink
// and answers false.
bool MasteringProgramFound();

struct MasterOptions {
    // The image's volume label (genisoimage -V); empty: genisoimage's own.
    std::string volumeLabel;
    // Asked while genisoimage runs: true ends it (kAborted).
    std::function<bool()> stopRequested;
};

// Masters the DVD of the VIDEO_TS folder `videoTs` (only that folder, under
// the name VIDEO_TS, without its backup folder) into the image file `image`.
// The image is written under a temporary name beside `image`, flushed to the
// disk and renamed into place: on any failure or a stop `image` is as it was
// and no part of the new one is left. genisoimage's messages go to the info
// sink; a failure is reported on the error sink.
Status MasterDvdImage(const std::string& videoTs, const std::string& image,
                      const MasterOptions& options = {});
