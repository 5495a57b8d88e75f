// The engine object: the options of the menu shrinking engine, the DVD being
// worked on with its table of menu VOBs, the per-VOB working tables and the
// progress counters a front end shows.
//
// The engine never changes the process's working directory: every file it
// opens is named by an absolute path made from the DvdFolder that FindDvd
// loaded.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dvd_folder.h"
#include "format/video_standard.h"
#include "job_record.h"
#include "log.h"
#include "menu_tables.h"
#include "shrink_options.h"
#include "status.h"

class CCell;
struct CellOptions;
class VobReader;
class VobWriter;
class CDvdCommit;
class IfoImage;

constexpr const char* kVersionText = "Quorvane Version 2.4";
constexpr int kMenuVobCount = 100;  // 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB

struct MenuVobInfo {
    std::int32_t origSectors = 0;   // original menu VOB (backup copy first); 0 = none
    std::int32_t newSectors = 0;    // after processing
    std::int32_t ifoSectors = 0;    // the family's IFO
    std::int32_t titleSectors = 0;  // title VOBs VTS_nn_1..9.VOB
    std::int32_t deselected = 0;    // 1 = not to be processed
};

// What a front end shows while a job runs: a copy of the engine's counters,
// taken at once (Progress), safe to take from any thread.
struct JobProgress {
    std::int32_t sectorsDone = 0;
    // The sectors of the selected menus: those the job reads.
    std::int32_t sectorsToDo = 0;
    // The menu VOB the job is on (0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB), -1 for
    // none yet.
    int currentVob = -1;
    // The file being rewritten (the backup copy of the menu VOB when there is
    // one); empty while no menu VOB is being rewritten.
    std::string currentVobPath;
    // A Process or Restore is running.
    bool busy = false;
    // The menus the running (or last) Process job is done with: EndedMenus
    // gives their records.
    int menusEnded = 0;
};

// What the last Process job did (and the last Restore, restoreFailures).
struct JobResult {
    // Menu VOBs the job shrank and put in place.
    std::array<bool, kMenuVobCount> vobShrunk{};
    // Menu VOBs whose run ended "Done with errors!!": their files were left as
    // they were.
    std::array<bool, kMenuVobCount> vobFailed{};
    // The job changed files on the DVD (its backup holds their originals).
    bool dvdChanged = false;
    // The job was stopped by an abort request: the menu in hand was left as it
    // was, those done before were put in place.
    bool aborted = false;
    // Sectors of the menus as scanned, and after the job (a menu left out
    // counts with its scanned size); 0 until a job has reported its sizes.
    std::int32_t menuSectorsBefore = 0;
    std::int32_t menuSectorsAfter = 0;
    // Saved files the last Restore could not put back.
    int restoreFailures = 0;
    // Each menu VOB of the DVD, in the order the job was done with them (from
    // the highest titleset down): the selected ones it did, failed or did not
    // reach, and the ones it left out.
    std::vector<MenuJobRecord> menus;
    // The notes, warnings and errors of the job given while it was on no menu.
    std::vector<LoggedMessage> messages;
    // The television standard the job met in the menus it read.
    TvStandard videoStandard = TvStandard::kUnknown;
};

// How the shrinking of one menu family ended, and its new menu VOB's size in
// sectors when it was staged.
enum class FamilyOutcome {
    kStaged,     // its new files wait in the commit
    kLeftOut,    // its IFO could not be read or patched: left as it was, the job goes on
    kVobFailed,  // its menu VOB could not be rewritten: the job stops
    kAborted,    // the abort request stopped it: left as it was
};
struct [[nodiscard]] FamilyResult {
    FamilyOutcome outcome = FamilyOutcome::kVobFailed;
    int sectors = 0;
};

class CMenuProcessor {
public:
    CMenuProcessor();
    ~CMenuProcessor();
    CMenuProcessor(const CMenuProcessor&) = delete;
    CMenuProcessor& operator=(const CMenuProcessor&) = delete;

    // --- what a front end sets and reads ----------------------------------
    // The options of the next jobs; set before a job, not while one runs.
    void SetOptions(const ShrinkOptions& options) { options_ = options; }
    const ShrinkOptions& Options() const { return options_; }
    // Whether a job that changed the DVD says where the original files are
    // kept (so by default); not for a working copy that goes after the job.
    void SetBackupNoteShown(bool shown) { backupNoteShown_ = shown; }
    // Asks the running job to stop (from any thread, a signal handler
    // included); the request holds until ClearAbortRequest.
    void RequestAbort() { m_bAbort.store(1); }
    bool AbortRequested() const { return m_bAbort.load() != 0; }
    void ClearAbortRequest() { m_bAbort.store(0); }
    JobProgress Progress() const;
    JobResult LastResult() const;
    // The records of the menus the running (or last) Process job is done
    // with, from the `from`th on (JobProgress::menusEnded counts them); safe
    // to take from any thread.
    std::vector<MenuJobRecord> EndedMenus(std::size_t from) const;
    // The scan's table of menu VOB `index` (0..kMenuVobCount-1); an index
    // outside that range reads as no menu.
    const MenuVobInfo& VobInfo(int index) const;
    // Whether menu VOB `index` is left out of the next job (ignored outside
    // 0..kMenuVobCount-1).
    void SetDeselected(int index, bool deselected);
    // The last menu VOB index the scan found, -1 when no DVD is loaded.
    int LastVob() const { return m_nLastVob; }
    // The sectors of the selected menu VOBs as scanned: those a job reads.
    int SelectedSectors() const;
    const std::string& DvdPath() const { return m_szDvdPath; }
    const std::string& BackupPath() const { return m_szBackupPath; }
    // Marks menu VOB `index` as the one in hand, rewritten from `path` (empty:
    // none is being rewritten), as a job does when it starts on a menu.
    void SetVobInHand(int index, const std::string& path);

    // --- jobs ------------------------------------------------------------
    Status Process();
    // Shrinks one menu family with the given audio and frame choices (which
    // become the options'), and puts it in place at once (its backup first).
    Result<int> ShrinkVobIndex(int nVob, int nKeepAudio, int nFrameSelect);
    Result<int> ShrinkVobFile(const char* pszVobName, int nKeepAudio, int nFrameSelect);
    Status Restore();

    // --- scan and sizes ----------------------------------------------------
    // Loads the DVD at `path` (its VIDEO_TS folder, a file in it or the folder
    // that holds it; DVD file names in any case) and scans it. kFailed, with
    // nothing loaded and nothing said, when there is no DVD there.
    Status FindDvd(const char* path, bool resetDeselected);
    // Measures the loaded folder's menu and title VOBs as they now stand.
    Status ScanDvd(bool resetDeselected);
    // The DVD's size in sectors as ReportDvdSize gives it: each menu VOB (its
    // size after the last job where it has one, else as scanned) and the
    // title VOBs.
    std::int64_t DvdSectors() const;
    // Whole sectors of DVD file `name` (backup copy first); -1 when none.
    int MenuFileSectors(const char* name);
    const DvdFolder& Folder() const { return folder_; }
    void ReportDvdSize();
    // DVD files of the loaded folder and its backup folder that exist but cannot
    // be read as files (by their real names, relative to the DVD folder).
    std::vector<std::string> UnreadableFiles() const;

    // --- per-VOB pipeline ------------------------------------------------
    void ResetVobState();
    // Rewrites one menu VOB: the new file's size in sectors.
    Result<int> RewriteVob(const char* inPath, const char* outPath, int nKeepAudio,
                           int nFrameSelect);
    Status AddCell(const CCell& cell);
    // The input cell in hand: analysed, written and recorded.
    Status RewriteCell(VobReader& in, VobWriter& out);
    // The options of the cells, from the engine's option fields.
    CellOptions CellOptionsFor(int nKeepAudio, int nFrameSelect) const;

    // --- IFO maintenance -------------------------------------------------
    // Brings the titleset start sectors of VIDEO_TS.IFO and .BUP in line with
    // the DVD's files as they will stand once `commit` is done, and stages
    // them into it: nothing to do where the commit holds the video manager's
    // menu (its IFO was staged with them), else the DVD folder's VIDEO_TS.IFO,
    // staged only where it changes.
    Status StageVmgTitleSectors(CDvdCommit& commit);

    // --- fields ------------------------------------------------------------
    // The cells and VOBUs of the menu VOB being rewritten.
    MenuCellTables cellTables;
    std::string m_szBackupPath;  // empty = no DVD loaded
    std::string m_szDvdPath;     // the VIDEO_TS folder, absolute; empty = none
    MenuVobInfo m_VobInfo[kMenuVobCount];
    std::int32_t m_nLastVob = -1;
    // Set while a Process or Restore runs.
    std::atomic<std::int32_t> m_bBusy{0};
    // Set by the scan to the sectors of the selected menus, by Process to
    // those it reads.
    std::atomic<std::int32_t> m_nSectorsToDo{0};
    std::int32_t m_nMenuSizeOrig = 0;
    std::int32_t m_nDvdSize = 0;

private:
    Status RunJob();
    // Shrinks the family of menu `index` into `commit` and records what became
    // of the menu.
    FamilyResult StageMenu(int index, CDvdCommit& commit);
    // The record of menu `index` as the job leaves it untouched.
    MenuJobRecord UntouchedMenu(int index) const;
    void EndMenu(MenuJobRecord record);
    // Shrinks the family of `base` (VIDEO_TS or VTS_nn_0) into staged files of
    // `commit`; unless it is staged, its staged files are gone.
    FamilyResult StageFamily(const std::string& base, CDvdCommit& commit);
    Status StageIfo(IfoImage& image, const std::string& base, int menuSectors, CDvdCommit& commit);
    void MeasureDvd();
    void ReportJobSizes();
    void NoteEmptyMenuVob(int index);

    std::unique_ptr<CCell> m_pInCell;
    std::unique_ptr<CCell> m_pOutCell;
    // The job's television standard: unknown at a Process job's start, then
    // that of the first MPEG-2 sequence header the rewrite meets.
    TvStandard videoStandard = TvStandard::kUnknown;
    const std::string m_szBackupName = "QuorvaneBackup";
    std::string m_szVobBase;  // VIDEO_TS or VTS_nn_
    ShrinkOptions options_;
    bool backupNoteShown_ = true;
    std::string m_szVobName;  // current menu VOB file name
    std::atomic<std::int32_t> m_bAbort{0};
    std::atomic<std::int32_t> m_nSectorsDone{0};
    std::atomic<std::int32_t> m_nCurVob{0};
    // The file being rewritten (empty: none), read by other threads under
    // curVobLock_.
    mutable std::mutex curVobLock_;
    std::string curVobPath_;
    // The menus the job is done with, read by other threads under menusLock_.
    mutable std::mutex menusLock_;
    std::vector<MenuJobRecord> endedMenus_;
    // The cells of the menu VOB in hand.
    CellCounts cellCounts_;
    std::vector<LoggedMessage> jobMessages_;
    std::int32_t m_nMenuSizeFinal = 0;
    // What the last Process job did, and the last Restore's failures.
    std::array<bool, kMenuVobCount> m_bVobFailed{};
    std::array<bool, kMenuVobCount> m_bVobShrunk{};
    bool m_bDvdChanged = false;
    bool m_bAborted = false;
    int m_nRestoreFailures = 0;
    DvdFolder folder_;
    // The sectors of each family's sound original IFO (or BUP), as this job
    // read it to patch it; -1 where it has not.
    std::array<long long, kMenuVobCount> authoredIfoSectors_{};
    // The start sectors into `patched`, the video manager's IFO patched for its
    // new menu VOB of `menuSectors`, or else into the DVD folder's
    // VIDEO_TS.IFO; then staged as VIDEO_TS.IFO and .BUP.
    Status StageTitleStarts(CDvdCommit& commit, IfoImage* patched, int menuSectors);
};

// Writes `image` as the new IFO and BUP of family `base` (VIDEO_TS or
// VTS_nn_0) into the commit's staged files and stages them.
Status StageIfoFiles(const IfoImage& image, const std::string& base, CDvdCommit& commit);

// Splits `source` into folder part (with its separator), base name and
// extension (with its dot). The extension is searched in the last path
// component only.
void SplitPath(const std::string& source, std::string* folder, std::string* name,
               std::string* extension);

// Says on ErrorSink, in both languages, that no DVD was found at `path`.
void ReportDvdNotFound(const std::string& path);

// Moves `backup` back to `target`. 0 when restored or nothing to restore.
Status RestoreFile(const std::string& backup, const std::string& target);
