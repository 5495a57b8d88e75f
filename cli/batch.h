// Several DVDs in one run of quorvane-cli: the DVDs found below a folder,
// and the table of each DVD's result at the end.
#pragma once

#include <string>
#include <vector>

// Every DVD below `root` (a VIDEO_TS folder, in any case, that holds a DVD:
// its VIDEO_TS.IFO or the backup of it), `root` itself included, sorted by
// path. A VIDEO_TS folder is not searched further, nor are the backup folder,
// symbolic links to folders (a link may lead back up the tree) and folders
// that cannot be read. Empty when there is none.
std::vector<std::string> FindDvdsBelow(const std::string& root);

// What became of one DVD of a run.
struct DvdOutcome {
    std::string dvd;             // as the user gave it, or as it was found
    int status = 0;              // the exit status a run on it alone would have had
    long long menusBefore = -1;  // bytes of its menu VOBs; -1 where not known
    long long menusAfter = -1;
};

// The table printed after a run over several DVDs: a line per DVD with its
// result and savings, then the totals, in `language` (kEnglish or kFrench).
// `command` names the command: "process", "restore" or "verify".
std::string OutcomeTable(const std::vector<DvdOutcome>& outcomes, const std::string& command,
                         int language);

// The exit status of the whole run: 0 when every DVD succeeded; else that of
// a stop by a signal (130, 143, 129) when one came, else 1.
int RunStatus(const std::vector<DvdOutcome>& outcomes);
