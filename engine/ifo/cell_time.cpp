#include "ifo/cell_time.h"

#include <algorithm>

#include "format/video_standard.h"

namespace {

std::int32_t FromBcdByte(std::uint8_t b) {
    return (b & 0x0F) + 10 * (b >> 4);
}

// A BCD byte holds two decimal digits: a counter beyond 99 (only hours can
// grow that far, summed over many cells) or below 0 is written at the limit.
std::uint8_t ToBcdByte(std::int32_t value) {
    value = std::clamp(value, 0, 99);
    return static_cast<std::uint8_t>((value / 10) * 16 + value % 10);
}

bool IsPal(TvStandard standard) {
    return standard == TvStandard::kPal;
}

}  // namespace

void CellTime::FromBcd(std::span<const std::uint8_t, 4> bcd) {
    hours = FromBcdByte(bcd[0]);
    minutes = FromBcdByte(bcd[1]);
    seconds = FromBcdByte(bcd[2]);
    frames = (bcd[3] & 0x0F) + 10 * ((bcd[3] >> 4) & 0x03);
    rate = (bcd[3] & kBcdRateMask) == kBcdRate25 ? 1 : 2;
}

void CellTime::FromTicks(std::int32_t ticks, TvStandard standard) {
    const std::int32_t frameTicks = IsPal(standard) ? 3600 : 3003;
    const std::int32_t perSecond = IsPal(standard) ? 25 : 30;
    // A cell whose end PTM lies before its start PTM (a broken nav pack)
    // has no playing time to speak of.
    std::int32_t wholeFrames = std::max(ticks, 0) / frameTicks;
    frames = wholeFrames % perSecond;
    std::int32_t wholeSeconds = wholeFrames / perSecond;
    seconds = wholeSeconds % 60;
    minutes = (wholeSeconds / 60) % 60;
    hours = wholeSeconds / 3600;
    rate = static_cast<std::int32_t>(standard);
}

void CellTime::Add(const CellTime& other, TvStandard standard) {
    const std::int32_t perSecond = IsPal(standard) ? 25 : 30;
    hours += other.hours;
    minutes += other.minutes;
    seconds += other.seconds;
    frames += other.frames;
    seconds += frames / perSecond;
    frames %= perSecond;
    minutes += seconds / 60;
    seconds %= 60;
    hours += minutes / 60;
    minutes %= 60;
}

void CellTime::ToBcd(std::span<std::uint8_t, 4> bcd, TvStandard standard) const {
    bcd[0] = ToBcdByte(hours);
    bcd[1] = ToBcdByte(minutes);
    bcd[2] = ToBcdByte(seconds);
    // Frames stay below 40 so that they never reach the frame-rate bits.
    bcd[3] = static_cast<std::uint8_t>(ToBcdByte(std::min(frames, 39)) |
                                       (IsPal(standard) ? kBcdRate25 : kBcdRate30));
}
