// Fuzz target: the in-memory patches UpdateIfo applies to one IFO (menu PGCs,
// menu cell address table, menu VOBU map, sizes and pointers), in UpdateIfo's
// order, then the titleset start sectors of UpdateVmgTitleSectors (TT_SRPT),
// either on the patched video manager or on the input file as it came.
//
// Every input also goes through CheckIfoImage first. When it accepts the IFO,
// no patch may refuse it as damaged ("%s is damaged: ..."): the only refusal
// left is a VOBU map that cannot grow to the new VOB's VOBUs.
//
// Input:
//   byte 0    bit 0 video manager; bit 1 cells take the VOB and cell IDs of the
//             IFO's own menu cell address table; bit 2 run UpdateVmgTitleSectors
//             on the patched video manager; bit 3 NTSC (else PAL); bit 4 run
//             UpdateVmgTitleSectors on the input file unpatched, whatever kind
//             of IFO it is and whatever the patches answered
//   byte 1    number of cells (at most kMaxCells)
//   byte 2    engine options: bit 0 skip buttonless clips, bit 1 one-second
//             stills, bit 2 infinite stills; bits 3-5 number of titlesets given
//             files (their sizes move the start sectors)
//   8 bytes per cell: VOB ID (2), cell ID, flags, length in sectors (2),
//             VOBUs, audio streams
//   the rest  the IFO file
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "ifo/address_tables.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "menu_processor.h"
#include "vob/cell.h"

namespace {

constexpr int kMaxCells = 64;
constexpr std::size_t kCellRecord = 8;

// What the engine refused, from its error messages.
struct Refusals {
    bool damaged = false;     // "%s is damaged: ..."
    bool cannotGrow = false;  // the VOBU map cannot take the VOB's VOBUs
};
Refusals g_refusals;

void RecordError(const char* text, int language) {
    if (language != kEnglish) return;
    if (std::strstr(text, " is damaged: ") != nullptr) g_refusals.damaged = true;
    if (std::strcmp(text, "Can't fix the table, exiting\n") == 0) g_refusals.cannotGrow = true;
}

// CheckIfoImage on the IFO as it came: a refusal names the problem in both
// languages.
bool CheckedSound(const IfoImage& image, bool isVmg) {
    IfoProblem problem;
    bool sound = CheckIfoImage(image, isVmg, &problem);
    if (!sound && (problem.english.empty() || problem.french.empty()))
        fuzz::Fail("CheckIfoImage refused an IFO without naming the problem");
    return sound;
}

struct Tables {
    std::vector<CellPlaybackPatch> playback;
    std::vector<CellKey> keys;
    std::vector<CellAddress> addresses;
    std::vector<CellInfo> info;
    std::vector<std::uint32_t> vobus;
};

// Cells laid end to end from sector 0, as RewriteVob records them.
Tables MakeTables(const std::uint8_t* rec, int nCells, const IfoImage* mirror) {
    Tables t;
    std::size_t cadt = 0;
    bool useCadt = false;
    if (mirror != nullptr) {
        std::uint32_t sector = mirror->Be32(kIfoMenuCellAdt);
        useCadt = sector != 0 && mirror->HoldsSector(sector, kCadtHeader, &cadt);
    }
    std::uint32_t next = 0;
    for (int k = 0; k < nCells; ++k, rec += kCellRecord) {
        CellKey key{static_cast<std::uint16_t>(rec[0] << 8 | rec[1]), rec[2]};
        if (useCadt) {
            std::size_t entry = cadt + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(k);
            key.vobId = mirror->Be16(entry + kCadtVobId);
            key.cellId = mirror->U8(entry + kCadtCellId);
        }
        std::uint8_t flags = rec[3];
        std::uint32_t length = 1u + (static_cast<std::uint32_t>(rec[4] << 8 | rec[5]) & 0x3FF);
        std::uint32_t vobus = 1u + rec[6] % 8;
        if (vobus > length) vobus = length;
        CellPlaybackPatch p;
        p.firstSector = next;
        p.lastSector = next + length - 1;
        std::uint32_t step = length / vobus;
        for (std::uint32_t v = 0; v < vobus; ++v)
            t.vobus.push_back(next + v * step);
        p.lastVobuStart = t.vobus.back();
        if ((flags & 1) == 0) {  // a still whose audio was dropped
            p.stillFlag = (flags & 2) ? 255 : 0;
            p.fixedTime = 1;
        }
        CellInfo info;
        info.skippable = (flags & 2) ? 0 : 1;
        info.duration = static_cast<std::int32_t>(length) * 3003 * ((flags >> 4) + 1);
        info.audioStreams = rec[7] % 9;
        info.nextLinkButton = (flags >> 2) & 1;
        t.playback.push_back(p);
        t.keys.push_back(key);
        t.addresses.push_back(CellAddress{key.vobId, key.cellId, p.firstSector, p.lastSector});
        t.info.push_back(info);
        next += length;
    }
    return t;
}

// Titleset files of sizes that differ per titleset, as sparse files, so that
// the start sectors UpdateVmgTitleSectors computes are not all zero.
void MakeTitlesets(const std::string& dvd, int count) {
    for (int n = 1; n <= count; ++n) {
        char name[32];
        for (int part = 0; part <= 1; ++part) {
            std::snprintf(name, sizeof name, "/VTS_%02d_%d.%s", n, part, part ? "VOB" : "IFO");
            std::string path = dvd + name;
            std::FILE* f = std::fopen(path.c_str(), "wb");
            if (f == nullptr) continue;
            std::fclose(f);
            if (truncate(path.c_str(), static_cast<off_t>(n * (part ? 977 : 3)) * 2048) != 0)
                continue;
        }
    }
}

// UpdateVmgTitleSectors on `contents` as VIDEO_TS.IFO: it answers 0 or -1, and
// when it succeeds it has written VIDEO_TS.IFO and VIDEO_TS.BUP of the same
// size that differ from the input only in the start sectors of TT_SRPT entries.
// When `sound` (CheckIfoImage accepted the video manager it comes from), it
// does not refuse the file as damaged.
void CheckTitleSectors(CMenuProcessor& engine, const std::string& dvd, ByteSpan contents,
                       int titlesets, bool sound) {
    fuzz::ScratchCleanup cleanup{dvd};
    mkdir(dvd.c_str(), 0700);
    std::string path = dvd + "/VIDEO_TS.IFO";
    if (!fuzz::WriteWhole(path, contents.data(), contents.size())) return;
    MakeTitlesets(dvd, titlesets);
    engine.m_szDvdPath = dvd;
    engine.m_szBackupPath = dvd + "/backup";
    g_refusals = Refusals{};
    int titles = engine.UpdateVmgTitleSectors();
    if (titles != 0 && titles != -1) fuzz::Fail("UpdateVmgTitleSectors answered neither 0 nor -1");
    if (sound && g_refusals.damaged)
        fuzz::Fail("UpdateVmgTitleSectors refused as damaged what CheckIfoImage accepted");
    if (titles != 0) return;
    std::vector<std::uint8_t> written = fuzz::ReadWhole(path);
    if (written.size() != contents.size())
        fuzz::Fail("UpdateVmgTitleSectors changed the size of VIDEO_TS.IFO");
    if (fuzz::ReadWhole(dvd + "/VIDEO_TS.BUP") != written)
        fuzz::Fail("VIDEO_TS.BUP differs from VIDEO_TS.IFO");
    // Where the start sector fields of the title table lie.
    std::vector<bool> mayChange(contents.size(), false);
    std::size_t table = static_cast<std::size_t>(ReadBe32(contents, kVmgTtSrpt)) * kIfoSectorSize;
    std::size_t count = ReadBe16(contents, table);
    for (std::size_t k = 0; k < count; ++k)
        for (std::size_t b = 0; b < 4; ++b) {
            std::size_t pos = table + kTtSrptHeader + kTtSrptEntrySize * k + kTtSrptStartSector + b;
            if (pos < mayChange.size()) mayChange[pos] = true;
        }
    for (std::size_t i = 0; i < contents.size(); ++i)
        if (written[i] != contents[i] && !mayChange[i])
            fuzz::Fail("UpdateVmgTitleSectors changed a byte outside the title start sectors");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string dvd = fuzz::ScratchPath("dvd");
    fuzz::SilenceLogs();
    ErrorSink = RecordError;
    if (size < 3) return 0;
    bool isVmg = (data[0] & 1) != 0;
    int nCells = std::min<int>(data[1], kMaxCells);
    std::size_t header = 3 + kCellRecord * static_cast<std::size_t>(nCells);
    if (size < header) return 0;
    std::vector<std::uint8_t> ifo(data + header, data + size);
    const std::vector<std::uint8_t> input = ifo;
    IfoImage image(std::move(ifo), isVmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
    Tables t = MakeTables(data + 3, nCells, (data[0] & 2) ? &image : nullptr);

    CMenuProcessor engine;
    engine.videoStandard = (data[0] & 8) ? TvStandard::kNtsc : TvStandard::kPal;
    engine.m_nSkipButtonlessClips = data[2] & 1;
    engine.m_nOneSecondStill = (data[2] >> 1) & 1;
    engine.m_bInfiniteStills = (data[2] >> 2) & 1;
    int titlesets = (data[2] >> 3) & 7;

    bool sound = CheckedSound(image, isVmg);
    // The title table of any file, patched or not: UpdateVmgTitleSectors reads
    // whatever stands as VIDEO_TS.IFO.
    if (data[0] & 16) {
        bool soundVmg = isVmg ? sound : CheckedSound(IfoImage(input), true);
        CheckTitleSectors(engine, dvd, input, titlesets, soundVmg);
    }

    // UpdateIfo's own guard before the patches.
    if (image.length() < kIfoHeaderSize || image.length() >= kIfoMaxLength) {
        if (sound) fuzz::Fail("CheckIfoImage accepted an IFO of a length UpdateIfo refuses");
        return 0;
    }
    std::size_t capacity = image.capacity();
    g_refusals = Refusals{};
    int moveFrom = 0;
    int shift = 0;
    int result =
        engine.PatchMenuPgcs(image, nCells, t.playback.data(), t.keys.data(), isVmg, t.info.data());
    if (result == 0) result = engine.PatchCellAdt(image, nCells, t.addresses.data());
    if (result == 0)
        result = engine.PatchVobuAdmap(image, static_cast<int>(t.vobus.size()), t.vobus.data(),
                                       &moveFrom, &shift);
    if (result == 0) result = engine.PatchIfoSizes(image, moveFrom, shift, isVmg);
    if (result != 0 && result != -1) fuzz::Fail("a patch answered neither 0 nor -1");
    if (image.capacity() != capacity) fuzz::Fail("the image changed its capacity");
    if (image.length() > image.capacity()) fuzz::Fail("the IFO length passed the image");
    if (sound && g_refusals.damaged)
        fuzz::Fail("a patch refused as damaged what CheckIfoImage accepted");
    if (sound && result != 0 && !g_refusals.cannotGrow)
        fuzz::Fail("a patch refused what CheckIfoImage accepted, not for the VOB's VOBUs");
    if (result != 0 || !isVmg || (data[0] & 4) == 0) return 0;

    // The title start sectors on the patched video manager.
    CheckTitleSectors(engine, dvd, image.contents(), titlesets, sound);
    return 0;
}
