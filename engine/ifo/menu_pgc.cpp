// The menu PGCs of an IFO brought in line with the rewritten menu VOB: new
// cell sectors, playing and still times, skipped buttonless clips, PGC times
// and audio tables.
#include <algorithm>
#include <vector>

#include "ifo/cell_time.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "ifo/pgc_layout.h"
#include "log.h"

namespace {

constexpr std::uint8_t kCategoryStcDiscontinuity = 0x02;
constexpr std::uint8_t kStillInfinite = 255;
constexpr std::uint8_t kStillOneSecond = 1;
constexpr std::uint8_t kStillNone = 0;
constexpr int kStillMinSeconds = 5;
constexpr int kStillMaxSeconds = 60;
constexpr int kSecondsPerMinute = 60;
// The short playing time of a still that lost its audio: 12 frames at 25 per
// second, or 18 at 30, in BCD with the frame-rate code.
constexpr std::array<std::uint8_t, kBcdSize> kFixedTimePal = {0x00, 0x00, 0x00, 0x52};
constexpr std::array<std::uint8_t, kBcdSize> kFixedTimeNtsc = {0x00, 0x00, 0x00, 0xD8};

// The cells all four tables describe (they run in parallel).
int CommonCells(const MenuCellTables& tables) {
    std::size_t n = std::min({tables.keys.size(), tables.playback.size(), tables.info.size()});
    return static_cast<int>(n);
}

class PgcPatcher {
public:
    PgcPatcher(IfoImage& image, const MenuCellTables& tables, const ShrinkOptions& options,
               TvStandard standard)
        : image_(image),
          nCells_(CommonCells(tables)),
          playback_(tables.playback),
          keys_(tables.keys),
          info_(tables.info),
          options_(options),
          standard_(standard),
          referenced_(static_cast<std::size_t>(nCells_), false) {}

    void PatchPgc(const PgcPlace& pgc);
    bool Referenced(int j) const { return referenced_[static_cast<std::size_t>(j)]; }

private:
    int Find(std::size_t posi) const;
    bool Skips(const PgcPlace& pgc, int d, int j);
    void PatchEntry(const PgcPlace& pgc, std::size_t pbi, int j, bool hasNext);
    std::uint8_t StillTime(const PgcPlace& pgc, std::size_t pbi, int j, bool hasNext) const;
    void AddTime(const PgcPlace& pgc, int d, CellTime* total) const;

    const CellInfo& Info(int j) const { return info_[static_cast<std::size_t>(j)]; }

    IfoImage& image_;
    int nCells_;
    const std::vector<CellPlaybackPatch>& playback_;
    const std::vector<CellKey>& keys_;
    const std::vector<CellInfo>& info_;
    const ShrinkOptions& options_;
    TvStandard standard_;
    // The cells some PGC of the IFO plays.
    std::vector<bool> referenced_;
};

// The first record of the VOB's cells with the VOB ID and cell ID of a C_POSI
// entry, or -1.
int PgcPatcher::Find(std::size_t posi) const {
    std::uint16_t vobId = image_.Be16(posi + kCposiVobId);
    std::uint8_t cellId = image_.U8(posi + kCposiCellId);
    for (int j = 0; j < nCells_; ++j) {
        const CellKey& key = keys_[static_cast<std::size_t>(j)];
        if (key.vobId == vobId && key.cellId == cellId) return j;
    }
    return -1;
}

// A buttonless clip that is not the PGC's last cell is skipped by making its
// entry a copy of the next one, unless it has a cell command or the next cell
// has buttons that link to the next cell (the skip would change where they go).
bool PgcPatcher::Skips(const PgcPlace& pgc, int d, int j) {
    if (!options_.skipButtonlessClips || d >= pgc.cells - 1 || Info(j).skippable != 1) return false;
    std::size_t pbi = pgc.playback + kCpbiSize * static_cast<std::size_t>(d);
    std::size_t posi = pgc.position + kCposiSize * static_cast<std::size_t>(d);
    if (image_.U8(pbi + kCpbiCommand) != 0) return false;
    int k = Find(posi + kCposiSize);
    if (k >= 0 && Info(k).nextLinkButton != 0) {
        LogPair(InfoSink, "NOTE: Can't skip LU %d PGC %d cell %d. Next one has link commands\n",
                "NOTE: Impossible d'effacer LU %d PGC %d cellule %d. Il y a des commandes Link "
                "dans la suivante.\n",
                pgc.lu + 1, pgc.pgc + 1, d + 1);
        return false;
    }
    LogPair(InfoSink, "Skipping LU %d PGC %d cell %d/%d\n",
            "Effacement de la cellule: LU %d PGC %d cellule %d/%d\n", pgc.lu + 1, pgc.pgc + 1,
            image_.Be16(posi + kCposiVobId), image_.U8(posi + kCposiCellId));
    image_.Move(pbi, pbi + kCpbiSize, kCpbiSize);
    image_.Move(posi, posi + kCposiSize, kCposiSize);
    return true;
}

std::uint8_t PgcPatcher::StillTime(const PgcPlace& pgc, std::size_t pbi, int j,
                                   bool hasNext) const {
    std::uint8_t still = image_.U8(pbi + kCpbiStillTime);
    if (playback_[static_cast<std::size_t>(j)].stillFlag != 0 && still == kStillNone) {
        if (options_.infiniteStills) return kStillInfinite;
        // The PGC's own still time already holds the last cell's picture; a
        // cell still on top of it would hold the menu for both.
        if (!hasNext && image_.U8(pgc.pos + kPgcStillTime) != 0) return still;
        CellTime old;
        old.FromBcd(image_.Get4(pbi + kCpbiPlaybackTime));
        int seconds = old.minutes * kSecondsPerMinute + old.seconds;
        return static_cast<std::uint8_t>(std::clamp(seconds, kStillMinSeconds, kStillMaxSeconds));
    }
    if (Info(j).skippable == 1) return options_.oneSecondStill ? kStillOneSecond : kStillNone;
    return still;
}

void PgcPatcher::PatchEntry(const PgcPlace& pgc, std::size_t pbi, int j, bool hasNext) {
    const CellPlaybackPatch& patch = playback_[static_cast<std::size_t>(j)];
    image_.PutBe32(pbi + kCpbiFirstVobuStart, patch.firstSector);
    image_.PutBe32(pbi + kCpbiLastVobuStart, patch.lastVobuStart);
    image_.PutBe32(pbi + kCpbiLastVobuEnd, patch.lastSector);
    image_.PutU8(pbi + kCpbiStillTime, StillTime(pgc, pbi, j, hasNext));
    if (patch.fixedTime == 1) {
        image_.Put4(pbi + kCpbiPlaybackTime,
                    standard_ == TvStandard::kPal ? kFixedTimePal : kFixedTimeNtsc);
    } else {
        CellTime time;
        time.FromTicks(Info(j).duration, standard_);
        std::array<std::uint8_t, kBcdSize> bcd{};
        time.ToBcd(bcd, standard_);
        image_.Put4(pbi + kCpbiPlaybackTime, bcd);
    }
    image_.PutU8(pbi + kCpbiCategory, kCategoryStcDiscontinuity);
    if (hasNext) image_.PutU8(pbi + kCpbiSize + kCpbiCategory, kCategoryStcDiscontinuity);
}

void PgcPatcher::AddTime(const PgcPlace& pgc, int d, CellTime* total) const {
    CellTime time;
    time.FromBcd(
        image_.Get4(pgc.playback + kCpbiSize * static_cast<std::size_t>(d) + kCpbiPlaybackTime));
    if (time.rate != static_cast<std::int32_t>(standard_))
        LogPair(InfoSink,
                "NOTE: LU %d PGC %d Cell %d has a cell time indicating the wrong video format!\n",
                "NOTE: LU %d PGC %d Cellule %d: l'info de durée indique le mauvais format "
                "vidéo!\n",
                pgc.lu + 1, pgc.pgc + 1, d + 1);
    total->Add(time, standard_);
}

// The cells are walked from the last down, so that a skipped cell copies a
// following cell that is already patched (or skipped in its turn).
void PgcPatcher::PatchPgc(const PgcPlace& pgc) {
    CellTime total;
    bool hasAudio = false;
    for (int d = pgc.cells - 1; d >= 0; --d) {
        std::size_t pbi = pgc.playback + kCpbiSize * static_cast<std::size_t>(d);
        std::size_t posi = pgc.position + kCposiSize * static_cast<std::size_t>(d);
        int j = Find(posi);
        if (j < 0) {
            LogPair(InfoSink,
                    "NOTE: LU %d PGC %d uses a cell (%d/%d) that was not found in the VOB!\n",
                    "NOTE: LU %d PGC %d utilise une cellule (%d/%d) absente dans le fichier VOB!\n",
                    pgc.lu + 1, pgc.pgc + 1, image_.Be16(posi + kCposiVobId),
                    image_.U8(posi + kCposiCellId));
        } else {
            referenced_[static_cast<std::size_t>(j)] = true;
            if (Info(j).audioStreams != 0) hasAudio = true;
            if (!Skips(pgc, d, j)) PatchEntry(pgc, pbi, j, d < pgc.cells - 1);
        }
        AddTime(pgc, d, &total);
    }
    if (!hasAudio) image_.Zero(pgc.pos + kPgcAudioControl, kPgcAudioControlSize);
    std::array<std::uint8_t, kBcdSize> bcd{};
    total.ToBcd(bcd, standard_);
    image_.Put4(pgc.pos + kPgcPlaybackTime, bcd);
}

}  // namespace

// Answers kOk whatever the notes; kFailed only for a malformed IFO whose menu
// tables lie (partly) outside the file, which is then left unchanged.
Status PatchMenuPgcs(IfoImage& image, const MenuCellTables& tables, bool isVmg,
                     const ShrinkOptions& options, TvStandard standard) {
    std::uint32_t sector = image.Be32(isVmg ? kVmgMenuPgciUt : kVtsMenuPgciUt);
    if (sector == 0) return RefuseOverrun(image);  // no menus
    std::vector<PgcPlace> pgcs;
    IfoProblem problem;
    if (!LocateMenuPgcs(image, sector, &pgcs, &problem)) {
        LogIfoProblem(image, problem);
        return Status::kFailed;
    }
    PgcPatcher patcher(image, tables, options, standard);
    for (const PgcPlace& pgc : pgcs)
        patcher.PatchPgc(pgc);
    for (int j = 0; j < CommonCells(tables); ++j) {
        const CellKey& key = tables.keys[static_cast<std::size_t>(j)];
        if (!patcher.Referenced(j))
            LogPair(InfoSink, "NOTE: Cell %d/%d was unreferenced in the original DVD\n",
                    "NOTE: La cellule %d/%d n'est pas référencée dans le DVD original\n", key.vobId,
                    key.cellId);
    }
    return RefuseOverrun(image);
}
