// The BCD playback time: reading, converting 90 kHz ticks, adding with carries
// and writing with the frame-rate code of the video standard.
#include <gtest/gtest.h>

#include <array>

#include "format/video_standard.h"
#include "ifo/cell_time.h"

namespace {

using Bcd = std::array<std::uint8_t, 4>;

// Checks CellTime against hand-worked values: four BCD bytes read into digits, frames and a rate
// code, 90 kHz ticks split into whole frames, two times added, and a time written back as BCD. The
// fixture holds no state, so each test builds its own times and the tests may run in any order.
// Results are compared as arrays of ints, so one failure shows the whole time rather than a single
// field. The last test joins the steps: ticks to time, time to bytes, bytes back to time.
class CellTimeTest : public ::testing::Test {};

constexpr TvStandard kPal = TvStandard::kPal;
constexpr TvStandard kNtsc = TvStandard::kNtsc;
constexpr TvStandard kUnknown = TvStandard::kUnknown;

struct BcdCase {
    Bcd bcd;
    int hours, minutes, seconds, frames, rate;
};

TEST_F(CellTimeTest, FromBcdReadsDigitsFramesAndRateCode) {
    // The last byte holds two things: the top two bits are the rate code and the low six the
    // frames in BCD. 0x67 is 01 and 0x27, so rate 1 and 27 frames; 0xD8 is 11 and 0x18, so rate 2
    // and 18 frames.
    const BcdCase cases[] = {
        {{0x01, 0x23, 0x45, 0x67}, 1, 23, 45, 27, 1},   // code 01: 25 fps, frames 2|7
        {{0x12, 0x59, 0x59, 0xD8}, 12, 59, 59, 18, 2},  // code 11: 30 fps
        {{0x00, 0x00, 0x00, 0x29}, 0, 0, 0, 29, 2},     // code 00 is not 25 fps
        {{0x00, 0x00, 0x00, 0x80}, 0, 0, 0, 0, 2},      // code 10 neither
        {{0x99, 0x00, 0x10, 0x40}, 99, 0, 10, 0, 1},
    };
    for (const BcdCase& c : cases) {
        CellTime t;
        t.FromBcd(c.bcd);
        EXPECT_EQ((std::array<int, 5>{t.hours, t.minutes, t.seconds, t.frames, t.rate}),
                  (std::array<int, 5>{c.hours, c.minutes, c.seconds, c.frames, c.rate}))
            << int(c.bcd[0]) << " " << int(c.bcd[3]);
    }
}

TEST_F(CellTimeTest, AFreshTimeIsZeroNtsc) {
    CellTime t;
    EXPECT_EQ((std::array<int, 5>{t.hours, t.minutes, t.seconds, t.frames, t.rate}),
              (std::array<int, 5>{0, 0, 0, 0, 2}));
}

struct TickCase {
    TvStandard standard;
    int ticks;
    int hours, minutes, seconds, frames;
};

TEST_F(CellTimeTest, FromTicksCountsWholeFramesOfTheVideoStandard) {
    // A part frame is dropped: 3600 * 3 + 3599 ticks beyond 61 seconds is still frame 3, and 3002
    // ticks is one short of the first NTSC frame of 3003.
    const TickCase cases[] = {
        {kPal, 90000 * 61 + 3600 * 3 + 3599, 0, 1, 1, 3},
        {kNtsc, 3003 * (30 * 3725 + 29), 1, 2, 5, 29},
        {kNtsc, 3002, 0, 0, 0, 0},
        // Unknown standard: counted as NTSC.
        {kUnknown, 3003 * 31, 0, 0, 1, 1},
        // A cell whose end lies before its start plays for no time.
        {kPal, -90000, 0, 0, 0, 0},
    };
    for (const TickCase& c : cases) {
        CellTime t;
        t.FromTicks(c.ticks, c.standard);
        EXPECT_EQ((std::array<int, 5>{t.hours, t.minutes, t.seconds, t.frames, t.rate}),
                  (std::array<int, 5>{c.hours, c.minutes, c.seconds, c.frames,
                                      static_cast<int>(c.standard)}))
            << c.ticks;
    }
}

TEST_F(CellTimeTest, AddCarriesFramesSecondsAndMinutesButNotHours) {
    CellTime a;
    // 24 + 1 reaches the 25 frames of a PAL second, so the carry runs through 59 seconds and 59
    // minutes into 98 + 2 + 1 = 101 hours, which do not wrap.
    a.FromBcd(Bcd{0x98, 0x59, 0x59, 0x64});  // 98:59:59 frame 24
    CellTime b;
    b.FromBcd(Bcd{0x02, 0x00, 0x00, 0x41});  // 2:00:00 frame 1
    a.Add(b, kPal);
    EXPECT_EQ((std::array<int, 4>{a.hours, a.minutes, a.seconds, a.frames}),
              (std::array<int, 4>{101, 0, 0, 0}));
    CellTime c;
    c.FromBcd(Bcd{0x00, 0x00, 0x00, 0xE9});  // frame 29
    CellTime one;
    one.FromBcd(Bcd{0x00, 0x00, 0x00, 0xC1});
    c.Add(one, kNtsc);
    EXPECT_EQ((std::array<int, 4>{c.hours, c.minutes, c.seconds, c.frames}),
              (std::array<int, 4>{0, 0, 1, 0}));
    EXPECT_EQ(c.rate, 2) << "rate unchanged";
}

TEST_F(CellTimeTest, ToBcdWritesTheCodeOfTheVideoStandardNotTheRateField) {
    CellTime t;
    t.hours = 12;
    t.minutes = 34;
    t.seconds = 56;
    t.frames = 24;
    // Set to differ from the NTSC code, so that writing this field instead of the argument would
    // give 0x64 where 0xE4 is expected.
    t.rate = 1;
    const std::pair<TvStandard, Bcd> cases[] = {
        {kPal, {0x12, 0x34, 0x56, 0x64}},
        {kNtsc, {0x12, 0x34, 0x56, 0xE4}},
        {kUnknown, {0x12, 0x34, 0x56, 0xE4}},
    };
    for (const auto& [standard, expected] : cases) {
        Bcd out{};
        t.ToBcd(out, standard);
        EXPECT_EQ(out, expected) << static_cast<int>(standard);
    }
}

TEST_F(CellTimeTest, ToBcdKeepsHoursBeyondTwoDigitsAtNinetyNine) {
    CellTime t;
    t.hours = 150;
    Bcd out{};
    t.ToBcd(out, kNtsc);
    EXPECT_EQ(out, (Bcd{0x99, 0x00, 0x00, 0xC0}));
}

TEST_F(CellTimeTest, TicksWrittenAsBcdReadBackTheSame) {
    CellTime t;
    // 5025 seconds are 1:23:45, and 3600 * 17 adds 17 PAL frames; the last byte is then 0x40 |
    // 0x17 = 0x57.
    t.FromTicks(90000 * (3600 + 23 * 60 + 45) + 3600 * 17, kPal);
    Bcd out{};
    t.ToBcd(out, kPal);
    EXPECT_EQ(out, (Bcd{0x01, 0x23, 0x45, 0x57}));
    CellTime back;
    back.FromBcd(out);
    EXPECT_EQ((std::array<int, 5>{back.hours, back.minutes, back.seconds, back.frames, back.rate}),
              (std::array<int, 5>{1, 23, 45, 17, 1}));
}

}  // namespace
