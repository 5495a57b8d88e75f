// The repeat of a still: the format read from the still's first pack, and the
// pack that carries the repeat picture. That a repeat decodes to the still's
// own pixels is checked on the fixtures' menus, which have real I-frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/layout.h"
#include "format/sector.h"
#include "support/sector_builder.h"
#include "vob/repeat_picture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// MPEG-2 sequence extension: MP@ML, the given scan and chroma format.
Bytes SequenceExtension(bool progressive, unsigned chroma = 1) {
    // The sixth byte packs three values: 0x80 is the low half of MP@ML, bit 3 is the progressive
    // flag and bits 2 and 1 are the chroma format. Interlaced 4:2:0 gives 0x82, progressive 4:2:0
    // gives 0x8A, and interlaced with chroma 2 (4:2:2) gives 0x84.
    return {0x00, 0x00, 0x01,
            0xB5, 0x14, static_cast<std::uint8_t>(0x80 | (progressive ? 0x08 : 0) | chroma << 1),
            0x00, 0x01, 0x00,
            0x00};
}

// Picture coding extension of an I picture.
Bytes PictureCodingExtension(unsigned structure, bool topFieldFirst, bool progressiveFrame) {
    return {0x00,
            0x00,
            0x01,
            0xB5,
            0x8F,
            0xFF,
            static_cast<std::uint8_t>(0xF0 | structure),
            static_cast<std::uint8_t>((topFieldFirst ? 0x80 : 0) | 0x40),
            static_cast<std::uint8_t>(progressiveFrame ? 0x80 : 0),
            0x00};
}

}  // namespace

TEST(RepeatPicture, TheStillsFormatComesFromItsHeadersOrIsUnknown) {
    struct Case {
        const char* name;
        Bytes payload;
        bool known;
        // Macroblock counts, not pixels: 720 / 16 = 45 columns and 576 / 16 = 36 rows. With 488
        // lines the scan decides: progressive rounds 30.5 up to 31 rows, while interlaced rounds
        // 488 / 32 up to 16 pairs, so 32 rows.
        int columns, rows;
        bool topFieldFirst, progressiveFrame;
    };
    const Case cases[] = {
        {"PAL, interlaced",
         Concat({SequenceHeader(720, 576), SequenceExtension(false), GopHeader(true),
                 PictureHeader(1), PictureCodingExtension(3, true, false)}),
         true, 45, 36, true, false},
        {"NTSC, progressive",
         Concat({SequenceHeader(720, 480), SequenceExtension(true), GopHeader(true),
                 PictureHeader(1), PictureCodingExtension(3, false, true)}),
         true, 45, 30, false, true},
        // An interlaced sequence codes a frame in rows of 32 lines.
        {"interlaced, 488 lines",
         Concat({SequenceHeader(352, 488), SequenceExtension(false), GopHeader(true),
                 PictureHeader(1), PictureCodingExtension(3, false, false)}),
         true, 22, 32, false, false},
        {"progressive, 488 lines",
         Concat({SequenceHeader(352, 488), SequenceExtension(true), GopHeader(true),
                 PictureHeader(1), PictureCodingExtension(3, false, true)}),
         true, 22, 31, false, true},
        {"MPEG-1: no extensions",
         Concat({SequenceHeader(352, 288), GopHeader(true), PictureHeader(1)}), false, 0, 0, false,
         false},
        {"a field picture",
         Concat({SequenceHeader(720, 576), SequenceExtension(false), GopHeader(true),
                 PictureHeader(1), PictureCodingExtension(1, true, false)}),
         false, 0, 0, false, false},
        {"4:2:2",
         Concat({SequenceHeader(720, 576), SequenceExtension(false, 2), GopHeader(true),
                 PictureHeader(1), PictureCodingExtension(3, true, false)}),
         false, 0, 0, false, false},
        {"no sequence header",
         Concat({GopHeader(true), PictureHeader(1), PictureCodingExtension(3, true, false)}), false,
         0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PesSpec pes;
        pes.pts = 40000;
        pes.payload = c.payload;
        Sector pack = MakeVideoPack(pes);
        StillPictureFormat f = ReadStillFormat(pack);
        EXPECT_EQ(f.known, c.known);
        // For an unknown format only the flag is a promise; the zeros in the table are fillers and
        // are not compared.
        if (!c.known) continue;
        EXPECT_EQ(f.columns, c.columns);
        EXPECT_EQ(f.rows, c.rows);
        EXPECT_EQ(f.topFieldFirst, c.topFieldFirst);
        EXPECT_EQ(f.progressiveFrame, c.progressiveFrame);
    }
}

TEST(RepeatPicture, ThePackHoldsOneVideoPacketWithItsPtsAndPaddingToTheEnd) {
    StillPictureFormat f;
    f.known = true;
    f.width = 720;
    f.height = 576;
    f.columns = 45;
    f.rows = 36;
    for (bool last : {false, true}) {
        SCOPED_TRACE(last);
        Bytes picture = RepeatPicture(f, 5, last);
        // Picture header (temporal reference 5, a P picture), its coding
        // extension, one slice a row; the sequence end code only when last.
        ASSERT_GE(picture.size(), 8u);
        EXPECT_EQ(ReadBe32(picture, 0), 0x00000100u);
        // The temporal reference has ten bits: the upper eight fill this byte (5 >> 2 is 1) and
        // the lower two open the next one, followed by the three bits of the picture type, where 2
        // means P.
        EXPECT_EQ(picture[4], 5 >> 2);
        EXPECT_EQ((picture[5] >> 3) & 7, 2);
        int slices = 0;
        // The scan goes byte by byte because start codes are not aligned to words. Slice codes run
        // from 0x101 to 0x1AF, so the picture header's 0x100 and the extension's 0x1B5 are not
        // counted.
        for (std::size_t p = 0; p + 4 <= picture.size(); ++p) {
            std::uint32_t word = ReadBe32(picture, p);
            if (word >= 0x101 && word <= 0x1AF) ++slices;
        }
        EXPECT_EQ(slices, 36);
        // Comparing with the flag checks both ways: the end code must be there for the last repeat
        // and must be absent for the others.
        EXPECT_EQ(ReadBe32(picture, picture.size() - 4) == 0x000001B7u, last);

        Sector pack = MakePaddingPack(123456);
        // Copied before the build, because BuildRepeatPack works in place and must leave the bytes
        // ahead of the first packet alone.
        const Bytes header(pack.begin(), pack.begin() + kFirstPacket);
        ASSERT_TRUE(BuildRepeatPack(pack, picture, 90000));
        EXPECT_EQ(Bytes(pack.begin(), pack.begin() + kFirstPacket), header);
        std::uint8_t substream = 0;
        EXPECT_EQ(Classify(pack, &substream), kKindVideo);
        EXPECT_EQ(DecodePts(ByteSpan(pack).subspan(kPesPts, 5)), 90000u);
        std::size_t payload = PayloadStart(pack);
        // The length field counts only what follows it, so the 6 bytes of start code and length
        // are added to find the packet's end.
        std::size_t end = kFirstPacket + 6 + ReadBe16(pack, kPesLength);
        EXPECT_EQ(
            Bytes(pack.begin() + static_cast<long>(payload), pack.begin() + static_cast<long>(end)),
            picture);
        EXPECT_EQ(ReadBe32(pack, end), 0x000001BEu);
        // The padding packet has the same 6 byte lead, and it must end exactly on the sector's
        // last byte, with no gap after it.
        EXPECT_EQ(end + 6 + ReadBe16(pack, end + 4), kSectorSize);
    }
    // A picture too big for one pack leaves the pack as it was.
    Sector pack = MakePaddingPack(0);
    // A payload of a whole sector cannot fit once the headers have taken their share. The copy
    // shows that the refusal comes before any byte is written.
    const Sector before = pack;
    EXPECT_FALSE(BuildRepeatPack(pack, Bytes(kSectorSize, 0), 0));
    EXPECT_EQ(pack, before);
}
