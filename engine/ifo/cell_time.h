// The DVD playback time of a cell or a PGC: hours, minutes, seconds and
// frames, stored in an IFO as four BCD bytes. The fourth byte carries the
// frame-rate code in its top two bits (01 = 25 frames per second, 11 = 30)
// and the frame count in its low six bits.
#pragma once

#include <cstdint>
#include <span>

#include "format/video_standard.h"

// Frame-rate codes in the top bits of the fourth BCD byte.
constexpr std::uint8_t kBcdRate25 = 0x40;
constexpr std::uint8_t kBcdRate30 = 0xC0;
constexpr std::uint8_t kBcdRateMask = 0xC0;

struct CellTime {
    std::int32_t hours = 0;
    std::int32_t minutes = 0;
    std::int32_t seconds = 0;
    std::int32_t frames = 0;
    std::int32_t rate = 2;  // 1 = PAL (25 frames per second), 2 = NTSC (30)

    // Reads four BCD bytes; `rate` is 1 for the 25-frame code, else 2.
    void FromBcd(std::span<const std::uint8_t, 4> bcd);
    // A count of 90 kHz ticks, in frames of `standard` (PAL:
    // 3600 ticks, 25 per second; otherwise NTSC: 3003 ticks, 30 per second).
    void FromTicks(std::int32_t ticks, TvStandard standard);
    // Adds the counters of `other` and carries frames, seconds and minutes
    // at the frame rate of `standard`.
    void Add(const CellTime& other, TvStandard standard);
    // Writes four BCD bytes with the frame-rate code of `standard` (not
    // `rate`).
    void ToBcd(std::span<std::uint8_t, 4> bcd, TvStandard standard) const;
};
