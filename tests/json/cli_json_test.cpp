// quorvane-cli scan --json and process --json on the fixtures: the output
// read back by Qt's JSON parser, every object held to the documented fields
// and types, and its numbers checked against the text output, the engine's
// own numbers and the files on disk.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "menu_processor.h"
#include "support/fixture.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;

namespace {

constexpr long long kSector = 2048;

// --- reading the output ----------------------------------------------------------

// The documented fields of each kind of object, with their JSON types.
using Schema = std::map<std::string, QJsonValue::Type>;
constexpr QJsonValue::Type kNumber = QJsonValue::Double;  // Qt's name for any number
constexpr QJsonValue::Type kText = QJsonValue::String;
constexpr QJsonValue::Type kFlag = QJsonValue::Bool;
constexpr QJsonValue::Type kList = QJsonValue::Array;

const Schema kScanSchema = {{"type", kText},          {"dvd", kText},
                            {"videoStandard", kText}, {"vtsCount", kNumber},
                            {"menuSectors", kNumber}, {"menuBytes", kNumber},
                            {"dvdSectors", kNumber},  {"dvdBytes", kNumber},
                            {"menus", kList},         {"titlesetsWithoutMenu", kList}};
const Schema kScanMenuSchema = {{"index", kNumber},          {"file", kText},
                                {"sectors", kNumber},        {"bytes", kNumber},
                                {"currentSectors", kNumber}, {"currentBytes", kNumber},
                                {"titleSectors", kNumber},   {"titleBytes", kNumber},
                                {"processed", kFlag},        {"selected", kFlag}};
const Schema kNoMenuSchema = {
    {"index", kNumber}, {"titleSectors", kNumber}, {"titleBytes", kNumber}};
const Schema kStartSchema = {{"type", kText},
                             {"dvd", kText},
                             {"sectorsToDo", kNumber},
                             {"bytesToDo", kNumber},
                             {"menus", kList}};
const Schema kProgressSchema = {{"type", kText},          {"dvd", kText},
                                {"sectorsDone", kNumber}, {"sectorsToDo", kNumber},
                                {"percent", kNumber},     {"menu", QJsonValue::Null}};
const Schema kMenuSchema = {{"type", kText},
                            {"dvd", kText},
                            {"index", kNumber},
                            {"file", kText},
                            {"selected", kFlag},
                            {"status", kText},
                            {"sectorsBefore", kNumber},
                            {"bytesBefore", kNumber},
                            {"sectorsAfter", kNumber},
                            {"bytesAfter", kNumber},
                            {"cells", kNumber},
                            {"stills", kNumber},
                            {"animatedCells", kNumber},
                            {"warnings", kList},
                            {"errors", kList}};
const Schema kResultSchema = {{"type", kText},
                              {"dvd", kText},
                              {"status", kText},
                              {"exitStatus", kNumber},
                              {"changed", kFlag},
                              {"videoStandard", kText},
                              {"menuSectorsBefore", kNumber},
                              {"menuBytesBefore", kNumber},
                              {"menuSectorsAfter", kNumber},
                              {"menuBytesAfter", kNumber},
                              {"sectorsSaved", kNumber},
                              {"bytesSaved", kNumber},
                              {"shrunk", kList},
                              {"failed", kList},
                              {"warnings", kList},
                              {"errors", kList}};

// What is wrong with `object` against `schema`: a field missing, one more, or
// one of another type (the progress line's "menu" is a string or null); ""
// when nothing is.
std::string SchemaProblems(const QJsonObject& object, const Schema& schema) {
    std::string problems;
    for (const auto& [key, type] : schema) {
        const QJsonValue value = object.value(QString::fromStdString(key));
        const bool menuName = type == QJsonValue::Null && (value.isNull() || value.isString());
        if (value.isUndefined())
            problems += "no " + key + "; ";
        else if (value.type() != type && !menuName)
            problems += key + " has another type; ";
    }
    for (const QString& key : object.keys())
        if (schema.count(key.toStdString()) == 0) problems += "unknown " + key.toStdString() + "; ";
    return problems;
}

// A string or number field.
std::string Text(const QJsonObject& o, const char* key) {
    return o.value(key).toString().toStdString();
}
long long Number(const QJsonObject& o, const char* key) {
    return static_cast<long long>(o.value(key).toInteger(-1));
}
std::vector<std::string> Texts(const QJsonObject& o, const char* key) {
    std::vector<std::string> out;
    for (const QJsonValue& v : o.value(key).toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

// `text` read as one JSON object, or a test failure.
std::optional<QJsonObject> ParseObject(const std::string& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray(text.data(), static_cast<qsizetype>(text.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        ADD_FAILURE() << "not a JSON object (" << error.errorString().toStdString() << " at "
                      << error.offset << "): " << text;
        return std::nullopt;
    }
    return document.object();
}

// Standard output cut into lines, each a JSON object: the text ends with a
// line feed and holds no other control character (JSON escapes them all).
std::vector<QJsonObject> ParseLines(const std::string& out) {
    std::vector<QJsonObject> objects;
    EXPECT_TRUE(!out.empty() && out.back() == '\n') << "ends with a line feed: " << out;
    for (char c : out)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\n')
            << "a raw control character in " << out;
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        if (std::optional<QJsonObject> o = ParseObject(out.substr(start, end - start)))
            objects.push_back(*o);
    return objects;
}

// The only document on standard output.
QJsonObject ParseScan(const CliRun& run) {
    std::vector<QJsonObject> lines = ParseLines(run.out);
    EXPECT_EQ(lines.size(), 1u) << run.out;
    if (lines.empty()) return {};
    EXPECT_EQ(SchemaProblems(lines[0], kScanSchema), "");
    for (const QJsonValue& menu : lines[0].value("menus").toArray())
        EXPECT_EQ(SchemaProblems(menu.toObject(), kScanMenuSchema), "");
    for (const QJsonValue& titleset : lines[0].value("titlesetsWithoutMenu").toArray())
        EXPECT_EQ(SchemaProblems(titleset.toObject(), kNoMenuSchema), "");
    return lines[0];
}

// The lines of a job, in their order: a start line (but where the job could
// not start), progress and menu lines, and a result line last. Each one has
// its documented fields, names `dvd` and gives bytes as whole sectors.
struct JobLines {
    std::optional<QJsonObject> start;
    std::vector<QJsonObject> progress;
    std::vector<QJsonObject> menus;
    QJsonObject result;
};

// The sizes of the job's lines, in sectors and in bytes.
constexpr std::pair<const char*, const char*> kSizes[] = {
    {"sectorsToDo", "bytesToDo"},           {"sectorsBefore", "bytesBefore"},
    {"sectorsAfter", "bytesAfter"},         {"menuSectorsBefore", "menuBytesBefore"},
    {"menuSectorsAfter", "menuBytesAfter"}, {"sectorsSaved", "bytesSaved"}};

JobLines ParseJob(const CliRun& run, const std::string& dvd) {
    JobLines job;
    std::vector<QJsonObject> lines = ParseLines(run.out);
    if (lines.empty()) {
        ADD_FAILURE() << "no lines";
        return job;
    }
    const std::map<std::string, const Schema*> schemas = {{"start", &kStartSchema},
                                                          {"progress", &kProgressSchema},
                                                          {"menu", &kMenuSchema},
                                                          {"result", &kResultSchema}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const QJsonObject& line = lines[i];
        const std::string type = Text(line, "type");
        SCOPED_TRACE("line " + std::to_string(i + 1) + " of type " + type);
        if (schemas.count(type) == 0) {
            ADD_FAILURE() << "unknown type";
            continue;
        }
        EXPECT_EQ(SchemaProblems(line, *schemas.at(type)), "");
        EXPECT_EQ(Text(line, "dvd"), dvd);
        EXPECT_EQ(type == "start", i == 0 && type == "start") << "only the first line starts";
        EXPECT_EQ(type == "result", i + 1 == lines.size()) << "the result comes last";
        if (type == "start") job.start = line;
        if (type == "progress") job.progress.push_back(line);
        if (type == "menu") job.menus.push_back(line);
        if (type == "result") job.result = line;
        for (const auto& [sectors, bytes] : kSizes) {
            if (line.contains(sectors)) {
                EXPECT_EQ(Number(line, bytes), Number(line, sectors) * kSector) << bytes;
            }
        }
    }
    // Progress only goes forwards, within the job.
    long long done = 0;
    for (const QJsonObject& p : job.progress) {
        EXPECT_GE(Number(p, "sectorsDone"), done);
        done = Number(p, "sectorsDone");
        EXPECT_LE(done, Number(p, "sectorsToDo"));
        EXPECT_EQ(Number(p, "percent"), done * 100 / std::max(1LL, Number(p, "sectorsToDo")));
    }
    return job;
}

// The sectors of a file on disk, 0 when there is none.
long long FileSectors(const std::string& path) {
    return fs::exists(path) ? static_cast<long long>(fs::file_size(path)) / kSector : 0;
}

// Sectors as the text output gives them: megabytes of 512 sectors, two decimals.
std::string Megabytes(long long sectors) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(sectors) / 512.0);
    return text;
}

// --- scan ------------------------------------------------------------------------

struct ScanCase {
    const char* fixture;
    const char* standard;
};

// Every fixture: one document whose numbers are those of the text scan and of
// the engine's own scan of the same folder.
TEST(ScanJson, EachFixtureGivesOneDocumentWithTheNumbersOfTheTextScanAndTheEngine) {
    const ScanCase cases[] = {{"ntsc_multi", "ntsc"},     {"pal_mplex", "pal"},
                              {"mp2_menu_audio", "ntsc"}, {"pgc_still_time", "ntsc"},
                              {"tsets_only", "ntsc"},     {"vmg_only", "ntsc"},
                              {"no_menu", "ntsc"}};
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDvd dvd(c.fixture);
        CliRun run = RunCli({"scan", "--json", dvd.root()});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        const QJsonObject scan = ParseScan(run);
        EXPECT_EQ(Text(scan, "type"), "scan");
        EXPECT_EQ(Text(scan, "dvd"), dvd.videoTs());
        EXPECT_EQ(Text(scan, "videoStandard"), c.standard);

        // The text scan of the same folder shows the same numbers.
        CliRun textRun = RunCli({"--lang", "en", "scan", dvd.root()});
        const std::string& text = textRun.out;
        const std::string summary = " -- " + std::to_string(Number(scan, "vtsCount")) +
                                    " VTS found - Total " + Megabytes(Number(scan, "menuSectors"));
        EXPECT_NE(text.find(summary), std::string::npos) << summary << "\n" << text;
        const std::string size =
            "Overall DVD Size " + std::to_string(Number(scan, "dvdSectors") / 512) + "MB";
        EXPECT_NE(text.find(size), std::string::npos) << size << "\n" << text;

        // And so does the engine.
        LogCapture quiet;
        CMenuProcessor engine;
        ASSERT_TRUE(Succeeded(engine.FindDvd(dvd.root().c_str(), true)));
        EXPECT_EQ(Number(scan, "vtsCount"), engine.LastVob() + 1);
        EXPECT_EQ(Number(scan, "menuSectors"), engine.Progress().sectorsToDo);
        EXPECT_EQ(Number(scan, "dvdSectors"), engine.DvdSectors());
        std::vector<long long> listed;
        for (const QJsonValue& value : scan.value("menus").toArray()) {
            const QJsonObject menu = value.toObject();
            const int index = static_cast<int>(Number(menu, "index"));
            listed.push_back(index);
            const MenuVobInfo& info = engine.VobInfo(index);
            const std::string file = Text(menu, "file");
            SCOPED_TRACE(file);
            EXPECT_EQ(Number(menu, "sectors"), info.origSectors);
            EXPECT_EQ(Number(menu, "titleSectors"), info.titleSectors);
            EXPECT_EQ(Number(menu, "bytes"), info.origSectors * kSector);
            EXPECT_EQ(Number(menu, "currentSectors"), FileSectors(dvd.videoTs() + "/" + file));
            EXPECT_FALSE(menu.value("processed").toBool());
            EXPECT_TRUE(menu.value("selected").toBool());
            char row[64];
            std::snprintf(row, sizeof row, "%-14s %10d", file.c_str(), info.origSectors);
            EXPECT_NE(text.find(row), std::string::npos) << row;
        }
        // Every menu VOB, and only those, as the text table lists them.
        std::vector<long long> menus;
        for (int i = 0; i < kMenuVobCount; ++i)
            if (engine.VobInfo(i).origSectors > 0) menus.push_back(i);
        EXPECT_EQ(listed, menus);
        for (const QJsonValue& value : scan.value("titlesetsWithoutMenu").toArray()) {
            const QJsonObject titleset = value.toObject();
            const int index = static_cast<int>(Number(titleset, "index"));
            EXPECT_EQ(engine.VobInfo(index).origSectors, 0);
            EXPECT_EQ(Number(titleset, "titleSectors"), engine.VobInfo(index).titleSectors);
            char row[32];
            std::snprintf(row, sizeof row, "VTS_%02d (no menu)", index);
            EXPECT_NE(text.find(row), std::string::npos) << row;
        }
    }
}

// After a job on one menu: that one is processed, its size as authored is its
// backup copy's and its size now the shrunk file's; the other is as it was.
TEST(ScanJson, AProcessedMenuGivesItsSizeAsAuthoredAndAsItNowStands) {
    TempDvd dvd("ntsc_multi");
    ASSERT_EQ(RunCli({"process", "--only", "1", dvd.root()}).status, 0);
    CliRun run = RunCli({"scan", dvd.root(), "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    const QJsonObject scan = ParseScan(run);
    std::map<std::string, QJsonObject> menus;
    for (const QJsonValue& value : scan.value("menus").toArray())
        menus[Text(value.toObject(), "file")] = value.toObject();
    ASSERT_EQ(menus.size(), 3u);
    const QJsonObject& shrunk = menus["VTS_01_0.VOB"];
    EXPECT_TRUE(shrunk.value("processed").toBool());
    EXPECT_EQ(Number(shrunk, "sectors"), FileSectors(dvd.backup() + "/VTS_01_0.VOB"));
    EXPECT_EQ(Number(shrunk, "currentSectors"), FileSectors(dvd.videoTs() + "/VTS_01_0.VOB"));
    EXPECT_LT(Number(shrunk, "currentSectors"), Number(shrunk, "sectors"));
    EXPECT_EQ(Number(shrunk, "currentBytes"), Number(shrunk, "currentSectors") * kSector);
    for (const char* name : {"VTS_03_0.VOB", "VIDEO_TS.VOB"}) {
        const QJsonObject& menu = menus[name];
        EXPECT_FALSE(menu.value("processed").toBool()) << name;
        EXPECT_EQ(Number(menu, "currentSectors"), Number(menu, "sectors")) << name;
        EXPECT_EQ(Number(menu, "sectors"), FileSectors(dvd.videoTs() + "/" + name)) << name;
    }
}

// A folder name is bytes: quotes, backslashes and control characters are
// escaped, and what is not UTF-8 is replaced, so the document still parses.
TEST(ScanJson, AnyFolderNameGivesValidJson) {
    const struct {
        const char* name;
        std::string folder;
        QString shown;  // the folder as the document gives it
    } cases[] = {
        {"quote and backslash", "say \"x\" \\ y", QString::fromUtf8("say \"x\" \\ y")},
        {"line feed and tab", "two\nlines\tand a tab", QString::fromUtf8("two\nlines\tand a tab")},
        {"UTF-8 letters", "Réduits €", QString::fromUtf8("Réduits €")},
        {"Latin-1 letter", "caf\xE9", QString::fromUtf8("caf") + QChar(0xFFFD)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir base;
        const std::string root = base.path() + "/" + c.folder;
        fs::create_directories(root);
        fs::copy(FixtureDir("vmg_only"), root, fs::copy_options::recursive);
        CliRun run = RunCli({"scan", "--json", root});
        ASSERT_EQ(run.status, 0) << run.err;
        const QJsonObject scan = ParseScan(run);
        EXPECT_EQ(scan.value("dvd").toString(),
                  QString::fromUtf8(base.path()) + "/" + c.shown + "/VIDEO_TS");
    }
}

// --- process ---------------------------------------------------------------------

// A text run's output cut at each menu it starts: the "Shrinking NAME" line.
std::map<std::string, std::string> TextByMenu(const std::string& out) {
    std::map<std::string, std::string> sections;
    const std::string mark = "Shrinking ";
    for (std::size_t at = out.find(mark); at != std::string::npos;) {
        std::size_t nameEnd = out.find_first_of(",\n", at);
        std::string name = out.substr(at + mark.size(), nameEnd - at - mark.size());
        std::size_t next = out.find(mark, nameEnd);
        sections[name] = out.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
    }
    return sections;
}

long long Count(const std::string& text, const std::string& what) {
    long long n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// A whole job: the lines follow it menu by menu, their sizes are those of the
// files it leaves, their cell counts those the text run tells, the totals add
// up; and the files are those of a run without --json.
TEST(ProcessJson, TheLinesAgreeWithTheFilesTheTextRunAndEachOther) {
    TempDvd dvd("ntsc_multi");
    TempDvd textDvd("ntsc_multi");
    CliRun run = RunCli({"process", "--json", dvd.root()});
    CliRun text = RunCli({"process", "--lang", "en", textDvd.root()});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(TreeContents(dvd.videoTs()), TreeContents(textDvd.videoTs()));

    const JobLines job = ParseJob(run, dvd.videoTs());
    ASSERT_TRUE(job.start);
    const std::vector<std::string> order = {"VTS_03_0.VOB", "VTS_01_0.VOB", "VIDEO_TS.VOB"};
    EXPECT_EQ(Texts(*job.start, "menus"), order);
    const std::map<std::string, std::string> sections = TextByMenu(text.out);
    ASSERT_EQ(job.menus.size(), order.size());
    long long before = 0, after = 0;
    for (std::size_t i = 0; i < job.menus.size(); ++i) {
        const QJsonObject& menu = job.menus[i];
        const std::string file = Text(menu, "file");
        SCOPED_TRACE(file);
        EXPECT_EQ(file, order[i]);
        EXPECT_EQ(Text(menu, "status"), "ok");
        EXPECT_TRUE(menu.value("selected").toBool());
        EXPECT_EQ(Number(menu, "sectorsBefore"), FileSectors(dvd.backup() + "/" + file));
        EXPECT_EQ(Number(menu, "sectorsAfter"), FileSectors(dvd.videoTs() + "/" + file));
        EXPECT_EQ(Number(menu, "bytesAfter"),
                  static_cast<long long>(fs::file_size(dvd.videoTs() + "/" + file)));
        ASSERT_EQ(sections.count(file), 1u);
        EXPECT_EQ(Number(menu, "cells"), Count(sections.at(file), "Found VOB/CELL ID"));
        EXPECT_EQ(Number(menu, "stills"), Count(sections.at(file), "Inserting I-Frame"));
        EXPECT_EQ(Number(menu, "stills") + Number(menu, "animatedCells"), Number(menu, "cells"));
        EXPECT_TRUE(menu.value("errors").toArray().isEmpty());
        before += Number(menu, "sectorsBefore");
        after += Number(menu, "sectorsAfter");
    }
    EXPECT_EQ(Number(*job.start, "sectorsToDo"), before);
    const QJsonObject& result = job.result;
    EXPECT_EQ(Text(result, "status"), "ok");
    EXPECT_EQ(Number(result, "exitStatus"), run.status);
    EXPECT_TRUE(result.value("changed").toBool());
    EXPECT_EQ(Text(result, "videoStandard"), "ntsc");
    EXPECT_EQ(Number(result, "menuSectorsBefore"), before);
    EXPECT_EQ(Number(result, "menuSectorsAfter"), after);
    EXPECT_EQ(Number(result, "sectorsSaved"), before - after);
    EXPECT_EQ(Texts(result, "shrunk"), order);
    EXPECT_TRUE(Texts(result, "failed").empty());
    // The text run's totals.
    const std::string original = "Done: Original overall menu size " + Megabytes(before);
    const std::string final = "Final overall menu size " + Megabytes(after);
    EXPECT_NE(text.out.find(original), std::string::npos) << original;
    EXPECT_NE(text.out.find(final), std::string::npos) << final;
}

// The notes of a menu are in the display language, as the text run's are.
TEST(ProcessJson, WarningsAreInTheDisplayLanguage) {
    const struct {
        const char* lang;
        const char* note;
    } cases[] = {
        {"en", "NOTE: buttons are tiny (2x2) killing the cell."},
        {"fr", "Les boutons sone minuscules (2x2). La cellule va etre traitée comme une intro."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lang);
        TempDvd dvd("ntsc_multi");
        CliRun run = RunCli({"process", "--json", "--lang", c.lang, "--only", "3", dvd.root()});
        ASSERT_EQ(run.status, 0) << run.err;
        const JobLines job = ParseJob(run, dvd.videoTs());
        std::map<std::string, QJsonObject> menus;
        for (const QJsonObject& menu : job.menus)
            menus[Text(menu, "file")] = menu;
        const std::vector<std::string> warnings = Texts(menus["VTS_03_0.VOB"], "warnings");
        EXPECT_NE(std::find(warnings.begin(), warnings.end(), c.note), warnings.end())
            << ::testing::PrintToString(warnings);
        // The menus left out are listed as skipped, as they are.
        for (const char* name : {"VTS_01_0.VOB", "VIDEO_TS.VOB"}) {
            EXPECT_EQ(Text(menus[name], "status"), "skipped") << name;
            EXPECT_FALSE(menus[name].value("selected").toBool()) << name;
            EXPECT_EQ(Number(menus[name], "sectorsAfter"), Number(menus[name], "sectorsBefore"));
            EXPECT_EQ(Number(menus[name], "sectorsAfter"), FileSectors(dvd.videoTs() + "/" + name));
        }
    }
}

// Where no still frame can be made, the cells are copied as they were: counted
// as kept animated, with the note that says so.
TEST(ProcessJson, CellsKeptAnimatedAreCountedApart) {
    TempDvd dvd("ntsc_multi");
    // No picture start is found in any video pack of the titleset's menu.
    std::vector<unsigned char> vob = ReadFileBytes(dvd.videoTs() + "/VTS_01_0.VOB");
    constexpr std::size_t kPesHeaderLength = 22;
    for (std::size_t at = 0; at + kSector <= vob.size(); at += kSector)
        if (vob[at + 14] == 0 && vob[at + 15] == 0 && vob[at + 16] == 1 && vob[at + 17] == 0xE0)
            vob[at + kPesHeaderLength] = 0xFF;
    WriteFileBytes(dvd.videoTs() + "/VTS_01_0.VOB", vob);
    CliRun run = RunCli({"process", "--json", "--lang", "en", "--only", "1", dvd.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    const JobLines job = ParseJob(run, dvd.videoTs());
    const auto menu = std::find_if(job.menus.begin(), job.menus.end(), [](const QJsonObject& m) {
        return Text(m, "file") == "VTS_01_0.VOB";
    });
    ASSERT_NE(menu, job.menus.end());
    EXPECT_EQ(Text(*menu, "status"), "ok");
    EXPECT_EQ(Number(*menu, "cells"), 3);
    EXPECT_EQ(Number(*menu, "stills"), 0);
    EXPECT_EQ(Number(*menu, "animatedCells"), 3);
    const std::vector<std::string> warnings = Texts(*menu, "warnings");
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(),
                         "NOTE: No still frame could be chosen, keeping this cell animated."),
              3)
        << ::testing::PrintToString(warnings);
}

// Jobs that fail: valid lines all the same, each menu's status, the result's
// status and exit status agreeing with the program's.
TEST(ProcessJson, AFailedJobSaysFailedAndExitsWithItsStatus) {
    const struct {
        const char* name;
        const char* fixture;
        std::function<void(const std::string& videoTs)> damage;
        std::vector<std::string> extra;  // more arguments
        int status;
        std::vector<std::pair<std::string, std::string>> menus;  // file and status, in order
        std::string error;  // in the errors of the first failed menu, or of the result
        std::vector<std::string> shrunk;
    } cases[] = {
        {"damaged IFO and BUP",
         "pal_mplex",
         [](const std::string& v) {
             fs::resize_file(v + "/VTS_01_0.IFO", 100);
             fs::resize_file(v + "/VTS_01_0.BUP", 100);
         },
         {},
         1,
         {{"VTS_01_0.VOB", "failed"}, {"VIDEO_TS.VOB", "ok"}},
         "Neither VTS_01_0.IFO nor VTS_01_0.BUP can be used: they are left as they are",
         {"VIDEO_TS.VOB"}},
        // A menu done before the failed one: its cells are its own.
        {"damaged IFO and BUP after a menu done",
         "ntsc_multi",
         [](const std::string& v) {
             fs::resize_file(v + "/VTS_01_0.IFO", 100);
             fs::resize_file(v + "/VTS_01_0.BUP", 100);
         },
         {},
         1,
         {{"VTS_03_0.VOB", "ok"}, {"VTS_01_0.VOB", "failed"}, {"VIDEO_TS.VOB", "ok"}},
         "Neither VTS_01_0.IFO nor VTS_01_0.BUP can be used: they are left as they are",
         {"VTS_03_0.VOB", "VIDEO_TS.VOB"}},
        // The job stops at a menu VOB it cannot read: the next one is not reached.
        {"menu VOB that is not a program stream",
         "pal_mplex",
         [](const std::string& v) {
             WriteFileBytes(v + "/VTS_01_0.VOB", std::vector<unsigned char>(40 * kSector, 7));
         },
         {},
         1,
         {{"VTS_01_0.VOB", "failed"}, {"VIDEO_TS.VOB", "skipped"}},
         "VTS_01_0.VOB is not a DVD menu VOB: it does not begin with an MPEG-2 pack",
         {}},
        {"no DVD",
         "no_menu",
         [](const std::string& v) { fs::remove_all(v); },
         {},
         1,
         {},
         "No DVD found at",
         {}},
        {"--only naming no menu",
         "pal_mplex",
         [](const std::string&) {},
         {"--only", "5"},
         2,
         {},
         "This DVD has no menu VOB VTS_05_0.VOB",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDvd dvd(c.fixture);
        c.damage(dvd.videoTs());
        std::vector<std::string> args = {"process", "--json", "--lang", "en", dvd.root()};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        CliRun run = RunCli(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.err.find(c.error), std::string::npos) << "still said as text: " << run.err;
        const bool found = fs::exists(dvd.videoTs());
        const JobLines job = ParseJob(run, found ? dvd.videoTs() : dvd.root());
        EXPECT_EQ(job.start.has_value(), c.status == 1 && found) << "a start line if it started";
        std::vector<std::pair<std::string, std::string>> menus;
        std::string errors;
        for (const QJsonObject& menu : job.menus) {
            menus.emplace_back(Text(menu, "file"), Text(menu, "status"));
            // None of these failures comes after a cell was written; a menu
            // left as it was is as large as it was.
            if (Text(menu, "status") != "ok") {
                EXPECT_EQ(Number(menu, "cells"), 0) << Text(menu, "file");
                EXPECT_EQ(Number(menu, "sectorsAfter"), Number(menu, "sectorsBefore"));
            }
            for (const std::string& e : Texts(menu, "errors"))
                errors += e + "\n";
        }
        EXPECT_EQ(menus, c.menus);
        for (const std::string& e : Texts(job.result, "errors"))
            errors += e + "\n";
        EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
        EXPECT_EQ(Text(job.result, "status"), "failed");
        EXPECT_EQ(Number(job.result, "exitStatus"), run.status);
        EXPECT_EQ(Texts(job.result, "shrunk"), c.shrunk);
        EXPECT_EQ(job.result.value("changed").toBool(), !c.shrunk.empty());
        std::vector<std::string> failed;
        for (const auto& [file, status] : menus)
            if (status == "failed") failed.push_back(file);
        EXPECT_EQ(Texts(job.result, "failed"), failed);
    }
}

// Ctrl-C at the job's first file change: the job stops, exits with 130, and
// its last line says so; no menu went into place.
// A child that gets SIGINT at its first file-changing call, through the
// fault tests' shim (the sanitizers' own preload comes first).
ChildSetup InterruptAtTheFirstWrite() {
    ChildSetup setup;
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string options = asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "";
    setup.env = {{"LD_PRELOAD", QUORVANE_KILL_SHIM_PATH},
                 {"ASAN_OPTIONS", options + "verify_asan_link_order=0"},
                 {"QUORVANE_FAULT_KILL_AT", "1"},
                 {"QUORVANE_FAULT_SIGNAL", "INT"}};
    return setup;
}

TEST(ProcessJson, CtrlCStopsTheJobAndTheResultSaysStopped) {
    TempDvd dvd("ntsc_multi");
    const auto original = TreeContents(dvd.videoTs());
    const ChildSetup setup = InterruptAtTheFirstWrite();
    CliRun run = RunCli({"process", "--json", dvd.root()}, setup);
    EXPECT_EQ(run.status, 128 + SIGINT) << run.err;
    const JobLines job = ParseJob(run, dvd.videoTs());
    EXPECT_EQ(Text(job.result, "status"), "stopped");
    EXPECT_EQ(Number(job.result, "exitStatus"), 128 + SIGINT);
    EXPECT_FALSE(job.result.value("changed").toBool());
    ASSERT_EQ(job.menus.size(), 3u) << "every menu is accounted for";
    for (const QJsonObject& menu : job.menus) {
        EXPECT_EQ(Text(menu, "status"), "skipped") << Text(menu, "file");
        EXPECT_EQ(Number(menu, "sectorsAfter"), Number(menu, "sectorsBefore"));
    }
    EXPECT_EQ(Number(job.result, "sectorsSaved"), 0);
    EXPECT_EQ(TreeContents(dvd.videoTs()), original);
}

}  // namespace

// verify --json: one document with the documented fields, whose findings are
// the lines of the text output, in order, and whose counts and verdict agree
// with them and with the exit status.
TEST(VerifyJson, TheDocumentHoldsTheFindingsOfTheTextOutputAndItsVerdict) {
    const Schema kVerifySchema = {{"type", kText},        {"dvd", kText},     {"sound", kFlag},
                                  {"problems", kNumber},  {"notes", kNumber}, {"findings", kList},
                                  {"exitStatus", kNumber}};
    const Schema kFindingSchema = {
        {"tier", kText}, {"file", kText}, {"table", kText}, {"text", kText}};
    for (bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "a stray file" : "as authored");
        TempDvd dvd("ntsc_multi");
        if (broken) WriteFileText(dvd.videoTs() + "/notes.txt", "x");
        for (const char* lang : {"en", "fr"}) {
            CliRun json = RunCli({"verify", "--json", "--lang", lang, dvd.root()});
            CliRun text = RunCli({"verify", "--lang", lang, dvd.root()});
            EXPECT_EQ(json.status, broken ? 1 : 0) << json.err;
            EXPECT_EQ(json.status, text.status);
            std::vector<QJsonObject> lines = ParseLines(json.out);
            ASSERT_EQ(lines.size(), 1u) << json.out;
            const QJsonObject& v = lines[0];
            EXPECT_EQ(SchemaProblems(v, kVerifySchema), "");
            EXPECT_EQ(Text(v, "type"), "verify");
            EXPECT_EQ(Text(v, "dvd"), fs::canonical(dvd.videoTs()).string());
            EXPECT_EQ(v.value("sound").toBool(), !broken);
            EXPECT_EQ(Number(v, "exitStatus"), json.status);
            std::string lines_text;
            long long problems = 0, notes = 0;
            for (const QJsonValue& f : v.value("findings").toArray()) {
                const QJsonObject o = f.toObject();
                EXPECT_EQ(SchemaProblems(o, kFindingSchema), "");
                bool problem = Text(o, "tier") == "problem";
                EXPECT_TRUE(problem || Text(o, "tier") == "note");
                (problem ? problems : notes)++;
                const bool en = std::string(lang) == "en";
                lines_text += std::string(problem ? (en ? "problem" : "problème")
                                                  : (en ? "note" : "remarque")) +
                              ": " + Text(o, "file") + " " + Text(o, "table") + ": " +
                              Text(o, "text") + "\n";
            }
            EXPECT_EQ(Number(v, "problems"), problems);
            EXPECT_EQ(Number(v, "notes"), notes);
            EXPECT_EQ(problems, broken ? 1 : 0);
            EXPECT_EQ(text.out.substr(0, text.out.rfind('\n', text.out.size() - 2) + 1),
                      lines_text);
        }
    }
}

// A run over several DVDs: each DVD's lines as for one, then a batch line
// with each DVD's result and sizes. A stop signal in the first DVD's job ends
// the run: the DVDs after it are not run, and the run exits as stopped.
TEST(BatchJson, EachDvdsLinesThenOneLineForTheRun) {
    const Schema kBatchSchema = {
        {"type", kText}, {"command", kText}, {"dvds", kList}, {"exitStatus", kNumber}};
    const Schema kBatchDvdSchema = {{"dvd", kText},
                                    {"status", kText},
                                    {"exitStatus", kNumber},
                                    {"menuBytesBefore", kNumber},
                                    {"menuBytesAfter", kNumber}};
    TempDvd first("ntsc_multi");
    TempDvd second("pal_mplex");
    CliRun run = RunCli({"process", "--json", first.root(), second.root()});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<QJsonObject> lines = ParseLines(run.out);
    ASSERT_FALSE(lines.empty());
    const QJsonObject batch = lines.back();
    EXPECT_EQ(SchemaProblems(batch, kBatchSchema), "");
    EXPECT_EQ(Text(batch, "command"), "process");
    EXPECT_EQ(Number(batch, "exitStatus"), 0);
    const QJsonArray dvds = batch.value("dvds").toArray();
    ASSERT_EQ(dvds.size(), 2);
    std::vector<QJsonObject> results;
    for (const QJsonObject& o : lines)
        if (Text(o, "type") == "result") results.push_back(o);
    ASSERT_EQ(results.size(), 2u) << "a result line per DVD";
    for (qsizetype k = 0; k < dvds.size(); ++k) {
        const QJsonObject d = dvds[k].toObject();
        EXPECT_EQ(SchemaProblems(d, kBatchDvdSchema), "");
        EXPECT_EQ(Text(d, "status"), "ok");
        EXPECT_EQ(Number(d, "menuBytesBefore"),
                  Number(results[static_cast<std::size_t>(k)], "menuBytesBefore"));
        EXPECT_EQ(Number(d, "menuBytesAfter"),
                  Number(results[static_cast<std::size_t>(k)], "menuBytesAfter"));
    }

    TempDvd third("ntsc_multi");
    TempDvd fourth("pal_mplex");
    const auto untouched = TreeContents(fourth.videoTs());
    const ChildSetup setup = InterruptAtTheFirstWrite();
    CliRun stopped = RunCli({"process", "--json", third.root(), fourth.root()}, setup);
    EXPECT_EQ(stopped.status, 128 + SIGINT) << stopped.err;
    std::vector<QJsonObject> stopLines = ParseLines(stopped.out);
    ASSERT_FALSE(stopLines.empty());
    const QJsonArray after = stopLines.back().value("dvds").toArray();
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(Text(after[0].toObject(), "status"), "stopped");
    EXPECT_EQ(Text(after[1].toObject(), "status"), "not run");
    EXPECT_EQ(Number(stopLines.back(), "exitStatus"), 128 + SIGINT);
    EXPECT_TRUE(TreeContents(fourth.videoTs()) == untouched)
        << "the DVD after the stop is untouched";
}
