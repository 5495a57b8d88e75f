/*
 * Checks the sector format helpers: the coding of SCR and PTS time stamps, the sorting of packs
 * into kinds, the start code search, and the TV standard read from a sequence header. Packs come
 * from the sector builders, so a test names only the bytes it cares about. The clock tests compare
 * before and after values around the carry at 300 and the wrap of the 32-bit base, and the start
 * code search is compared with a plain loop over many ranges.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "format/sector.h"
#include "support/sector_builder.h"

TEST(ScrCodec, EncodeDecodeRoundTripKeepsEveryBitAndMarkers) {
    // The values include both ends of each field: extension 0 and 299, a base of zero and of all
    // ones, and bit 32 clear and set. A bit lost where the base is split around a marker shows up
    // in the round trip.
    const ScrValue cases[] = {
        {0, 0, 0}, {299, 0xFFFFFFFF, 1}, {86, 0x12345678, 0}, {1, 0x80000001, 1}};
    for (const ScrValue& in : cases) {
        std::uint16_t high;
        std::uint32_t low;
        EncodeScr(in, &high, &low);
        // The top two bits are masked and must read 01, the prefix of an MPEG-2 pack header's
        // clock field.
        EXPECT_EQ(high & 0xC000, 0x4000) << "'01' prefix";
        EXPECT_EQ(high & 0x0400, 0x0400) << "marker";
        EXPECT_EQ(low & 0x04000401u, 0x04000401u) << "markers 26, 10, 0";
        ScrValue out = DecodeScr(high, low);
        EXPECT_EQ(out.m_wExt, in.m_wExt);
        EXPECT_EQ(out.m_dwBase, in.m_dwBase);
        EXPECT_EQ(out.m_byBase32, in.m_byBase32);
    }
}

// The extension counts 0..299 ticks of 27 MHz; reaching 300 carries one into
// the 90 kHz base. The base wraps at bit 31 and leaves bit 32 as it was.
struct ScrStep {
    ScrValue before;
    ScrValue after;
};

// Compares field by field, so that a failure tells whether the extension, the base or bit 32 went
// wrong.
void ExpectScr(const ScrValue& got, const ScrValue& want) {
    EXPECT_EQ(got.m_wExt, want.m_wExt);
    EXPECT_EQ(got.m_dwBase, want.m_dwBase);
    EXPECT_EQ(got.m_byBase32, want.m_byBase32);
}

TEST(ScrCodec, AdvanceAddsOnePackTimeWithCarry) {
    // One pack time: 146 base ticks and 86 extension ticks.
    const ScrStep cases[] = {
        {{0, 1000, 0}, {86, 1146, 0}},
        {{213, 1000, 0}, {299, 1146, 0}},  // 299: the last extension before a carry
        {{214, 1000, 0}, {0, 1147, 0}},    // 214 + 86 = 300 exactly
        {{250, 1000, 0}, {36, 1147, 0}},   // 250 + 86 - 300
        {{299, 1000, 1}, {85, 1147, 1}},
        {{0, 0xFFFFFFF0, 0}, {86, 0xFFFFFFF0u + 146, 0}},  // wraps at bit 31
        {{213, 0xFFFFFF6D, 1}, {299, 0xFFFFFFFF, 1}},
        {{214, 0xFFFFFF6D, 1}, {0, 0, 1}},  // the carry wraps the base; bit 32 untouched
    };
    for (const ScrStep& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.m_wExt << "/" << c.before.m_dwBase);
        ScrValue scr = c.before;
        // AdvanceScr changes its argument in place, so it works on a copy. NextScrTick, tested
        // below, returns the new value.
        AdvanceScr(&scr);
        ExpectScr(scr, c.after);
    }
}

TEST(ScrCodec, NextTickCarriesIntoTheBaseAtThreeHundred) {
    const ScrStep cases[] = {
        {{0, 7, 0}, {1, 7, 0}},
        {{298, 7, 0}, {299, 7, 0}},
        {{299, 7, 0}, {0, 8, 0}},  // 299 + 1
        {{299, 0xFFFFFFFF, 1}, {0, 0, 1}},
        {{299, 0xFFFFFFFF, 0}, {0, 0, 0}},
    };
    for (const ScrStep& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before.m_wExt << "/" << c.before.m_dwBase);
        ExpectScr(NextScrTick(c.before), c.after);
    }
}

TEST(PtsCodec, DecodesWhatTheBuilderEncodes) {
    // The all-ones values fill the PTS groups on both sides of the marker bits, so a wrong shift
    // or mask changes the result.
    for (std::uint32_t pts : {0u, 90000u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        Sector s = MakeVideoPack({.pts = pts});
        EXPECT_EQ(DecodePts(ByteSpan(&s[kPesHeaderData], 5)), pts);
        // The upper four bits 0010 mark a PES header that carries a PTS without a DTS.
        EXPECT_EQ(s[kPesHeaderData] >> 4, 0x2);
    }
}

TEST(Classify, KindsFromTheFirstPacket) {
    struct Case {
        Sector sector;
        SectorKind kind;
        std::uint8_t substream;
    };
    // Private stream 1 is told apart by its substream byte, with 0x20 and 0x3F as the ends of the
    // subpicture range. With extra header bytes the substream byte lies further on, so its place
    // has to come from the header length. The MPEG audio builder takes other stream IDs too, which
    // gives the neighbours 0xBF and 0xE0 of the audio range.
    const Case cases[] = {
        {MakeNavPack({}), kKindNav, 0},
        {MakeVideoPack({}), kKindVideo, 0},
        {MakePrivate1Pack({}, 0x80), kKindAudio, 0x80},
        {MakePrivate1Pack({}, 0xA7), kKindAudio, 0xA7},
        {MakePrivate1Pack({}, 0x20), kKindSubpicture, 0x20},
        {MakePrivate1Pack({}, 0x3F), kKindSubpicture, 0x3F},
        {MakePrivate1Pack({}, 0x88), kKindOther, 0},  // DTS is not treated as audio
        {MakePrivate1Pack({.extraHeaderBytes = 3}, 0x81), kKindAudio, 0x81},
        // MPEG audio: the stream ID stands for the substream.
        {MakeMpegAudioPack({}, 0xC0), kKindAudio, 0xC0},
        {MakeMpegAudioPack({.pts = 9000}, 0xC7), kKindAudio, 0xC7},
        {MakeMpegAudioPack({}, 0xDF), kKindAudio, 0xDF},
        {MakeMpegAudioPack({}, 0xE0), kKindVideo, 0},
        {MakeMpegAudioPack({}, 0xBF), kKindOther, 0},  // private stream 2 outside a nav pack
        {MakePaddingPack(0), kKindPadding, 0},
        {MakeBlankSector(), kKindBlank, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value that no case expects. A Classify that left the substream unset would
        // fail, also for the kinds that must report 0.
        std::uint8_t sub = 0xEE;
        EXPECT_EQ(Classify(c.sector, &sub), c.kind);
        EXPECT_EQ(sub, c.substream);
    }
}

TEST(FindStartCode, AgreesWithAPlainScanOnEveryRange) {
    // Short random buffers rich in 00 and 01 bytes, every (from, limit) pair.
    std::uint32_t seed = 12345;
    // A fixed seed and a simple generator give the same buffers on each run, so a failure can be
    // repeated. The callers shift by 16 because the low bits of such a generator repeat after a
    // short period.
    auto next = [&] { return seed = seed * 1103515245u + 12345u; };
    for (int round = 0; round < 300; ++round) {
        std::vector<std::uint8_t> buf(24);
        // A first draw of 0 gives 0, and otherwise a second draw picks 0, 1 or 2. Zeros make up
        // about five in nine bytes, which makes 00 00 01 prefixes and near misses common in 24
        // bytes.
        for (auto& b : buf)
            b = static_cast<std::uint8_t>((next() >> 16) % 3 == 0 ? 0 : (next() >> 16) % 3);
        std::uint8_t code = static_cast<std::uint8_t>((next() >> 16) % 3);
        for (std::size_t from = 0; from <= buf.size(); ++from) {
            // The limit runs two past the end of the buffer to check that it is cut to the size,
            // and also below "from", where the answer is -1.
            for (std::size_t limit = 0; limit <= buf.size() + 2; ++limit) {
                long expected = -1;
                // All four bytes of the code must lie before the limit: with a limit of 10 the
                // last start is 6. Adding 4 to p avoids an unsigned underflow for limits below 4.
                for (std::size_t p = from; p + 4 <= std::min(limit, buf.size()); ++p)
                    if (buf[p] == 0 && buf[p + 1] == 0 && buf[p + 2] == 1 && buf[p + 3] == code) {
                        expected = static_cast<long>(p);
                        break;
                    }
                ASSERT_EQ(FindStartCode(buf, from, limit, code), expected) << from << " " << limit;
            }
        }
    }
}

// The standard from a sequence header's picture height, and none where the
// pack holds no whole header size.
TEST(SequenceHeaderStandard, FromThePictureHeightOfTheFirstHeader) {
    // The first `length` bytes of `tail` after `fill` bytes of payload.
    auto at = [](std::size_t fill, std::vector<std::uint8_t> tail, std::size_t length) {
        // The filler 0xAA cannot form part of a 00 00 01 prefix, so the search finds nothing
        // before the header.
        std::vector<std::uint8_t> payload(fill, 0xAA);
        payload.insert(payload.end(), tail.begin(), tail.begin() + static_cast<long>(length));
        return MakeVideoPack({.payload = payload});
    };
    // The payload starts at byte 23: a header at 2040 ends with the pack.
    const std::size_t lastWhole = kSectorSize - kPesPayloadBase - 8;
    const struct {
        const char* name;
        Sector pack;
        TvStandard standard;
    } cases[] = {
        {"480 lines", MakeVideoPack({.payload = SequenceHeader(720, 480)}), TvStandard::kNtsc},
        {"240 lines", MakeVideoPack({.payload = SequenceHeader(352, 240)}), TvStandard::kNtsc},
        {"576 lines", MakeVideoPack({.payload = SequenceHeader(720, 576)}), TvStandard::kPal},
        {"288 lines", MakeVideoPack({.payload = SequenceHeader(352, 288)}), TvStandard::kPal},
        {"no header", MakeVideoPack({.payload = PictureHeader(1)}), TvStandard::kUnknown},
        {"header ending with the pack", at(lastWhole, SequenceHeader(720, 480), 8),
         TvStandard::kNtsc},
        {"header cut by the pack's end", at(lastWhole + 1, SequenceHeader(720, 480), 7),
         TvStandard::kUnknown},
        {"the first of two headers",
         MakeVideoPack({.payload = Concat({SequenceHeader(720, 576), SequenceHeader(720, 480)})}),
         TvStandard::kPal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SequenceHeaderStandard(c.pack), c.standard) << c.name;
}
