// Cell analysis: the button rules, the choice of the still I-frame, and the
// assembly of the sectors of the still cell that replaces an animated one.
#include <cstdint>
#include <cstring>

#include "cell.h"
#include "log.h"

namespace {

constexpr int kPercentMax = 100;
// The frame choosers' answers besides an entry index.
constexpr int kChoiceNone = -1;
constexpr int kChoiceKeepAnimated = -2;

// Units of a subpicture stream kept in a still cell; a stream with more is an
// animated highlight.
constexpr int kUnitsKept = 4;
// The frame-selection handler answers with a sector; the still frame is the
// first I-frame from two sectors before it on.
constexpr std::int64_t kAnswerSlack = 2;
// With this many I-frames or fewer the user is never asked.
constexpr int kFewIFrames = 2;
// Private stream 1 audio that a still cell cannot keep.
constexpr unsigned kDtsFirst = 0x88;
constexpr unsigned kDtsLast = 0x8F;
constexpr unsigned kSddsFirst = 0x90;
constexpr unsigned kSddsLast = 0x97;

// Inserts `info` into `out` at `index`; a full table refuses it, which is
// noted rather than lost without a word.
bool Place(CCell& out, const SectorInfo& info, int index) {
    if (Succeeded(out.Insert(info, index))) return true;
    LogPair(InfoSink, "NOTE: no room in the still cell for the pack at LBA %d, left out\n",
            "NOTE: pas de place dans la cellule fixe pour le paquet du secteur %d, il est omis\n",
            info.m_nSector);
    return false;
}

// The still cell starts from the input cell's facts, but its table, its VOBU
// count, its audio streams and its button VOBUs follow its own entries.
void CopyCellFacts(CCell& out, const CCell& in) {
    out.facts = in.facts;
    out.facts.firstSector = 0;
    out.facts.nextCellSector = kNoNextCell;
    out.facts.vobuCount = 0;
    out.facts.audioStreams = 0;
    std::memset(out.facts.audioStreamIds, 0, sizeof out.facts.audioStreamIds);
    out.facts.otherPrivateStreams = 0;
    std::memset(out.facts.otherPrivateIds, 0, sizeof out.facts.otherPrivateIds);
    out.facts.firstButtonVobu = kNoEntry;
    out.facts.lastButtonVobu = kNoEntry;
}

// Buttons too small to press or that do nothing make the cell an intro clip.
void ApplyButtonRules(CCell& out) {
    if (!out.facts.hasButtons) {
        out.m_bAudioKept = false;
        return;
    }
    int width = out.facts.maxButtonWidth;
    int height = out.facts.maxButtonHeight;
    if (width < out.options.minButtonSize || height < out.options.minButtonSize) {
        if (out.facts.forcedButton) {
            LogPair(InfoSink, "WARNING: THIS CELL HAS TINY BUTTONS! Max Size %dx%d\n",
                    "ATTENTION! LES BOUTONS SONT MINUSCULES: Taille max: %dx%d\n", width, height);
            return;
        }
        LogPair(InfoSink, "NOTE: buttons are tiny (%dx%d) killing the cell.\n",
                "Les boutons sone minuscules (%dx%d). La cellule va etre traitée comme une "
                "intro.\n",
                width, height);
    } else if (out.facts.allButtonsNop) {
        LogPair(InfoSink, "NOTE: All buttons in this cell have NOP commands, killing the cell\n",
                "NOTE: Tous les boutons ont NOP pour commande. La cellule va etre traitée comme "
                "une intro.\n");
    } else {
        return;
    }
    out.facts.hasButtons = false;
    out.m_bAudioKept = false;
}

void ReportSubpictureUnits(const CCell& in) {
    bool animated = false;
    for (int n = 0; n < kSubpictureStreams; ++n) {
        if (in.facts.spuCount[n] > 1)
            LogPair(InfoSink, "NOTE: found %d subpicture units in stream 0x%x!\n",
                    "NOTE: il y a %d unités de subpic dans le flux 0x%x!\n", in.facts.spuCount[n],
                    static_cast<unsigned>(kSubpictureFirst + n));
        if (in.facts.spuCount[n] > kUnitsKept) animated = true;
    }
    if (animated)
        LogPair(InfoSink,
                "NOTE: This cell probably has animated highlights.\nThey will not be animated in "
                "the processed DVD.\n",
                "NOTE: Ce menu a des subpics animés. Ils seront statiques\ndans le DVD final.\n");
}

// Largest-I-frame mode. When the buttons first appear after the cell's last
// I-frame, the whole cell is searched, as the percentage mode does.
int ChooseLargest(const CCell& in, int start) {
    int r = in.LargestIFrame(start);
    if (r < 0) r = in.LargestIFrame(0);
    if (r < 0)
        LogPair(ErrorSink, "Couldn't find any IFrame in the cell at LBA %d \n",
                "Impossible de trouver une image dans la cellule au secteur %d \n",
                in.facts.firstSector);
    return r;
}

// The I-frame that the handler's answer names.
int FrameFromAnswer(const CCell& in, int answer) {
    std::int64_t from = static_cast<std::int64_t>(answer) - in.facts.firstSector - kAnswerSlack;
    if (from < 0) from = 0;
    int r = from < in.m_nSectorCount ? in.FindIFrame(0, static_cast<int>(from)) : -1;
    // An answer beyond the last I-frame start takes the last one.
    return r >= 0 ? r : in.FindIFrame(-1, 0);
}

// Asks the frame-selection handler. Returns the chosen index or
// kChoiceKeepAnimated.
int AskHandler(CCell& out, const CCell& in, int start, int automatic) {
    int last = in.FindIFrame(-1, 0);
    int answer = FrameSelectCallback(out.facts.vobId, out.facts.cellId, in.Entry(start).m_nSector,
                                     in.Entry(last).m_nSector, in.Entry(automatic).m_nSector,
                                     in.m_nSectorCount, out.facts.hasButtons ? 0 : 1);
    if (answer >= 0) return FrameFromAnswer(in, answer);
    if (answer == kFrameKill) {
        out.facts.hasButtons = false;
        out.m_bAudioKept = false;
        int smallest = in.SmallestIFrame(0);
        return smallest >= 0 ? smallest : automatic;
    }
    if (answer == kFrameKeepAnimated) {
        LogPair(InfoSink, "Keeping this cell animated.\n",
                "L'animation de la cellule est préservée\n");
        return kChoiceKeepAnimated;
    }
    // No other answer is defined: keep the automatic choice.
    return automatic;
}

// Percentage mode, with the smallest I-frame for a cell without buttons and
// the handler's say when one is installed.
int ChooseByPercentage(CCell& out, const CCell& in, int percent, int start) {
    int n = in.CountIFrames(start, in.m_nSectorCount);
    if (n == 0) {
        start = 0;
        n = in.CountIFrames(0, in.m_nSectorCount);
    }
    // A FrameSelect outside 0..100 (other than the largest mode) takes the nearest bound.
    if (percent < 0) percent = 0;
    if (percent > kPercentMax) percent = kPercentMax;
    int k =
        n > 0 ? static_cast<int>(static_cast<std::int64_t>(percent) * (n - 1) / kPercentMax) : 0;
    int r = in.FindIFrame(k, start);
    if (r < 0) {
        LogPair(ErrorSink, "Couldn't find IFrame %d \n", "Impossible de trouver l'image %d \n", k);
        return kChoiceNone;
    }
    bool handler = FrameSelectCallback != nullptr;
    if (!out.facts.hasButtons && !(out.options.previewAllCells && n > kFewIFrames && handler)) {
        int smallest = in.SmallestIFrame(0);
        if (smallest >= 0) r = smallest;
    }
    if (n > kFewIFrames && (out.facts.hasButtons || out.options.previewAllCells) && handler)
        r = AskHandler(out, in, start, r);
    return r;
}

void AppendSubpictures(CCell& out, const CCell& in) {
    int units[kSubpictureStreams] = {};
    for (int j = 0; j < in.m_nSectorCount; ++j) {
        const SectorInfo& e = in.Entry(j);
        if (e.m_nKind != kKindSubpicture) continue;
        int& count = units[(e.m_bySubstream - kSubpictureFirst) & (kSubpictureStreams - 1)];
        if (e.m_byMark == kUnitStarts) ++count;
        if (count <= kUnitsKept) Place(out, e, out.m_nSectorCount);
    }
}

// A still cell without buttons that is not held plays through in a frame: no
// one can see its subpictures, and a player that opens its picture output only
// on the first picture it shows (VLC) waits seconds for one to put a lone
// subpicture on, as the single picture of such a cell is not yet out of its
// decoder when the next cell begins. Such a cell keeps the picture alone.
bool KeepsSubpictures(const CCell& out) {
    return out.facts.hasButtons || out.options.oneSecondStill;
}

void NoteSubpicturesLeftOut(const CCell& in) {
    for (int j = 0; j < in.m_nSectorCount; ++j) {
        if (in.Entry(j).m_nKind != kKindSubpicture) continue;
        LogPair(InfoSink,
                "NOTE: the still cell at LBA %d has no buttons and plays through at once, its "
                "subpictures are left out\n",
                "NOTE: la cellule fixe du secteur %d n'a pas de boutons et passe aussitôt, ses "
                "sous-images sont omises\n",
                in.facts.firstSector);
        return;
    }
}

void AppendIFrameRest(CCell& out, const CCell& in, int r) {
    for (int j = r + 1; j < in.m_nSectorCount && in.Entry(j).m_nKind != kKindNav; ++j)
        if (in.Entry(j).m_nVideoClass == kVideoIFrame) Place(out, in.Entry(j), out.m_nSectorCount);
}

// An I-frame whose last pack has no room for a sequence end code gets an end
// pack of its own, made from the nav pack's sector by the writer.
void AppendEndPack(CCell& out, const CCell& in) {
    if (out.m_nSectorCount == 0) return;
    SectorInfo& last = out.Entry(out.m_nSectorCount - 1);
    if (!last.m_bNoRoom) return;
    SectorInfo end = in.Entry(0);
    end.m_nKind = kKindVideo;
    end.m_nVideoClass = kVideoIFrame;
    end.m_nIFramePart = kIFrameLast;
    end.m_bNoRoom = true;
    if (Succeeded(out.Insert(end, out.m_nSectorCount))) {
        out.Entry(out.m_nSectorCount - 2).m_nIFramePart = kIFrameInner;
        return;
    }
    // No room: the real last pack stays the I-frame's end, and is no longer
    // marked for an end pack, so that the writer never lays the end pack over
    // its picture data.
    last.m_bNoRoom = false;
    LogPair(InfoSink, "NOTE: no room in the still cell for an end pack after LBA %d\n",
            "NOTE: pas de place dans la cellule fixe pour un paquet de fin après le secteur %d\n",
            last.m_nSector);
}

void StampNext(SectorInfo& e, ScrValue* t) {
    EncodeScr(*t, &e.m_wScrHigh, &e.m_dwScrLow);
    AdvanceScr(t);
}

// From input index *i on, the next audio pack of the first VOBU when audio is
// kept, or -1 when a nav pack or the end of the cell comes first (*i stays there).
int NextPendingAudio(const CCell& in, int* i, bool audioKept) {
    for (; *i < in.m_nSectorCount; ++*i) {
        const SectorInfo& e = in.Entry(*i);
        if (e.m_nKind == kKindNav) return -1;
        if (audioKept && e.m_nKind == kKindAudio) return *i;
    }
    return -1;
}

// New SCRs one pack time apart from the nav pack's own, with the first VOBU's
// audio packs placed by their SCRs. Returns the input index of the first nav
// pack after the first VOBU (or the cell's end).
int StampScrsAndAudio(CCell& out, const CCell& in) {
    ScrValue t = DecodeScr(out.Entry(0).m_wScrHigh, out.Entry(0).m_dwScrLow);
    AdvanceScr(&t);
    if (out.m_nSectorCount > 1) StampNext(out.Entry(1), &t);
    int k = 2;
    int i = 1;
    for (;;) {
        int audio = NextPendingAudio(in, &i, out.m_bAudioKept);
        ScrValue a{};
        if (audio >= 0) a = DecodeScr(in.Entry(audio).m_wScrHigh, in.Entry(audio).m_dwScrLow);
        for (; k < out.m_nSectorCount; ++k) {
            ScrValue next = t;
            AdvanceScr(&next);
            if (audio >= 0 && CompareScr(next, a) > 0) break;
            StampNext(out.Entry(k), &t);
        }
        if (audio < 0) return i;
        if (Place(out, in.Entry(audio), k)) {
            t = a;
            AdvanceScr(&t);
            ++k;
        }
        ++i;
    }
}

void SetHighlightSource(CCell& out, const CCell& in) {
    if (in.facts.firstButtonVobu < 0 || in.facts.firstButtonVobu >= in.m_nSectorCount) return;
    int source = in.facts.lastButtonVobu;
    if (source < 0 || source >= in.m_nSectorCount) source = in.facts.firstButtonVobu;
    if (source != in.facts.firstButtonVobu)
        LogPair(InfoSink, "NOTE: Button definition changed mid-cell at LBA %d\n",
                "NOTE: Les boutons changent au milieu de la cellule au secteur %d\n",
                in.Entry(source).m_nSector);
    out.m_nHighlightSector = in.Entry(source).m_nSector;
}

// The pack that repeats the still picture in a later VOBU: made by the writer
// from the VOBU's nav pack sector, one pack time after it, or just after it
// when the VOBU's next kept pack comes sooner.
SectorInfo RepeatPack(const CCell& in, int nav) {
    SectorInfo e = in.Entry(nav);
    e.m_nKind = kKindVideo;
    e.m_nVideoClass = kVideoRepeat;
    e.m_nIFramePart = 0;  // not part of an I-frame
    e.m_nIFramePacks = 0;
    e.m_bNoRoom = false;
    e.m_byMark = 0;
    ScrValue navScr = DecodeScr(e.m_wScrHigh, e.m_dwScrLow);
    ScrValue t = navScr;
    AdvanceScr(&t);
    for (int j = nav + 1; j < in.m_nSectorCount && in.Entry(j).m_nKind != kKindNav; ++j) {
        int kind = in.Entry(j).m_nKind;
        if (kind != kKindAudio && kind != kKindPadding) continue;
        ScrValue next = DecodeScr(in.Entry(j).m_wScrHigh, in.Entry(j).m_dwScrLow);
        if (CompareScr(t, next) >= 0) t = NextScrTick(navScr);
        break;
    }
    EncodeScr(t, &e.m_wScrHigh, &e.m_dwScrLow);
    return e;
}

// Later VOBUs of a cell that keeps its audio: nav, audio and padding packs,
// with their own SCRs, and after each nav pack one small picture that repeats
// the still (so that a player's video stream goes on from VOBU to VOBU rather
// than waiting seconds of audio for the end of the still), but no
// subpicture. Packs of other kinds (DTS, SDDS, unknown private stream 1 data)
// are not kept here either: the first VOBU does not keep them, and a stream
// cut off at its start would not decode.
void AppendLaterVobus(CCell& out, const CCell& in, int from) {
    for (int j = from; j < in.m_nSectorCount; ++j) {
        int kind = in.Entry(j).m_nKind;
        if (kind == kKindNav || kind == kKindAudio || kind == kKindPadding)
            Place(out, in.Entry(j), out.m_nSectorCount);
        if (kind == kKindNav) Place(out, RepeatPack(in, j), out.m_nSectorCount);
    }
}

// A cell that keeps its audio over later VOBUs repeats its still in each of
// them; the sequence end code then closes the last repeat, not the still.
bool RepeatsTheStill(const CCell& out, const CCell& in) {
    return out.m_bAudioKept && in.NextVobu(0) >= 0;
}

// Names, once for the cell, each private stream 1 substream that a cell
// keeping its audio leaves out.
void NoteUnkeptStreams(const CCell& in) {
    for (int k = 0; k < in.facts.otherPrivateStreams && k < kMaxAudioStreams; ++k) {
        unsigned id = in.facts.otherPrivateIds[k];
        if (id >= kDtsFirst && id <= kDtsLast)
            LogPair(InfoSink,
                    "NOTE: DTS audio (substream 0x%02X) cannot be kept, the still cell at LBA %d "
                    "leaves it out\n",
                    "NOTE: l'audio DTS (sous-flux 0x%02X) ne peut pas être conservé, la cellule "
                    "fixe du secteur %d l'omet\n",
                    id, in.facts.firstSector);
        else if (id >= kSddsFirst && id <= kSddsLast)
            LogPair(InfoSink,
                    "NOTE: SDDS audio (substream 0x%02X) cannot be kept, the still cell at LBA %d "
                    "leaves it out\n",
                    "NOTE: l'audio SDDS (sous-flux 0x%02X) ne peut pas être conservé, la cellule "
                    "fixe du secteur %d l'omet\n",
                    id, in.facts.firstSector);
        else
            LogPair(InfoSink,
                    "NOTE: unknown private stream 1 substream 0x%02X cannot be kept, the still "
                    "cell at LBA %d leaves it out\n",
                    "NOTE: le sous-flux inconnu 0x%02X du flux privé 1 ne peut pas être "
                    "conservé, la cellule fixe du secteur %d l'omet\n",
                    id, in.facts.firstSector);
    }
}

}  // namespace

StillOutcome CCell::BuildStillCell(const CCell& in) {
    Reset();
    m_bAudioKept = options.keepAudio;
    m_bRebuilt = true;
    CopyCellFacts(*this, in);
    // The still cell is written from its first entry as a nav pack. A cell that
    // does not begin with one (packs before the file's first nav pack, or junk)
    // cannot be rebuilt and is copied as it is.
    if (in.m_nSectorCount == 0 || in.Entry(0).m_nKind != kKindNav) {
        LogPair(InfoSink,
                "NOTE: the cell at LBA %d does not start with a nav pack, keeping it animated.\n",
                "NOTE: la cellule du secteur %d ne commence pas par un paquet de navigation, "
                "elle reste animée.\n",
                in.facts.firstSector);
        return StillOutcome::kKeepAnimated;
    }
    ApplyButtonRules(*this);
    ReportSubpictureUnits(in);
    int start = in.facts.firstButtonVobu >= 0 ? in.facts.firstButtonVobu : 0;
    int frameSelect = options.frameSelect;
    int r = frameSelect == kFrameSelectLargest ? ChooseLargest(in, start)
                                               : ChooseByPercentage(*this, in, frameSelect, start);
    if (r == kChoiceKeepAnimated) return StillOutcome::kKeepAnimated;
    if (r < 0) return StillOutcome::kNoFrame;
    if (m_bAudioKept) NoteUnkeptStreams(in);
    LogPair(InfoSink, "Inserting I-Frame at original LBA %d \n",
            "Insertion de l'image trouvée au secteur %d \n", in.Entry(r).m_nSector);

    Place(*this, in.Entry(0), m_nSectorCount);
    Place(*this, in.Entry(r), m_nSectorCount);
    if (KeepsSubpictures(*this))
        AppendSubpictures(*this, in);
    else
        NoteSubpicturesLeftOut(in);
    AppendIFrameRest(*this, in, r);
    if (!RepeatsTheStill(*this, in)) AppendEndPack(*this, in);
    int later = StampScrsAndAudio(*this, in);
    SetHighlightSource(*this, in);
    if (m_bAudioKept) AppendLaterVobus(*this, in, later);
    return StillOutcome::kBuilt;
}
