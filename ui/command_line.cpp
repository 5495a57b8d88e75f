/*
 * Turns the program's first argument into a path and a menu index, matching names on a lower-cased
 * copy so that case does not matter while the path keeps its own.
 */
#include "command_line.h"

#include <cctype>
#include <cstdio>

#include "engine/menu_processor.h"

namespace {

std::string Lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

CommandLineChoice ParseCommandLineArgument(const std::string& argument) {
    CommandLineChoice choice;
    choice.hasPath = true;
    choice.path = argument;
    std::string lower = Lower(argument);
    if (lower == "video_ts.vob") {
        choice.vob = 0;
        return choice;
    }
    if (lower.find(".vob") == std::string::npos) return choice;
    std::string folder, name, extension;
    SplitPath(lower, &folder, &name, &extension);
    // "vts_%d_0": matched as soon as the number is read, so a title VOB
    // (VTS_03_1.VOB) names its titleset's menu too.
    int index = -1;
    // VTS_03_1.VOB gives 3; vts_120_0.vob gives 120, past the last menu, and so kNoSuchMenu. A
    // name that does not fit the pattern leaves vob at -1.
    if (std::sscanf(name.c_str(), "vts_%d", &index) == 1)
        choice.vob = index >= 0 && index < kMenuVobCount ? index : kNoSuchMenu;
    return choice;
}

CommandLineChoice ParseCommandLine(int argc, const char* const* argv) {
    if (argc < 2 || argv[1] == nullptr) return CommandLineChoice{};
    return ParseCommandLineArgument(argv[1]);
}
