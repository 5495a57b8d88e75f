// Whether an IFO can be trusted: the whole-file check the job runs before it
// changes anything of a menu family, and the checks of single tables that the
// patches share with it, so that both refuse a damaged IFO with the same words.
//
// A problem is a phrase that completes "%s is damaged: " with the file's name
// ("its title table at sector 9 lies outside the file"), in English and in
// French. Every check reads the image through its bounds-checked accessors
// and checks each offset and count it takes from the file before using it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "status.h"

class IfoImage;

// Checks everything of an IFO that the job reads or patches. True when sound;
// otherwise false with *problem set to a short English and French phrase
// ("its menu cell address table ends past the end of the file" / "sa table ...").
//
// It refuses every IFO that the patches (PatchIfo and the title start
// sectors of PatchTitleStarts, ifo_patch.h) would refuse for reasons of the IFO
// alone, and an IFO cut short before its last sector. What it cannot know is
// the new menu VOB: a VOBU map too short for its VOBUs that cannot grow
// enough is still refused by the patch. `isVmg` tells VIDEO_TS.IFO (or .BUP)
// from a titleset's IFO. An image that overran (IfoImage::Overran), in the
// check or before it, is refused.
struct IfoProblem {
    std::string english;
    std::string french;
};
bool CheckIfoImage(const IfoImage& image, bool isVmg, IfoProblem* problem);

// The two phrases, formatted with the same arguments like LogPair's texts
// (only the English format is checked by the compiler).
IfoProblem FormatIfoProblem(const char* english, const char* french, ...)
    __attribute__((format(printf, 1, 3)));
// "%s is damaged: %s" with the image's name and the phrase, on the error sink.
void LogIfoProblem(const IfoImage& image, const IfoProblem& problem);

// --- Checks the patches share ------------------------------------------------

// The end of every patch: kFailed, after the message, for an image that some
// read or write ran past the end of (IfoImage::Overran); else `status`.
Status RefuseOverrun(const IfoImage& image, Status status = Status::kOk);

// At least the header's length and less than kIfoMaxLength.
bool CheckIfoLength(const IfoImage& image, IfoProblem* problem);

// The TT_SRPT of a video manager with all its entries inside the file: its
// byte position and its number of titles.
bool LocateTitleTable(const IfoImage& image, std::size_t* table, int* count, IfoProblem* problem);

// True when none of the `count` header pointers at `fields` holds a sector in
// [first, end), the span of the menu VOBU map that a move would carry them
// over; otherwise false, naming the first that does.
bool PointersOutsideMap(const IfoImage& image, const std::size_t* fields, std::size_t count,
                        std::uint64_t first, std::uint64_t end, IfoProblem* problem);
