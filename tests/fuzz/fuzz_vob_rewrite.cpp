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

    VideoStandard = kStandardUnknown;
    CMenuProcessor engine;
    engine.m_bFixSubPic = (data[0] & 8) ? 0 : 1;
    engine.m_nPreviewAllCells = (data[0] >> 4) & 1;
    engine.ResetVobState();
    int result = engine.RewriteVob(in.c_str(), out.c_str(), keepAudio, frameSelect);

    if (result < -1) fuzz::Fail("RewriteVob answered below -1");
    if (engine.m_nCells < 0 || engine.m_nCells > engine.m_nCellCapacity)
        fuzz::Fail("cell count outside the cell tables");
    if (engine.m_nVobus < 0 || engine.m_nVobus > engine.m_nVobuCapacity)
        fuzz::Fail("VOBU count outside the VOBU list");
    if (result >= 0) {
        long long written = fuzz::FileSize(out);
        if (written != static_cast<long long>(result) * static_cast<long long>(kSectorSize))
            fuzz::Fail("RewriteVob's sector count differs from the file it wrote");
        // Every recorded cell and VOBU lies inside the written file.
        for (int k = 0; k < engine.m_nCells; ++k) {
            const CellPlaybackPatch& p = engine.m_pCellPlayback[k];
            if (p.lastSector < p.firstSector || p.lastSector >= static_cast<std::uint32_t>(result))
                fuzz::Fail("a recorded cell lies outside the written VOB");
        }
        for (int k = 0; k < engine.m_nVobus; ++k)
            if (engine.m_pVobuAddr[k] >= static_cast<std::uint32_t>(result))
                fuzz::Fail("a recorded VOBU lies outside the written VOB");
    }
    return 0;
}
