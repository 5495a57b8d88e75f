// The subpicture stop-command fix on in-memory output cells: subpicture units
// are built byte by byte, cut into packs, fixed in a temporary VOB and compared
// with the same unit, changed as expected, cut the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_capture.h"
#include "support/sector_builder.h"
#include "vob/cell.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A unit: header, pixel data, a first sequence that starts the display, and
// optionally a second one that points to itself.
struct UnitSpec {
    std::size_t pixelBytes = 40;
    Bytes firstCommands = {0x01, 0xFF};  // STA_DSP, CMD_END
    bool second = true;
    std::uint16_t secondStart = 0x0100;
    Bytes secondCommands = {0x02, 0xFF};  // STP_DSP, CMD_END
};

struct Unit {
    Bytes bytes;
    std::size_t secondAt = 0;  // unit offset of the second sequence
};

void Put16(Bytes& b, std::size_t pos, std::size_t v) {
    b[pos] = static_cast<std::uint8_t>(v >> 8);
    b[pos + 1] = static_cast<std::uint8_t>(v);
}

Unit MakeUnit(const UnitSpec& unitSpec) {
    Unit u;
    Bytes& b = u.bytes;
    std::size_t table = 4 + unitSpec.pixelBytes;
    b.assign(table, 0x11);
    std::size_t first = table;
    u.secondAt = first + 4 + unitSpec.firstCommands.size();
    b.resize(first + 4);
    Put16(b, first, 0);
    Put16(b, first + 2, unitSpec.second ? u.secondAt : first);
    b.insert(b.end(), unitSpec.firstCommands.begin(), unitSpec.firstCommands.end());
    if (unitSpec.second) {
        b.resize(u.secondAt + 4);
        Put16(b, u.secondAt, unitSpec.secondStart);
        Put16(b, u.secondAt + 2, u.secondAt);
        b.insert(b.end(), unitSpec.secondCommands.begin(), unitSpec.secondCommands.end());
    }
    Put16(b, 0, b.size());
    Put16(b, 2, table);
    return u;
}

// A first sequence of `n` command bytes: STA_DSP repeated, then CMD_END.
Bytes LongCommands(std::size_t n) {
    Bytes b(n - 1, 0x01);
    b.push_back(0xFF);
    return b;
}

// The unit with its second sequence as the fix leaves it.
Bytes Fixed(const Unit& u, std::uint8_t command) {
    Bytes b = u.bytes;
    Put16(b, u.secondAt, 0);
    b[u.secondAt + 4] = command;
    return b;
}

// Cuts a unit into subpicture packs: the first with a PTS, the others with
// `extraHeader` stuffing bytes in their PES headers.
std::vector<Sector> Pack(const Bytes& unit, std::uint8_t id, std::uint8_t extraHeader = 0) {
    std::vector<Sector> packs;
    std::size_t pos = 0;
    while (pos < unit.size()) {
        PesSpec pes;
        if (packs.empty())
            pes.pts = 1000;
        else
            pes.extraHeaderBytes = extraHeader;
        std::size_t room = kSectorSize - 24 - (pes.pts ? 5 : 0) - pes.extraHeaderBytes;
        std::size_t n = std::min(room, unit.size() - pos);
        pes.payload.assign(unit.begin() + static_cast<std::ptrdiff_t>(pos),
                           unit.begin() + static_cast<std::ptrdiff_t>(pos + n));
        packs.push_back(MakePrivate1Pack(pes, id));
        pos += n;
    }
    return packs;
}

SectorInfo SubpictureEntry(int sector, std::uint8_t id, bool unitStart) {
    SectorInfo e;
    e.m_nSector = sector;
    e.m_nKind = kKindSubpicture;
    e.m_bySubstream = id;
    e.m_byMark = unitStart ? 1 : 0;
    return e;
}

// An output cell of a nav pack and the given subpicture packs (each with its
// stream), written at sector 0 of a temporary VOB; runs the fix on it.
std::vector<Sector> RunFix(const std::vector<std::pair<Sector, std::uint8_t>>& packs) {
    std::vector<Sector> sectors = {MakeNavPack({})};
    CCell cell(64);
    SectorInfo nav;
    nav.m_nKind = kKindNav;
    EXPECT_EQ(cell.Append(nav), Status::kOk);
    for (const auto& [sector, id] : packs) {
        EXPECT_EQ(cell.Append(SubpictureEntry(static_cast<int>(sectors.size()), id,
                                              (sector[kPesFlags] & kPesPtsFlag) != 0)),
                  Status::kOk);
        sectors.push_back(sector);
    }
    // The same fix on the packs as written to a file gives the same bytes.
    TempVob vob(sectors);
    cell.facts.firstSector = 0;
    {
        LogCapture once;  // the fix's notes are looked at once, below
        EXPECT_TRUE(cell.FixSubPicStops(vob.file()));
    }
    cell.FixSubPicStops([&sectors](int entry) -> std::uint8_t* {
        return entry >= 0 && entry < static_cast<int>(sectors.size())
                   ? sectors[static_cast<std::size_t>(entry)].data()
                   : nullptr;
    });
    EXPECT_EQ(vob.ReadAll(), sectors);
    return sectors;
}

std::vector<std::pair<Sector, std::uint8_t>> Tagged(const std::vector<Sector>& packs,
                                                    std::uint8_t id) {
    std::vector<std::pair<Sector, std::uint8_t>> out;
    for (const Sector& s : packs)
        out.emplace_back(s, id);
    return out;
}

std::vector<Sector> WithNav(const std::vector<Sector>& packs) {
    std::vector<Sector> out = {MakeNavPack({})};
    out.insert(out.end(), packs.begin(), packs.end());
    return out;
}

const char kFixing[] = "Fixing subpic timed stop command. Stream 0x20\n";
const char kStrange[] = "Something is strange, found a timed command that isn't a stop...\n";

TEST(SubPicFix, SecondSequenceOfTheFirstUnitRunsAtOnce) {
    struct Case {
        const char* name;
        UnitSpec unitSpec;
        std::uint8_t extraHeader;  // stuffing in continuation packs
        int command;               // the command left in the second sequence; -1 no change
        std::string info;
    };
    // A first pack holds unit bytes 0..2018; pixelBytes places the sequences.
    const Case cases[] = {
        // Its link equals SP_DCSQTA (0x002C); SET_DAREA bytes equal to it are no
        // second sequence.
        {"one sequence",
         {.firstCommands = {0x05, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0xFF}, .second = false},
         0,
         -1,
         ""},
        {"timed stop", {}, 0, 0xFF, kFixing},
        {"timed set_color", {.secondCommands = {0x03, 0x12, 0x34, 0xFF}}, 0, 0x03, kStrange},
        {"timed end only", {.secondCommands = {0xFF}}, 0, 0xFF, ""},
        // SET_DAREA's first coordinates equal the link value 0x0038: the first
        // sequence's own bytes must not be taken for the second sequence.
        {"link value inside the first sequence",
         {.firstCommands = {0x05, 0x00, 0x38, 0x00, 0x00, 0x00, 0x00, 0xFF}},
         0,
         0xFF,
         kFixing},
        {"sequences in the second pack", {.pixelBytes = 2500}, 0, 0xFF, kFixing},
        {"sequences in the second pack after stuffing", {.pixelBytes = 2500}, 3, 0xFF, kFixing},
        // First sequence's header at 2017..2020: straddles the packs.
        {"first header straddles", {.pixelBytes = 2013}, 3, 0xFF, kFixing},
        // ... and at 2016..2019: its link field lies on both sides.
        {"first link straddles", {.pixelBytes = 2012}, 3, 0xFF, kFixing},
        // Second sequence's link ends at the first pack's last byte.
        {"command in the next pack", {.pixelBytes = 2005}, 3, 0xFF, kFixing},
        // The link's two bytes lie on both sides of the pack boundary.
        {"link straddles", {.pixelBytes = 2006}, 3, 0xFF, kFixing},
        // Start time on both sides of the pack boundary.
        {"start time straddles", {.pixelBytes = 2008}, 0, 0xFF, kFixing},
        // The bytes the fix needs end exactly where the unit or the data held
        // ends (one byte further on, they are not there: the table below).
        {"command is the unit's last byte", {.secondCommands = {0x02}}, 0, 0xFF, kFixing},
        // Unit bytes 2019..4042 fill the second pack, which ends the unit.
        {"command ends the unit at its second pack's end",
         {.pixelBytes = 4028, .secondCommands = {0x02}},
         0,
         0xFF,
         kFixing},
        // The command at unit byte 4042 ends the two packs the fix holds; the
        // unit goes on in a third.
        {"command ends the packs held",
         {.pixelBytes = 2000, .firstCommands = LongCommands(2030)},
         0,
         0xFF,
         kFixing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Unit unit = MakeUnit(c.unitSpec);
        std::vector<Sector> packs = Pack(unit.bytes, 0x20, c.extraHeader);
        std::vector<Sector> out = RunFix(Tagged(packs, 0x20));
        Bytes expected =
            c.command < 0 ? unit.bytes : Fixed(unit, static_cast<std::uint8_t>(c.command));
        EXPECT_EQ(out, WithNav(Pack(expected, 0x20, c.extraHeader)));
        EXPECT_EQ(log.all(), c.info);
    }
}

TEST(SubPicFix, UnitsWhoseDataIsNotHeldStayAsTheyAre) {
    struct Case {
        const char* name;
        Bytes unit;
        std::size_t packsKept;  // of the unit's packs, how many the cell holds
        std::string errors;
    };
    const std::string missing = "Some data seems to be missing from subpic stream 0x20\n";
    // The second sequence lies beyond the two packs the fix holds: a first
    // sequence of 2100 command bytes pushes it into the unit's third pack.
    UnitSpec far{.pixelBytes = 2000, .firstCommands = Bytes(2100, 0x01)};
    far.firstCommands.push_back(0xFF);
    Bytes tiny = MakeUnit({}).bytes;
    Bytes hugeTable = tiny;
    Put16(hugeTable, 0, 0xFFFF);
    Put16(hugeTable, 2, 0xFFFF);
    Bytes endBeforeTable = tiny;
    Put16(endBeforeTable, 0, 10);  // SPDSZ below SP_DCSQTA
    Bytes linkBackwards = tiny;
    Put16(linkBackwards, 44 + 2, 3);  // first sequence's link points into the header
    Bytes headerCut = MakeUnit({.pixelBytes = 2013}).bytes;  // header straddles
    // The unit claims to end just before its second sequence's command, which
    // the pack still holds.
    Unit commandCut = MakeUnit({});
    Put16(commandCut.bytes, 0, commandCut.secondAt + 4);
    const Case cases[] = {
        {"sequences in a pack the cell lacks", MakeUnit({.pixelBytes = 2500}).bytes, 1, missing},
        {"second pack missing for a long unit", MakeUnit({.pixelBytes = 2008}).bytes, 1, ""},
        {"command beyond the packs held", MakeUnit(far).bytes, 3, ""},
        // The command at unit byte 4043 begins the third pack.
        {"command one byte beyond the packs held",
         MakeUnit({.pixelBytes = 2000, .firstCommands = LongCommands(2031)}).bytes, 3, ""},
        {"command one byte beyond the unit's end", commandCut.bytes, 1, ""},
        {"huge size and table offset", hugeTable, 1, missing},
        {"unit ends before its sequences", endBeforeTable, 1, ""},
        {"link points backwards", linkBackwards, 1, ""},
        {"header cut by the unit's end",
         [&] {
             Bytes b = headerCut;
             Put16(b, 0, 2019);  // the unit claims to end with its first pack
             return b;
         }(),
         2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        std::vector<Sector> packs = Pack(c.unit, 0x20);
        if (packs.size() > c.packsKept) packs.resize(c.packsKept);
        std::vector<Sector> out = RunFix(Tagged(packs, 0x20));
        EXPECT_EQ(out, WithNav(packs));
        EXPECT_EQ(log.errors(), c.errors);
        EXPECT_EQ(log.info(), "");
    }
}

TEST(SubPicFix, EachStreamsFirstUnitIsFixedInStreamOrder) {
    LogCapture log;
    Unit unit = MakeUnit({});
    // Stream 0x2A's first pack continues a unit begun before the cell: its
    // bytes look like a timed-stop unit but are no unit header.
    std::vector<Sector> tail = Pack(unit.bytes, 0x2A);
    tail[0][kPesFlags] = 0;
    std::vector<std::pair<Sector, std::uint8_t>> packs = {{Pack(unit.bytes, 0x21)[0], 0x21},
                                                          {tail[0], 0x2A},
                                                          {Pack(unit.bytes, 0x2A)[0], 0x2A},
                                                          {Pack(unit.bytes, 0x20)[0], 0x20},
                                                          {Pack(unit.bytes, 0x20)[0], 0x20}};
    std::vector<Sector> out = RunFix(packs);
    Bytes fixed = Fixed(unit, 0xFF);
    EXPECT_EQ(out[1], Pack(fixed, 0x21)[0]);
    EXPECT_EQ(out[2], tail[0]);
    EXPECT_EQ(out[3], Pack(fixed, 0x2A)[0]);
    EXPECT_EQ(out[4], Pack(fixed, 0x20)[0]);
    EXPECT_EQ(out[5], Pack(unit.bytes, 0x20)[0]) << "only the first unit of a stream";
    EXPECT_EQ(log.info(),
              "Fixing subpic timed stop command. Stream 0x20\n"
              "Fixing subpic timed stop command. Stream 0x21\n"
              "Fixing subpic timed stop command. Stream 0x2a\n");
    ASSERT_EQ(log.raw().size(), 6u);
    EXPECT_EQ(log.raw()[1].first, "Enlèvement de la commande de stop avec délai. Flux 0x20\n");
}

TEST(SubPicFix, WrittenStillCellIsFixedOnlyWithTheOption) {
    Unit unit = MakeUnit({.pixelBytes = 2500});
    std::vector<Sector> spu = Pack(unit.bytes, 0x20);
    ASSERT_EQ(spu.size(), 2u);
    std::vector<Sector> input = {MakeNavPack({}), MakeVideoPack({.pts = 3000}), spu[0], spu[1]};
    for (bool fix : {true, false}) {
        SCOPED_TRACE(fix);
        LogCapture log;
        CCell cell(8);
        cell.options.fixSubpictures = fix;
        SectorInfo nav;
        nav.m_nKind = kKindNav;
        EXPECT_EQ(cell.Append(nav), Status::kOk);
        SectorInfo video;
        video.m_nSector = 1;
        video.m_nKind = kKindVideo;
        video.m_nVideoClass = 1;
        video.m_nIFramePart = 1;
        video.m_nIFramePacks = 1;
        EXPECT_EQ(cell.Append(video), Status::kOk);
        EXPECT_EQ(cell.Append(SubpictureEntry(2, 0x20, true)), Status::kOk);
        EXPECT_EQ(cell.Append(SubpictureEntry(3, 0x20, false)), Status::kOk);
        TempVob in(input);
        TempVob out;
        {
            VobReader reader(in.file());
            VobWriter writer(out.file(), "out.VOB");
            ASSERT_EQ(cell.WriteCell(reader, writer, true, TvStandard::kNtsc), Status::kOk);
            ASSERT_EQ(writer.Flush(), Status::kOk);
        }
        std::vector<Sector> written = out.ReadAll();
        ASSERT_EQ(written.size(), 4u);
        Sector expected = Pack(fix ? Fixed(unit, 0xFF) : unit.bytes, 0x20)[1];
        for (std::size_t k = 10; k < kSectorSize; ++k)
            ASSERT_EQ(written[3][k], expected[k]) << k;
        EXPECT_EQ(log.info().find(kFixing) != std::string::npos, fix);
    }
}

}  // namespace
