// The program's one optional command-line argument: a DVD folder or a file in
// it; a menu VOB file name selects that menu alone. Qt-free.
#pragma once

#include <string>

struct CommandLineChoice {
    bool hasPath = false;
    // The argument as given: not lower-cased, so that a case-sensitive file
    // system still finds it.
    std::string path;
    // -1: no menu named. 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB. An index outside
    // 0..99 names no menu at all (kNoSuchMenu): every menu is deselected.
    int vob = -1;
};

constexpr int kNoSuchMenu = 100;

// Only the first argument counts (argv[1]); the rest are ignored.
CommandLineChoice ParseCommandLine(int argc, const char* const* argv);
CommandLineChoice ParseCommandLineArgument(const std::string& argument);
