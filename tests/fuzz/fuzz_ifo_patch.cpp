// Fuzz target: the patches of one IFO on an image in memory (menu PGCs, menu
// cell address table, menu VOBU map, sizes and pointers), in PatchIfo's order,
// then the titleset start sectors of PatchTitleStarts (TT_SRPT), either on the
// patched video manager or on the input file as it came. No file is read or
// written.
//
// Every input also goes through CheckIfoImage first. When it accepts the IFO,
// no patch may refuse it as damaged ("%s is damaged: ..."): the only refusal
// left is a VOBU map that cannot grow to the new VOB's VOBUs.
//
// Input:
//   byte 0    bit 0 video manager; bit 1 cells take the VOB and cell IDs of the
//             IFO's own menu cell address table; bit 2 run PatchTitleStarts on
//             the patched video manager; bit 3 NTSC (else PAL); bit 4 run
//             PatchTitleStarts on the input file unpatched, whatever kind of
//             IFO it is and whatever the patches answered
//   byte 1    number of cells (at most kMaxCells)
//   byte 2    options: bit 0 skip buttonless clips, bit 1 one-second stills,
//             bit 2 infinite stills; bits 3-5 number of titlesets whose files
//             grow or shrink (their growth moves the start sectors)
//   8 bytes per cell: VOB ID (2), cell ID, flags, length in sectors (2),
//             VOBUs, audio streams
//   the rest  the IFO file
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_common.h"
#include "ifo/address_tables.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"

namespace {

constexpr int kMaxCells = 64;
constexpr std::size_t kCellRecord = 8;
constexpr std::size_t kHeader = 3;
// Sectors a titleset's files gain (odd numbers) or lose (even), per titleset
// number.
constexpr std::int64_t kGrowthStep = 977;

// What a patch refused, from its error messages.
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

// Cells laid end to end from sector 0, as the rewrite records them; with
// `mirror`, the VOB and cell IDs of the menu cell address table of that IFO
// file (read from its bytes, so that no image counts the reads).
MenuCellTables MakeTables(const std::uint8_t* rec, int nCells, const ByteSpan* mirror) {
    MenuCellTables t;
    std::size_t cadt = 0;
    bool useCadt = false;
    if (mirror != nullptr) {
        std::uint32_t sector = ReadBe32(*mirror, kIfoMenuCellAdt);
        cadt = std::size_t{sector} * kIfoSectorSize;
        useCadt = sector != 0 && Fits(mirror->size(), cadt, kCadtHeader);
    }
    std::uint32_t next = 0;
    for (int k = 0; k < nCells; ++k, rec += kCellRecord) {
        CellKey key{static_cast<std::uint16_t>(rec[0] << 8 | rec[1]), rec[2]};
        if (useCadt) {
            std::size_t entry = cadt + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(k);
            key.vobId = ReadBe16(*mirror, entry + kCadtVobId);
            key.cellId = ReadU8(*mirror, entry + kCadtCellId);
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

// The growth of every family: the video manager's `vmgGrowth`, then
// `titlesets` titlesets that gain and lose in turn.
std::vector<std::int64_t> Growth(std::int64_t vmgGrowth, int titlesets) {
    std::vector<std::int64_t> growth(kMaxTitlesets + 1, 0);
    growth[0] = vmgGrowth;
    for (int n = 1; n <= titlesets; ++n)
        growth[static_cast<std::size_t>(n)] = (n % 2 ? 1 : -1) * n * kGrowthStep;
    return growth;
}

// PatchTitleStarts on `vmg` as VIDEO_TS.IFO, with `original` as the video
// manager it came from: when it succeeds the image keeps its length and
// differs from `vmg` only in the start sectors of TT_SRPT entries. When
// `sound` (CheckIfoImage accepted the video manager it comes from), it does
// not refuse the file as damaged.
void CheckTitleStarts(const IfoImage& vmg, const IfoImage& original,
                      const std::vector<std::int64_t>& growth, bool sound) {
    ByteSpan before = vmg.contents();
    IfoImage image(std::vector<std::uint8_t>(before.begin(), before.end()), "VIDEO_TS.IFO");
    g_refusals = Refusals{};
    Status status = PatchTitleStarts(image, original, growth);
    if (status != Status::kOk && status != Status::kFailed)
        fuzz::Fail("PatchTitleStarts answered neither kOk nor kFailed");
    if (sound && g_refusals.damaged)
        fuzz::Fail("PatchTitleStarts refused as damaged what CheckIfoImage accepted");
    if (status != Status::kOk) return;
    if (image.Overran()) fuzz::Fail("PatchTitleStarts succeeded on an image it overran");
    ByteSpan after = image.contents();
    if (after.size() != before.size()) fuzz::Fail("PatchTitleStarts changed the IFO's length");
    // The result with the start sector fields of the title table put back as
    // they were must be the input.
    std::vector<std::uint8_t> restored(after.begin(), after.end());
    std::size_t table = static_cast<std::size_t>(ReadBe32(before, kVmgTtSrpt)) * kIfoSectorSize;
    std::size_t count = ReadBe16(before, table);
    for (std::size_t k = 0; k < count; ++k) {
        std::size_t pos = table + kTtSrptHeader + kTtSrptEntrySize * k + kTtSrptStartSector;
        if (Fits(restored.size(), pos, 4)) std::memcpy(&restored[pos], &before[pos], 4);
    }
    if (std::memcmp(restored.data(), before.data(), before.size()) != 0)
        fuzz::Fail("PatchTitleStarts changed a byte outside the title start sectors");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::SilenceLogs();
    ErrorSink = RecordError;
    if (size < kHeader) return 0;
    bool isVmg = (data[0] & 1) != 0;
    int nCells = std::min<int>(data[1], kMaxCells);
    std::size_t header = kHeader + kCellRecord * static_cast<std::size_t>(nCells);
    if (size < header) return 0;
    const std::vector<std::uint8_t> input(data + header, data + size);
    IfoImage image(input, isVmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
    const ByteSpan mirror(input);
    MenuCellTables t = MakeTables(data + kHeader, nCells, (data[0] & 2) ? &mirror : nullptr);

    TvStandard standard = (data[0] & 8) ? TvStandard::kNtsc : TvStandard::kPal;
    ShrinkOptions options;
    options.skipButtonlessClips = (data[2] & 1) != 0;
    options.oneSecondStill = ((data[2] >> 1) & 1) != 0;
    options.infiniteStills = ((data[2] >> 2) & 1) != 0;
    int titlesets = (data[2] >> 3) & 7;

    bool sound = CheckedSound(image, isVmg);
    // The video manager as authored, for the title starts.
    std::optional<IfoImage> authored;
    if ((data[0] & 16) || (isVmg && (data[0] & 4))) authored.emplace(input, "VIDEO_TS.IFO");
    // The title table of any file, patched or not: the title starts are read
    // from whatever stands as VIDEO_TS.IFO.
    if (data[0] & 16) {
        const IfoImage& original = *authored;
        bool soundVmg = isVmg ? sound : CheckedSound(original, true);
        CheckTitleStarts(original, original, Growth(0, titlesets), soundVmg);
    }

    std::size_t capacity = image.capacity();
    FamilySizes sizes;
    sizes.isVmg = isVmg;
    sizes.menuSectors = t.vobus.empty() ? 0 : t.playback.back().lastSector + 1;
    sizes.titleSectors = isVmg ? 0 : titlesets * kGrowthStep;
    g_refusals = Refusals{};
    Status result = PatchIfo(image, t, sizes, options, standard);
    if (result != Status::kOk && result != Status::kFailed)
        fuzz::Fail("a patch answered neither kOk nor kFailed");
    if (image.capacity() != capacity) fuzz::Fail("the image changed its capacity");
    if (image.length() > image.capacity()) fuzz::Fail("the IFO length passed the image");
    if (result == Status::kOk && image.Overran()) fuzz::Fail("a patch succeeded on an overrun");
    if (sound && g_refusals.damaged)
        fuzz::Fail("a patch refused as damaged what CheckIfoImage accepted");
    if (sound && result != Status::kOk && !g_refusals.cannotGrow)
        fuzz::Fail("a patch refused what CheckIfoImage accepted, not for the VOB's VOBUs");
    if (result != Status::kOk || !isVmg || (data[0] & 4) == 0) return 0;

    // The title start sectors on the patched video manager, which gained or
    // lost what its IFO did (twice: IFO and BUP) and its menu VOB.
    std::int64_t ifoGrowth = static_cast<std::int64_t>(image.length() / kIfoSectorSize) -
                             static_cast<std::int64_t>(input.size() / kIfoSectorSize);
    CheckTitleStarts(image, *authored, Growth(2 * ifoGrowth + sizes.menuSectors, titlesets), sound);
    return 0;
}
