/*
 * Checks that a DVD folder is exactly what processing some set of menu families leaves behind, and
 * that it still plays the same. AllOrNothing infers the set from the files that differ from the
 * original, gets a reference tree for it from Processed, which runs the CLI on a fresh copy, and
 * compares the two with TreeDifferences. References stay cached in done_ for the life of the
 * object. Playback is judged separately, by PlaysAsBefore.
 */
#include "support/families.h"

#include <cstdio>
#include <filesystem>

#include "support/fixture.h"
#include "support/playback.h"

namespace fs = std::filesystem;

namespace {

// Both name forms are 12 characters long: "VIDEO_TS.IFO" and "VTS_03_0.VOB", with '_' at index 6
// and '.' at index 8. Names are relative paths, so a copy such as "QuorvaneBackup/VIDEO_TS.IFO"
// fails on its length alone. The digits themselves are not checked.
bool IsDvdFile(const std::string& name) {
    if (name.size() != 12) return false;
    std::string ext = name.substr(9);
    if (ext != "IFO" && ext != "VOB" && ext != "BUP") return false;
    return name.compare(0, 9, "VIDEO_TS.") == 0 ||
           (name.compare(0, 4, "VTS_") == 0 && name[6] == '_' && name[8] == '.');
}

std::string MenuVob(int family) {
    if (family == 0) return "VIDEO_TS.VOB";
    char name[16];
    std::snprintf(name, sizeof name, "VTS_%02d_0.VOB", family);
    return name;
}

}  // namespace

DvdTree DvdFiles(const DvdTree& tree) {
    DvdTree out;
    for (const auto& [name, bytes] : tree)
        if (IsDvdFile(name)) out[name] = bytes;
    return out;
}

std::string NonDvdFiles(const DvdTree& tree) {
    std::string out;
    for (const auto& entry : tree)
        if (!IsDvdFile(entry.first)) out += (out.empty() ? "" : " ") + entry.first;
    return out;
}

std::string StagedOrTemporary(const DvdTree& tree) {
    std::string out;
    for (const auto& entry : tree)
        if (entry.first.find(".quorvane-") != std::string::npos)
            out += (out.empty() ? "" : " ") + entry.first;
    return out;
}

// Compares contents, so a menu VOB of equal size but other bytes counts too. A family whose menu
// VOB is absent from either tree is left out.
std::set<int> ShrunkFamilies(const DvdTree& now, const DvdTree& original) {
    std::set<int> out;
    for (int family = 0; family < 100; ++family) {
        auto was = original.find(MenuVob(family));
        auto is = now.find(MenuVob(family));
        if (was != original.end() && is != now.end() && was->second != is->second)
            out.insert(family);
    }
    return out;
}

std::string MenuNames(const std::set<int>& families) {
    std::string out;
    for (auto it = families.rbegin(); it != families.rend(); ++it)
        out += (out.empty() ? "" : ", ") + MenuVob(*it);
    return out;
}

// Each difference starts with a blank, so the result can be put straight after a caller's colon.
std::string TreeDifferences(const DvdTree& tree, const DvdTree& expected) {
    std::string out;
    for (const auto& [name, bytes] : expected) {
        auto it = tree.find(name);
        if (it == tree.end())
            out += " missing " + name;
        else if (it->second != bytes)
            out += " changed " + name;
    }
    for (const auto& entry : tree)
        if (expected.count(entry.first) == 0) out += " extra " + entry.first;
    return out;
}

ProcessedReferences::ProcessedReferences(std::function<void(const std::string&)> make)
    : make_(std::move(make)) {}

// The result refers into done_. Map nodes stay where they are when others are added, so a caller
// may hold one reference while asking for another set, as AllOrNothing does with the original.
const DvdTree& ProcessedReferences::Processed(const std::set<int>& families) {
    auto it = done_.find(families);
    if (it != done_.end()) return it->second;
    TempDir dir;
    const std::string root = dir.path() + "/dvd";
    make_(root);
    if (!families.empty()) {
        std::vector<std::string> args = {"process"};
        // {0, 3} becomes "process --only 0 --only 3 ROOT". The empty set skips the run altogether,
        // which yields the original.
        for (int family : families)
            args.insert(args.end(), {"--only", std::to_string(family)});
        args.push_back(root);
        CliRun run = RunCli(args);
        if (run.status != 0) std::fprintf(stderr, "reference run failed:\n%s", run.err.c_str());
    }
    return done_[families] = DvdFiles(TreeContents(root + "/VIDEO_TS"));
}

std::string ProcessedReferences::AllOrNothing(const DvdTree& now) {
    const DvdTree files = DvdFiles(now);
    const DvdTree& original = Original();
    // A titleset whose cells all stay as they were keeps its menu VOB but not
    // its IFO: any changed file of a titleset's family marks it processed. The
    // video manager's IFO changes with the titles' start sectors too, so a VMG
    // whose menu VOB is the same is tried both ways.
    std::set<int> shrunk = ShrunkFamilies(files, original);
    for (const auto& [name, bytes] : files) {
        auto was = original.find(name);
        bool changed = was == original.end() || was->second != bytes;
        // Index 7 is the digit after the second '_', so "VTS_03_0.IFO" marks family 3 while a
        // title VOB such as "VTS_03_1.VOB" marks nothing.
        if (changed && name.compare(0, 4, "VTS_") == 0 && name[7] == '0')
            shrunk.insert(std::stoi(name.substr(4, 2)));
    }
    // With shrunk = {3} the candidates are {3} and {0, 3}; once 0 is in the set there is only the
    // one.
    std::vector<std::set<int>> candidates = {shrunk};
    if (shrunk.count(0) == 0) {
        candidates.push_back(shrunk);
        candidates.back().insert(0);
    }
    std::string differences;
    for (const std::set<int>& families : candidates) {
        std::string d = TreeDifferences(files, Processed(families));
        if (d.empty()) return "";
        // Only the first candidate's differences are kept, as that is the set read off the files
        // themselves; the second can still turn the answer into "".
        if (differences.empty())
            differences = "against the run on just {" + MenuNames(families) + "}:" + d;
    }
    return differences;
}

const char* const kNtscMultiWalk =
    "activate 2; activate 2; activate 1; activate 3; activate 3; activate 2; activate 1; "
    "activate 1";

std::string PlaysAsBefore(const std::string& root, const std::string& script,
                          const std::vector<std::string>& expected) {
    PlaybackTranscript t = Play(root, script);
    // Without a finished run there is no transcript worth comparing, so this returns at once.
    // Decoding errors and navigation differences are collected together.
    if (t.status != 0) return "the player failed: " + t.err;
    std::string out;
    for (const CellMeasure& m : CellMeasures(t))
        if (m.errors != 0) out += "decoding errors in " + m.where + "\n";
    std::vector<std::string> met = MenusButtonsAndTitles(t);
    if (met != expected) {
        out += "navigation differs; met:\n";
        for (const std::string& line : met)
            out += line + "\n";
    }
    return out;
}
