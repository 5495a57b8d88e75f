// The command line of quorvane-cli.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "shrink_options.h"

enum class Command { kNone, kScan, kProcess, kRestore, kVerify };

struct CliOptions {
    Command command = Command::kNone;
    // The DVD in hand: the first DIR given (a run over several DVDs sets it
    // to each in turn).
    std::string dvd;
    // process, restore and verify: every DIR given, and the folders of
    // --recursive, below which every DVD is taken.
    std::vector<std::string> dvds;
    std::vector<std::string> roots;
    bool help = false;
    bool version = false;
    bool quiet = false;
    // scan, process and verify: JSON on standard output in place of the
    // messages.
    bool json = false;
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
