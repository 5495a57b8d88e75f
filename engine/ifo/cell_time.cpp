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
constexpr std::int32_t kDecimalBase = 10;

std::int32_t FromBcdByte(std::uint8_t b) {
    return (b & kBcdLowDigit) + kDecimalBase * (b >> kBcdDigitBits);
}

// A BCD byte holds two decimal digits: a counter beyond 99 (only hours can
// grow that far, summed over many cells) or below 0 is written at the limit.
std::uint8_t ToBcdByte(std::int32_t value) {
    value = std::clamp(value, 0, kLargestBcdByte);
    return static_cast<std::uint8_t>((value / kDecimalBase) << kBcdDigitBits |
                                     value % kDecimalBase);
}

std::int32_t FramesPerSecond(TvStandard standard) {
    return standard == TvStandard::kPal ? kPalFramesPerSecond : kNtscFramesPerSecond;
}

}  // namespace

void CellTime::FromBcd(std::span<const std::uint8_t, kBcdSize> bcd) {
    hours = FromBcdByte(bcd[kBcdHours]);
    minutes = FromBcdByte(bcd[kBcdMinutes]);
    seconds = FromBcdByte(bcd[kBcdSeconds]);
    std::uint8_t last = bcd[kBcdFrames];
    frames = (last & kBcdLowDigit) + kDecimalBase * ((last >> kBcdDigitBits) & kBcdFrameTens);
    TvStandard coded = (last & kBcdRateMask) == kBcdRate25 ? TvStandard::kPal : TvStandard::kNtsc;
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

void CellTime::ToBcd(std::span<std::uint8_t, kBcdSize> bcd, TvStandard standard) const {
    bcd[kBcdHours] = ToBcdByte(hours);
    bcd[kBcdMinutes] = ToBcdByte(minutes);
    bcd[kBcdSeconds] = ToBcdByte(seconds);
    bcd[kBcdFrames] =
        static_cast<std::uint8_t>(ToBcdByte(std::min(frames, kLargestBcdFrames)) |
                                  (standard == TvStandard::kPal ? kBcdRate25 : kBcdRate30));
}
