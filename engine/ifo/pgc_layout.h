// Where the menu PGCs of an IFO lie: the PGCI unit table, its language units
// and their PGCs, each checked against the file before anything reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class IfoImage;
struct IfoProblem;

// PGCI unit table (VMGM_PGCI_UT / VTSM_PGCI_UT).
constexpr std::size_t kPgciUtLuCount = 0;   // 16 bits
constexpr std::size_t kPgciUtHeader = 8;    // the LU search pointers follow
constexpr std::size_t kLuSearchSize = 8;    // language code, reserved, existence, offset
constexpr std::size_t kLuSearchOffset = 4;  // 32 bits, from the start of the table
// Language unit.
constexpr std::size_t kLuPgcCount = 0;       // 16 bits
constexpr std::size_t kLuHeader = 8;         // the PGC search pointers follow
constexpr std::size_t kPgcSearchSize = 8;    // entry id, reserved, parental mask, offset
constexpr std::size_t kPgcSearchOffset = 4;  // 32 bits, from the start of the LU
// Program chain.
constexpr std::size_t kPgcCellCount = 3;        // 8 bits
constexpr std::size_t kPgcPlaybackTime = 4;     // BCD time
constexpr std::size_t kPgcAudioControl = 0x0C;  // 8 entries of 16 bits
constexpr std::size_t kPgcAudioControlSize = 16;
constexpr std::size_t kPgcStillTime = 0xA3;           // 8 bits: seconds held after the last cell
constexpr std::size_t kPgcCellPlaybackOffset = 0xE8;  // 16 bits, from the start of the PGC
constexpr std::size_t kPgcCellPositionOffset = 0xEA;  // 16 bits, from the start of the PGC
constexpr std::size_t kPgcHeaderSize = 0xEC;          // the fixed part of a PGC
// Cell playback information (C_PBI), one entry of C_PBIT.
constexpr std::size_t kCpbiSize = 24;
constexpr std::size_t kCpbiCategory = 0;
constexpr std::size_t kCpbiStillTime = 2;
constexpr std::size_t kCpbiCommand = 3;
constexpr std::size_t kCpbiPlaybackTime = 4;
constexpr std::size_t kCpbiFirstVobuStart = 8;
constexpr std::size_t kCpbiLastVobuStart = 16;
constexpr std::size_t kCpbiLastVobuEnd = 20;
// Cell position information (C_POSI), one entry of C_POSIT.
constexpr std::size_t kCposiSize = 4;
constexpr std::size_t kCposiVobId = 0;   // 16 bits
constexpr std::size_t kCposiCellId = 3;  // 8 bits

// One menu PGC: LU and PGC index (0-based), and byte positions in the image.
struct PgcPlace {
    int lu = 0;
    int pgc = 0;
    std::size_t pos = 0;
    int cells = 0;
    std::size_t playback = 0;  // C_PBIT
    std::size_t position = 0;  // C_POSIT
};

// Every PGC of the PGCI unit table at `sector`, in LU and PGC order. False,
// with the damage named in *problem, when any of it lies outside the file.
bool LocateMenuPgcs(const IfoImage& image, std::uint32_t sector, std::vector<PgcPlace>* pgcs,
                    IfoProblem* problem);
