// What a Process job made of each menu VOB, as the front ends report it: one
// record per menu, taken when the job is done with that menu.
#pragma once

#include <cstdint>
#include <vector>

#include "log.h"

enum class MenuJobStatus {
    kOk,      // rewritten and its IFO patched: it goes into place with the job's commit
    kFailed,  // its IFO or VOB could not be used: left as it was
    kSkipped  // not selected, not reached, or in hand when the job was stopped: left as it was
};

// The cells of the menu VOB in hand, as the rewrite wrote them.
struct CellCounts {
    int cells = 0;     // cells written to the new menu VOB
    int stills = 0;    // of those, rebuilt as a still picture
    int animated = 0;  // of those, copied as they were (no still frame could be made)
};

struct MenuJobRecord {
    int index = -1;  // 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB
    MenuJobStatus status = MenuJobStatus::kSkipped;
    bool selected = false;
    // The menu VOB as scanned (the original: its backup copy where there is
    // one), in sectors.
    std::int32_t sectorsBefore = 0;
    // Its new size where the job rewrote it; else the size of the menu VOB in
    // the DVD folder, which the job left as it was.
    std::int32_t sectorsAfter = 0;
    CellCounts counts;
    // The notes, warnings and errors given while the job was on this menu.
    std::vector<LoggedMessage> messages;
};
