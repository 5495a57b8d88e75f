// Menu families of a DVD folder (the VMG's or one titleset's menu VOB, IFO and
// BUP) compared with an original and with processed runs: after any failure or
// interruption each family must be wholly original or wholly what an
// uninterrupted run makes of it.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

using DvdTree = std::map<std::string, std::vector<unsigned char>>;

// The DVD's own files of a TreeContents of VIDEO_TS: VIDEO_TS.* and VTS_*
// without the backup folder and anything else.
DvdTree DvdFiles(const DvdTree& tree);

// The files of `tree` that are not DVD files: the backup folder, staged and
// temporary files. Their names, separated by blanks, or "".
std::string NonDvdFiles(const DvdTree& tree);

// The staged, temporary and partly copied files of `tree` (names holding
// ".quorvane-"), separated by blanks, or "".
std::string StagedOrTemporary(const DvdTree& tree);

// The menu families (0 = VIDEO_TS, n = VTS_nn_0) whose menu VOB in `now`
// differs from `original`: the ones a job shrank.
std::set<int> ShrunkFamilies(const DvdTree& now, const DvdTree& original);

// "VTS_03_0.VOB, VIDEO_TS.VOB" for a set of families, highest first, as the
// CLI names them.
std::string MenuNames(const std::set<int>& families);

// What `process --only ...` on a fresh copy of a DVD makes of it, for each set
// of families, each run once.
class ProcessedReferences {
public:
    // `make` puts a fresh copy of the DVD (the folder holding VIDEO_TS) at its
    // argument.
    explicit ProcessedReferences(std::function<void(const std::string& root)> make);
    // The DVD files after processing just `families` (none: the original).
    const DvdTree& Processed(const std::set<int>& families);
    // "" when every family of `now` is its original or the processed one, and
    // the families shrunk are together as a run on just them leaves them (the
    // title start sectors of VIDEO_TS.IFO included); else what differs.
    std::string AllOrNothing(const DvdTree& now);
    const DvdTree& Original() { return Processed({}); }

private:
    std::function<void(const std::string&)> make_;
    std::map<std::set<int>, DvdTree> done_;
};

// The script that walks every menu of ntsc_multi and enters its titles.
extern const char* const kNtscMultiWalk;

// "" when the DVD at `root` plays `script` through the same menus, buttons and
// titles as `expected` (what MenusButtonsAndTitles gives for its original)
// and decodes every cell without an error; else what went wrong.
std::string PlaysAsBefore(const std::string& root, const std::string& script,
                          const std::vector<std::string>& expected);

// Names of the files in `tree` that `expected` lacks or holds otherwise, and
// of those it has that `expected` has not: "" when they are equal.
std::string TreeDifferences(const DvdTree& tree, const DvdTree& expected);
