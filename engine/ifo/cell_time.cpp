#include "ifo/cell_time.h"

#include <algorithm>

namespace {

// Ticks of the 90 kHz clock per frame, and frames per second.
constexpr std::int32_t kPalFrameTicks = 3600;
constexpr std::int32_t kNtscFrameTicks = 3003;
constexpr std::int32_t kPalFramesPerSecond = 25;
constexpr std::int32_t kNtscFramesPerSecond = 30;
constexpr std::int32_t kSecondsPerMinute = 60;
constexpr std::int32_t kMinutesPerHour = 60;
constexpr std::int32_t kLargestBcdByte = 99;
// Frames are written below 40, so that they never reach the frame-rate bits.
constexpr std::int32_t kLargestBcdFrames = 39;
constexpr std::uint8_t kBcdLowDigit = 0x0F;
constexpr std::uint8_t kBcdFrameTens = 0x03;  // the tens of frames, below the rate bits
constexpr int kBcdDigitBits = 4;

std::int32_t FromBcdByte(std::uint8_t b) {
    return (b & kBcdLowDigit) + 10 * (b >> kBcdDigitBits);
}

// A BCD byte holds two decimal digits: a counter beyond 99 (only hours can
// grow that far, summed over many cells) or below 0 is written at the limit.
std::uint8_t ToBcdByte(std::int32_t value) {
    value = std::clamp(value, 0, kLargestBcdByte);
    return static_cast<std::uint8_t>((value / 10) << kBcdDigitBits | value % 10);
}

std::int32_t FramesPerSecond(TvStandard standard) {
    return standard == TvStandard::kPal ? kPalFramesPerSecond : kNtscFramesPerSecond;
}

}  // namespace

void CellTime::FromBcd(std::span<const std::uint8_t, 4> bcd) {
    hours = FromBcdByte(bcd[0]);
    minutes = FromBcdByte(bcd[1]);
    seconds = FromBcdByte(bcd[2]);
    frames = (bcd[3] & kBcdLowDigit) + 10 * ((bcd[3] >> kBcdDigitBits) & kBcdFrameTens);
    TvStandard coded = (bcd[3] & kBcdRateMask) == kBcdRate25 ? TvStandard::kPal : TvStandard::kNtsc;
    rate = static_cast<std::int32_t>(coded);
}

void CellTime::FromTicks(std::int32_t ticks, TvStandard standard) {
    const std::int32_t frameTicks = standard == TvStandard::kPal ? kPalFrameTicks : kNtscFrameTicks;
    const std::int32_t perSecond = FramesPerSecond(standard);
    // A cell whose end PTM lies before its start PTM (a broken nav pack)
    // has no playing time to speak of.
    std::int32_t wholeFrames = std::max(ticks, 0) / frameTicks;
    frames = wholeFrames % perSecond;
    std::int32_t wholeSeconds = wholeFrames / perSecond;
    seconds = wholeSeconds % kSecondsPerMinute;
    minutes = (wholeSeconds / kSecondsPerMinute) % kMinutesPerHour;
    hours = wholeSeconds / (kSecondsPerMinute * kMinutesPerHour);
    rate = static_cast<std::int32_t>(standard);
}

void CellTime::Add(const CellTime& other, TvStandard standard) {
    const std::int32_t perSecond = FramesPerSecond(standard);
    hours += other.hours;
    minutes += other.minutes;
    seconds += other.seconds;
    frames += other.frames;
    seconds += frames / perSecond;
    frames %= perSecond;
    minutes += seconds / kSecondsPerMinute;
    seconds %= kSecondsPerMinute;
    hours += minutes / kMinutesPerHour;
    minutes %= kMinutesPerHour;
}

void CellTime::ToBcd(std::span<std::uint8_t, 4> bcd, TvStandard standard) const {
    bcd[0] = ToBcdByte(hours);
    bcd[1] = ToBcdByte(minutes);
    bcd[2] = ToBcdByte(seconds);
    bcd[3] = static_cast<std::uint8_t>(ToBcdByte(std::min(frames, kLargestBcdFrames)) |
                                       (standard == TvStandard::kPal ? kBcdRate25 : kBcdRate30));
}
