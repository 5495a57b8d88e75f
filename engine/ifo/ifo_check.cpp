#include "ifo/ifo_check.h"

#include <cstring>

bool CheckIfoImage(const IfoImage& image, bool isVmg, IfoProblem* problem) {
    const char* id = isVmg ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS";
    bool ok = image.length() >= kIfoHeaderSize;
    for (std::size_t i = 0; ok && i < 12; ++i)
        ok = image.U8(i) == static_cast<std::uint8_t>(id[i]);
    if (!ok) {
        problem->english = std::string("it does not begin with ") + id;
        problem->french = std::string("il ne commence pas par ") + id;
    }
    return ok;
}
