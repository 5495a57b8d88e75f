// DVD-Video disc images: telling one from a DVD folder, and copying the files
// of its VIDEO_TS folder out of its UDF file system into a folder that the
// engine works on as on any DVD folder.
//
// Everything in an image is untrusted: of its VIDEO_TS folder only the file
// names of the DVD-Video layout are taken (VIDEO_TS.IFO/BUP/VOB,
// VTS_nn_0.IFO/BUP/VOB, VTS_nn_1..9.VOB, in any case, written under their
// upper-case names); every other entry is left out and nothing else is
// written. The files' sizes are checked against the image's and against what
// was read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "status.h"

// What ExtractDvdImage copies out of an image.
enum class ImageCopy {
    kWhole,  // every DVD-Video file with its data
    // The IFO, BUP and menu VOB files with their data, and each title VOB as a
    // file of its real size that holds no data (a sparse file): what a command
    // that only reads the menus and measures the DVD needs.
    kForReading,
};

// `path` names a disc image: a regular file (a link is followed) whose name
// ends in ".iso" in any case, or whose sector 16 begins an ISO 9660 or UDF
// volume descriptor. A VIDEO_TS folder or a file of one is no image.
bool IsDiscImage(const std::string& path);

// The upper-case DVD-Video name of `name` (VIDEO_TS.IFO, VTS_03_1.VOB, ...,
// matched in any case), or nothing when it is not one of the layout's names.
std::optional<std::string> DvdLayoutName(std::string_view name);

// What an image told about itself.
struct DvdImageFacts {
    // The image's volume identifier as a disc label may hold it (A-Z, 0-9 and
    // '_', at most 32 characters); empty when it has none.
    std::string volumeLabel;
};

// Copies the DVD-Video files of the VIDEO_TS folder of `image` (opened
// read-only) into `folder`/VIDEO_TS, which this makes: `folder` must exist
// and hold no VIDEO_TS. `stopRequested`, when given, is asked between blocks
// of a copy: true ends it (kAborted). Any failure is reported (an image
// without a UDF file system or without VIDEO_TS/VIDEO_TS.IFO is "not a
// DVD-Video image"), and on any failure or stop `folder`/VIDEO_TS is removed
// with everything written into it.
Result<DvdImageFacts> ExtractDvdImage(const std::string& image, const std::string& folder,
                                      ImageCopy what,
                                      const std::function<bool()>& stopRequested = {});
