// A read-only check of a DVD folder, processed or not, as a user runs it
// before burning: the menu tables of every IFO against its menu VOB, the
// nav packs' own addresses, the header sizes and title start sectors against
// the files, each IFO against its BUP, the still cells, and the folder's
// entries.
//
// Two tiers: a problem is what would break a player or a burn; a note is a
// deviation that real discs have and players accept. Nothing is changed and
// nothing is said on the log sinks: the report carries every line.
#pragma once

#include <string>
#include <vector>

class DvdFolder;

enum class VerifyTier { kProblem, kNote };

struct VerifyFinding {
    VerifyTier tier = VerifyTier::kProblem;
    std::string file;   // the file's real name in the folder
    std::string table;  // the table or part of it, by its DVD-Video name ("VTSM_C_ADT")
    std::string english;
    std::string french;
};

struct VerifyReport {
    std::string dvdPath;  // the VIDEO_TS folder
    std::vector<VerifyFinding> findings;
    int Problems() const;
    int Notes() const;
    bool Sound() const { return Problems() == 0; }
};

VerifyReport VerifyDvd(const DvdFolder& folder);

// "problem: VTS_01_0.IFO VTSM_C_ADT: ..." in `language` (kEnglish or kFrench).
std::string FormatFinding(const VerifyFinding& finding, int language);
// The last line: the counts and whether the DVD is sound.
std::string VerifySummary(const VerifyReport& report, int language);
