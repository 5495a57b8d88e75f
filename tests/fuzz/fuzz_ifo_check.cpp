// Fuzz target: CheckIfoImage and the patch chain on arbitrary bytes, in
// memory. The input is an IFO file, taken as a video manager and as a
// titleset's IFO in turn.
//
// CheckIfoImage either refuses the IFO, naming the problem in both languages,
// or accepts it having read nothing outside it. An IFO it accepts then takes
// the patches with the cell tables of a menu VOB that is just as the IFO
// describes it (every cell of its menu cell address table where it was, the
// VOBUs of its menu VOBU map): they must all succeed, whatever the bytes, and
// the title start sectors of a video manager that nothing moved must stay as
// they are.
//
// Input: the IFO file.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_common.h"
#include "ifo/address_tables.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"

namespace {

// Enough cells to walk every table without making a run quadratic.
constexpr int kMaxCells = 256;

bool g_damaged = false;

void RecordError(const char* text, int language) {
    if (language == kEnglish && std::strstr(text, " is damaged: ") != nullptr) g_damaged = true;
}

// The menu VOB as the IFO describes it: each entry of its menu C_ADT, with
// the sectors the entry gives, and each VOBU of its menu VOBU map.
MenuCellTables DescribedTables(const IfoImage& image) {
    MenuCellTables t;
    std::size_t table = 0;
    std::uint32_t last = 0;
    IfoProblem ignored;
    std::uint32_t cadt = image.Be32(kIfoMenuCellAdt);
    if (cadt != 0 && LocateCellAdt(image, cadt, &table, &last, &ignored)) {
        int cells = std::min(CellAdtEntries(last), kMaxCells);
        for (int k = 0; k < cells; ++k) {
            std::size_t entry = table + kCadtHeader + kCadtEntrySize * static_cast<std::size_t>(k);
            CellAddress a{image.Be16(entry + kCadtVobId), image.U8(entry + kCadtCellId),
                          image.Be32(entry + kCadtStartSector), image.Be32(entry + kCadtEndSector)};
            t.addresses.push_back(a);
            t.keys.push_back(CellKey{a.vobId, a.cellId});
            t.playback.push_back(
                CellPlaybackPatch{0, 0, a.startSector, a.startSector, a.endSector});
            t.info.push_back(CellInfo{});
        }
    }
    std::size_t map = 0;
    std::uint32_t admap = image.Be32(kIfoMenuVobuAdmap);
    if (admap != 0 && LocateVobuMap(image, admap, &map, &last, &ignored)) {
        int vobus = MapEntries(last);
        for (int k = 0; k < vobus; ++k)
            t.vobus.push_back(
                image.Be32(map + kAdmapHeader + kAdmapEntrySize * static_cast<std::size_t>(k)));
    }
    return t;
}

void CheckOne(const std::vector<std::uint8_t>& input, bool isVmg) {
    IfoImage image(input, isVmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
    IfoProblem problem;
    if (!CheckIfoImage(image, isVmg, &problem)) {
        if (problem.english.empty() || problem.french.empty())
            fuzz::Fail("CheckIfoImage refused an IFO without naming the problem");
        return;
    }
    if (image.Overran()) fuzz::Fail("CheckIfoImage accepted an IFO it read past the end of");
    MenuCellTables tables = DescribedTables(image);
    if (image.Overran()) fuzz::Fail("an accepted IFO's tables run past its end");
    FamilySizes sizes;
    sizes.isVmg = isVmg;
    sizes.menuSectors = static_cast<std::int64_t>(input.size() % 1000);
    sizes.titleSectors = static_cast<std::int64_t>(input.size());
    g_damaged = false;
    Status status = PatchIfo(image, tables, sizes, ShrinkOptions{}, TvStandard::kPal);
    if (status != Status::kOk) fuzz::Fail("the patches refused an IFO CheckIfoImage accepted");
    if (g_damaged) fuzz::Fail("a patch called damaged an IFO CheckIfoImage accepted");
    if (image.length() != input.size()) fuzz::Fail("a map of its own VOBUs changed the length");
    if (!isVmg) return;
    const IfoImage original(input, "VIDEO_TS.IFO");
    std::vector<std::int64_t> noGrowth(kMaxTitlesets + 1, 0);
    if (PatchTitleStarts(image, original, noGrowth) != Status::kOk)
        fuzz::Fail("the title starts refused a patched video manager CheckIfoImage accepted");
    IfoImage unpatched(input, "VIDEO_TS.IFO");
    if (PatchTitleStarts(unpatched, original, noGrowth) != Status::kOk)
        fuzz::Fail("the title starts refused a video manager CheckIfoImage accepted");
    ByteSpan after = unpatched.contents();
    if (!std::equal(after.begin(), after.end(), input.begin(), input.end()))
        fuzz::Fail("title starts that nothing moved changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::SilenceLogs();
    ErrorSink = RecordError;
    const std::vector<std::uint8_t> input(data, data + size);
    CheckOne(input, true);
    CheckOne(input, false);
    return 0;
}
