// Fuzz target: one menu VOB through the whole per-VOB pipeline (cell reader,
// still-cell analysis, writer, subpicture fix) and the cell and VOBU tables it
// fills for the IFO update.
//
// Input: byte 0 selects the options, the rest is the VOB file.
//   bit 0     keep audio
//   bits 1-2  frame selection: 0, 85, 100 or 9999 (largest I-frame)
//   bit 3     subpicture stop fix off
//   bit 4     preview all cells
#include <cstdint>
#include <cstring>

#include "fuzz_common.h"
#include "menu_processor.h"
#include "vob/cell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string in = fuzz::ScratchPath("in.vob");
    static const std::string out = fuzz::ScratchPath("out.vob");
    fuzz::SilenceLogs();
    if (size < 1) return 0;
    fuzz::ScratchCleanup cleanup{in, out};
    static const int kFrames[4] = {0, 85, 100, kFrameSelectLargest};
    int keepAudio = data[0] & 1;
    int frameSelect = kFrames[(data[0] >> 1) & 3];
    if (!fuzz::WriteWhole(in, data + 1, size - 1)) return 0;

    CMenuProcessor engine;
    ShrinkOptions options;
    options.fixSubpictures = (data[0] & 8) == 0;
    options.previewAllCells = ((data[0] >> 4) & 1) != 0;
    engine.SetOptions(options);
    engine.ResetVobState();
    Result<int> rewritten = engine.RewriteVob(in.c_str(), out.c_str(), keepAudio, frameSelect);
    int result = rewritten.ok() ? rewritten.value() : -1;

    if (rewritten.ok() && result < 0) fuzz::Fail("RewriteVob answered a negative size");
    if (rewritten.status() == Status::kEnd) fuzz::Fail("RewriteVob answered the end of the file");
    const MenuCellTables& tables = engine.cellTables;
    if (tables.playback.size() != tables.keys.size() ||
        tables.addresses.size() != tables.keys.size() || tables.info.size() != tables.keys.size())
        fuzz::Fail("the cell tables differ in length");
    if (result >= 0) {
        long long written = fuzz::FileSize(out);
        if (written != static_cast<long long>(result) * static_cast<long long>(kSectorSize))
            fuzz::Fail("RewriteVob's sector count differs from the file it wrote");
        // Every recorded cell and VOBU lies inside the written file.
        for (const CellPlaybackPatch& p : tables.playback) {
            if (p.lastSector < p.firstSector || p.lastSector >= static_cast<std::uint32_t>(result))
                fuzz::Fail("a recorded cell lies outside the written VOB");
        }
        for (std::uint32_t vobu : tables.vobus)
            if (vobu >= static_cast<std::uint32_t>(result))
                fuzz::Fail("a recorded VOBU lies outside the written VOB");
    }
    return 0;
}
