// The per-VOB pipeline: rewriting one menu VOB cell by cell and recording every
// written cell and VOBU for the IFO update.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dvd_commit.h"
#include "format/sector_io.h"
#include "menu_processor.h"
#include "vob/cell.h"

namespace {

// The still flag of a cell played as a still for ever (its buttons wait).
constexpr std::uint8_t kStillForever = 255;
// CellPlaybackPatch::fixedTime of a still without its audio.
constexpr std::int32_t kFixedTime = 1;

}  // namespace

void CMenuProcessor::ResetVobState() {
    // The cells keep their tables' storage for the next VOB.
    if (m_pInCell != nullptr) m_pInCell->Reset();
    if (m_pOutCell != nullptr) m_pOutCell->Reset();
    cellTables.Clear();
    cellCounts_ = CellCounts{};
}

Status CMenuProcessor::AddCell(const CCell& cell) {
    MenuCellTables& tables = cellTables;
    for (const CellKey& key : tables.keys) {
        if (key.vobId == cell.facts.vobId && key.cellId == cell.facts.cellId) {
            LogPair(
                ErrorSink,
                "FATAL PROBLEM: the VOB file appears to have interleaved VOBUs. Can't process "
                "such files\n",
                "IMPOSSIBLE DE CONTINUER: Le fichier VOB semble avoir des VOBUs entrelacées.\n");
            return Status::kFailed;
        }
    }
    std::uint32_t first = static_cast<std::uint32_t>(cell.facts.firstSector);
    CellPlaybackPatch playback;
    playback.firstSector = first;
    playback.lastVobuStart = first + static_cast<std::uint32_t>(cell.LastVobu());
    playback.lastSector = first + static_cast<std::uint32_t>(cell.m_nSectorCount) - 1;
    if (!cell.m_bAudioKept) {
        playback.stillFlag = cell.facts.hasButtons ? kStillForever : 0;
        playback.fixedTime = kFixedTime;
    }
    tables.playback.push_back(playback);
    tables.keys.push_back(CellKey{cell.facts.vobId, cell.facts.cellId});
    tables.addresses.push_back(CellAddress{cell.facts.vobId, cell.facts.cellId,
                                           playback.firstSector, playback.lastSector});
    CellInfo info;
    info.skippable = cell.facts.hasButtons ? 0 : 1;
    // The PTMs are 32-bit fields: their difference is taken in 64 bits and clamped, so an end
    // PTM before the start (a broken nav pack) gives a negative duration, never a wrapped one.
    info.duration = static_cast<std::int32_t>(std::clamp<long long>(
        static_cast<long long>(static_cast<std::uint32_t>(cell.facts.endPtm)) -
            static_cast<std::uint32_t>(cell.facts.startPtm),
        INT32_MIN, INT32_MAX));
    info.audioStreams = cell.facts.audioStreams;
    info.nextLinkButton = cell.facts.nextLinkButton;
    tables.info.push_back(info);
    for (int i = 0; i < cell.m_nSectorCount; ++i)
        if (cell.Entry(i).m_nKind == kKindNav)
            tables.vobus.push_back(first + static_cast<std::uint32_t>(i));
    return Status::kOk;
}

namespace {

// Closes both files on every way out of a rewrite. Neither stream's buffer is
// used: the reader and the writer go through the descriptors.
struct VobFiles {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    ~VobFiles() {
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
    }
};

void LogCellFound(const CCell& cell) {
    int buttons = cell.m_nSectorCount > 0 ? cell.Entry(0).m_byMark : 0;
    LogPair(InfoSink, "\nFound VOB/CELL ID %d/%d with %d buttons at sector %d\n",
            "\nCellule VOB/CELL ID %d/%d trouvée avec %d boutons au secteur %d\n", cell.facts.vobId,
            cell.facts.cellId, buttons, cell.facts.firstSector);
    // BTN_NS is a byte, but the highlight information has room for 36 buttons
    // only; the cell reader looks at those.
    if (buttons > static_cast<int>(kMaxButtons))
        LogPair(InfoSink,
                "NOTE: The nav pack claims %d buttons, more than the %d a menu can hold; the first "
                "%d are used\n",
                "NOTE: Le paquet de navigation annonce %d boutons, plus que les %d possibles; les "
                "%d premiers sont utilisés\n",
                buttons, static_cast<int>(kMaxButtons), static_cast<int>(kMaxButtons));
}

constexpr std::uint32_t kPackStartCode = 0x100u | kCodePack;

// A menu VOB starts with an MPEG-2 pack; anything else (an empty file, another
// kind of file under a VOB name) is refused before a single sector is written.
bool StartsLikeAMenuVob(std::FILE* in, const char* path) {
    std::uint8_t first[kSectorSize];
    std::size_t got = ReadSectorAt(in, 0, first);
    std::rewind(in);
    if (got == kSectorSize && ReadBe32(ByteSpan(first, kSectorSize), 0) == kPackStartCode)
        return true;
    LogPair(ErrorSink, "%s is not a DVD menu VOB: it does not begin with an MPEG-2 pack\n",
            "%s n'est pas un VOB de menu DVD: il ne commence pas par un paquet MPEG-2\n", path);
    return false;
}

// The DVD file name of a (staged) output path: "VTS_01_0.VOB".
std::string ShownVobName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::size_t staged = name.rfind(kStagedSuffix);
    return staged == std::string::npos ? name : name.substr(0, staged);
}

// The file's size in whole sectors (at most INT_MAX), with a note of any bytes
// left over.
int NoteTrailingBytes(std::FILE* in, const char* path) {
    struct stat st {};
    if (fstat(fileno(in), &st) != 0 || st.st_size < 0) return 0;
    long long size = static_cast<long long>(st.st_size);
    long long extra = size % static_cast<long long>(kSectorSize);
    long long sectors = size / static_cast<long long>(kSectorSize);
    if (extra != 0)
        LogPair(
            InfoSink, "NOTE: %s ends with %lld bytes short of a whole sector; they are left out\n",
            "NOTE: %s se termine par %lld octets qui ne forment pas un secteur entier; ils sont "
            "ignorés\n",
            path, extra);
    return sectors > INT_MAX ? INT_MAX : static_cast<int>(sectors);
}

}  // namespace

CellOptions CMenuProcessor::CellOptionsFor(int nKeepAudio, int nFrameSelect) const {
    CellOptions options;
    options.minButtonSize = options_.minButtonSize;
    options.previewAllCells = options_.previewAllCells;
    options.fixSubpictures = options_.fixSubpictures;
    options.oneSecondStill = options_.oneSecondStill;
    options.keepAudio = nKeepAudio != 0;
    options.frameSelect = nFrameSelect;
    options.abort = &m_bAbort;
    return options;
}

Result<int> CMenuProcessor::RewriteVob(const char* inPath, const char* outPath, int nKeepAudio,
                                       int nFrameSelect) {
    options_.keepAudio = nKeepAudio != 0;
    VobFiles files;
    // Messages name the file the new VOB is to become, not its staged name.
    std::string shown = ShownVobName(outPath);
    files.out = std::fopen(outPath, "w+b");
    if (files.out == nullptr) {
        LogPair(ErrorSink, "Can't open %s for writing, exiting\n",
                "Impossible d'ouvrir %s en mode écriture\n", shown.c_str());
        return Status::kFailed;
    }
    files.in = std::fopen(inPath, "rb");
    if (files.in == nullptr) {
        LogPair(ErrorSink, "Can't open %s for reading, exiting\n",
                "Impossible d'ouvrir %s en mode lecture\n", inPath);
        return Status::kFailed;
    }
    if (!StartsLikeAMenuVob(files.in, inPath)) return Status::kFailed;
    int fileSectors = NoteTrailingBytes(files.in, inPath);
    // The tables are kept from VOB to VOB: they grow for a larger file only.
    if (m_pInCell == nullptr) m_pInCell = std::make_unique<CCell>(fileSectors);
    if (m_pOutCell == nullptr) m_pOutCell = std::make_unique<CCell>(fileSectors);
    m_pInCell->Reset(std::max(fileSectors, 1));
    m_pInCell->options = CellOptionsFor(nKeepAudio, nFrameSelect);
    m_pOutCell->options = m_pInCell->options;
    VobReader reader(files.in);
    reader.standard = videoStandard;
    VobWriter writer(files.out, shown);
    Status read = m_pInCell->ReadCell(reader, &m_nSectorsDone);
    videoStandard = reader.standard;
    if (read != Status::kOk) return read == Status::kEnd ? Status::kFailed : read;
    LogCellFound(*m_pInCell);
    while (!m_bAbort) {
        Status rewritten = RewriteCell(reader, writer);
        if (rewritten != Status::kOk) return rewritten;
        if (m_bAbort) break;
        read = m_pInCell->ReadNextCell(reader, &m_nSectorsDone);
        videoStandard = reader.standard;
        if (read == Status::kEnd) break;
        if (read != Status::kOk) return read;
        LogCellFound(*m_pInCell);
    }
    if (m_bAbort) return Status::kAborted;
    // The new VOB goes on its way to the disk; the commit syncs it with the
    // other staged files before its journal, so before anything can rename it
    // into place.
    if (Status finished = writer.Finish(); finished != Status::kOk) return finished;
    return static_cast<int>(writer.Sector());
}

Status CMenuProcessor::RewriteCell(VobReader& in, VobWriter& out) {
    CCell& input = *m_pInCell;
    // One entry more than the input, for the end pack that may close the
    // I-frame, and one for each VOBU, for the repeat of the still that a cell
    // keeping its audio puts in every later VOBU.
    CCell& output = *m_pOutCell;
    output.Reset(input.m_nSectorCount + 1 + input.facts.vobuCount);
    StillOutcome outcome = output.BuildStillCell(input);
    if (outcome == StillOutcome::kBuilt) {
        if (Status s = output.WriteCell(in, out, true, videoStandard); s != Status::kOk) return s;
        ++cellCounts_.cells;
        ++cellCounts_.stills;
        return AddCell(output);
    }
    // A cell without a usable still frame must not vanish from the menus that
    // play it: it goes to the new VOB unchanged, like a cell kept animated.
    if (outcome == StillOutcome::kNoFrame)
        LogPair(InfoSink, "NOTE: No still frame could be chosen, keeping this cell animated.\n",
                "NOTE: Aucune image fixe n'a pu être choisie, l'animation de la cellule est "
                "préservée.\n");
    if (Status s = input.WriteCell(in, out, false, videoStandard); s != Status::kOk) return s;
    ++cellCounts_.cells;
    ++cellCounts_.animated;
    input.m_bAudioKept = true;
    input.facts.hasButtons = true;
    if (Status added = AddCell(input); !Succeeded(added)) return added;
    cellTables.info.back().skippable = 0;
    return Status::kOk;
}
