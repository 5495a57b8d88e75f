// The picture that repeats a still in the later VOBUs of a cell that keeps
// its audio: an MPEG-2 P picture whose every macroblock is predicted from the
// still with zero motion and no coefficients, a few hundred bytes that decode
// to the still's own pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "format/bytes.h"

// What a repeat must share with the still: its size and field order.
struct StillPictureFormat {
    bool known = false;  // false: no MPEG-2 sequence and picture headers found
    int width = 0;       // luminance samples
    int height = 0;
    int columns = 0;  // macroblocks
    int rows = 0;
    bool topFieldFirst = false;
    bool progressiveFrame = false;
};

// Reads the format from the pack that starts the still: its sequence header,
// the MPEG-2 sequence extension and the picture coding extension of the
// still. MPEG-1 video, a frame coded as two fields, or headers the pack does
// not hold whole leave it unknown.
StillPictureFormat ReadStillFormat(ByteSpan videoPack);

// The coded repeat picture (picture header, picture coding extension, one
// slice per macroblock row), followed by a sequence end code when `last`.
std::vector<std::uint8_t> RepeatPicture(const StillPictureFormat& format,
                                        unsigned temporalReference, bool last);

// Turns `pack` (any pack as read, whose pack header is kept) into a video
// pack holding `picture` with the given PTS, padded to its end. False, with
// the pack unchanged, when the picture does not fit.
bool BuildRepeatPack(MutableByteSpan pack, const std::vector<std::uint8_t>& picture,
                     std::uint32_t pts);

// Turns `pack` into a padding pack, keeping its pack header.
void BuildPaddingPack(MutableByteSpan pack);
