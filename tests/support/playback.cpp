/*
 * Runs the player program on a DVD folder, sorts its output lines by prefix and offers reduced
 * views of them for comparison. Play fills a PlaybackTranscript; MenusButtonsAndTitles and
 * WithoutPauses filter its nav lines, and CellMeasures parses its measure lines into numbers. Play
 * does not judge the exit status, it only passes it on with the error text.
 */
#include "support/playback.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "support/fixture.h"

namespace {

bool StartsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

PlaybackTranscript Play(const std::string& dvdFolder, const std::string& script,
                        const std::vector<std::string>& options) {
    std::vector<std::string> args = {QUORVANE_DVD_PLAY_PATH};
    args.insert(args.end(), options.begin(), options.end());
    // Options come before the folder, and the script follows -e as one argument, even when it is
    // empty.
    args.insert(args.end(), {dvdFolder, "-e", script});
    CliRun run = RunProgram(args);
    PlaybackTranscript t;
    t.status = run.status;
    t.err = run.err;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        if (StartsWith(line, "NAV ")) {
            t.nav.push_back(line.substr(4));
        } else if (StartsWith(line, "MEASURE ")) {
            t.measure.push_back(line.substr(8));
        } else {
            t.other.push_back(line);
        }
    }
    return t;
}

std::vector<std::string> MenusButtonsAndTitles(const PlaybackTranscript& t) {
    // The pattern needs " pg=", so " pgc=1" stays: "VTSM vts=1 pgc=1 pg=2 cell=2" becomes "VTSM
    // vts=1 pgc=1".
    static const std::regex cellPart(" pg=[0-9]+ cell=[0-9]+");
    std::vector<std::string> out;
    for (const std::string& line : t.nav) {
        // Only these kinds pass, so loop and still lines fall out here too. "stop" has no trailing
        // space, so a line with nothing after it matches.
        bool keep = StartsWith(line, "enter ") || StartsWith(line, "menu ") ||
                    StartsWith(line, "step ") || StartsWith(line, "end ") ||
                    StartsWith(line, "stop");
        if (keep) out.push_back(std::regex_replace(line, cellPart, ""));
    }
    return out;
}

std::vector<std::string> WithoutPauses(const std::vector<std::string>& nav) {
    std::vector<std::string> kept;
    for (const std::string& line : nav)
        if (!StartsWith(line, "loop ") && !StartsWith(line, "still ")) kept.push_back(line);
    return kept;
}

std::vector<CellMeasure> CellMeasures(const PlaybackTranscript& transcript) {
    std::vector<CellMeasure> cells;
    for (const std::string& line : transcript.measure) {
        if (!StartsWith(line, "cell ")) continue;
        // In "cell VTSM vts=1 pgc=1 pg=2 cell=2 sectors=40", `where` is the text between "cell "
        // and " sectors=", and the fields are read from "sectors=40" on. That keeps the "cell=2"
        // of the position out of the fields. Lines without " sectors=" are skipped.
        std::size_t at = line.find(" sectors=");
        if (at == std::string::npos) continue;
        CellMeasure m;
        m.where = line.substr(5, at - 5);
        std::istringstream fields(line.substr(at + 1));
        for (std::string field; fields >> field;) {
            std::size_t eq = field.find('=');
            if (eq == std::string::npos) continue;
            std::string key = field.substr(0, eq);
            // Keys not listed below are ignored, and absent ones keep their 0.
            long value = std::atol(field.c_str() + eq + 1);
            if (key == "sectors") m.sectors = value;
            if (key == "pictures") m.pictures = static_cast<int>(value);
            if (key == "errors") m.errors = static_cast<int>(value);
            if (key == "audio") m.audio = static_cast<int>(value);
            if (key == "subpictures") m.subpictures = static_cast<int>(value);
        }
        cells.push_back(m);
    }
    return cells;
}

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\n";
    return s;
}

const std::vector<FixtureWalk> kFixtureWalks = {
    {"ntsc_multi",
     "activate 2; activate 2; activate 1; activate 3; activate 3; activate 2; activate 1; "
     "activate 1"},
    {"pal_mplex", "activate 2; activate 1"},
    {"vmg_only", "activate 1"},
    {"mp2_menu_audio", "activate 2; activate 1"},
    {"pgc_still_time", "activate 1; activate 1"},
    // Titleset 3's menu is reached by a title search (title 3 calls it).
    {"tsets_only", "activate 1; activate 2; title 3; activate 1; activate 2; title 2"},
    // No menu, so no step is ever taken: titles 1 and 2 play, then playback stops.
    {"no_menu", ""},
};
