// DVD-Video images for the tests: made with genisoimage from a folder, and
// read back through libudfread, independently of the program's own reader.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/fixture.h"

// genisoimage on PATH, or "" when it is missing.
std::string GenisoimagePath();
bool InCi();

// In a test body: skips the test where genisoimage is missing (fails it under CI=true, where
// scripts/install-deps.sh has installed it).
#define QUORVANE_NEED_GENISOIMAGE()                                                         \
    do {                                                                                    \
        if (GenisoimagePath().empty()) {                                                    \
            if (InCi()) FAIL() << "genisoimage is missing";                                 \
            GTEST_SKIP() << "genisoimage is missing (scripts/install-deps.sh installs it)"; \
        }                                                                                   \
    } while (false)

// genisoimage -quiet OPTIONS -o IMAGE FOLDER (FOLDER holds VIDEO_TS for -dvd-video).
CliRun MakeImage(const std::vector<std::string>& options, const std::string& folder,
                 const std::string& image);
// A DVD-Video image of the DVD in `folder`, as a user masters one.
CliRun MakeDvdImage(const std::string& folder, const std::string& image);

// Every entry of the image's UDF file system by its path from the root
// ("VIDEO_TS/VIDEO_TS.IFO"; a folder ends in '/', with size -1), with its size.
// Empty when the image has no UDF file system libudfread can read.
std::map<std::string, long long> UdfTree(const std::string& image);

// The sector of the image where the file at `path` ("VIDEO_TS/VTS_03_0.BUP") begins; -1 when
// there is none.
long long UdfFileSector(const std::string& image, const std::string& path);

// The names of the entries of `folder` (not below it), sorted.
std::vector<std::string> FolderEntries(const std::string& folder);
