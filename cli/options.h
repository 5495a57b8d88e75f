// The command line of quorvane-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shrink_options.h"

enum class Command { kNone, kScan, kProcess, kRestore };

struct CliOptions {
    Command command = Command::kNone;
    std::string dvd;
    bool help = false;
    bool version = false;
    bool quiet = false;
    // The value of the last valid --lang (en or fr); found before the rest of
    // the line is read, so that a usage error anywhere on it is told in that
    // language.
    std::optional<std::string> lang;
    // process: the job's options, from their defaults, and the menus to
    // process (empty: every one)
    ShrinkOptions shrink;
    std::vector<int> only;
    // process --output: the DVD-Video image written from the processed DVD
    // (empty: none; the DVD folder is processed in place).
    std::string output;
};

// Parses argv. On a usage error returns false and sets `error` to an English
// and a French explanation (`errorFr`).
bool ParseCommandLine(int argc, const char* const* argv, CliOptions* options, std::string* error,
                      std::string* errorFr);
