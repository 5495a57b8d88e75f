// Placeholder until the whole-IFO check lands.
#pragma once

#include <string>

#include "ifo/ifo_image.h"

struct IfoProblem {
    std::string english;
    std::string french;
};
bool CheckIfoImage(const IfoImage& image, bool isVmg, IfoProblem* problem);
