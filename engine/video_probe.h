// The television standard of a DVD before any job has read it: the standard
// of the first MPEG-2 sequence header near the start of its VOBs.
#pragma once

#include "dvd_folder.h"
#include "format/video_standard.h"

// Looks at the first sectors of each menu VOB (the original, its backup copy
// where there is one) in the order a job takes them, from the highest
// titleset down to VIDEO_TS.VOB, then at the first title VOB of each
// titleset. kUnknown when none of them starts with a sequence header.
TvStandard ProbeVideoStandard(const DvdFolder& folder);
