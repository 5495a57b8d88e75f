// The remembered frame choices of one DVD and their file, IFrameData.txt in
// the settings folder: the DVD folder's path on the first line, then one line
// "VOB-ID cell-ID menu-VOB-index position" per choice. Plain C++.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct FrameChoice {
    std::int32_t vobId = 0;
    std::int32_t cellId = 0;
    std::int32_t vobIndex = 0;  // 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB
    std::int32_t position = 0;  // >= 0 sector of the chosen I-frame; -1 kill; -2 keep
};

constexpr int kMaxFrameChoices = 1024;
constexpr std::int32_t kChoiceKill = -1;
constexpr std::int32_t kChoiceKeep = -2;

// The file's name in the settings folder.
constexpr const char* kFrameChoicesFile = "IFrameData.txt";

// Reads the records of `text` into out[0..capacity). The first line (ended by
// LF or CR LF) must equal `dvdPath` exactly, or nothing is read. Records are
// four whitespace-separated decimal integers in the 32-bit range; reading stops
// at the end of the text, at the first record that is not four such integers,
// or when `capacity` records are held. Returns the number of records read.
int ParseFrameChoices(std::string_view text, const std::string& dvdPath, FrameChoice* out,
                      int capacity);

// The file's text for `count` records.
std::string FormatFrameChoices(const std::string& dvdPath, const FrameChoice* choices, int count);

// Reads the file at `path`. Returns -1 when it cannot be opened (the caller's
// table is then left as it is), otherwise the number of records read. At most
// kMaxFrameChoiceBytes of the file are looked at.
int ReadFrameChoicesFile(const std::string& path, const std::string& dvdPath, FrameChoice* out,
                         int capacity);
constexpr std::size_t kMaxFrameChoiceBytes = 4u << 20;

// Writes the file through a temporary name and renames it into place, so an
// interrupted write never leaves half a file. False when it cannot be written.
bool WriteFrameChoicesFile(const std::string& path, const std::string& dvdPath,
                           const FrameChoice* choices, int count);
