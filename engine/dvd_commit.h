// Changing a DVD folder all or nothing.
//
// A job never writes over a DVD file. It writes each new file under a staged
// name beside the file it replaces ("VTS_01_0.VOB.quorvane-new"), complete and
// flushed; then the commit
//   1. writes a journal naming every file of the change into the backup folder,
//   2. puts each original into the backup folder (a hard link where the file
//      system allows it, else a flushed copy), or, where the DVD had no such
//      file, a marker saying so,
//   3. renames the staged files over the old ones,
//   4. removes the journal.
// Every file in the folder is at each moment either its original or its new
// version, and once the journal is written the change can always be finished:
// a later run that finds the journal (a kill or a power cut in between)
// finishes it, and one that finds staged files without a journal removes them.
#pragma once

#include <string>
#include <vector>

// Names inside the backup folder.
constexpr const char* kJournalName = "commit.journal";
// Beside a DVD file name in the backup folder: the DVD had no such file before
// its first processing, so Restore removes the one the job made.
constexpr const char* kAbsentSuffix = ".absent";
// Beside a DVD file name in the DVD folder: the new version, not yet in place.
constexpr const char* kStagedSuffix = ".quorvane-new";

// The file name base of a menu family: 0 = VIDEO_TS, n = VTS_nn_0.
std::string FamilyBase(int index);

// VIDEO_TS.IFO/VOB/BUP and VTS_nn_m.IFO/VOB/BUP: the only names a commit, its
// journal or Restore ever touch.
bool IsDvdFileName(const std::string& name);

class CDvdCommit {
public:
    CDvdCommit(std::string dvdFolder, std::string backupFolder);
    // Staged files that were never committed are removed.
    ~CDvdCommit();
    CDvdCommit(const CDvdCommit&) = delete;
    CDvdCommit& operator=(const CDvdCommit&) = delete;

    // Where the new version of DVD file `name` is to be written.
    std::string StagedPath(const std::string& name) const;
    // The staged file of `name` is complete and flushed: it is part of the change.
    void Stage(const std::string& name);
    // Removes the staged file of `name` (complete or not) from the change.
    void Discard(const std::string& name);
    bool Holds(const std::string& name) const;
    bool Empty() const { return names_.empty(); }
    const std::vector<std::string>& Names() const { return names_; }

    // Journal, originals into the backup folder, staged files into place. 0 when
    // every file is in place; -1 (after its message) with the DVD as it was.
    // Names() still lists the files afterwards.
    int Commit();
    bool Committed() const { return committed_; }

private:
    bool WriteJournal();
    void RemoveJournal();
    void RollBack(const std::vector<std::string>& saved, std::size_t renamed);

    std::string dvd_;
    std::string backup_;
    std::vector<std::string> names_;
    bool committed_ = false;
};

// Finishes a commit that a kill or a power cut interrupted and removes the
// staged and temporary files of a job that never reached its commit, saying
// what it did. 0 when the folder holds no unfinished change any more; -1
// (after its message) when one could not be finished.
int RecoverDvdFolder(const std::string& dvdFolder, const std::string& backupFolder);

// The original of DVD file `name` as it was before the first processing: the
// backup folder's copy, else the DVD folder's file. Empty when the DVD had
// none (its backup holds an absence marker).
std::string OriginalPath(const std::string& dvdFolder, const std::string& backupFolder,
                         const std::string& name);

// fsync of a folder, so that the renames and links in it are on the disk.
bool SyncFolder(const std::string& folder);
