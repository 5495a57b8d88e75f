// Changing a DVD folder all or nothing.
//
// A job never writes over a DVD file. It writes each new file under a staged
// name beside the file it replaces ("VTS_01_0.VOB.quorvane-new"), complete;
// then the commit
//   0. syncs every staged file to the disk, all of them back to back, and the
//      DVD folder, which holds their names,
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

#include "dvd_folder.h"
#include "status.h"

// Names inside the backup folder.
constexpr const char* kJournalName = "commit.journal";
// Beside a DVD file's real name in the backup folder: the DVD had no such file
// before its first processing, so Restore removes the one the job made.
constexpr const char* kAbsentSuffix = kAbsentMarkerSuffix;
// Beside a DVD file's real name in the DVD folder: the new version, not yet in
// place.
constexpr const char* kStagedSuffix = ".quorvane-new";

// Files are named by their DVD-Video names ("VTS_01_0.VOB"); every path the
// commit makes, its journal and the backup copies use the real names of the
// folder it was given ("vts_01_0.vob" on a disc copied in lower case).
class CDvdCommit {
public:
    // Lists the two folders.
    CDvdCommit(std::string dvdFolder, std::string backupFolder);
    explicit CDvdCommit(DvdFolder folder);
    // Staged files that were never committed are removed.
    ~CDvdCommit();
    CDvdCommit(const CDvdCommit&) = delete;
    CDvdCommit& operator=(const CDvdCommit&) = delete;

    // Where the new version of DVD file `name` is to be written.
    std::string StagedPath(const std::string& name) const;
    // The staged file of `name` is complete (written, not necessarily on the
    // disk yet: Commit syncs it): it is part of the change.
    void Stage(const std::string& name);
    // Removes the staged file of `name` (complete or not) from the change.
    void Discard(const std::string& name);
    bool Holds(const std::string& name) const;
    bool Empty() const { return names_.empty(); }
    const std::vector<std::string>& Names() const { return names_; }

    // Journal, originals into the backup folder, staged files into place. kOk
    // when every file is in place; kFailed (after its message) with the DVD as
    // it was. Names() still lists the files afterwards.
    Status Commit();
    bool Committed() const { return committed_; }
    // The folder as it was listed when the commit was made.
    const DvdFolder& Folder() const { return folder_; }

private:
    bool SyncStaged() const;
    bool WriteJournal();
    void RemoveJournal();
    void RollBack(const std::vector<std::string>& saved, std::size_t renamed);
    std::string TargetPath(const std::string& name) const;
    std::string SavedPath(const std::string& name) const;
    std::string MarkerPath(const std::string& name) const;
    std::string OriginalPath(const std::string& name) const;
    bool SaveOriginal(const std::string& name, bool* added);
    void UnsaveOriginal(const std::string& name);

    DvdFolder folder_;
    std::string dvd_;
    std::string backup_;
    std::vector<std::string> names_;
    bool committed_ = false;
};

// Finishes a commit that a kill or a power cut interrupted and removes the
// staged and temporary files of a job that never reached its commit, saying
// what it did. kOk when the folder holds no unfinished change any more;
// kFailed (after its message) when one could not be finished.
Status RecoverDvdFolder(const std::string& dvdFolder, const std::string& backupFolder);
