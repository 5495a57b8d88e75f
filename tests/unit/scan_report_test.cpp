// What both front ends print about a scanned DVD: the summary line, the table
// of the menu VOBs, and the menu VOBs' names.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "menu_processor.h"
#include "scan_report.h"
#include "support/fixture.h"
#include "support/log_capture.h"

// Index 0 and -1 both name the video manager's menu. A positive index is the titleset number,
// padded to two digits: 1 gives VTS_01_0.VOB and 12 gives VTS_12_0.VOB.
TEST(MenuVobFileName, NamesTheVmgMenuAndEachTitlesetMenu) {
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "VIDEO_TS.VOB"},
                 {-1, "VIDEO_TS.VOB"},
                 {1, "VTS_01_0.VOB"},
                 {12, "VTS_12_0.VOB"},
                 {99, "VTS_99_0.VOB"}};
    for (const auto& c : cases)
        EXPECT_EQ(MenuVobFileName(c.index), c.name) << c.index;
}

TEST(ScanSummary, SaysTheFolderTheTitlesetsAndTheMenuSizeInEachLanguage) {
    // Longer than a message buffer: the summary itself is never cut.
    const std::string longFolder = "/" + std::string(300, 'd') + "/é/VIDEO_TS";
    const struct {
        int language;
        std::string folder;
        // The highest titleset index, not a count. The summary prints one more than this, so 2
        // reads as 3 VTS, and -1, the empty model, reads as 0 VTS.
        int lastVob;
        // Sectors hold 2048 bytes, so 512 of them make one MB: 768 print as 1.50MB and 512 * 1000
        // + 256 as 1000.50MB. A single sector is about 0.002MB and rounds to 0.00MB.
        int sectors;
        std::string expected;
    } cases[] = {
        {kEnglish, "/dvd/VIDEO_TS", 2, 768, "Scanned /dvd/VIDEO_TS -- 3 VTS found - Total 1.50MB"},
        {kFrench, "/dvd/VIDEO_TS", 2, 768,
         "Lecture de /dvd/VIDEO_TS -- 3 VTS trouvés - Total 1.50MB"},
        {kEnglish, "", -1, 0, "Scanned  -- 0 VTS found - Total 0.00MB"},
        {kFrench, longFolder, 0, 1,
         "Lecture de " + longFolder + " -- 1 VTS trouvés - Total 0.00MB"},
        {kEnglish, longFolder, 99, 512 * 1000 + 256,
         "Scanned " + longFolder + " -- 100 VTS found - Total 1000.50MB"},
    };
    for (const auto& c : cases) {
        // The three fields are filled by hand, so the wording is tested without a DVD on disk or a
        // scan before it.
        CMenuProcessor engine;
        engine.m_szDvdPath = c.folder;
        engine.m_nLastVob = c.lastVob;
        engine.m_nSectorsToDo = c.sectors;
        EXPECT_EQ(ScanSummary(engine, c.language), c.expected);
    }
}

TEST(ReportMenuTable, ListsTheMenusTheTitlesetsWithoutOneAndEmptyMenuFiles) {
    const struct {
        const char* what;
        int language;
        // Cuts VTS_03_0.VOB to zero bytes before the scan. An existing but empty file must keep
        // its own row with a remark, unlike titleset 2, whose menu file is absent and which gets
        // the "no menu" row.
        bool emptyThirdMenu;
        std::string expected;
    } cases[] = {
        {"English", kEnglish, false,
         "Menu VOB          Sectors         MB    Titles MB\n"
         "VTS_01_0.VOB           92       0.18         0.03\n"
         "VTS_02 (no menu)                               0.03\n"
         "VTS_03_0.VOB           76       0.15         0.03\n"},
        {"French", kFrench, false,
         "Menu VOB         Secteurs         MB    Titres MB\n"
         "VTS_01_0.VOB           92       0.18         0.03\n"
         "VTS_02 (sans menu)                             0.03\n"
         "VTS_03_0.VOB           76       0.15         0.03\n"},
        {"an empty menu VOB, English", kEnglish, true,
         "Menu VOB          Sectors         MB    Titles MB\n"
         "VTS_01_0.VOB           92       0.18         0.03\n"
         "VTS_02 (no menu)                               0.03\n"
         "VTS_03_0.VOB            0       0.00         0.03 (empty file: no menu)\n"},
        {"an empty menu VOB, French", kFrench, true,
         "Menu VOB         Secteurs         MB    Titres MB\n"
         "VTS_01_0.VOB           92       0.18         0.03\n"
         "VTS_02 (sans menu)                             0.03\n"
         "VTS_03_0.VOB            0       0.00         0.03 (fichier vide: pas de menu)\n"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, because a case may truncate a menu file. The 92 sectors of the
        // first menu come out as 92 / 512 = 0.18 MB, and the 76 of the third as 0.15 MB.
        TempDvd dvd("tsets_only");
        if (c.emptyThirdMenu) std::filesystem::resize_file(dvd.videoTs() + "/VTS_03_0.VOB", 0);
        CMenuProcessor engine;
        ASSERT_EQ(engine.FindDvd(dvd.videoTs().c_str(), true), Status::kOk) << c.what;
        // Opened after FindDvd, so that the text compared is what ReportMenuTable writes and
        // nothing logged during the scan can mix with it.
        LogCapture log(c.language);
        ReportMenuTable(engine);
        EXPECT_EQ(log.info(), c.expected) << c.what;
    }
}
