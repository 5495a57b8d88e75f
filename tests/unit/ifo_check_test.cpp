// The whole-IFO check run before a menu family is changed: one kind of damage
// a row, on IFOs built in memory, each refused with its phrase; sound IFOs of
// every layout the patches handle, and every fixture IFO and BUP, accepted;
// all-zero and cut-short files refused.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "support/fixture.h"
#include "support/ifo_builder.h"
#include "support/log_capture.h"

using namespace ifo_test;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds small IFOs in memory, runs CheckIfoImage on them and compares the answer, and for
// refusals the exact phrase, with tables of cases. Build returns the bytes together with an
// IfoLayout saying where the tables landed; the damage functions use it to find the field to
// overwrite, and Expand uses it to fill sector numbers into the expected phrase. A damaged case
// must first pass undamaged, so the order is build, check, damage, check again. Later tests take
// the same Check helper to fixture files from disk, to zeroed and to shortened data, and the last
// one follows a problem into the log.
constexpr std::size_t kSector = 2048;

// A titleset with two menu LUs (PGCs of two and one cells, and of one cell)
// and a cell address table of two cells, or a video manager with one LU of
// one PGC; `change` may alter the layout before the build.
Bytes Build(bool vmg, void (*change)(IfoBuilder*), IfoLayout* layout) {
    IfoBuilder b = vmg ? IfoBuilder::Vmg() : IfoBuilder::Titleset();
    CellSpec second;
    // The second cell belongs to VOB 2, matching the second entry of the cell address table built
    // below.
    second.vobId = 2;
    PgcSpec one;
    one.cells = {CellSpec{}};
    PgcSpec two;
    two.cells = {CellSpec{}, second};
    if (vmg)
        b.Lu({one});
    else
        b.Lu({two, one}).Lu({one});
    b.CellAdt({{1, 1, 0, 7}, {2, 1, 8, 15}}).TrueLastSector();
    // The change runs after the default tables are set and before Build(), so it can replace them,
    // as the rows that call CellAdt({}) do.
    if (change != nullptr) change(&b);
    // Build() comes before layout(), so the offsets handed out describe the bytes just produced.
    Bytes bytes = b.Build();
    *layout = b.layout();
    return bytes;
}

// The flag picks both the file name and the kind asked for, so flipping it is enough to ask for
// the wrong kind. The problem pointer may be null when the phrase does not matter.
bool Check(const Bytes& bytes, bool vmg, IfoProblem* problem) {
    IfoImage image(bytes, vmg ? "VIDEO_TS.IFO" : "VTS_01_0.IFO");
    return CheckIfoImage(image, vmg, problem);
}

// "{map}", "{map+1}", "{last}" and "{last+1}" in a phrase: the menu VOBU
// map's sector, the one after it, the IFO's last sector, the one after it.
std::string Expand(std::string text, const IfoLayout& l) {
    // The closing brace is part of each name, so "{map}" does not match inside "{map+1}". For a
    // file of nine sectors "{last}" becomes 8 and "{last+1}" becomes 9.
    const std::pair<const char*, std::size_t> names[] = {{"{map}", l.vobuMap},
                                                         {"{map+1}", l.vobuMap + 1},
                                                         {"{last}", l.sectors - 1},
                                                         {"{last+1}", l.sectors}};
    // The inner loop replaces until the name is gone. It ends because the digits put in contain no
    // brace. The text was passed by value, so the case table stays unchanged.
    for (const auto& [name, value] : names)
        for (std::size_t p; (p = text.find(name)) != std::string::npos;)
            text.replace(p, std::strlen(name), std::to_string(value));
    return text;
}

// The layout holds sector numbers and the byte edits need offsets: sector 2 starts at byte 4096.
// The count of language units is the 16-bit number at the start of this table, so 0xFFFF there is
// reported as 65535 units.
std::size_t Ut(const IfoLayout& l) {
    return l.pgciUt * kSector;
}
// The table has an 8-byte header and then 8-byte entries whose last four bytes are an offset from
// the table's start, which puts the first unit's offset at 8 + 4 = 12. It is read from the bytes,
// so they must still be sound there. A language unit is laid out the same way, with its PGC count
// first, so its second PGC's offset is at 8 + 8 + 4 = 20, the place one of the rows overwrites.
std::size_t Lu1(const Bytes& b, const IfoLayout& l) {
    return Ut(l) + Be32(b, Ut(l) + 12);
}
// This table starts with its 16-bit VOB count and keeps the offset of its end at byte 4. Writing 3
// as the count, with two cells present, gives the refusal about more VOBs than cells.
std::size_t Adt(const IfoLayout& l) {
    return l.cellAdt * kSector;
}
// The map's first four bytes are the offset of its end, so 0xFFFFFFFB written there is reported as
// byte 4294967291. The entries follow, four bytes each.
std::size_t Map(const IfoLayout& l) {
    return l.vobuMap * kSector;
}

// The two steps are plain function pointers, so the lambdas in the table capture nothing and get
// what they need as arguments. The expected phrases may hold the names that Expand replaces.
struct DamageCase {
    const char* name;
    bool vmg;
    void (*change)(IfoBuilder*);  // the layout, or nullptr
    // Runs on bytes that have already passed the check. The layout still describes the undamaged
    // file, even when the damage moves a pointer or shortens the file.
    void (*damage)(Bytes*, const IfoLayout&);
    const char* english;
    const char* french;  // checked where the phrase is the check's own
};

// The map takes 4 + 4 * 600 = 2404 bytes, more than one sector of 2048. A single sector has room
// for 511 entries.
void BigMap(IfoBuilder* b) {
    b->VobuMap(600);  // two sectors
}

// A header offset means a different table in each kind of file, so a row's flag and its offset
// belong together. 0xC8 points to the part-of-title table in a titleset but to the menu PGC table
// in the video manager; 0xCC to the title PGC table or the parental table; 0xD0 to the menu PGC
// table or the titleset attributes; 0xD4 to the time map or the text data. The pointers hold
// sector numbers, while offsets inside a table are in bytes. A row should break one thing, or
// another check may answer first with its own phrase.
const DamageCase kDamage[] = {
    // The file as a whole.
    {"shorter than a header", false, nullptr, [](Bytes* b, const IfoLayout&) { b->resize(100); },
     "it holds 100 bytes, too few or too many for an IFO",
     "il contient 100 octets, trop peu ou trop pour un IFO"},
    {"titleset identifier in the video manager", true, nullptr,
     [](Bytes* b, const IfoLayout&) { std::memcpy(b->data(), "DVDVIDEO-VTS", 12); },
     "it does not begin with the identifier DVDVIDEO-VMG",
     "il ne commence pas par l'identifiant DVDVIDEO-VMG"},
    {"last identifier byte changed", false, nullptr,
     [](Bytes* b, const IfoLayout&) { (*b)[11] = 'X'; },
     "it does not begin with the identifier DVDVIDEO-VTS", nullptr},
    {"last sector past the end", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0x1C, 1000); },
     "it ends before the end of its last sector 1000",
     "il finit avant la fin de son dernier secteur 1000"},
    {"cut one byte short", true, nullptr, [](Bytes* b, const IfoLayout&) { b->pop_back(); },
     "it ends before the end of its last sector {last}", nullptr},
    // Header pointers of the tables the size patch moves.
    {"no part-of-title table", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xC8, 0); }, "it has no part-of-title table",
     "il n'a pas de table des parties de titre"},
    {"no title PGC table", false, nullptr, [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xCC, 0); },
     "it has no title PGC table", nullptr},
    {"no title cell address table", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xE0, 0); }, "it has no title cell address table",
     nullptr},
    {"no title VOBU map", false, nullptr, [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xE4, 0); },
     "it has no title VOBU map", nullptr},
    {"time map past the end", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xD4, 1000); },
     "its time map table at sector 1000 lies outside the file",
     "sa table des cartes temporelles au secteur 1000 est hors du fichier"},
    {"title VOBU map at the file's end", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, 0xE4, static_cast<std::uint32_t>(l.sectors)); },
     "its title VOBU map at sector {last+1} lies outside the file", nullptr},
    {"no titleset attribute table", true, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xD0, 0); }, "it has no titleset attribute table",
     "il n'a pas de table des attributs des titlesets"},
    {"parental table past the end", true, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xCC, 5000); },
     "its parental management table at sector 5000 lies outside the file", nullptr},
    {"text data pointer all ones", true, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xD4, 0xFFFFFFFF); },
     "its text data table at sector 4294967295 lies outside the file", nullptr},
    // The menu PGCI unit table.
    {"menu table past the end", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xD0, 1000); },
     "its menu PGC table at sector 1000 lies outside the file", nullptr},
    {"video manager menu table past the end", true, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xC8, 1000); },
     "its menu PGC table at sector 1000 lies outside the file", nullptr},
    {"huge LU count", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, Ut(l), 0xFFFF); },
     "its menu PGC table declares 65535 language units that do not fit in it", nullptr},
    {"LU offset outside", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Ut(l) + 12, 0x00FFFFF0); },
     "its menu language unit 1 lies outside the menu PGC table", nullptr},
    {"huge PGC count", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, Lu1(*b, l), 0x4000); },
     "its menu language unit 1 declares 16384 PGCs that do not fit in the menu PGC table", nullptr},
    {"PGC offset outside", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Lu1(*b, l) + 20, 0x7FFFFFFF); },
     "its menu LU 1 PGC 2 lies outside the menu PGC table", nullptr},
    {"C_PBIT over the PGC header", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, l.pgcs[0][0] + 0xE8, 0x0010); },
     "the cell playback table of its menu LU 1 PGC 1 (2 cells) lies outside the menu PGC table",
     nullptr},
    {"C_POSIT outside", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, l.pgcs[0][1] + 0xEA, 0xFFFF); },
     "the cell position table of its menu LU 1 PGC 2 (1 cells) lies outside the menu PGC table",
     nullptr},
    {"PGC claiming 255 cells", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { (*b)[l.pgcs[1][0] + 3] = 255; },
     "the cell playback table of its menu LU 2 PGC 1 (255 cells) lies outside the menu PGC table",
     nullptr},
    // The menu cell address table.
    {"cell address table past the end", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xD8, 500); },
     "its menu cell address table at sector 500 lies outside the file", nullptr},
    {"cell address table ending past the file", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Adt(l) + 4, 0x00FFFFFF); },
     "its menu cell address table ends at byte 16777215, outside the file", nullptr},
    {"cell address table ending inside its header", true, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Adt(l) + 4, 3); },
     "its menu cell address table ends at byte 3, outside the file", nullptr},
    {"more VOBs than cells", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, Adt(l), 3); },
     "its menu cell address table declares 3 VOBs but holds only 2 cells",
     "sa table d'adresses des cellules de menu déclare 3 VOB mais ne contient que 2 cellules"},
    // The menu VOBU map.
    {"map past the end", false, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xDC, 0x10000); },
     "its menu VOBU map at sector 65536 lies outside the file", nullptr},
    {"map claiming a huge count", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Map(l), 0xFFFFFFFB); },
     "its menu VOBU map ends at byte 4294967291, outside the file", nullptr},
    {"map ending inside its header", true, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, Map(l), 2); },
     "its menu VOBU map ends at byte 2, outside the file", nullptr},
    // The video manager's map is its last table: the file ends after the
    // map's bytes, inside its second sector, and says so at 0x1C.
    {"two-sector map cut inside its second sector", true, BigMap,
     [](Bytes* b, const IfoLayout& l) {
         // Keeps the map's header and all 600 entries, so its end offset still lies inside the
         // file. The file now stops 2404 - 2048 = 356 bytes into the map's second sector.
         b->resize(Map(l) + 4 + 4 * 600);
         // Lowers the last sector to the map's first one, which is still complete. Without this
         // the file would also end before its declared last sector, and that is a different
         // refusal.
         PutBe32(b, 0x1C, l.vobuMap);
     },
     "its menu VOBU map of 2 sectors runs past the end of the file",
     "sa table des VOBU de menu de 2 secteurs dépasse la fin du fichier"},
    {"title cell table pointer in the map's second sector", false, BigMap,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, 0xE0, l.vobuMap + 1); },
     "its table pointer at 0xE0 (sector {map+1}) lies inside the menu VOBU map",
     "son pointeur de table en 0xE0 (secteur {map+1}) est dans la table des VOBU de menu"},
    {"time map at the map's own sector", false, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe32(b, 0xD4, l.vobuMap); },
     "its table pointer at 0xD4 (sector {map}) lies inside the menu VOBU map", nullptr},
    // The title table of the video manager.
    {"no title table", true, nullptr, [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xC4, 0); },
     "its title table at sector 0 lies outside the file", nullptr},
    {"title table past the end", true, nullptr,
     [](Bytes* b, const IfoLayout&) { PutBe32(b, 0xC4, 999); },
     "its title table at sector 999 lies outside the file", nullptr},
    {"huge title count", true, nullptr,
     [](Bytes* b, const IfoLayout& l) { PutBe16(b, l.ttSrpt * kSector, 0xFFFF); },
     "its title table declares 65535 titles that do not fit in the file", nullptr},
    {"title table running into the map", true, nullptr,
     [](Bytes* b, const IfoLayout& l) {
         // Room is the space between the title table's 8-byte header and the map. With the map one
         // sector after the table it is 2040 bytes, or 170 entries of 12 bytes. One more entry,
         // 171, is the smallest count that reaches the map, and it stays small enough not to be
         // refused as too many for the file.
         std::size_t room = Map(l) - l.ttSrpt * kSector - 8;
         PutBe16(b, l.ttSrpt * kSector, static_cast<std::uint16_t>(room / 12 + 1));
     },
     "its title table runs into the menu VOBU map",
     "sa table des titres déborde sur la table des VOBU de menu"},
};

TEST(CheckIfoImage, EachDamageIsRefusedWithItsPhrase) {
    for (const DamageCase& c : kDamage) {
        IfoLayout layout;
        Bytes bytes = Build(c.vmg, c.change, &layout);
        IfoProblem sound;
        // Shows that the refusal below comes from the damage and not from the layout. Being an
        // assertion, it ends the whole test at the first layout that does not pass.
        ASSERT_TRUE(Check(bytes, c.vmg, &sound)) << c.name << ": " << sound.english;
        c.damage(&bytes, layout);
        IfoProblem problem;
        EXPECT_FALSE(Check(bytes, c.vmg, &problem)) << c.name;
        // Comparing the whole phrase also pins down which check refused the file, since a bare
        // false could come from any of them.
        EXPECT_EQ(problem.english, Expand(c.english, layout)) << c.name;
        if (c.french != nullptr) {
            EXPECT_EQ(problem.french, Expand(c.french, layout)) << c.name;
        } else {
            // Rows without a French phrase still need one to be produced, and it must not be a
            // copy of the English.
            EXPECT_FALSE(problem.french.empty()) << c.name;
            EXPECT_NE(problem.french, problem.english) << c.name;
        }
    }
}

TEST(CheckIfoImage, ALengthOfOneGibibyteIsRefused) {
    IfoLayout layout;
    // The image holds a small sound titleset. Only its recorded length is changed below, so no
    // gibibyte is allocated.
    IfoImage image(Build(false, nullptr, &layout), "VTS_01_0.IFO");
    image.set_length(kIfoMaxLength);  // no such file is read; the length alone decides
    IfoProblem problem;
    EXPECT_FALSE(CheckIfoImage(image, false, &problem));
    EXPECT_EQ(problem.english, "it holds 1073741824 bytes, too few or too many for an IFO");
    // The limit itself is refused and one byte less is accepted. The larger length does no harm to
    // the other checks, because the tables still lie within the real bytes.
    image.set_length(kIfoMaxLength - 1);
    EXPECT_TRUE(CheckIfoImage(image, false, &problem)) << problem.english;
}

// Layouts the patches handle: tables that may be absent, a map of two
// sectors, titles after the map, a file longer than its last sector or not a
// whole number of sectors.
struct SoundCase {
    const char* name;
    bool vmg;
    // Changes the layout before the build, while the edit below changes the finished bytes. Either
    // may be null.
    void (*change)(IfoBuilder*);
    // Gets no layout, so a row that needs a table's place reads it back from the header.
    void (*edit)(Bytes*);
};

// A zero pointer means an absent table, and these rows show where that is allowed: 0xD0 and 0xD4
// in a titleset, 0xCC and 0xD4 in the video manager. The damage table shows zeros that are
// refused, among them 0xCC in a titleset and 0xD0 in the video manager. The rule therefore depends
// on the kind of file as well as on the offset.
const SoundCase kSound[] = {
    {"titleset with menus", false, nullptr, nullptr},
    {"video manager with menus", true, nullptr, nullptr},
    {"titleset without menus", false, [](IfoBuilder* b) { b->CellAdt({}).NoCellAdt().NoVobuMap(); },
     [](Bytes* b) { PutBe32(b, 0xD0, 0); }},
    {"titleset without a time map", false, nullptr, [](Bytes* b) { PutBe32(b, 0xD4, 0); }},
    {"video manager without parental and text tables", true, nullptr,
     [](Bytes* b) {
         PutBe32(b, 0xCC, 0);
         PutBe32(b, 0xD4, 0);
     }},
    {"two-sector map", false, BigMap, nullptr},
    {"video manager titles after a two-sector map", true,
     [](IfoBuilder* b) {
         // The title table now starts behind the map, so its end lies past the map's start without
         // any overlap. Comparing those two positions alone would refuse this sound file.
         b->VobuMap(600).Titles({{1, 0}, {2, 0}}, true);
     },
     nullptr},
    {"empty cell address table", false, [](IfoBuilder* b) { b->CellAdt({}); }, nullptr},
    {"a sector more than its last sector", false, nullptr,
     [](Bytes* b) { b->resize(b->size() + kSector, 0); }},
    {"not a whole number of sectors", true, nullptr,
     [](Bytes* b) { b->resize(b->size() + 100, 0); }},
    {"cell address table with a partial entry", false, nullptr,
     [](Bytes* b) {
         // The pointer is a sector number, hence the multiplication.
         std::size_t adt = Be32(*b, 0xD8) * kSector;
         // Five more bytes are less than one 12-byte entry, so the table still counts as two whole
         // cells, enough for its two VOBs.
         PutBe32(b, adt + 4, Be32(*b, adt + 4) + 5);
     }},
};

TEST(CheckIfoImage, SoundLayoutsAreAccepted) {
    for (const SoundCase& c : kSound) {
        IfoLayout layout;
        Bytes bytes = Build(c.vmg, c.change, &layout);
        if (c.edit != nullptr) c.edit(&bytes);
        IfoProblem problem;
        EXPECT_TRUE(Check(bytes, c.vmg, &problem)) << c.name << ": " << problem.english;
    }
}

// The committed fixtures' IFO and BUP files, by path.
std::vector<fs::path> FixtureIfos() {
    std::vector<fs::path> files;
    // Each entry of the fixtures folder must itself be a folder with a VIDEO_TS inside; otherwise
    // the inner iterator throws and the test fails. The order of the files is unspecified, which
    // does not matter because they are checked one by one.
    for (const auto& dvd : fs::directory_iterator(QUORVANE_FIXTURES_DIR))
        for (const auto& file : fs::directory_iterator(dvd.path() / "VIDEO_TS")) {
            std::string ext = file.path().extension().string();
            if (ext == ".IFO" || ext == ".BUP") files.push_back(file.path());
        }
    return files;
}

bool IsVmg(const fs::path& file) {
    // The stem leaves out the extension, so VIDEO_TS.IFO and its copy VIDEO_TS.BUP both count as
    // the video manager.
    return file.stem() == "VIDEO_TS";
}

Bytes ReadBytes(const fs::path& file) {
    std::vector<unsigned char> b = ReadFileBytes(file.string());
    return Bytes(b.begin(), b.end());
}

TEST(CheckIfoImage, EveryFixtureIfoAndBupIsSound) {
    std::vector<fs::path> files = FixtureIfos();
    // Without a minimum, a wrong or empty folder would let the loop pass with nothing checked.
    ASSERT_GE(files.size(), 20u);
    for (const fs::path& file : files) {
        IfoProblem problem;
        EXPECT_TRUE(Check(ReadBytes(file), IsVmg(file), &problem))
            << file << ": " << problem.english;
        // The same bytes asked for as the other kind must fail, so the identifier is really
        // compared with the kind requested.
        EXPECT_FALSE(Check(ReadBytes(file), !IsVmg(file), &problem))
            << file << " is not of the other kind";
    }
}

TEST(CheckIfoImage, AllZeroIfoIsRefused) {
    for (bool vmg : {true, false}) {
        // Six sectors, 12288 bytes, are enough to get past the size check, so the identifier is
        // the first thing found wrong.
        Bytes zeros(6 * kSector, 0);
        IfoProblem problem;
        EXPECT_FALSE(Check(zeros, vmg, &problem));
        EXPECT_EQ(problem.english, std::string("it does not begin with the identifier ") +
                                       (vmg ? "DVDVIDEO-VMG" : "DVDVIDEO-VTS"));
        EXPECT_FALSE(Check(zeros, vmg, nullptr)) << "the problem may be left out";
    }
}

// Every fixture IFO cut at each sector boundary and one byte either side of
// it, and at its middle.
TEST(CheckIfoImage, TruncatedIfoIsRefused) {
    for (const fs::path& file : FixtureIfos()) {
        if (file.extension() != ".IFO") continue;
        Bytes whole = ReadBytes(file);
        // Tries four lengths per sector, starting with 0, 1, 1024 and 2047 bytes. For a file of
        // whole sectors the longest cut is one byte short of the full size, 18431 of 18432 bytes
        // for nine sectors.
        for (std::size_t end = 0; end < whole.size(); end += kSector)
            for (std::size_t cut : {end, end + 1, end + kSector / 2, end + kSector - 1}) {
                Bytes part(whole.begin(), whole.begin() + static_cast<long>(cut));
                // The phrase depends on where the cut falls, so only the refusal is checked here.
                EXPECT_FALSE(Check(part, IsVmg(file), nullptr)) << file << " cut at " << cut;
            }
    }
    Bytes ifo = ReadBytes(FixtureDir("pal_mplex") + "/VIDEO_TS/VTS_01_0.IFO");
    // The phrases below name sector 8, which holds only while this fixture has nine sectors.
    ASSERT_EQ(ifo.size(), 9 * kSector);
    // Removes exactly the last sector. What remains is a whole number of sectors, so only the last
    // sector recorded in the header gives the cut away.
    ifo.resize(8 * kSector);
    IfoProblem problem;
    EXPECT_FALSE(Check(ifo, false, &problem));
    EXPECT_EQ(problem.english, "it ends before the end of its last sector 8");
    EXPECT_EQ(problem.french, "il finit avant la fin de son dernier secteur 8");
}

// The message the job prints for a refused IFO, English first.
TEST(LogIfoProblem, NamesTheFileInBothLanguages) {
    // The bytes are zeros and too few. The size is reported and not the missing identifier, so the
    // size check comes first.
    IfoImage image(Bytes(100, 0), "VTS_02_0.IFO");
    IfoProblem problem;
    ASSERT_FALSE(CheckIfoImage(image, false, &problem));
    // The capture has to exist before the message is logged.
    LogCapture log;
    LogIfoProblem(image, problem);
    // Pairs a text with its language. Comparing the whole list fixes the order, and a third
    // message would fail it too.
    const std::vector<std::pair<std::string, int>> expected = {
        {"VTS_02_0.IFO is damaged: it holds 100 bytes, too few or too many for an IFO\n", kEnglish},
        {"VTS_02_0.IFO est endommagé: il contient 100 octets, trop peu ou trop pour un IFO\n",
         kFrench}};
    EXPECT_EQ(log.raw(), expected);
    EXPECT_EQ(log.info(), "");
}

}  // namespace
