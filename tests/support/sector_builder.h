// Builds menu VOB sectors in memory, so each test case is a few lines of data.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "format/layout.h"

using Sector = std::array<std::uint8_t, kSectorSize>;

struct ButtonSpec {
    int x0 = 0, x1 = 100, y0 = 0, y1 = 50;
    std::array<std::uint8_t, 8> command = {0x30, 0x02, 0, 0, 0, 0x01, 0, 0};  // JumpTT 1
};

// The default ButtonSpec's command jumps to a title: a useful command.
struct NavSpec {
    std::uint64_t scr = 0;  // SCR base, 90 kHz
    std::uint16_t vobId = 1;
    std::uint8_t cellId = 1;
    std::uint32_t sPtm = 0, ePtm = 0;
    std::uint32_t firstRefEa = 0;  // VOBU_1STREF_EA, relative to the nav pack
    std::uint32_t vobuEa = 0;
    std::uint16_t hliSs = 1;
    std::vector<ButtonSpec> buttons;  // BTN_NS = buttons.size() unless btnNs is set
    std::optional<std::uint8_t> btnNs;
    std::uint8_t forcedButton = 0;
};

Sector MakeNavPack(const NavSpec& nav);

struct PesSpec {
    std::uint64_t scr = 0;
    std::optional<std::uint32_t> pts;
    std::optional<std::uint32_t> dts;
    std::uint8_t extraHeaderBytes = 0;  // stuffing inside the PES header
    std::vector<std::uint8_t> payload;  // placed at the payload start
    // Fill the rest of the packet with this byte (0xAA never forms a start code).
    std::uint8_t fill = 0xAA;
};

Sector MakeVideoPack(const PesSpec& pes);
// Private stream 1: `substream` is written as the first payload byte.
Sector MakePrivate1Pack(const PesSpec& pes, std::uint8_t substream);
// MPEG audio: `streamId` 0xC0..0xDF.
Sector MakeMpegAudioPack(const PesSpec& pes, std::uint8_t streamId = 0xC0);
Sector MakePaddingPack(std::uint64_t scr);
Sector MakeBlankSector();

// MPEG-2 video syntax fragments.
std::vector<std::uint8_t> SequenceHeader(int width, int height);
std::vector<std::uint8_t> GopHeader(bool closed);
// picture_coding_type: 1 I, 2 P, 3 B.
std::vector<std::uint8_t> PictureHeader(int codingType, int temporalReference = 0);
std::vector<std::uint8_t> Concat(std::initializer_list<std::vector<std::uint8_t>> parts);

void SetScr(Sector& s, std::uint64_t base, std::uint16_t ext = 0);

// A temporary file holding the given sectors, positioned at its start; closed
// and removed by the destructor.
class TempVob {
public:
    explicit TempVob(const std::vector<Sector>& sectors);
    TempVob();  // an empty file open for writing and reading
    ~TempVob();
    TempVob(const TempVob&) = delete;
    TempVob& operator=(const TempVob&) = delete;
    std::FILE* file() const { return file_; }
    const std::string& path() const { return path_; }
    std::vector<Sector> ReadAll() const;

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};
