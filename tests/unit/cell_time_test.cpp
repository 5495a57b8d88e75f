// The BCD playback time: reading, converting 90 kHz ticks, adding with carries
// and writing with the frame-rate code of the video standard.
#include <gtest/gtest.h>

#include <array>

#include "ifo/cell_time.h"
#include "vob/cell.h"

namespace {

using Bcd = std::array<std::uint8_t, 4>;

class CellTimeTest : public ::testing::Test {
protected:
    void SetUp() override { saved_ = VideoStandard.load(); }
    void TearDown() override { VideoStandard = saved_; }
    int saved_ = 0;
};

struct BcdCase {
    Bcd bcd;
    int hours, minutes, seconds, frames, rate;
};

TEST_F(CellTimeTest, FromBcdReadsDigitsFramesAndRateCode) {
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
    int standard;
    int ticks;
    int hours, minutes, seconds, frames;
};

TEST_F(CellTimeTest, FromTicksCountsWholeFramesOfTheVideoStandard) {
    const TickCase cases[] = {
        {kStandardPal, 90000 * 61 + 3600 * 3 + 3599, 0, 1, 1, 3},
        {kStandardNtsc, 3003 * (30 * 3725 + 29), 1, 2, 5, 29},
        {kStandardNtsc, 3002, 0, 0, 0, 0},
        // Unknown standard: counted as NTSC.
        {kStandardUnknown, 3003 * 31, 0, 0, 1, 1},
        // A cell whose end lies before its start plays for no time.
        {kStandardPal, -90000, 0, 0, 0, 0},
    };
    for (const TickCase& c : cases) {
        VideoStandard = c.standard;
        CellTime t;
        t.FromTicks(c.ticks);
        EXPECT_EQ((std::array<int, 5>{t.hours, t.minutes, t.seconds, t.frames, t.rate}),
                  (std::array<int, 5>{c.hours, c.minutes, c.seconds, c.frames, c.standard}))
            << c.ticks;
    }
}

TEST_F(CellTimeTest, AddCarriesFramesSecondsAndMinutesButNotHours) {
    VideoStandard = kStandardPal;
    CellTime a;
    a.FromBcd(Bcd{0x98, 0x59, 0x59, 0x64});  // 98:59:59 frame 24
    CellTime b;
    b.FromBcd(Bcd{0x02, 0x00, 0x00, 0x41});  // 2:00:00 frame 1
    a.Add(b);
    EXPECT_EQ((std::array<int, 4>{a.hours, a.minutes, a.seconds, a.frames}),
              (std::array<int, 4>{101, 0, 0, 0}));
    VideoStandard = kStandardNtsc;
    CellTime c;
    c.FromBcd(Bcd{0x00, 0x00, 0x00, 0xE9});  // frame 29
    CellTime one;
    one.FromBcd(Bcd{0x00, 0x00, 0x00, 0xC1});
    c.Add(one);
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
    t.rate = 1;
    const std::pair<int, Bcd> cases[] = {
        {kStandardPal, {0x12, 0x34, 0x56, 0x64}},
        {kStandardNtsc, {0x12, 0x34, 0x56, 0xE4}},
        {kStandardUnknown, {0x12, 0x34, 0x56, 0xE4}},
    };
    for (const auto& [standard, expected] : cases) {
        VideoStandard = standard;
        Bcd out{};
        t.ToBcd(out);
        EXPECT_EQ(out, expected) << standard;
    }
}

TEST_F(CellTimeTest, ToBcdKeepsHoursBeyondTwoDigitsAtNinetyNine) {
    VideoStandard = kStandardNtsc;
    CellTime t;
    t.hours = 150;
    Bcd out{};
    t.ToBcd(out);
    EXPECT_EQ(out, (Bcd{0x99, 0x00, 0x00, 0xC0}));
}

TEST_F(CellTimeTest, TicksWrittenAsBcdReadBackTheSame) {
    VideoStandard = kStandardPal;
    CellTime t;
    t.FromTicks(90000 * (3600 + 23 * 60 + 45) + 3600 * 17);
    Bcd out{};
    t.ToBcd(out);
    EXPECT_EQ(out, (Bcd{0x01, 0x23, 0x45, 0x57}));
    CellTime back;
    back.FromBcd(out);
    EXPECT_EQ((std::array<int, 5>{back.hours, back.minutes, back.seconds, back.frames, back.rate}),
              (std::array<int, 5>{1, 23, 45, 17, 1}));
}

}  // namespace
