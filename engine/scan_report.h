// What the front ends say about the DVD the engine has loaded: the scan's
// summary line and the table of the menu VOBs' sizes, with the menu VOBs'
// file names they use.
#pragma once

#include <string>

class CMenuProcessor;

// The file name of menu VOB `index`: VIDEO_TS.VOB for 0 (and below), else
// VTS_nn_0.VOB.
std::string MenuVobFileName(int index);

// "Scanned FOLDER -- N VTS found - Total X.XXMB" in `language` (kEnglish or
// kFrench): the DVD folder, the number of menu VOB indexes up to the last one
// found, and the sectors of the menus in MB. Whole (not cut to a message
// buffer) and without a line feed.
std::string ScanSummary(const CMenuProcessor& engine, int language);

// The rows of the menu table (ReportMenuTable), one per menu VOB index.
enum class MenuTableRow {
    kNone,       // not shown: no menu VOB and no titleset
    kMenu,       // a menu VOB: its sectors and its titles
    kEmptyFile,  // a menu VOB that holds no whole sector: no menu
    kNoMenu,     // a titleset without a menu VOB: its titles
};
MenuTableRow MenuTableRowOf(const CMenuProcessor& engine, int index);

// On InfoSink, in both languages: a header line, then for each menu VOB that
// is there its sectors and MB and its titles' MB ("empty file" for one that
// holds no whole sector), and for each titleset of the DVD without a menu its
// titles' MB.
void ReportMenuTable(const CMenuProcessor& engine);
