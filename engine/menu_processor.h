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

#include "log.h"
#include "menu_tables.h"
#include "status.h"

class CCell;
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
    int RewriteVob(const char* inPath, const char* outPath, int nKeepAudio, int nFrameSelect);
    int AddCell(const CCell& cell);
    // One cell of the input: analysed, written and recorded. 0 or -1.
    int RewriteCell(std::FILE* in, std::FILE* out, int nKeepAudio, int nFrameSelect);

    // --- IFO maintenance -------------------------------------------------
    // Brings the titleset start sectors of VIDEO_TS.IFO and .BUP in line with
    // the DVD's files as they will stand once `commit` is done, and stages
    // them into it: nothing to do where the commit holds the video manager's
    // menu (its IFO was staged with them), else the DVD folder's VIDEO_TS.IFO,
    // staged only where it changes.
    Status StageVmgTitleSectors(CDvdCommit& commit);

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
    const std::string m_szBackupName = "QuorvaneBackup";
    std::string m_szBackupPath;  // empty = no DVD loaded
    std::string m_szDvdPath;     // the VIDEO_TS folder, absolute; empty = none
    std::string m_szVobBase;     // VIDEO_TS or VTS_nn_
    std::string m_szVobName;     // current menu VOB file name
    MenuVobInfo m_VobInfo[kMenuVobCount];
    std::int32_t m_nLastVob = -1;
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
    Status StageIfo(IfoImage& image, const std::string& base, int menuSectors, CDvdCommit& commit);
    void MeasureDvd();
    void ReportJobSizes();
    void NoteEmptyMenuVob(int index);

    // The start sectors into `patched`, the video manager's IFO patched for its
    // new menu VOB of `menuSectors`, or else into the DVD folder's
    // VIDEO_TS.IFO; then staged as VIDEO_TS.IFO and .BUP.
    Status StageTitleStarts(CDvdCommit& commit, IfoImage* patched, int menuSectors);

    std::string m_szCurVobPathText;
};

// Writes `image` as the new IFO and BUP of family `base` (VIDEO_TS or
// VTS_nn_0) into the commit's staged files and stages them.
Status StageIfoFiles(const IfoImage& image, const std::string& base, CDvdCommit& commit);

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
