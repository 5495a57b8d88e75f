// Runs quorvane-dvd-play (tests/playback) on a DVD folder and splits its
// transcript: NAV lines must be the same for an original DVD and its processed
// copy, MEASURE lines (sectors read, pictures decoded, decoding errors, ...)
// differ. tests/playback/README.md describes both.
#pragma once

#include <string>
#include <vector>

struct PlaybackTranscript {
    int status = -1;                   // exit status: 0 ran, 1 dvdnav error, 2 usage
    std::string err;                   // standard error
    std::vector<std::string> nav;      // NAV lines, without "NAV "
    std::vector<std::string> measure;  // MEASURE lines, without "MEASURE "
    std::vector<std::string> other;    // any other line of standard output (none expected)
};

// Plays `dvdFolder` (the folder holding VIDEO_TS, or VIDEO_TS itself) following
// `script` (steps separated by newlines or ';'; empty: up to the first menu).
PlaybackTranscript Play(const std::string& dvdFolder, const std::string& script,
                        const std::vector<std::string>& options = {});

// The NAV lines without the pauses ("loop ..." and "still N" lines): what
// stays the same when a looping menu becomes an infinite still.
std::vector<std::string> WithoutPauses(const std::vector<std::string>& nav);

// What a viewer meets: the PGCs entered, the menus reached with their buttons,
// the steps taken and how the run ended, without where in a PGC a menu was
// met (a skipped intro clip moves the menu from a PGC's second cell to its
// first) and without pauses (a looping menu becomes a still). An original DVD
// and its processed copy give the same lines for the same script.
std::vector<std::string> MenusButtonsAndTitles(const PlaybackTranscript& transcript);

// One "MEASURE cell ..." line: a cell played from its entry to where it was
// left.
struct CellMeasure {
    std::string where;  // "VTSM vts=1 pgc=1 pg=2 cell=2"
    long sectors = 0;
    int pictures = 0;
    int errors = 0;
    int audio = 0;        // audio packs
    int subpictures = 0;  // subpicture packs
};
std::vector<CellMeasure> CellMeasures(const PlaybackTranscript& transcript);

// The lines, each ended by a newline: a transcript as one text for messages.
std::string JoinedLines(const std::vector<std::string>& lines);

// A script for each fixture that reaches every menu and enters the titles.
struct FixtureWalk {
    const char* fixture;
    const char* script;
};
extern const std::vector<FixtureWalk> kFixtureWalks;
