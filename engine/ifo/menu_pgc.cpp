// The menu PGCs of an IFO brought in line with the rewritten menu VOB: new
// cell sectors, playing and still times, skipped buttonless clips, PGC times
// and audio tables.
#include <algorithm>
#include <vector>

#include "ifo/cell_time.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/pgc_layout.h"
#include "menu_processor.h"
#include "vob/cell.h"

namespace {

constexpr std::uint8_t kCategoryStcDiscontinuity = 0x02;
constexpr std::uint8_t kStillInfinite = 255;
constexpr int kStillMinSeconds = 5;
constexpr int kStillMaxSeconds = 60;
// The short playing time of a still that lost its audio: 12 frames at 25 per
// second, or 18 at 30, in BCD with the frame-rate code.
constexpr std::array<std::uint8_t, 4> kFixedTimePal = {0x00, 0x00, 0x00, 0x52};
constexpr std::array<std::uint8_t, 4> kFixedTimeNtsc = {0x00, 0x00, 0x00, 0xD8};

class PgcPatcher {
public:
    PgcPatcher(const CMenuProcessor& engine, IfoImage& image, int nCells,
               const CellPlaybackPatch* playback, const CellKey* keys, CellInfo* info)
        : engine_(engine),
          image_(image),
          nCells_(nCells),
          playback_(playback),
          keys_(keys),
          info_(info) {}

    void PatchPgc(const PgcPlace& pgc);

private:
    int Find(std::size_t posi) const;
    bool Skips(const PgcPlace& pgc, int d, int j);
    void PatchEntry(const PgcPlace& pgc, std::size_t pbi, int j, bool hasNext);
    std::uint8_t StillTime(const PgcPlace& pgc, std::size_t pbi, int j, bool hasNext) const;
    void AddTime(const PgcPlace& pgc, int d, CellTime* total) const;

    const CMenuProcessor& engine_;
    IfoImage& image_;
    int nCells_;
    const CellPlaybackPatch* playback_;
    const CellKey* keys_;
    CellInfo* info_;
};

// The first record of the VOB's cells with the VOB ID and cell ID of a C_POSI
// entry, or -1.
int PgcPatcher::Find(std::size_t posi) const {
    std::uint16_t vobId = image_.Be16(posi + kCposiVobId);
    std::uint8_t cellId = image_.U8(posi + kCposiCellId);
    for (int j = 0; j < nCells_; ++j)
        if (keys_[j].vobId == vobId && keys_[j].cellId == cellId) return j;
    return -1;
}

// A buttonless clip that is not the PGC's last cell is skipped by making its
// entry a copy of the next one, unless it has a cell command or the next cell
// has buttons that link to the next cell (the skip would change where they go).
bool PgcPatcher::Skips(const PgcPlace& pgc, int d, int j) {
    if (engine_.m_nSkipButtonlessClips == 0 || d >= pgc.cells - 1 || info_[j].skippable != 1)
        return false;
    std::size_t pbi = pgc.playback + kCpbiSize * static_cast<std::size_t>(d);
    std::size_t posi = pgc.position + kCposiSize * static_cast<std::size_t>(d);
    if (image_.U8(pbi + kCpbiCommand) != 0) return false;
    int k = Find(posi + kCposiSize);
    if (k >= 0 && info_[k].nextLinkButton != 0) {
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
    if (playback_[j].stillFlag != 0 && still == 0) {
        if (engine_.m_bInfiniteStills) return kStillInfinite;
        // The PGC's own still time already holds the last cell's picture; a
        // cell still on top of it would hold the menu for both.
        if (!hasNext && image_.U8(pgc.pos + kPgcStillTime) != 0) return still;
        CellTime old;
        old.FromBcd(image_.Get4(pbi + kCpbiPlaybackTime));
        int seconds = old.minutes * 60 + old.seconds;
        return static_cast<std::uint8_t>(std::clamp(seconds, kStillMinSeconds, kStillMaxSeconds));
    }
    if (info_[j].skippable == 1) return engine_.m_nOneSecondStill == 1 ? 1 : 0;
    return still;
}

void PgcPatcher::PatchEntry(const PgcPlace& pgc, std::size_t pbi, int j, bool hasNext) {
    const CellPlaybackPatch& patch = playback_[j];
    image_.PutBe32(pbi + kCpbiFirstVobuStart, patch.firstSector);
    image_.PutBe32(pbi + kCpbiLastVobuStart, patch.lastVobuStart);
    image_.PutBe32(pbi + kCpbiLastVobuEnd, patch.lastSector);
    image_.PutU8(pbi + kCpbiStillTime, StillTime(pgc, pbi, j, hasNext));
    if (patch.fixedTime == 1) {
        image_.Put4(pbi + kCpbiPlaybackTime,
                    engine_.videoStandard == TvStandard::kPal ? kFixedTimePal : kFixedTimeNtsc);
    } else {
        CellTime time;
        time.FromTicks(info_[j].duration, engine_.videoStandard);
        std::array<std::uint8_t, 4> bcd{};
        time.ToBcd(bcd, engine_.videoStandard);
        image_.Put4(pbi + kCpbiPlaybackTime, bcd);
    }
    image_.PutU8(pbi + kCpbiCategory, kCategoryStcDiscontinuity);
    if (hasNext) image_.PutU8(pbi + kCpbiSize + kCpbiCategory, kCategoryStcDiscontinuity);
}

void PgcPatcher::AddTime(const PgcPlace& pgc, int d, CellTime* total) const {
    CellTime time;
    time.FromBcd(
        image_.Get4(pgc.playback + kCpbiSize * static_cast<std::size_t>(d) + kCpbiPlaybackTime));
    if (time.rate != static_cast<std::int32_t>(engine_.videoStandard))
        LogPair(InfoSink,
                "NOTE: LU %d PGC %d Cell %d has a cell time indicating the wrong video format!\n",
                "NOTE: LU %d PGC %d Cellule %d: l'info de durée indique le mauvais format "
                "vidéo!\n",
                pgc.lu + 1, pgc.pgc + 1, d + 1);
    total->Add(time, engine_.videoStandard);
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
            info_[j].referenced = 1;
            if (info_[j].audioStreams != 0) hasAudio = true;
            if (!Skips(pgc, d, j)) PatchEntry(pgc, pbi, j, d < pgc.cells - 1);
        }
        AddTime(pgc, d, &total);
    }
    if (!hasAudio) image_.Zero(pgc.pos + kPgcAudioControl, kPgcAudioControlSize);
    std::array<std::uint8_t, 4> bcd{};
    total.ToBcd(bcd, engine_.videoStandard);
    image_.Put4(pgc.pos + kPgcPlaybackTime, bcd);
}

}  // namespace

// Answers 0 whatever the notes; -1 only for a malformed IFO whose menu tables
// lie (partly) outside the file, which is then left unchanged.
int CMenuProcessor::PatchMenuPgcs(IfoImage& image, int nCells, const CellPlaybackPatch* playback,
                                  const CellKey* keys, bool isVmg, CellInfo* info) {
    std::uint32_t sector = image.Be32(isVmg ? kVmgMenuPgciUt : kVtsMenuPgciUt);
    if (sector == 0) return 0;  // no menus
    std::vector<PgcPlace> pgcs;
    IfoProblem problem;
    if (!LocateMenuPgcs(image, sector, &pgcs, &problem)) {
        LogIfoProblem(image, problem);
        return -1;
    }
    PgcPatcher patcher(*this, image, nCells, playback, keys, info);
    for (const PgcPlace& pgc : pgcs)
        patcher.PatchPgc(pgc);
    for (int j = 0; j < nCells; ++j)
        if (info[j].referenced == 0)
            LogPair(InfoSink, "NOTE: Cell %d/%d was unreferenced in the original DVD\n",
                    "NOTE: La cellule %d/%d n'est pas référencée dans le DVD original\n",
                    keys[j].vobId, keys[j].cellId);
    return 0;
}
