// The IFO image's bounds: reads inside the IFO's own bytes, writes inside the
// image with its spare sectors, and the overrun it remembers once any access
// fell outside; the patches refuse an image that overran, with a message, on
// IFOs cut short before fields they read.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "support/ifo_builder.h"
#include "support/log_capture.h"

using namespace ifo_test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Three sectors, numbered 0 to 2, so sector 3 is the first one outside. Reads are bounded by
// kLength, writes by kCapacity; the bytes between the two may be written but never read through
// the accessors.
constexpr std::size_t kLength = 3 * kIfoSectorSize;
constexpr std::size_t kCapacity = kLength + kIfoSpareBytes;

// `overruns` is what Overran() must give after this one access on a fresh image.
struct AccessCase {
    const char* name;
    std::function<void(IfoImage&)> access;
    bool overruns;
};

// The cases sit on both sides of each bound. Be32 at kLength - 4 covers the last four bytes and
// passes; at kLength - 3 its fourth byte is at kLength and it is refused. SIZE_MAX - 1 guards the
// bound check against wrapping: adding 4 to it gives 2, which would look like an offset inside.
// Move takes target, source and count, and its two ends have different bounds: the source must lie
// in the IFO, the target in the image. A count of zero touches nothing, so no offset is wrong for
// it.
TEST(IfoImage, EveryAccessOutsideItsBoundsIsRemembered) {
    const AccessCase cases[] = {
        {"U8 at the last byte", [](IfoImage& i) { (void)i.U8(kLength - 1); }, false},
        {"U8 past the IFO", [](IfoImage& i) { (void)i.U8(kLength); }, true},
        {"Be16 across the end", [](IfoImage& i) { (void)i.Be16(kLength - 1); }, true},
        {"Be32 inside", [](IfoImage& i) { (void)i.Be32(kLength - 4); }, false},
        {"Be32 across the end", [](IfoImage& i) { (void)i.Be32(kLength - 3); }, true},
        {"Be32 at an offset that wraps", [](IfoImage& i) { (void)i.Be32(SIZE_MAX - 1); }, true},
        {"Get4 in the spare sectors", [](IfoImage& i) { (void)i.Get4(kLength + 8); }, true},
        {"PutU8 in the spare sectors", [](IfoImage& i) { (void)i.PutU8(kLength, 1); }, false},
        {"PutBe16 past the image", [](IfoImage& i) { (void)i.PutBe16(kCapacity - 1, 1); }, true},
        {"PutBe32 at the image's end", [](IfoImage& i) { (void)i.PutBe32(kCapacity - 4, 1); },
         false},
        {"PutBe32 past the image", [](IfoImage& i) { (void)i.PutBe32(kCapacity, 1); }, true},
        {"Put4 past the image", [](IfoImage& i) { (void)i.Put4(kCapacity - 2, {}); }, true},
        {"Move into the spare sectors",
         [](IfoImage& i) { (void)i.Move(kLength, 0, kIfoSectorSize); }, false},
        {"Move from the spare sectors", [](IfoImage& i) { (void)i.Move(0, kLength - 1, 2); }, true},
        {"Move past the image", [](IfoImage& i) { (void)i.Move(kCapacity - 1, 0, 2); }, true},
        {"Zero past the image", [](IfoImage& i) { (void)i.Zero(kCapacity - 1, 2); }, true},
        {"Zero of nothing anywhere", [](IfoImage& i) { (void)i.Zero(kCapacity + 9, 0); }, false},
    };
    for (const AccessCase& c : cases) {
        // A new image for each case, because the overrun stays set once it has happened and would
        // carry over to the next case.
        IfoImage image(Bytes(kLength, 0x11), "VTS_01_0.IFO");
        c.access(image);
        EXPECT_EQ(image.Overran(), c.overruns) << c.name;
        // The checks that decide never count as accesses.
        std::size_t pos = 0;
        // All three checks must answer false, so the || chain evaluates each of them. They ask
        // about the first byte past the IFO, the first past the image and the first sector past
        // the end.
        EXPECT_FALSE(image.Holds(kLength, 1) || image.Reaches(kCapacity, 1) ||
                     image.HoldsSector(3, 1, &pos))
            << c.name;
        EXPECT_EQ(image.Overran(), c.overruns) << c.name << ", after the checks";
    }
}

// The IFO is filled with 0x11 and the spare bytes are zero, so a read or write carried out in part
// would show in either region.
TEST(IfoImage, RefusedAccessesChangeNothingAndReadZero) {
    IfoImage image(Bytes(kLength, 0x11), "VTS_01_0.IFO");
    // Two of the four bytes exist and hold 0x11, yet the result is 0: a read across the end does
    // not return the part that was there.
    EXPECT_EQ(image.Be32(kLength - 2), 0u);
    EXPECT_EQ(image.Get4(kLength), (std::array<std::uint8_t, 4>{}));
    // Three of the four bytes would still fit in the image. The loop over the spare bytes below
    // shows that not even those were written.
    EXPECT_FALSE(image.PutBe32(kCapacity - 3, 0xFFFFFFFF));
    EXPECT_FALSE(image.Move(0, kLength - 1, 2));
    for (std::uint8_t b : image.contents())
        ASSERT_EQ(b, 0x11);
    for (std::size_t i = kLength; i < kCapacity; ++i)
        ASSERT_EQ(image.bytes()[i], 0) << i;
    EXPECT_TRUE(image.Overran());
}

// A patch called on an image that ends before a header field it reads: the
// read gives 0 (no table there), and the patch still refuses the image at its
// end, naming it. Such an image is never written.
struct CutCase {
    const char* name;
    // Each length ends the image inside the pointer the patch needs or before it: 0xD2 leaves two
    // bytes of the pointer at 0xD0, while 0xC8 ends just where the video manager's pointer would
    // begin.
    std::size_t length;  // the IFO cut to this many bytes
    std::function<Status(IfoImage&)> patch;
};

TEST(IfoImage, PatchesRefuseAnImageTheyReadPastTheEndOf) {
    // Static, so that the lambdas in the table below can use it without a capture.
    static const MenuCellTables tables = [] {
        MenuCellTables t;
        SetVobCells(&t, {VobCell{1, 1, {255, 1, 0, 0, 15}, {}}});
        SetVobus(&t, 3);
        return t;
    }();
    const CutCase cases[] = {
        {"menu PGCs, table pointer cut", 0xD2,
         [](IfoImage& i) {
             return PatchMenuPgcs(i, tables, false, ShrinkOptions{}, TvStandard::kPal);
         }},
        {"video manager menu PGCs, pointer missing", 0xC8,
         [](IfoImage& i) {
             return PatchMenuPgcs(i, tables, true, ShrinkOptions{}, TvStandard::kNtsc);
         }},
        {"cell address table, pointer cut", 0xDA,
         [](IfoImage& i) { return PatchCellAdt(i, tables); }},
        {"VOBU map, pointer missing", 0xD0,
         [](IfoImage& i) { return PatchVobuAdmap(i, tables).status(); }},
        {"sizes, map pointer cut", 0xDE,
         [](IfoImage& i) {
             return PatchIfoSizes(i, MapShift{}, FamilySizes{false, 5, 7});
         }},
    };
    for (const CutCase& c : cases) {
        // The full titleset IFO is built first and then cut, so the bytes that are left are those
        // of a sound header. The video manager case uses the same bytes; its patch only has to
        // reach for a pointer at 0xC8 that is not there.
        Bytes bytes = IfoBuilder::Titleset().Lu({{{CellSpec{}}}}).Build();
        bytes.resize(c.length);
        IfoImage image(bytes, "VTS_01_0.IFO");
        LogCapture log(kEnglish);
        // The value 0 read for the pointer would by itself mean that there is nothing to patch;
        // the failure has to come from the remembered overrun.
        EXPECT_EQ(c.patch(image), Status::kFailed) << c.name;
        EXPECT_TRUE(image.Overran()) << c.name;
        // The whole log is compared, so a patch must report the damage once and add no second
        // message of its own.
        EXPECT_EQ(log.errors(),
                  "VTS_01_0.IFO is damaged: a table in it runs past the end of the file\n")
            << c.name;
    }
}

TEST(IfoImage, TheWholeIfoCheckRefusesAnImageThatOverran) {
    Bytes bytes = IfoBuilder::Titleset().Lu({{{CellSpec{}}}}).TrueLastSector().Build();
    IfoImage image(bytes, "VTS_01_0.IFO");
    IfoProblem problem;
    // The same bytes pass here, which shows that the refusal below comes from the overrun alone
    // and not from anything in the tables.
    ASSERT_TRUE(CheckIfoImage(image, false, &problem)) << problem.english;
    (void)image.U8(image.length());
    EXPECT_FALSE(CheckIfoImage(image, false, &problem));
    EXPECT_EQ(problem.english, "a table in it runs past the end of the file");
    EXPECT_EQ(problem.french, "une de ses tables dépasse la fin du fichier");
}

// The patch runs twice with the same tables. Between the runs only a read past the end happens, so
// an overrun left by earlier code is enough to make a later patch fail, even when the patch's own
// accesses are all inside.
TEST(IfoImage, AnOverrunBeforeThePatchIsRefusedToo) {
    IfoBuilder b = IfoBuilder::Titleset();
    b.Lu({{{CellSpec{}}}}).CellAdt({{1, 1, 0, 99}}).VobuMap(10);
    IfoImage image(b.Build(), "VTS_01_0.IFO");
    MenuCellTables tables;
    SetVobCells(&tables, {VobCell{1, 1, {255, 1, 0, 0, 15}, {}}});
    SetVobus(&tables, 1, 0);
    LogCapture log(kFrench);
    ASSERT_EQ(PatchCellAdt(image, tables), Status::kOk) << "a sound image";
    (void)image.Be32(image.length());
    EXPECT_EQ(PatchCellAdt(image, tables), Status::kFailed);
    // The log was opened in French, so this also covers the translated form of the message.
    EXPECT_EQ(log.errors(),
              "VTS_01_0.IFO est endommagé: une de ses tables dépasse la fin du fichier\n");
}

}  // namespace
