// The engine object: the options of the menu shrinking engine, the DVD being
// worked on with its table of menu VOBs, the per-VOB working tables and the
// progress counters a front end shows.
//
// The engine works relative to the process's working directory: from the first
// successful FindDvd on, that is the DVD's VIDEO_TS folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "format/video_standard.h"
#include "log.h"
#include "menu_tables.h"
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

// A menu family whose IFO could not be read or patched: it is left as it was.
constexpr int kFamilyFailed = -2;

class CMenuProcessor {
public:
    CMenuProcessor();
    ~CMenuProcessor();
    CMenuProcessor(const CMenuProcessor&) = delete;
    CMenuProcessor& operator=(const CMenuProcessor&) = delete;

    // --- jobs ------------------------------------------------------------
    int Process();
    int ShrinkVobIndex(int nVob, int nKeepAudio, int nFrameSelect);
    // Shrinks one menu family and puts it in place at once (its backup first).
    int ShrinkVobFile(const char* pszVobName, int nKeepAudio, int nFrameSelect);
    int Restore();

    // --- scan and sizes ----------------------------------------------------
    int FindDvd(const char* path, bool resetDeselected);
    int ScanDvd(const std::string& folder, bool resetDeselected);
    int MenuFileSectors(const char* name);
    void ReportDvdSize();
    // DVD files of the loaded folder and its backup folder that exist but cannot
    // be read as files (named relative to the DVD folder).
    std::vector<std::string> UnreadableFiles() const;

    // --- per-VOB pipeline ------------------------------------------------
    void ResetVobState();
    // Rewrites one menu VOB: the new file's size in sectors.
    Result<int> RewriteVob(const char* inPath, const char* outPath, int nKeepAudio,
                           int nFrameSelect);
    int AddCell(const CCell& cell);
    // The input cell in hand: analysed, written and recorded.
    Status RewriteCell(VobReader& in, VobWriter& out);
    // The options of the cells, from the engine's option fields.
    CellOptions CellOptionsFor(int nKeepAudio, int nFrameSelect) const;

    // --- IFO maintenance -------------------------------------------------
    int UpdateIfo(const char* source, const char* destination, bool isVmg);
    // Brings the titleset start sectors of VIDEO_TS.IFO and .BUP in line with
    // the DVD's files, through a commit of its own.
    int UpdateVmgTitleSectors();
    // The same into `commit`: the start sectors follow the files as they will
    // stand once the commit is done. Stages nothing when nothing changes.
    int StageVmgTitleSectors(CDvdCommit& commit);
    // The patches of UpdateIfo on an image in memory; `menuSectors` is the new
    // menu VOB's size (-1: measure the file in the DVD folder).
    int PatchIfo(IfoImage& image, bool isVmg, int menuSectors);
    // The patches of one IFO image, in the order UpdateIfo runs them. Each
    // answers 0, or -1 (after its message) for an IFO it cannot patch safely.
    int PatchMenuPgcs(IfoImage& image, int nCells, const CellPlaybackPatch* playback,
                      const CellKey* keys, bool isVmg, CellInfo* info);
    int PatchCellAdt(IfoImage& image, int nCells, const CellAddress* addresses);
    int PatchVobuAdmap(IfoImage& image, int nVobus, const std::uint32_t* vobus, int* moveFrom,
                       int* shift);
    int PatchIfoSizes(IfoImage& image, int moveFrom, int shift, bool isVmg, int menuSectors = -1);

    // --- fields ------------------------------------------------------------
    std::unique_ptr<CCell> m_pInCell;
    std::unique_ptr<CCell> m_pOutCell;
    std::uint8_t m_bFixSubPic = 1;
    std::uint8_t m_bInfiniteStills = 0;
    std::int32_t m_nOneSecondStill = 0;
    std::int32_t m_nSkipButtonlessClips = 1;
    std::int32_t m_nMinButtonSize = 5;
    std::int32_t m_nPreviewAllCells = 0;
    // The cells and VOBUs of the menu VOB being rewritten.
    MenuCellTables cellTables;
    // The job's television standard: unknown at a Process job's start, then
    // that of the first MPEG-2 sequence header the rewrite meets.
    TvStandard videoStandard = TvStandard::kUnknown;
    const std::string m_szBackupName = "QuorvaneBackup";
    std::string m_szBackupPath;  // empty = no DVD loaded
    std::string m_szDvdPath;     // the VIDEO_TS folder, absolute; empty = none
    std::string m_szVobBase;     // VIDEO_TS or VTS_nn_
    std::string m_szVobName;     // current menu VOB file name
    MenuVobInfo m_VobInfo[kMenuVobCount];
    std::int32_t m_nLastVob = -1;
    std::int32_t m_nIfoLen = 0;
    std::atomic<std::int32_t> m_bAbort{0};
    std::atomic<std::int32_t> m_bBusy{0};
    std::int32_t m_nFrameSelect = 85;
    std::int32_t m_nKeepAudio = 0;
    std::atomic<std::int32_t> m_nSectorsDone{0};
    std::atomic<std::int32_t> m_nSectorsToDo{0};
    std::int32_t m_nMenuSizeOrig = 0;
    std::int32_t m_nMenuSizeFinal = 0;
    // Path of the backup copy being rewritten, or null. Points into
    // m_szCurVobPathText, which changes only while this is null.
    std::atomic<const char*> m_pszCurVobPath{nullptr};
    std::atomic<std::int32_t> m_nCurVob{0};
    std::int32_t m_nDvdSize = 0;

    // Menu VOBs whose run ended "Done with errors!!" in the last Process job
    // (their index set); a front end tells the user which ones failed. Their
    // files were left as they were.
    bool m_bVobFailed[kMenuVobCount] = {};
    // Menu VOBs that the last Process job shrank and put in place.
    bool m_bVobShrunk[kMenuVobCount] = {};
    // The last Process job changed files on the DVD (its backup holds their
    // originals); false when it changed nothing.
    bool m_bDvdChanged = false;
    // The last Process job was stopped by an abort request: the menu in hand
    // was left as it was, those done before were put in place.
    bool m_bAborted = false;
    // Saved files the last Restore could not put back.
    int m_nRestoreFailures = 0;

private:
    int RunJob();
    // Shrinks the family of `base` (VIDEO_TS or VTS_nn_0) into staged files of
    // `commit`. The new menu VOB size, kFamilyFailed when its IFO could not be
    // read or patched, or -1 when its menu VOB failed; the family's staged files
    // are gone in both failure cases and after an abort.
    int StageFamily(const std::string& base, CDvdCommit& commit);
    int StageIfo(IfoImage& image, const std::string& base, int menuSectors, CDvdCommit& commit);
    void MeasureDvd();
    void ReportJobSizes();
    void NoteEmptyMenuVob(int index);

    std::string m_szCurVobPathText;
};

// Splits `source` into folder part (with its separator), base name and
// extension (with its dot). The extension is searched in the last path
// component only.
void SplitPath(const std::string& source, std::string* folder, std::string* name,
               std::string* extension);

// Where FindDvd finds no DVD at `path`: the folder it would have taken (the
// path itself, the folder of a file, a VIDEO_TS folder inside it) when that
// folder's VIDEO_TS.IFO is there under a name in another case
// ("video_ts.ifo", as some ways of copying a disc leave it). DVD-Video names
// its files in upper case, and the program reads and writes those names only.
// Empty otherwise.
std::string LowerCaseDvdFolder(const std::string& path);

// Says on ErrorSink, in both languages, that no DVD was found at `path`, and
// why when the names are in the wrong case.
void ReportDvdNotFound(const std::string& path);

// Moves `backup` back to `target`. 0 when restored or nothing to restore.
int RestoreFile(const std::string& backup, const std::string& target);
