// The preview's I-frame index and decoder: the I-frames it finds are those the
// engine's cell reader finds, its pictures match another decoder's, and broken
// files give what can be shown without reading outside any buffer.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "preview/frame_decoder.h"
#include "support/fixture.h"
#include "support/log_capture.h"
#include "support/sector_builder.h"
#include "vob/cell.h"

namespace {

std::string MenuVob(const std::string& fixture, const std::string& name) {
    return FixtureDir(fixture) + "/VIDEO_TS/" + name;
}

// The sectors of the first pack of every I-frame, as the engine's reader
// classes them, cell after cell.
std::set<int> EngineIFrames(const std::string& path) {
    std::set<int> sectors;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives an empty set; the test that calls this also demands that
    // the index found something, so such a failure cannot pass as a match.
    if (file == nullptr) return sectors;
    CCell cell(file);
    VobReader reader(file);
    // ReadCell gives the first cell and ReadNextCell each later one, with the same cell and reader
    // carried along. Any status but kOk ends the walk, so the end of the file and a read error
    // look alike here, and the set holds what was met until then.
    for (Status r = cell.ReadCell(reader, nullptr); r == Status::kOk;
         r = cell.ReadNextCell(reader, nullptr))
        for (int i = 0; i < cell.m_nSectorCount; ++i)
            if (cell.Entry(i).m_nIFramePart == kIFrameFirst)
                sectors.insert(cell.Entry(i).m_nSector);
    std::fclose(file);
    return sectors;
}

// An 8-bit colour picture, three bytes a pixel in the order red, green, blue. Zero width and
// height stand for a reference that could not be read.
struct Ppm {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};

Ppm ReadPpm(const std::string& path) {
    Ppm p;
    std::vector<unsigned char> bytes = ReadFileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    int maxValue = 0, used = 0;
    // The %n stores how many characters the header took and is not counted in the result, hence 3
    // and not 4. The pixel bytes may hold zeros, which only end the text for sscanf after the
    // header has been read.
    if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &used) != 3)
        return Ppm{};
    // One whitespace byte parts the header from the pixels. For "P6 90 60 255" and a newline, used
    // is 12 and the pixels begin at byte 13.
    p.rgb.assign(bytes.begin() + used + 1, bytes.end());
    return p;
}

// Peak signal-to-noise ratio of the picture shrunk by 8 x 8 box averages
// against the reference.
double Psnr(const PreviewPicture& picture, const Ppm& reference) {
    // Nothing below checks bounds: the picture must be at least eight times the reference in both
    // directions, which the caller asserts before it calls.
    double sum = 0;
    int n = 0;
    for (int by = 0; by < reference.height; ++by)
        for (int bx = 0; bx < reference.width; ++bx)
            for (int c = 0; c < 3; ++c) {
                double v = 0;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x) {
                        // Pixels lie row after row. In a picture 720 wide, block bx 2, by 1 with x
                        // 3, y 4 is pixel 12 * 720 + 19 = 8659.
                        std::uint32_t px =
                            picture.pixels[static_cast<std::size_t>(by * 8 + y) * picture.width +
                                           bx * 8 + x];
                        // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so c =
                        // 0, 1, 2 shifts by 16, 8 and 0.
                        v += (px >> (16 - 8 * c)) & 0xFF;
                    }
                // The mean of the 64 pixels stays a fraction; rounding it first would add an error
                // of its own to the score.
                double d =
                    v / 64 -
                    reference.rgb[static_cast<std::size_t>((by * reference.width + bx) * 3 + c)];
                sum += d * d;
                ++n;
            }
    // Equal pictures have no error and would divide by zero, so they get a fixed score well above
    // the limit the test sets.
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / n));
}

TEST(PreviewIndex, FindsTheIFramesTheEngineFindsInEveryFixtureMenu) {
    const std::pair<const char*, const char*> vobs[] = {
        {"ntsc_multi", "VIDEO_TS.VOB"},     {"ntsc_multi", "VTS_01_0.VOB"},
        {"ntsc_multi", "VTS_03_0.VOB"},     {"pal_mplex", "VIDEO_TS.VOB"},
        {"pal_mplex", "VTS_01_0.VOB"},      {"vmg_only", "VIDEO_TS.VOB"},
        {"mp2_menu_audio", "VIDEO_TS.VOB"}, {"pgc_still_time", "VIDEO_TS.VOB"},
    };
    LogCapture quiet;
    for (const auto& [fixture, name] : vobs) {
        const std::string path = MenuVob(fixture, name);
        VobIndex index;
        ASSERT_TRUE(index.Open(path)) << path;
        std::set<int> found;
        for (int k = 0; k < index.IFrameCount(); ++k) {
            found.insert(index.IFrame(k).sector);
            // The nav pack of its VOBU comes just before the I-frame.
            EXPECT_EQ(index.IFrame(k).navSector, index.IFrame(k).sector - 1) << path;
        }
        // Two empty sets would compare equal, so the comparison below proves something only once
        // this holds.
        EXPECT_FALSE(found.empty()) << path;
        EXPECT_EQ(found, EngineIFrames(path)) << path;
        EXPECT_EQ(index.SectorCount(), FileSize(path) / 2048) << path;
    }
}

TEST(PreviewDecoder, PicturesMatchAnotherDecoders) {
    const struct {
        const char* fixture;
        const char* vob;
        int k;
    } cases[] = {
        {"ntsc_multi", "VTS_01_0", 0},  {"ntsc_multi", "VTS_01_0", 6},
        {"ntsc_multi", "VTS_01_0", 13}, {"ntsc_multi", "VTS_03_0", 0},
        {"ntsc_multi", "VTS_03_0", 11}, {"pal_mplex", "VIDEO_TS", 0},
        {"pal_mplex", "VIDEO_TS", 4},   {"pal_mplex", "VIDEO_TS", 7},
    };
    // One decoder serves all the cases, which change file and skip between I-frames, so anything
    // it wrongly kept from an earlier picture would show in a later one.
    auto decoder = CreateMpeg2FrameDecoder();
    for (const auto& c : cases) {
        const std::string label =
            std::string(c.fixture) + " " + c.vob + " I-frame " + std::to_string(c.k);
        VobIndex index;
        ASSERT_TRUE(index.Open(MenuVob(c.fixture, std::string(c.vob) + ".VOB")));
        PreviewPicture picture;
        ASSERT_TRUE(decoder->Decode(index, c.k, picture)) << label;
        EXPECT_EQ(picture.sector, index.IFrame(c.k).sector);
        EXPECT_EQ(picture.decodeErrors, 0) << label;
        EXPECT_EQ(picture.aspect, kAspect4x3) << label;
        // The references lie in a folder beside the fixtures; the second case reads
        // ntsc_multi_VTS_01_0_i6.ppm.
        Ppm reference = ReadPpm(std::string(QUORVANE_FIXTURES_DIR) + "/../reference/" + c.fixture +
                                "_" + c.vob + "_i" + std::to_string(c.k) + ".ppm");
        // An unread reference is 0 x 0 and would score 99 in Psnr. These two asserts stop that,
        // and they also keep Psnr within the picture's pixels.
        ASSERT_EQ(picture.width, reference.width * 8) << label;
        ASSERT_EQ(picture.height, reference.height * 8) << label;
        // 35 dB allows a mean square error of about 65025 / 3162 = 20.6, or some 4.5 levels out of
        // 255. That leaves room for rounding differences between decoders but not for a misplaced
        // or missing block.
        EXPECT_GT(Psnr(picture, reference), 35.0) << label;
    }
}

TEST(PreviewDecoder, ButtonsOfTheNavPackComeWithThePicture) {
    VobIndex index;
    ASSERT_TRUE(index.Open(MenuVob("ntsc_multi", "VTS_03_0.VOB")));
    PreviewPicture picture;
    ASSERT_TRUE(CreateMpeg2FrameDecoder()->Decode(index, 0, picture));
    ASSERT_EQ(picture.buttons.size(), 3u);
    for (const HighlightButton& b : picture.buttons) {
        EXPECT_LT(b.x0, b.x1);
        EXPECT_LT(b.y0, b.y1);
        // The right and bottom edges must be pixels of the 720 x 480 frame, so 719 and 479 are the
        // largest values allowed.
        EXPECT_LT(b.x1, 720);
        EXPECT_LT(b.y1, 480);
    }
}

// A nav pack, then a video pack with a sequence header and an I picture.
std::vector<Sector> SmallVob(const NavSpec& nav) {
    return {MakeNavPack(nav),
            MakeVideoPack(
                {.payload = Concat({SequenceHeader(720, 480), GopHeader(true), PictureHeader(1)})}),
            MakeVideoPack({})};
}

TEST(PreviewIndex, HighlightButtonsAreBoundedAndRepeatedOnesAreFollowedBack) {
    NavSpec nav{.buttons = {ButtonSpec{10, 20, 30, 40}}};
    nav.btnNs = 63;  // claims more than the 36 entries the highlight holds
    std::vector<Sector> sectors = SmallVob(nav);
    // This nav pack, sector 3, lists no buttons of its own, so any found there must come from
    // sector 0.
    NavSpec same{.hliSs = 2, .btnNs = 0};
    sectors.push_back(MakeNavPack(same));
    sectors.push_back(MakeVideoPack({.payload = PictureHeader(1)}));
    NavSpec none{.hliSs = 0};
    // Sector 5 says that there is no highlight at all, which must not be taken as a reason to look
    // back.
    sectors.push_back(MakeNavPack(none));
    TempVob vob(sectors);
    VobIndex index;
    ASSERT_TRUE(index.Open(vob.path()));
    ASSERT_EQ(index.IFrameCount(), 2);
    // ButtonsAt takes the sector of a nav pack, not the number of an I-frame: 0, 3 and 5 are the
    // three nav packs written above.
    std::vector<HighlightButton> first = index.ButtonsAt(0);
    EXPECT_LE(first.size(), 36u);
    ASSERT_FALSE(first.empty());
    // The numbers of ButtonSpec come back as x0, x1, y0, y1 in that order, not as two corner
    // points.
    EXPECT_EQ(first[0].x0, 10);
    EXPECT_EQ(first[0].x1, 20);
    EXPECT_EQ(first[0].y0, 30);
    EXPECT_EQ(first[0].y1, 40);
    // HLI_SS 2: the same buttons as the VOBU before.
    EXPECT_EQ(index.ButtonsAt(3).size(), first.size());
    EXPECT_TRUE(index.ButtonsAt(5).empty());
}

// One VOBU of cell `vob`/`cell`: its nav pack and an I picture.
std::vector<Sector> VobuOfCell(std::uint16_t vob, std::uint8_t cell) {
    return {MakeNavPack({.vobId = vob, .cellId = cell}),
            MakeVideoPack({.payload = Concat(
                               {SequenceHeader(720, 480), GopHeader(true), PictureHeader(1)})})};
}

TEST(PreviewIndex, EachCellGivesItsFirstIFrameOnce) {
    using Cells = std::vector<std::pair<int, int>>;
    // The firsts follow file order, not ID order, so 5/2 stays ahead of 1/1. In the cell that
    // comes back, I-frames 0, 1 and 2 belong to 1/1, 2/1 and 1/1: the result is 0 and 1, so
    // comparing with only the previous I-frame's cell would not be enough.
    const struct {
        const char* what;
        Cells vobus;   // the VOB ID / cell ID of each VOBU, in file order
        Cells firsts;  // the cells of FirstIFrameOfEachCell, in order
    } cases[] = {
        {"one VOBU a cell", {{1, 1}, {2, 1}, {3, 1}}, {{1, 1}, {2, 1}, {3, 1}}},
        {"a cell of several VOBUs", {{1, 1}, {1, 1}, {1, 2}, {1, 2}}, {{1, 1}, {1, 2}}},
        {"a cell that comes back", {{1, 1}, {2, 1}, {1, 1}}, {{1, 1}, {2, 1}}},
        {"cells out of order", {{5, 2}, {1, 1}}, {{5, 2}, {1, 1}}},
    };
    for (const auto& c : cases) {
        std::vector<Sector> sectors;
        for (const auto& [vob, cell] : c.vobus)
            for (const Sector& s :
                 VobuOfCell(static_cast<std::uint16_t>(vob), static_cast<std::uint8_t>(cell)))
                sectors.push_back(s);
        TempVob file(sectors);
        VobIndex index;
        ASSERT_TRUE(index.Open(file.path())) << c.what;
        ASSERT_EQ(index.IFrameCount(), static_cast<int>(c.vobus.size())) << c.what;
        Cells firsts;
        for (int k : FirstIFrameOfEachCell(index))
            firsts.emplace_back(index.IFrame(k).vobId, index.IFrame(k).cellId);
        EXPECT_EQ(firsts, c.firsts) << c.what;
    }
    // An I-frame before any nav pack belongs to no cell (0 / 0).
    TempVob bare({MakeVideoPack(
        {.payload = Concat({SequenceHeader(720, 480), GopHeader(true), PictureHeader(1)})})});
    VobIndex index;
    ASSERT_TRUE(index.Open(bare.path()));
    ASSERT_EQ(index.IFrameCount(), 1);
    EXPECT_EQ(index.IFrame(0).vobId, 0);
    EXPECT_EQ(index.IFrame(0).cellId, 0);
    // Cell 0/0 counts as a cell like the others here, so a file without nav packs still gives its
    // first I-frame.
    EXPECT_EQ(FirstIFrameOfEachCell(index), std::vector<int>{0});
}

TEST(PreviewIndex, IndexingStopsWhenAskedTo) {
    const std::string path = MenuVob("ntsc_multi", "VTS_03_0.VOB");
    // The flag is already set when Open gets it, so the result does not depend on timing; the
    // clear flag shows that merely passing one changes nothing.
    const std::atomic<bool> go{false}, stop{true};
    VobIndex whole, stopped;
    ASSERT_TRUE(whole.Open(path, false, &go));
    // Being stopped is not a failure: Open still returns true, and the caller has to look at the
    // flag or the counts to tell that the index is not whole.
    ASSERT_TRUE(stopped.Open(path, false, &stop));
    EXPECT_GT(whole.IFrameCount(), 0);
    EXPECT_EQ(whole.SectorCount(), FileSize(path) / 2048);
    EXPECT_EQ(stopped.IFrameCount(), 0);
    EXPECT_EQ(stopped.SectorCount(), 0);
    EXPECT_TRUE(FirstIFrameOfEachCell(stopped).empty());
}

TEST(PreviewIndex, TheCellsOfAFixtureMenuAreThoseItsNavPacksName) {
    VobIndex index;
    ASSERT_TRUE(index.Open(MenuVob("ntsc_multi", "VTS_01_0.VOB")));
    std::vector<std::pair<int, int>> cells;
    for (int k : FirstIFrameOfEachCell(index)) {
        cells.emplace_back(index.IFrame(k).vobId, index.IFrame(k).cellId);
        // The first of its cell: the I-frame before it lies in another cell.
        if (k > 0) {
            // Comparing the VOB ID alone is enough for this menu, because its three cells all have
            // cell ID 1 and differ only in VOB ID.
            EXPECT_NE(index.IFrame(k - 1).vobId, index.IFrame(k).vobId);
        }
    }
    EXPECT_EQ(cells, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}}));
}

TEST(PreviewIndex, APictureStartCodeCutByAPackBoundaryBelongsToThePackItBeginsIn) {
    // The first video pack ends with 00 00 01 00 and one byte of the picture
    // header; its coding type is in the next pack.
    std::vector<std::uint8_t> tail = SequenceHeader(720, 480);
    std::vector<std::uint8_t> picture = PictureHeader(1);
    Sector a = MakeVideoPack({.payload = tail});
    const std::size_t end = kSectorSize - 5;  // the last five bytes of the packet
    // The bytes are written over the finished pack, so its size and header stay as built. They are
    // the four of the start code and the first eight bits of the temporal reference; the coding
    // type sits in the sixth byte.
    for (std::size_t i = 0; i < 5; ++i)
        a[end + i] = picture[i];
    Sector b =
        MakeVideoPack({.payload = std::vector<std::uint8_t>(picture.begin() + 5, picture.end())});
    // The sectors are 0 for the nav pack, 1 for the pack where the start code begins, 2 for the
    // rest of the header and 3 for an empty video pack.
    TempVob vob({MakeNavPack({}), a, b, MakeVideoPack({})});
    VobIndex index;
    ASSERT_TRUE(index.Open(vob.path()));
    ASSERT_EQ(index.IFrameCount(), 1);
    EXPECT_EQ(index.IFrame(0).sector, 1);
    EXPECT_EQ(index.IFrame(0).picture.pack, 0);
    // The offset counts from the start of the packet's payload, not of the sector, so the fixed
    // headers and the variable PES header data are taken off. In a sector of 2048 bytes, end is
    // 2043.
    EXPECT_EQ(index.IFrame(0).picture.offset,
              static_cast<int>(end - (kPesPayloadBase + a[kPesHeaderLength])));
}

TEST(PreviewIndex, BrokenFilesOpenWithWhatTheyHold) {
    TempDir dir;
    const std::string good = MenuVob("ntsc_multi", "VTS_01_0.VOB");
    std::vector<unsigned char> bytes = ReadFileBytes(good);
    struct Case {
        const char* name;
        std::vector<unsigned char> content;
        bool someFrames;
    } cases[] = {
        {"zero bytes", {}, false},
        {"not a program stream", std::vector<unsigned char>(40960, 0x47), false},
        {"cut in the middle of a sector and of an I-frame",
         std::vector<unsigned char>(bytes.begin(), bytes.begin() + 2048 * 20 + 1000), true},
    };
    auto decoder = CreateMpeg2FrameDecoder();
    for (const Case& c : cases) {
        const std::string path = dir.path() + "/case.VOB";
        WriteFileBytes(path, c.content);
        VobIndex index;
        // Even an empty file opens, with no sectors; in this test only the missing file at the end
        // makes Open fail.
        ASSERT_TRUE(index.Open(path)) << c.name;
        EXPECT_EQ(index.SectorCount(), static_cast<int>(c.content.size() / 2048)) << c.name;
        EXPECT_EQ(index.IFrameCount() > 0, c.someFrames) << c.name;
        // Every I-frame decodes to a picture or to nothing; none reads past
        // the file (the sanitizer build checks the buffers).
        for (int k = 0; k < index.IFrameCount(); ++k) {
            PreviewPicture picture;
            if (decoder->Decode(index, k, picture)) {
                EXPECT_EQ(picture.width, 720);
            }
        }
        PreviewPicture none;
        // IFrameCount() is one past the last I-frame. For the files without any it is 0, so there
        // even the first index is refused.
        EXPECT_FALSE(decoder->Decode(index, index.IFrameCount(), none)) << c.name;
        EXPECT_FALSE(decoder->Decode(index, -1, none)) << c.name;
        EXPECT_EQ(index.FindAtOrAfter(1 << 30), -1);
    }
    VobIndex missing;
    EXPECT_FALSE(missing.Open(dir.path() + "/none.VOB"));
}

TEST(PreviewDecoder, DamagedPictureDataDecodesToWhatItCanWithoutCrashing) {
    // Every video pack of a real menu keeps its headers and its first 40 bytes
    // of payload (so the picture and sequence headers stay) and gets noise
    // after them: slices libmpeg2 cannot make sense of.
    std::vector<unsigned char> bytes = ReadFileBytes(MenuVob("ntsc_multi", "VTS_03_0.VOB"));
    // A fixed start value gives the same damage in each run, so a failure can be repeated.
    std::uint32_t noise = 12345;
    for (std::size_t s = 0; s + 2048 <= bytes.size(); s += 2048) {
        // After the 14 bytes of the pack header, 00 00 01 E0 starts a packet of the first video
        // stream. Other packs are skipped, so the nav packs stay whole.
        if (bytes[s + 14] != 0 || bytes[s + 15] != 0 || bytes[s + 16] != 1 || bytes[s + 17] != 0xE0)
            continue;
        // Byte 22 gives the length of the optional PES header data, which starts at byte 23. With
        // 10 such bytes the payload begins at 33 and the noise at 73.
        const std::size_t payload = s + 23 + bytes[s + 22];
        for (std::size_t i = payload + 40; i < s + 2048; ++i) {
            noise = noise * 1103515245u + 12345u;
            // The low bits of this kind of generator repeat after a few steps, so the byte is
            // taken from bits 16 to 23. The product wraps at 32 bits, which is well defined for an
            // unsigned type.
            bytes[i] = static_cast<unsigned char>(noise >> 16);
        }
    }
    TempDir dir;
    WriteFileBytes(dir.path() + "/VTS_03_0.VOB", bytes);
    VobIndex index;
    ASSERT_TRUE(index.Open(dir.path() + "/VTS_03_0.VOB"));
    // Without an I-frame the loop below would check nothing and the test would pass.
    ASSERT_GT(index.IFrameCount(), 0);
    auto decoder = CreateMpeg2FrameDecoder();
    for (int k = 0; k < index.IFrameCount(); ++k) {
        PreviewPicture picture;
        if (decoder->Decode(index, k, picture)) {
            // A picture that is returned has its full size however many of its slices were lost.
            EXPECT_EQ(picture.pixels.size(), 720u * 480u);
        }
        // This stands outside the condition on purpose: the sector must be filled in even when
        // Decode returns false.
        EXPECT_EQ(picture.sector, index.IFrame(k).sector);
    }
}

TEST(PreviewIndex, NumberedFilesFollowTitlesOnly) {
    // A carry keeps the number's width, so 19 becomes 20, while a single 9 has no successor. An
    // empty string means that no file follows.
    const struct {
        const char* path;
        const char* next;
    } cases[] = {
        {"/d/VTS_01_1.VOB", "/d/VTS_01_2.VOB"},
        {"/d/VTS_01_9.VOB", ""},  // no successor of one digit
        {"/d/VTS_01_0.VOB", ""},  // a menu VOB
        {"/d/VIDEO_TS.VOB", ""},
        {"/my_dvd1/VIDEO_TS.VOB", ""},  // an underscore of the folder, not the name
        {"/d/clip_19.mpg", "/d/clip_20.mpg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NextNumberedFile(c.path), c.next) << c.path;

    TempDir dir;
    const std::string title = FixtureDir("ntsc_multi") + "/VIDEO_TS/VTS_01_1.VOB";
    std::vector<unsigned char> bytes = ReadFileBytes(title);
    WriteFileBytes(dir.path() + "/VTS_01_1.VOB", bytes);
    // The second file is a copy of the first, so following it must exactly double both counts.
    WriteFileBytes(dir.path() + "/VTS_01_2.VOB", bytes);
    VobIndex one, both;
    ASSERT_TRUE(one.Open(dir.path() + "/VTS_01_1.VOB", false));
    ASSERT_TRUE(both.Open(dir.path() + "/VTS_01_1.VOB", true));
    EXPECT_EQ(both.SectorCount(), 2 * one.SectorCount());
    EXPECT_EQ(both.IFrameCount(), 2 * one.IFrameCount());
    // Sector numbers run on across the files: with N sectors in the first, an I-frame at sector 1
    // of the second is at N + 1.
    EXPECT_EQ(both.IFrame(one.IFrameCount()).sector, one.IFrame(0).sector + one.SectorCount());
    PreviewPicture picture;
    // The first I-frame of the second file is decoded here, so the sectors must be read from that
    // file and not only counted.
    EXPECT_TRUE(CreateMpeg2FrameDecoder()->Decode(both, one.IFrameCount(), picture));
}

}  // namespace
