// The per-VOB pipeline: rewriting one menu VOB cell by cell and recording every
// written cell and VOBU for the IFO update.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dvd_commit.h"
#include "format/sector_io.h"
#include "menu_processor.h"
#include "vob/cell.h"

void CMenuProcessor::ResetVobState() {
    m_pInCell.reset();
    m_pOutCell.reset();
    cellTables.Clear();
}

int CMenuProcessor::AddCell(const CCell& cell) {
    MenuCellTables& tables = cellTables;
    for (const CellKey& key : tables.keys) {
        if (key.vobId == cell.m_wVobId && key.cellId == cell.m_byCellId) {
            LogPair(
                ErrorSink,
                "FATAL PROBLEM: the VOB file appears to have interleaved VOBUs. Can't process "
                "such files\n",
                "IMPOSSIBLE DE CONTINUER: Le fichier VOB semble avoir des VOBUs entrelacées.\n");
            return -1;
        }
    }
    std::uint32_t first = static_cast<std::uint32_t>(cell.m_nFirstSector);
    CellPlaybackPatch playback;
    playback.firstSector = first;
    playback.lastVobuStart = first + static_cast<std::uint32_t>(cell.LastVobu());
    playback.lastSector = first + static_cast<std::uint32_t>(cell.m_nSectorCount) - 1;
    if (!cell.m_bAudioKept) {
        playback.stillFlag = cell.m_bHasButtons ? 255 : 0;
        playback.fixedTime = 1;
    }
    tables.playback.push_back(playback);
    tables.keys.push_back(CellKey{cell.m_wVobId, cell.m_byCellId});
    tables.addresses.push_back(
        CellAddress{cell.m_wVobId, cell.m_byCellId, playback.firstSector, playback.lastSector});
    CellInfo info;
    info.skippable = cell.m_bHasButtons ? 0 : 1;
    // The PTMs are 32-bit fields: their difference is taken in 64 bits and clamped, so an end
    // PTM before the start (a broken nav pack) gives a negative duration, never a wrapped one.
    info.duration = static_cast<std::int32_t>(
        std::clamp<long long>(static_cast<long long>(static_cast<std::uint32_t>(cell.m_nEndPtm)) -
                                  static_cast<std::uint32_t>(cell.m_nStartPtm),
                              INT32_MIN, INT32_MAX));
    info.audioStreams = cell.m_nAudioStreams;
    info.nextLinkButton = cell.m_bNextLinkButton;
    tables.info.push_back(info);
    for (int i = 0; i < cell.m_nSectorCount; ++i)
        if (cell.Entry(i).m_nKind == kKindNav)
            tables.vobus.push_back(first + static_cast<std::uint32_t>(i));
    return 0;
}

namespace {

constexpr std::size_t kFileBufferSize = 1 << 18;

struct FreeDeleter {
    void operator()(char* p) const { std::free(p); }
};

// The kernel copies file data into a page-aligned buffer several times faster
// than into one that starts mid-page.
char* PageAlignedBuffer() {
    return static_cast<char*>(std::aligned_alloc(4096, kFileBufferSize));
}

// Closes both files on every way out of a rewrite. The stream buffers are ours:
// given no buffer, the C library keeps its small default whatever size is asked.
struct VobFiles {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    std::unique_ptr<char, FreeDeleter> inBuffer{PageAlignedBuffer()};
    std::unique_ptr<char, FreeDeleter> outBuffer{PageAlignedBuffer()};
    ~VobFiles() {
        if (in != nullptr) std::fclose(in);
        if (out != nullptr) std::fclose(out);
    }
};

void LogCellFound(const CCell& cell) {
    int buttons = cell.m_nSectorCount > 0 ? cell.Entry(0).m_byMark : 0;
    LogPair(InfoSink, "\nFound VOB/CELL ID %d/%d with %d buttons at sector %d\n",
            "\nCellule VOB/CELL ID %d/%d trouvée avec %d boutons au secteur %d\n", cell.m_wVobId,
            cell.m_byCellId, buttons, cell.m_nFirstSector);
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

// A menu VOB starts with an MPEG-2 pack; anything else (an empty file, another
// kind of file under a VOB name) is refused before a single sector is written.
bool StartsLikeAMenuVob(std::FILE* in, const char* path) {
    std::uint8_t first[kSectorSize];
    std::size_t got = ReadSectorAt(in, 0, first);
    std::rewind(in);
    if (got == kSectorSize && ReadBe32(ByteSpan(first, kSectorSize), 0) == 0x000001BA) return true;
    LogPair(ErrorSink, "%s is not a DVD menu VOB: it does not begin with an MPEG-2 pack\n",
            "%s n'est pas un VOB de menu DVD: il ne commence pas par un paquet MPEG-2\n", path);
    return false;
}

// A write that the stream could not pass on to the file (a full disk, a file
// size limit) leaves the stream's error flag set: fwrite into the buffer
// succeeds, and the failure shows only at a later flush, which a seek makes
// without saying so. The flag is checked after every cell, while errno still
// tells why.
bool OutputFailed(std::FILE* out, const char* path) {
    if (std::ferror(out) == 0) return false;
    LogWriteError(path, errno);
    std::clearerr(out);  // reported once
    return true;
}

// The DVD file name of a (staged) output path: "VTS_01_0.VOB".
std::string ShownVobName(const std::string& path) {
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::size_t staged = name.rfind(kStagedSuffix);
    return staged == std::string::npos ? name : name.substr(0, staged);
}

void NoteTrailingBytes(std::FILE* in, const char* path) {
    if (fseeko(in, 0, SEEK_END) != 0) return;
    long long extra = static_cast<long long>(ftello(in)) % static_cast<long long>(kSectorSize);
    std::rewind(in);
    if (extra != 0)
        LogPair(
            InfoSink, "NOTE: %s ends with %lld bytes short of a whole sector; they are left out\n",
            "NOTE: %s se termine par %lld octets qui ne forment pas un secteur entier; ils sont "
            "ignorés\n",
            path, extra);
}

}  // namespace

int CMenuProcessor::RewriteVob(const char* inPath, const char* outPath, int nKeepAudio,
                               int nFrameSelect) {
    m_pInCell.reset();
    m_pOutCell.reset();
    options_.keepAudio = nKeepAudio != 0;
    VobFiles files;
    // Messages name the file the new VOB is to become, not its staged name.
    std::string shown = ShownVobName(outPath);
    files.out = std::fopen(outPath, "w+b");
    if (files.out == nullptr) {
        LogPair(ErrorSink, "Can't open %s for writing, exiting\n",
                "Impossible d'ouvrir %s en mode écriture\n", shown.c_str());
        return -1;
    }
    files.in = std::fopen(inPath, "rb");
    if (files.in == nullptr) {
        LogPair(ErrorSink, "Can't open %s for reading, exiting\n",
                "Impossible d'ouvrir %s en mode lecture\n", inPath);
        return -1;
    }
    std::setvbuf(files.in, files.inBuffer.get(), _IOFBF, kFileBufferSize);
    std::setvbuf(files.out, files.outBuffer.get(), _IOFBF, kFileBufferSize);
    if (!StartsLikeAMenuVob(files.in, inPath)) return -1;
    NoteTrailingBytes(files.in, inPath);
    m_pInCell = std::make_unique<CCell>(files.in);
    m_pInCell->m_nMinButtonSize = options_.minButtonSize;
    m_pInCell->m_nPreviewAllCells = options_.previewAllCells ? 1 : 0;
    m_pInCell->m_pAbort = &m_bAbort;
    if (m_pInCell->ReadCell(files.in, &m_nSectorsDone) != 0) return -1;
    LogCellFound(*m_pInCell);
    while (!m_bAbort) {
        int rewritten = RewriteCell(files.in, files.out, nKeepAudio, nFrameSelect);
        if (OutputFailed(files.out, shown.c_str())) return -1;
        if (rewritten != 0) return -1;
        if (m_bAbort) break;
        if (m_pInCell->ReadNextCell(files.in, &m_nSectorsDone) != 0) break;
        LogCellFound(*m_pInCell);
    }
    // The new VOB is flushed to the disk before anything can rename it into
    // place.
    if (std::fflush(files.out) != 0 || ::fsync(fileno(files.out)) != 0) {
        LogWriteError(shown.c_str(), errno);
        return -1;
    }
    if (OutputFailed(files.out, shown.c_str())) return -1;
    long long size =
        static_cast<long long>(ftello(files.out)) / static_cast<long long>(kSectorSize);
    return static_cast<int>(size);
}

int CMenuProcessor::RewriteCell(std::FILE* in, std::FILE* out, int nKeepAudio, int nFrameSelect) {
    CCell& input = *m_pInCell;
    // One entry more than the input, for the end pack that may close the
    // I-frame, and one for each VOBU, for the repeat of the still that a cell
    // keeping its audio puts in every later VOBU.
    m_pOutCell = std::make_unique<CCell>(input.m_nSectorCount + 1 + input.m_nVobuCount);
    CCell& output = *m_pOutCell;
    output.m_nMinButtonSize = options_.minButtonSize;
    output.m_nPreviewAllCells = options_.previewAllCells ? 1 : 0;
    output.m_bFixSubPic = options_.fixSubpictures;
    output.m_bOneSecondStill = options_.oneSecondStill;
    int answer = output.BuildStillCell(input, nFrameSelect, nKeepAudio != 0);
    if (answer == kStillBuilt)
        return output.WriteCell(in, out, 1) == 0 && AddCell(output) == 0 ? 0 : -1;
    // A cell without a usable still frame must not vanish from the menus that
    // play it: it goes to the new VOB unchanged, like a cell kept animated.
    if (answer == kStillNoFrame)
        LogPair(InfoSink, "NOTE: No still frame could be chosen, keeping this cell animated.\n",
                "NOTE: Aucune image fixe n'a pu être choisie, l'animation de la cellule est "
                "préservée.\n");
    if (input.WriteCell(in, out, 0) != 0) return -1;
    input.m_bAudioKept = true;
    input.m_bHasButtons = true;
    if (AddCell(input) != 0) return -1;
    cellTables.info.back().skippable = 0;
    return 0;
}
