// Decodes the MPEG-2 video of a menu VOB with libmpeg2, as a player would, to
// check what a rewrite produced.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CellRange {
    std::uint16_t vobId = 0;
    std::uint8_t cellId = 0;
    int firstSector = 0;  // its first nav pack
    int lastSector = 0;
    int navPacks = 0;
    int videoPacks = 0;
    int audioPacks = 0;  // every kind Classify calls audio, MPEG audio included
    int subpicturePacks = 0;
    int mpegAudioPacks = 0;  // MPEG audio (stream 0xC0..0xC7), which a DVD menu may carry too
};

// The cells of a VOB as its nav packs delimit them, in file order.
std::vector<CellRange> CellsOf(const std::string& vobPath);

// The video elementary stream of sectors [first, last] of a VOB.
std::vector<std::uint8_t> VideoStream(const std::string& vobPath, int firstSector, int lastSector);

struct DecodedVideo {
    int pictures = 0;  // pictures handed out for display
    int iPictures = 0;
    int invalid = 0;  // decoder states that reported broken data
    int sequenceEnds = 0;
    int width = 0, height = 0;
    std::vector<std::uint64_t> iPictureHashes;  // of the luma plane, display order
    std::vector<std::uint64_t> pictureHashes;   // every picture's, display order
};

DecodedVideo DecodeVideo(const std::vector<std::uint8_t>& stream);
