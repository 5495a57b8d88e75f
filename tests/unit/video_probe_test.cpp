// The video standard of a DVD before any job: the first sequence header near
// the start of its VOBs, menus first as a job takes them.
#include "video_probe.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "support/sector_builder.h"

namespace fs = std::filesystem;

namespace {

// A VOB of `leading` nav and padding packs, then a video pack with a sequence
// header of `height` lines.
std::vector<unsigned char> Vob(int height, int leading = 1) {
    std::vector<Sector> sectors = {MakeNavPack({})};
    for (int i = 1; i < leading; ++i)
        sectors.push_back(MakePaddingPack(0));
    sectors.push_back(MakeVideoPack(
        {.payload = Concat({SequenceHeader(720, height), GopHeader(true), PictureHeader(1)})}));
    std::vector<unsigned char> bytes;
    for (const Sector& s : sectors)
        bytes.insert(bytes.end(), s.begin(), s.end());
    return bytes;
}

}  // namespace

TEST(ProbeVideoStandard, TakesTheFirstHeaderOfTheVobsInTheOrderOfAJob) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::vector<unsigned char>>> files;
        TvStandard standard;
    } cases[] = {
        {"video manager menu", {{"VIDEO_TS.VOB", Vob(576)}}, TvStandard::kPal},
        {"the highest titleset's menu first",
         {{"VIDEO_TS.VOB", Vob(480)}, {"VTS_01_0.VOB", Vob(480)}, {"VTS_02_0.VOB", Vob(576)}},
         TvStandard::kPal},
        {"the original in the backup folder",
         {{"VIDEO_TS.VOB", Vob(480)}, {"QuorvaneBackup/VIDEO_TS.VOB", Vob(576)}},
         TvStandard::kPal},
        {"a title VOB where there is no menu", {{"VTS_01_1.VOB", Vob(480)}}, TvStandard::kNtsc},
        {"a menu without a header, then a title VOB",
         {{"VIDEO_TS.VOB", std::vector<unsigned char>(kSectorSize * 4, 0)},
          {"VTS_01_1.VOB", Vob(576)}},
         TvStandard::kPal},
        {"a header after the first sectors",
         {{"VIDEO_TS.VOB", Vob(576, 40)}},
         TvStandard::kUnknown},
        {"an empty menu VOB", {{"VIDEO_TS.VOB", {}}}, TvStandard::kUnknown},
        {"no VOB", {}, TvStandard::kUnknown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directory(dir.path() + "/QuorvaneBackup");
        WriteFileBytes(dir.path() + "/VIDEO_TS.IFO", std::vector<unsigned char>(kSectorSize, 0));
        for (const auto& [name, bytes] : c.files)
            WriteFileBytes(dir.path() + "/" + name, bytes);
        EXPECT_EQ(ProbeVideoStandard(DvdFolder(dir.path())), c.standard);
    }
}
