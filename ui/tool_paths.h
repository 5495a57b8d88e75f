// The paths of the DVD compression tool, the software player and the five
// user tools, with the user tools' display names (the file-name part of their
// paths). The main window holds them and keeps them in its settings; the
// tool-paths dialog edits them in place.
#pragma once

#include <string>

struct CToolPaths {
    std::string m_szShrink;
    std::string m_szPreview;
    std::string m_szToolPath[5];
    std::string m_szToolName[5];
};
