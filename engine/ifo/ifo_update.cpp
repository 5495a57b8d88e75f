// Writing the patched IFO and BUP files and the title start sectors.
#include "menu_processor.h"

int CMenuProcessor::UpdateIfo(const char* /*source*/, const char* /*destination*/, bool /*isVmg*/) {
    return 0;  // the IFO patches come with the IFO maintenance
}

int CMenuProcessor::UpdateVmgTitleSectors() {
    return 0;
}
