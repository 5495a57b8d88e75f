// A DVD folder (VIDEO_TS) as the job sees it: its absolute path, its backup
// folder, and the DVD files in both, listed once.
//
// Players find a DVD's files without regard to case, so a disc copied by a
// program that writes names in lower case ("video_ts/vts_01_0.vob") is still
// a DVD. The engine speaks of every file by its DVD-Video name in upper case
// ("VTS_01_0.VOB"); the folder answers with the file's real name, which is
// the one every file the job reads, writes, backs up or stages is made from.
// A name the folder does not hold yet takes the case of the family's files.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "status.h"

constexpr const char* kBackupFolderName = "QuorvaneBackup";

enum class DvdFileKind { kIfo, kBup, kVob };

// The DVD-Video name of a file: `titleset` 0 is the video manager (VIDEO_TS.IFO,
// .BUP, .VOB), n a titleset: `part` 0 its IFO, BUP or menu VOB (VTS_nn_0.*),
// 1..9 its title VOBs (VTS_nn_k.VOB).
std::string DvdFileName(int titleset, int part, DvdFileKind kind);
// The file name base of a menu family: 0 = VIDEO_TS, n = VTS_nn_0.
std::string FamilyBase(int index);
// VIDEO_TS.IFO/VOB/BUP and VTS_nn_m.IFO/VOB/BUP, in any case: the only names
// a commit, its journal or Restore ever touch.
bool IsDvdFileName(const std::string& name);
// `name` in ASCII upper case: the DVD-Video name of a real one.
std::string UpperCaseName(const std::string& name);
bool SameNameIgnoringCase(const std::string& a, const std::string& b);

// The absence marker of DVD file `name` in the backup folder.
constexpr const char* kAbsentMarkerSuffix = ".absent";

class DvdFolder {
public:
    DvdFolder() = default;  // no folder
    // Lists the VIDEO_TS folder `videoTs` (an absolute path) and its backup
    // folder: `backup`, or, when empty, the QuorvaneBackup folder in it (in
    // any case).
    explicit DvdFolder(std::string videoTs, std::string backup = std::string());

    // Lists both folders again, as they now stand.
    void Relist();

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }
    const std::string& backupPath() const { return backup_; }
    // The folder holds a DVD: its VIDEO_TS.IFO, or the backup copy of it.
    bool HoldsDvd() const { return Has("VIDEO_TS.IFO") || BackupHas("VIDEO_TS.IFO"); }

    // DVD file `name` (its DVD-Video name) in the VIDEO_TS folder: there as a
    // regular file, its real name (or the one a new file takes), its path, its
    // size in whole sectors (-1 when there is none).
    bool Has(const std::string& name) const;
    std::string Name(const std::string& name) const;
    std::string PathOf(const std::string& name) const;
    int Sectors(const std::string& name) const;
    // The same in the backup folder; a name it does not hold keeps the DVD
    // folder's real name.
    bool BackupHas(const std::string& name) const;
    std::string BackupName(const std::string& name) const;
    std::string BackupPathOf(const std::string& name) const;
    int BackupSectors(const std::string& name) const;
    // The backup folder's marker that the DVD had no `name` before processing.
    bool BackupHasAbsent(const std::string& name) const;
    std::string AbsentPathOf(const std::string& name) const;

    // The file as it was before the first processing: the backup folder's
    // copy, else the VIDEO_TS folder's file. Empty when the DVD had none (an
    // absence marker) or holds none.
    std::string OriginalPathOf(const std::string& name) const;
    // Its size in whole sectors, 0 when there is none.
    int OriginalSectors(const std::string& name) const;

    // A real name that the listing does not show yet (a file named in a
    // journal): the files of its DVD-Video name are named so from now on.
    void Adopt(const std::string& realName);

    // The DVD files of each folder by DVD-Video name: real name and size.
    struct Entry {
        std::string name;
        long long bytes = 0;
    };
    const std::map<std::string, Entry>& Files() const { return files_; }
    const std::map<std::string, Entry>& BackupFiles() const { return backupFiles_; }
    // Entries of each folder named like DVD files that are no regular files
    // (a folder, a broken link): their real names.
    const std::vector<std::string>& OtherEntries() const { return others_; }
    const std::vector<std::string>& BackupOtherEntries() const { return backupOthers_; }
    // Entries of the VIDEO_TS folder that are neither DVD files nor its
    // backup folder (nor absence markers): their real names, sorted. Of two
    // files whose names differ only in case, the one not taken is one.
    const std::vector<std::string>& StrayEntries() const { return strays_; }

private:
    std::string NewName(const std::string& name) const;

    std::string path_;
    std::string backup_;
    bool backupGiven_ = false;
    std::map<std::string, Entry> files_;
    std::map<std::string, Entry> backupFiles_;
    std::map<std::string, std::string> absent_;  // DVD-Video name -> marker's real name
    std::map<std::string, std::string> adopted_;
    std::vector<std::string> others_;
    std::vector<std::string> backupOthers_;
    std::vector<std::string> strays_;
};

// The VIDEO_TS folder of the DVD at `path`: the folder itself, the folder of
// a file in it, or a VIDEO_TS folder (in any case) in it; a relative path is
// taken from the working directory. kFailed (nothing said) when none holds a
// DVD.
Result<DvdFolder> FindDvdFolder(const std::string& path);
