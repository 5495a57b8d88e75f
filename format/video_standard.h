// The television standard of a DVD's video, as its first MPEG-2 sequence header
// tells it: frame rates, still durations and cell times follow from it.
#pragma once

enum class TvStandard : int {
    kUnknown = 0,  // no sequence header met yet
    kPal = 1,      // 25 frames a second
    kNtsc = 2,     // 30000/1001 frames a second
};
