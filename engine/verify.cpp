/*
 * Checks that the files of a DVD-Video folder agree with one another and gathers each disagreement
 * as a finding worded in English and French. VerifyDvd gives the folder and an empty report to a
 * Checker, which goes over the file names, then the video manager and the titlesets in turn, and
 * last the title table. For each family it picks one sound copy of the IFO, compares the header's
 * sizes with the files, and compares the menu tables with a census of the menu VOB. What the last
 * step needs is kept in sets_ and vmg_ on the way, so it has to follow the families.
 */
#include "verify.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>

#include "dvd_folder.h"
#include "dvd_image.h"
#include "format/layout.h"
#include "ifo/ifo_check.h"
#include "ifo/ifo_image.h"
#include "ifo/ifo_patch.h"
#include "ifo/menu_layout.h"
#include "log.h"
#include "vob/menu_census.h"

namespace {

constexpr std::size_t kVmgTitlesetCount = 0x3E;  // 16 bits: the number of titlesets
// A VOBU_SRI word: the distance in sectors in its low 30 bits, all ones for
// none (the end of the cell).
constexpr std::uint32_t kSriDistanceMask = 0x3FFFFFFF;
// Equal to the mask, so it must be compared with a word already masked: the two flag bits above
// the distance may be set as well.
constexpr std::uint32_t kSriNone = 0x3FFFFFFF;
constexpr int kTitleVobParts = 9;
// Of a fault repeated along a table, the first few are told, then how many more.
constexpr int kShownPerKind = 3;

// An IFO with its BUP and its menu VOB, known by number alone, so that the same checks serve the
// video manager and a titleset. The file and table names for messages are derived from that
// number.
struct Family {
    int titleset = 0;  // 0: the video manager
    bool isVmg() const { return titleset == 0; }
    std::string Ifo() const { return DvdFileName(titleset, 0, DvdFileKind::kIfo); }
    std::string Bup() const { return DvdFileName(titleset, 0, DvdFileKind::kBup); }
    std::string Vob() const { return DvdFileName(titleset, 0, DvdFileKind::kVob); }
    std::string Menu(const char* table) const {
        return (isVmg() ? "VMGM_" : "VTSM_") + std::string(table);
    }
    std::string Info() const { return isVmg() ? "VMGI_MAT" : "VTSI_MAT"; }
};

// What the title start check needs of each family.
struct SetFacts {
    bool present = false;      // its IFO or BUP is in the folder
    bool sized = false;        // a sound copy of it gave its size
    std::int64_t sectors = 0;  // what the set takes on the disc
};

// Packs both IDs into one map key. The cell ID takes the low 8 bits and the VOB ID the 16 above
// them, so two different pairs cannot collide: VOB 3 cell 2 gives 0x302.
std::uint64_t CellKey(std::uint16_t vobId, std::uint8_t cellId) {
    return std::uint64_t{vobId} << 8 | cellId;
}

// Does one verification. The members sets_ and vmg_ fill up during Run and are not reset, so each
// verification takes a new Checker. It keeps a reference to the folder and a pointer to the
// report, and both must outlive it.
class Checker {
public:
    Checker(const DvdFolder& folder, VerifyReport* report) : folder_(folder), report_(report) {}

    void Run() {
        CheckFolder();
        int present = 0;
        // Number 0, the video manager, is checked even when its files are absent, so that their
        // absence is told. A titleset with neither IFO nor BUP is passed over here; CheckFolder
        // has already told of any VOB it left behind.
        for (int n = 0; n <= kMaxTitlesets; ++n) {
            Family f{n};
            if (n > 0 && !folder_.Has(f.Ifo()) && !folder_.Has(f.Bup())) continue;
            // Counts titlesets only, to be compared with the number the video manager declares,
            // which leaves out the video manager itself.
            if (n > 0) ++present;
            CheckFamily(f);
        }
        CheckTitlesets(present);
    }

private:
    // --- findings ------------------------------------------------------------

    void Add(VerifyTier tier, const std::string& dvdName, const std::string& table,
             const IfoProblem& text) {
        // The name is passed through folder_.Name first, so callers give the layout name that the
        // folder is asked with. Both wordings are stored, and the language is chosen only when the
        // finding is formatted.
        report_->findings.push_back(
            VerifyFinding{tier, folder_.Name(dvdName), table, text.english, text.french});
    }
    void Problem(const std::string& file, const std::string& table, const IfoProblem& text) {
        Add(VerifyTier::kProblem, file, table, text);
    }
    void Note(const std::string& file, const std::string& table, const IfoProblem& text) {
        Add(VerifyTier::kNote, file, table, text);
    }
    // A fault of a kind that may repeat along a table: the first few are
    // told; Close tells how many more there were.
    struct Repeats {
        int count = 0;
        // Counts the fault whether or not it is to be shown, so it must be called once for each
        // fault and only for a real one. That is why it stands last in the conditions below, where
        // && skips it when there is no fault.
        bool Show() { return ++count <= kShownPerKind; }
    };
    void CloseRepeats(const Repeats& r, VerifyTier tier, const std::string& file,
                      const std::string& table) {
        // Nothing is added when all the faults were shown. With 8 faults the first 3 were told and
        // this adds "and 5 more like it".
        if (r.count <= kShownPerKind) return;
        Add(tier, file, table,
            FormatIfoProblem("and %d more like it", "et %d autres semblables",
                             r.count - kShownPerKind));
    }

    // --- the folder ------------------------------------------------------------

    void CheckFolder() {
        for (const std::string& name : folder_.StrayEntries())
            report_->findings.push_back(VerifyFinding{
                VerifyTier::kProblem, name, "VIDEO_TS",
                "is no file of the DVD-Video layout (mastering would put it on the disc)",
                "n'est pas un fichier de la structure DVD-Video (le gravage le mettrait sur le "
                "disque)"});
        for (const std::string& name : folder_.OtherEntries())
            report_->findings.push_back(
                VerifyFinding{VerifyTier::kProblem, name, "VIDEO_TS",
                              "is named like a DVD file but is no regular file",
                              "porte le nom d'un fichier de DVD mais n'est pas un fichier"});
        for (const auto& [upper, entry] : folder_.Files()) {
            // A name outside the layout gets this one finding and its size is not looked at.
            if (!DvdLayoutName(upper)) {
                Problem(upper, "VIDEO_TS",
                        FormatIfoProblem("is no file of the DVD-Video layout",
                                         "n'est pas un fichier de la structure DVD-Video"));
            } else if (entry.bytes % static_cast<long long>(kIfoSectorSize) != 0) {
                // Only a note, since the whole sectors remain usable. With sectors of 2048 bytes,
                // a file of 5000 bytes holds two of them and leaves 904 bytes over.
                Note(upper, "VIDEO_TS",
                     FormatIfoProblem("its last %lld bytes make no whole sector and are not read",
                                      "ses %lld derniers octets ne font pas un secteur entier et "
                                      "ne sont pas lus",
                                      entry.bytes % static_cast<long long>(kIfoSectorSize)));
            }
        }
        // Run skips a titleset that has neither IFO nor BUP, so its VOBs have to be told here.
        // Part 0 is the menu VOB, parts 1 to 9 the title VOBs. If just one of the two copies is
        // there, the titleset is checked as a family instead.
        for (int n = 1; n <= kMaxTitlesets; ++n) {
            Family f{n};
            if (folder_.Has(f.Ifo()) || folder_.Has(f.Bup())) continue;
            for (int part = 0; part <= kTitleVobParts; ++part) {
                std::string vob = DvdFileName(n, part, DvdFileKind::kVob);
                if (folder_.Has(vob))
                    Problem(vob, "VIDEO_TS",
                            FormatIfoProblem("belongs to titleset %d, which has no IFO",
                                             "appartient au titleset %d, qui n'a pas d'IFO", n));
            }
        }
    }

    int Sectors(const std::string& name) const {
        int s = folder_.Sectors(name);
        // A negative answer for an absent file becomes 0, so that the callers can add up sizes
        // without asking first whether each file exists.
        return s > 0 ? s : 0;
    }

    // --- a family ------------------------------------------------------------

    std::optional<IfoImage> Read(const std::string& name) {
        // An absent file gives no finding here, because SoundCopy has told of it before calling.
        if (!folder_.Has(name)) return std::nullopt;
        Result<std::vector<std::uint8_t>> bytes = ReadIfoFile(folder_.PathOf(name));
        if (!bytes.ok()) {
            Problem(name, "VIDEO_TS", FormatIfoProblem("cannot be read", "ne peut pas être lu"));
            return std::nullopt;
        }
        // The image carries the name as folder_.Name gives it. The checks therefore put it through
        // UpperCaseName before they use it to ask the folder for a file.
        return IfoImage(std::move(bytes.value()), folder_.Name(name));
    }

    void CompareCopies(const Family& f, const IfoImage& ifo, const IfoImage& bup) {
        ByteSpan a = ifo.contents(), b = bup.contents();
        // With both ends given, std::equal also compares the lengths, so a copy that is merely
        // shorter does not pass as the same.
        if (std::equal(a.begin(), a.end(), b.begin(), b.end())) return;
        auto diff = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
        std::size_t at = static_cast<std::size_t>(diff.first - a.begin());
        // When one copy is the beginning of the other, mismatch stops at the end of the shorter
        // and no differing byte exists; the sizes are told instead. Copies of 4096 and 6144 bytes
        // that agree as far as they go give at = 4096 and end up here. If they already differ at
        // byte 100, that offset is told, even though the sizes differ too.
        if (a.size() != b.size() && at == std::min(a.size(), b.size())) {
            Problem(f.Bup(), f.Info(),
                    FormatIfoProblem("it holds %zu bytes, %s %zu", "il contient %zu octets, %s %zu",
                                     b.size(), folder_.Name(f.Ifo()).c_str(), a.size()));
            return;
        }
        Problem(f.Bup(), f.Info(),
                FormatIfoProblem("it differs from %s from byte %zu on",
                                 "il diffère de %s à partir de l'octet %zu",
                                 folder_.Name(f.Ifo()).c_str(), at));
    }

    // The copy of the family's IFO that the checks read: the IFO when sound,
    // else the BUP (as players do).
    std::optional<IfoImage> SoundCopy(const Family& f) {
        bool hasIfo = folder_.Has(f.Ifo()), hasBup = folder_.Has(f.Bup());
        if (!hasIfo) Problem(f.Ifo(), "VIDEO_TS", FormatIfoProblem("is missing", "est absent"));
        // A titleset gets here with at least one of its two files, so a missing BUP is told
        // whenever it is missing. A video manager may have neither; then the missing IFO alone is
        // told, one finding for one absent family.
        if (!hasBup && (hasIfo || !f.isVmg()))
            Problem(f.Bup(), "VIDEO_TS", FormatIfoProblem("is missing", "est absent"));
        std::optional<IfoImage> ifo = Read(f.Ifo());
        std::optional<IfoImage> bup = Read(f.Bup());
        // Compared before either is judged sound, so a difference is told even if one copy proves
        // damaged.
        if (ifo && bup) CompareCopies(f, *ifo, *bup);
        // The IFO comes first, so a sound one is returned at once and the BUP is then known only
        // by the comparison above. A damaged IFO is told and the BUP tried in its place. With no
        // sound copy the result is empty and the family's other checks are skipped.
        for (std::optional<IfoImage>* copy : {&ifo, &bup}) {
            if (!*copy) continue;
            IfoProblem problem;
            if (CheckIfoImage(**copy, f.isVmg(), &problem)) return std::move(*copy);
            Problem(UpperCaseName((*copy)->name()), f.Info(),
                    IfoProblem{"it is damaged: " + problem.english,
                               "il est endommagé: " + problem.french});
        }
        return std::nullopt;
    }

    void CheckFamily(const Family& f) {
        // Set before the IFO is read: a titleset whose copies are both damaged still counts as
        // present, but it stays without a size. CheckTitleStarts depends on telling these two
        // states apart.
        sets_[static_cast<std::size_t>(f.titleset)].present = true;
        std::optional<IfoImage> image = SoundCopy(f);
        if (!image) return;
        CheckHeader(f, *image);
        CheckMenus(f, *image);
        // Moved only once the checks above have finished with the image. CheckTitlesets reads it
        // after all the families are done; without a sound video manager vmg_ stays empty.
        if (f.isVmg()) vmg_ = std::move(image);
    }

    // --- the header's sizes ---------------------------------------------------

    void CheckHeader(const Family& f, const IfoImage& image) {
        // Taken from the image and not from the family, because the copy in use may be the BUP.
        // Size and findings then concern the file that was really read.
        const std::string ifoName = UpperCaseName(image.name());
        std::int64_t ifoSectors = Sectors(ifoName);
        std::int64_t lastIfo = image.Be32(kIfoLastSectorOfIfo);
        // The header gives the number of the last sector, counted from 0, so the size is one more:
        // last sector 9 means 10 sectors. A longer file is only worth a note.
        if (ifoSectors > lastIfo + 1)
            Note(ifoName, f.Info(),
                 FormatIfoProblem("the file holds %lld sectors, its header %lld",
                                  "le fichier contient %lld secteurs, son en-tête %lld",
                                  static_cast<long long>(ifoSectors),
                                  static_cast<long long>(lastIfo + 1)));
        std::int64_t menu = Sectors(f.Vob());
        std::uint32_t menuStart = image.Be32(kIfoMenuVobStart);
        // Sectors are counted from the start of the set, so with an IFO whose last sector is 9 the
        // menu VOB has to start at 10. Without a menu VOB in the folder the start is not held to
        // this, and only the note below can apply.
        if (menu > 0 && menuStart != lastIfo + 1)
            Problem(ifoName, f.Info(),
                    FormatIfoProblem("its menu VOB starts at sector %u, not right after the IFO "
                                     "(sector %lld)",
                                     "son VOB de menu commence au secteur %u, pas juste après "
                                     "l'IFO (secteur %lld)",
                                     menuStart, static_cast<long long>(lastIfo + 1)));
        // dvdauthor gives a menu VOB start (the sector after the IFO) in a
        // video manager without menus; players read no VOB where no menu is.
        if (menu == 0 && menuStart != 0)
            Note(ifoName, f.Info(),
                 FormatIfoProblem("it gives a menu VOB at sector %u, but there is no %s",
                                  "il donne un VOB de menu au secteur %u, mais il n'y a pas de "
                                  "%s",
                                  menuStart, f.Vob().c_str()));
        // From here on, end is the first sector after what has been laid out so far. It begins
        // with the IFO's size by the header and grows by the sizes of the files. Last IFO sector
        // 9, a menu of 100 sectors, titles of 5000 and a BUP of 10 give 110, then 5110, then 5120,
        // so the header should name 5119 as the last sector of the set.
        std::int64_t end = lastIfo + 1 + menu;  // the BUP's first sector
        // The video manager has no title VOBs, so its BUP follows the menu VOB directly.
        if (!f.isVmg()) end = CheckTitleVobs(f, image, ifoName, end);
        end += Sectors(f.Bup());
        std::int64_t lastSet = image.Be32(kIfoLastSectorOfSet);
        // The two directions weigh differently. A set that ends before its files do is a problem,
        // as the header leaves no room for part of them; a set that is larger than its files is
        // only a note, since padding can fill the difference.
        if (lastSet + 1 < end)
            Problem(
                ifoName, f.Info(),
                FormatIfoProblem("its set ends at sector %lld, but its files end at sector "
                                 "%lld",
                                 "son ensemble finit au secteur %lld, mais ses fichiers "
                                 "finissent au secteur %lld",
                                 static_cast<long long>(lastSet), static_cast<long long>(end - 1)));
        else if (lastSet + 1 > end)
            Note(
                ifoName, f.Info(),
                FormatIfoProblem("its set takes %lld sectors, its files %lld (mastering pads "
                                 "the rest)",
                                 "son ensemble prend %lld secteurs, ses fichiers %lld (le "
                                 "gravage complète le reste)",
                                 static_cast<long long>(lastSet + 1), static_cast<long long>(end)));
        SetFacts& facts = sets_[static_cast<std::size_t>(f.titleset)];
        facts.sized = true;
        // The larger of the two sizes is kept, so that the next set is held to start after both
        // the declared end and the files. With files of 5120 sectors and a declared last sector of
        // 5199, the set counts as 5200.
        facts.sectors = std::max(lastSet + 1, end);
    }

    // The title VOBs of a titleset: where the header says they start, and
    // where they end.
    std::int64_t CheckTitleVobs(const Family& f, const IfoImage& image, const std::string& ifoName,
                                std::int64_t start) {
        // The parts of the title VOB lie one after another on the disc, so their sizes are added
        // as if they were one file; absent parts add nothing.
        std::int64_t titles = 0;
        for (int part = 1; part <= kTitleVobParts; ++part)
            titles += Sectors(DvdFileName(f.titleset, part, DvdFileKind::kVob));
        if (titles == 0)
            Problem(ifoName, "VIDEO_TS",
                    FormatIfoProblem("its titleset has no title VOB",
                                     "son titleset n'a pas de VOB de titre"));
        std::uint32_t titleStart = image.Be32(kVtsTitleVobStart);
        // The start expected is where the preceding files end, handed in by CheckHeader. The test
        // is made even when no title VOB was found.
        if (titleStart != start)
            Problem(ifoName, f.Info(),
                    FormatIfoProblem("its title VOBs start at sector %u, but its menu VOB ends "
                                     "at sector %lld",
                                     "ses VOB de titre commencent au secteur %u, mais son VOB de "
                                     "menu finit au secteur %lld",
                                     titleStart, static_cast<long long>(start - 1)));
        // Reckoned from the files and not from the header's titleStart, so a wrong start is told
        // once and does not upset the comparison of the set's end as well.
        return start + titles;
    }

    // --- the menus against the menu VOB ----------------------------------------

    void CheckMenus(const Family& f, const IfoImage& image) {
        const std::string ifoName = UpperCaseName(image.name());
        MenuLayout layout;
        IfoProblem problem;
        // Everything below works on the layout, so if the tables cannot be read their fault is
        // told and the menu VOB is not opened.
        if (!ReadMenuLayout(image, f.isVmg(), &layout, &problem)) {
            Problem(ifoName, f.Menu("PGCI_UT"), problem);
            return;
        }
        if (!folder_.Has(f.Vob())) {
            // A menu may consist of commands without cells, and needs no VOB then. Only cells to
            // be played make the missing file a problem.
            if (!layout.pgcCells.empty())
                Problem(ifoName, f.Menu("PGCI_UT"),
                        FormatIfoProblem("its menus play cells, but there is no %s",
                                         "ses menus jouent des cellules, mais il n'y a pas de %s",
                                         f.Vob().c_str()));
            return;
        }
        // The checks below compare both tables with the VOB, so without one of them this single
        // finding stands for the rest.
        if (!layout.hasCellAddresses || !layout.hasVobuMap) {
            Problem(ifoName, f.Info(),
                    FormatIfoProblem("there is a %s, but no menu cell address table or VOBU map",
                                     "il y a un %s, mais pas de table d'adresses des cellules de "
                                     "menu ou de table des VOBU",
                                     folder_.Name(f.Vob()).c_str()));
            return;
        }
        // Closes the file on whichever return is taken. A unique_ptr does not call its deleter for
        // a null pointer, so a failed fopen needs no special care here.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
            std::fopen(folder_.PathOf(f.Vob()).c_str(), "rb"), std::fclose);
        MenuCensus census;
        if (file == nullptr || CensusMenuVob(file.get(), &census) != Status::kOk) {
            Problem(
                f.Vob(), "VIDEO_TS",
                FormatIfoProblem("cannot be read to its end", "ne peut pas être lu jusqu'au bout"));
            return;
        }
        // Bundles references to the locals of this function and to the family, so it must not
        // outlive this call.
        Menus m{f, ifoName, layout, census, {}};
        for (std::size_t k = 0; k < census.cells.size(); ++k) {
            const CensusCell& c = census.cells[k];
            // The value is a list because a faulty or unusual VOB can hold more than one cell with
            // the same IDs. CellAt picks among them by the starting sector.
            m.cellsByIds[CellKey(c.vobId, c.cellId)].push_back(static_cast<int>(k));
        }
        CheckCellAddresses(m);
        CheckPgcCells(m);
        CheckVobuMap(m);
        CheckNavPacks(m);
        CheckPackets(m);
        CheckStills(m);
        if (census.leadingSectors > 0)
            Note(f.Vob(), "NV_PCK",
                 FormatIfoProblem("%lld sectors before its first nav pack belong to no cell",
                                  "%lld secteurs avant son premier paquet de navigation "
                                  "n'appartiennent à aucune cellule",
                                  static_cast<long long>(census.leadingSectors)));
    }

    // What the menu checks share: the tables as the IFO gives them in layout, and what was found
    // in the VOB itself in census. The map serves to find a census cell by its IDs without a walk
    // through all of them.
    struct Menus {
        const Family& family;
        const std::string& ifoName;
        const MenuLayout& layout;
        const MenuCensus& census;
        std::map<std::uint64_t, std::vector<int>> cellsByIds;

        // The index of the nav pack at `sector`, or -1.
        int NavAt(std::int64_t sector) const {
            // A binary search, so the nav packs have to be in ascending order of sector. It gives
            // the first pack at or after the sector, which the line below accepts only if it lies
            // exactly there.
            auto it = std::lower_bound(
                census.navs.begin(), census.navs.end(), sector,
                [](const NavPackFacts& n, std::int64_t s) { return n.sector < s; });
            return it != census.navs.end() && it->sector == sector
                       ? static_cast<int>(it - census.navs.begin())
                       : -1;
        }
        // The cell of these IDs that starts at `sector`, or null.
        const CensusCell* CellAt(std::uint16_t vobId, std::uint8_t cellId,
                                 std::int64_t sector) const {
            auto it = cellsByIds.find(CellKey(vobId, cellId));
            if (it == cellsByIds.end()) return nullptr;
            for (int k : it->second)
                if (census.cells[static_cast<std::size_t>(k)].first == sector)
                    return &census.cells[static_cast<std::size_t>(k)];
            return nullptr;
        }
    };

    void CheckCellAddresses(const Menus& m) {
        const std::string table = m.family.Menu("C_ADT");
        const std::string vobName = folder_.Name(m.family.Vob());
        const char* vob = vobName.c_str();
        // One count serves both directions of the check, entries against cells and cells against
        // entries. Together they show three findings at most, and then a single closing line.
        Repeats repeats;
        int k = 0;
        for (const CellAddressEntry& e : m.layout.cellAddresses) {
            // Counted from 1 for the messages.
            ++k;
            std::optional<IfoProblem> fault = CellAddressFault(m, e, vob);
            // The label is put in front only for a fault that is shown; the rest are merely
            // counted by Show.
            if (fault && repeats.Show()) {
                fault->english = Label(k, e, kEnglish) + fault->english;
                fault->french = Label(k, e, kFrench) + fault->french;
                Problem(m.ifoName, table, *fault);
            }
        }
        // The reverse direction finds cells of the VOB that the table leaves out. An entry counts
        // as holding the cell if IDs and start agree. A wrong end is no reason to call the cell
        // missing, as the first loop has told it.
        for (const CensusCell& c : m.census.cells) {
            bool held = false;
            for (const CellAddressEntry& e : m.layout.cellAddresses)
                held = held || (e.vobId == c.vobId && e.cellId == c.cellId && e.start == c.first);
            if (!held && repeats.Show())
                Problem(m.ifoName, table,
                        FormatIfoProblem("it has no entry for VOB %u cell %u at sector %lld of %s",
                                         "il n'a pas d'entrée pour le VOB %u cellule %u au "
                                         "secteur %lld de %s",
                                         c.vobId, c.cellId, static_cast<long long>(c.first), vob));
        }
        CloseRepeats(repeats, VerifyTier::kProblem, m.ifoName, table);
    }

    static std::string Label(int k, const CellAddressEntry& e, int language) {
        char text[kMessageBufferSize];
        std::snprintf(text, sizeof text,
                      language == kEnglish ? "entry %d (VOB %u cell %u) "
                                           : "l'entrée %d (VOB %u cellule %u) ",
                      k, e.vobId, e.cellId);
        return text;
    }

    static std::optional<IfoProblem> CellAddressFault(const Menus& m, const CellAddressEntry& e,
                                                      const char* vob) {
        // Only the first fault of an entry is returned, and the order of the tests matters. Once
        // the end is known to be neither before the start nor past the file, the start lies within
        // the file too, and the later tests can speak of what is found there.
        if (e.start > e.end)
            return FormatIfoProblem("ends at sector %u, before its start %u",
                                    "finit au secteur %u, avant son début %u", e.end, e.start);
        // Sectors are counted from 0 and the end is inclusive, so in a VOB of 100 sectors the last
        // valid end is 99, and 100 is already past it.
        if (e.end >= m.census.sectors)
            return FormatIfoProblem("ends at sector %u, past the end of %s (%lld sectors)",
                                    "finit au secteur %u, après la fin de %s (%lld secteurs)",
                                    e.end, vob, static_cast<long long>(m.census.sectors));
        int nav = m.NavAt(e.start);
        if (nav < 0)
            return FormatIfoProblem("starts at sector %u, which is no nav pack",
                                    "commence au secteur %u, qui n'est pas un paquet de "
                                    "navigation",
                                    e.start);
        // nav is a valid index from here on, since the case of -1 has returned above.
        const NavPackFacts& n = m.census.navs[static_cast<std::size_t>(nav)];
        if (n.vobId != e.vobId || n.cellId != e.cellId)
            return FormatIfoProblem("starts at sector %u, a nav pack of VOB %u cell %u",
                                    "commence au secteur %u, un paquet de navigation du VOB %u "
                                    "cellule %u",
                                    e.start, n.vobId, n.cellId);
        // The nav pack belongs to the right cell, but that does not make it the first one. When no
        // census cell with these IDs begins at this sector, the entry points to a later VOBU.
        const CensusCell* cell = m.CellAt(e.vobId, e.cellId, e.start);
        if (cell == nullptr)
            return FormatIfoProblem("starts at sector %u, inside its cell",
                                    "commence au secteur %u, à l'intérieur de sa cellule", e.start);
        if (cell->last != e.end)
            return FormatIfoProblem("ends at sector %u, its cell at sector %lld",
                                    "finit au secteur %u, sa cellule au secteur %lld", e.end,
                                    static_cast<long long>(cell->last));
        return std::nullopt;
    }

    void CheckPgcCells(const Menus& m) {
        const std::string table = m.family.Menu("PGCI_UT");
        Repeats repeats;
        for (const MenuPgcCell& p : m.layout.pgcCells) {
            std::optional<IfoProblem> fault = PgcCellFault(m, p);
            if (!fault || !repeats.Show()) continue;
            char en[kMessageBufferSize], fr[kMessageBufferSize];
            // The indexes in the layout are counted from 0 and shown from 1: lu 0, pgc 2, cell 0
            // is told as "LU 1 PGC 3 cell 1".
            std::snprintf(en, sizeof en, "LU %d PGC %d cell %d ", p.lu + 1, p.pgc + 1, p.cell + 1);
            std::snprintf(fr, sizeof fr, "LU %d PGC %d cellule %d ", p.lu + 1, p.pgc + 1,
                          p.cell + 1);
            fault->english = en + fault->english;
            fault->french = fr + fault->french;
            Problem(m.ifoName, table, *fault);
        }
        CloseRepeats(repeats, VerifyTier::kProblem, m.ifoName, table);
    }

    static std::optional<IfoProblem> PgcCellFault(const Menus& m, const MenuPgcCell& p) {
        bool found = false;
        std::uint32_t start = 0, end = 0;
        // The address table can hold several entries for the same IDs, one for each piece of the
        // cell. The PGC gives only the first and last sector, so it is compared with the span of
        // all the pieces: entries 0 to 49 and 80 to 99 give start 0 and end 99.
        for (const CellAddressEntry& e : m.layout.cellAddresses) {
            if (e.vobId != p.vobId || e.cellId != p.cellId) continue;
            // found tells whether start and end hold anything yet. Without it the initial 0 would
            // always win as the smallest start.
            start = found ? std::min(start, e.start) : e.start;
            end = found ? std::max(end, e.end) : e.end;
            found = true;
        }
        if (!found)
            return FormatIfoProblem(
                "plays VOB %u cell %u, which the cell address table does "
                "not hold",
                "joue le VOB %u cellule %u, que la table d'adresses des "
                "cellules n'a pas",
                p.vobId, p.cellId);
        // Start and end are compared with the address table and not with the VOB. If the table
        // itself is wrong, that is told by CheckCellAddresses and not again for each PGC that
        // agrees with it.
        if (p.first != start)
            return FormatIfoProblem("starts at sector %u, its cell at sector %u",
                                    "commence au secteur %u, sa cellule au secteur %u", p.first,
                                    start);
        if (p.last != end)
            return FormatIfoProblem("ends at sector %u, its cell at sector %u",
                                    "finit au secteur %u, sa cellule au secteur %u", p.last, end);
        const CensusCell* cell = m.CellAt(p.vobId, p.cellId, start);
        if (cell == nullptr || cell->navCount == 0) return std::nullopt;  // the C_ADT check tells
        // The last VOBU begins at the cell's last nav pack, found from the first one and their
        // number: firstNav 4 and navCount 3 give index 6. A count of 0 would point before the
        // cell, which is why it has returned above.
        std::int64_t lastVobu =
            m.census.navs[static_cast<std::size_t>(cell->firstNav + cell->navCount - 1)].sector;
        if (p.lastVobu != lastVobu)
            return FormatIfoProblem("gives its last VOBU at sector %u; it starts at sector %lld",
                                    "donne son dernier VOBU au secteur %u; il commence au "
                                    "secteur %lld",
                                    p.lastVobu, static_cast<long long>(lastVobu));
        return std::nullopt;
    }

    void CheckVobuMap(const Menus& m) {
        const std::string table = m.family.Menu("VOBU_ADMAP");
        const std::vector<std::uint32_t>& map = m.layout.vobuStarts;
        const std::string vobName = folder_.Name(m.family.Vob());
        const char* vob = vobName.c_str();
        Repeats repeats;
        for (std::size_t k = 0; k < map.size(); ++k) {
            // Equal entries are caught as well as falling ones. An entry out of order gets this
            // finding only; whether it names a nav pack is asked just of those in order, so no
            // entry is told twice.
            if (k > 0 && map[k] <= map[k - 1]) {
                if (repeats.Show())
                    Problem(m.ifoName, table,
                            FormatIfoProblem("entry %zu (sector %u) is not after the one before it",
                                             "l'entrée %zu (secteur %u) n'est pas après la "
                                             "précédente",
                                             k + 1, map[k]));
            } else if (m.NavAt(map[k]) < 0 && repeats.Show()) {
                Problem(m.ifoName, table,
                        FormatIfoProblem("entry %zu (sector %u) is no nav pack of %s",
                                         "l'entrée %zu (secteur %u) n'est pas un paquet de "
                                         "navigation de %s",
                                         k + 1, map[k], vob));
            }
        }
        // binary_search needs sorted values, and the table may be out of order, as the loop above
        // has just tested. The search therefore works on a sorted copy, and a misplaced entry
        // still counts as listed.
        std::vector<std::uint32_t> listed(map);
        std::sort(listed.begin(), listed.end());
        for (const NavPackFacts& n : m.census.navs) {
            if (std::binary_search(listed.begin(), listed.end(),
                                   static_cast<std::uint32_t>(n.sector)))
                continue;
            // Shares its count with the two kinds of fault above, so three findings are shown for
            // the table at most before the closing line.
            if (repeats.Show())
                Problem(m.ifoName, table,
                        FormatIfoProblem("it does not list the VOBU at sector %lld of %s",
                                         "il ne liste pas le VOBU au secteur %lld de %s",
                                         static_cast<long long>(n.sector), vob));
        }
        CloseRepeats(repeats, VerifyTier::kProblem, m.ifoName, table);
    }

    void CheckNavPacks(const Menus& m) {
        const std::vector<NavPackFacts>& navs = m.census.navs;
        const std::string vob = m.family.Vob();
        // Counted apart because they close in different tiers: a run of problems does not use up
        // the places of the notes.
        Repeats faults, notes;
        for (std::size_t i = 0; i < navs.size(); ++i) {
            const NavPackFacts& n = navs[i];
            const long long at = static_cast<long long>(n.sector);
            // Where this VOBU has to end. The last one has no successor and runs to the end of the
            // file, so the size of the VOB takes its place.
            std::int64_t next = i + 1 < navs.size() ? navs[i + 1].sector : m.census.sectors;
            // A cell goes on as long as the following nav pack has the same VOB and cell IDs; the
            // last pack of the VOB closes its cell in any case.
            bool lastOfCell = i + 1 == navs.size() || navs[i + 1].vobId != n.vobId ||
                              navs[i + 1].cellId != n.cellId;
            // The pack states its own sector twice, in the PCI and in the DSI. One finding covers
            // both, and if both are wrong the message gives the PCI's value.
            if ((n.pciLbn != n.sector || n.dsiLbn != n.sector) && faults.Show())
                Problem(vob, "NV_PCK",
                        FormatIfoProblem("the nav pack at sector %lld says it lies at sector %u",
                                         "le paquet de navigation au secteur %lld se dit au "
                                         "secteur %u",
                                         at, n.pciLbn != n.sector ? n.pciLbn : n.dsiLbn));
            // vobuEa is the distance from the nav pack to the last sector of its VOBU. A pack at
            // sector 100 with 11 there ends at 111, so the next VOBU has to start at 112.
            if (n.sector + n.vobuEa + 1 != next && faults.Show())
                Problem(vob, "NV_PCK",
                        FormatIfoProblem("the VOBU at sector %lld ends at sector %lld by its nav "
                                         "pack, but the next one starts at sector %lld",
                                         "le VOBU au secteur %lld finit au secteur %lld selon son "
                                         "paquet de navigation, mais le suivant commence au "
                                         "secteur %lld",
                                         at, at + n.vobuEa, static_cast<long long>(next)));
            if (n.buttons > kMaxButtons && faults.Show())
                Problem(vob, "NV_PCK",
                        FormatIfoProblem("the nav pack at sector %lld declares %u buttons; a "
                                         "highlight holds %zu at most",
                                         "le paquet de navigation au secteur %lld déclare %u "
                                         "boutons; une surbrillance en a %zu au plus",
                                         at, n.buttons, kMaxButtons));
            // The bits above the distance are dropped first, so that they neither hide the mark
            // for "none" nor add to the sector: 0x80000005 gives a distance of 5.
            std::uint32_t distance = n.fwdiNext & kSriDistanceMask;
            // No next VOBU is right for the last one of a cell. Elsewhere it is only a note,
            // whereas a distance that leads to the wrong place is a problem.
            if (distance == kSriNone) {
                if (!lastOfCell && notes.Show())
                    Note(vob, "NV_PCK",
                         FormatIfoProblem("the nav pack at sector %lld gives no next VOBU, though "
                                          "its cell goes on",
                                          "le paquet de navigation au secteur %lld ne donne pas "
                                          "de VOBU suivant, alors que sa cellule continue",
                                          at));
            } else if ((lastOfCell || n.sector + distance != next) && faults.Show()) {
                // Reached in two cases: the last VOBU of a cell names a successor at all, or
                // another one names a sector that is not the next VOBU's. For a pack at sector 100
                // with the next at 112, only a distance of 12 passes.
                Problem(vob, "NV_PCK",
                        FormatIfoProblem("the nav pack at sector %lld gives its next VOBU at "
                                         "sector %lld, which is not the next VOBU of its cell",
                                         "le paquet de navigation au secteur %lld donne son VOBU "
                                         "suivant au secteur %lld, qui n'est pas le VOBU suivant "
                                         "de sa cellule",
                                         at, at + distance));
            }
        }
        CloseRepeats(faults, VerifyTier::kProblem, vob, "NV_PCK");
        CloseRepeats(notes, VerifyTier::kNote, vob, "NV_PCK");
    }

    void CheckPackets(const Menus& m) {
        const std::string vob = m.family.Vob();
        for (std::int64_t sector : m.census.badPackets)
            Problem(vob, "PES",
                    FormatIfoProblem("the pack at sector %lld holds a packet that runs past it, "
                                     "or whose header runs into its data",
                                     "le paquet au secteur %lld contient un paquet PES qui le "
                                     "dépasse, ou dont l'en-tête déborde sur ses données",
                                     static_cast<long long>(sector)));
        // The census keeps a list of sectors and a separate total, and the total can be the
        // larger. With 3 sectors listed and 10 counted, 7 more are told. Repeats is not used here,
        // because the length of that list decides how many are shown.
        int more = m.census.badPacketCount - static_cast<int>(m.census.badPackets.size());
        if (more > 0)
            Problem(vob, "PES",
                    FormatIfoProblem("and %d more like it", "et %d autres semblables", more));
    }

    // The still cells this program makes end with a sequence end code, and
    // their buttons stay. Authoring tools leave the code out of their stills
    // (dvdauthor does) and may time the buttons out, and players accept both:
    // in a menu VOB not processed, these are notes.
    void CheckStills(const Menus& m) {
        const std::string vob = m.family.Vob();
        // A menu VOB that has a copy in the backup folder is taken as processed, and then the same
        // finding weighs as a problem. Without such a copy it is a note.
        VerifyTier tier = folder_.BackupHas(vob) ? VerifyTier::kProblem : VerifyTier::kNote;
        for (const CensusCell& c : m.census.cells) {
            // Both tests below concern stills only, and one cell can fail both of them. Each
            // failure is told, without a limit on their number.
            if (!c.IsStill()) continue;
            const long long at = static_cast<long long>(c.first);
            if (!c.endedBySequenceEnd)
                Add(tier, vob, "VIDEO",
                    FormatIfoProblem("the still cell at sector %lld (VOB %u cell %u) is not "
                                     "ended by a sequence end code",
                                     "la cellule fixe au secteur %lld (VOB %u cellule %u) "
                                     "n'est pas terminée par un code de fin de séquence",
                                     at, c.vobId, c.cellId));
            if (c.timedSubpictureStop)
                Add(tier, vob, "SPU",
                    FormatIfoProblem("the still cell at sector %lld (VOB %u cell %u) has "
                                     "buttons that vanish after a delay",
                                     "la cellule fixe au secteur %lld (VOB %u cellule %u) a "
                                     "des boutons qui disparaissent après un délai",
                                     at, c.vobId, c.cellId));
        }
    }

    // --- the titlesets ----------------------------------------------------------

    void CheckTitlesets(int present) {
        // The declared number and the title table are both read from the video manager, so without
        // a sound copy of it nothing here can be compared; its damage or absence has been told
        // already.
        if (!vmg_) return;
        const IfoImage& image = *vmg_;
        const std::string ifoName = UpperCaseName(image.name());
        int declared = image.Be16(kVmgTitlesetCount);
        int highest = 0;
        for (int n = 1; n <= kMaxTitlesets; ++n)
            if (sets_[static_cast<std::size_t>(n)].present) highest = n;
        // The second test finds gaps in the numbering. With titlesets 1 and 3 in the folder
        // present is 2 but highest is 3, which is told even if the video manager declares 2.
        if (declared != present || highest != present)
            Problem(ifoName, "VMGI_MAT",
                    FormatIfoProblem("it declares %d titlesets; the folder holds %d, numbered up "
                                     "to %d",
                                     "il déclare %d titlesets; le dossier en contient %d, "
                                     "numérotés jusqu'à %d",
                                     declared, present, highest));
        CheckTitleStarts(image, ifoName);
    }

    void CheckTitleStarts(const IfoImage& image, const std::string& ifoName) {
        std::size_t table = 0;
        int count = 0;
        IfoProblem problem;
        if (!LocateTitleTable(image, &table, &count, &problem)) {
            Problem(ifoName, "TT_SRPT", problem);
            return;
        }
        // The start each titleset is given: by its first title; the others agree.
        std::array<std::int64_t, kMaxTitlesets + 1> start;
        // -1 stands for a titleset that no title has named yet. 0 would not do, as it can be read
        // from the table as a sector.
        start.fill(-1);
        for (int k = 0; k < count; ++k) {
            std::size_t entry =
                table + kTtSrptHeader + kTtSrptEntrySize * static_cast<std::size_t>(k);
            int set = image.U8(entry + kTtSrptTitleset);
            std::int64_t sector = image.Be32(entry + kTtSrptStartSector);
            // The number comes from a byte of the table and can be as high as 255. The range is
            // tested first because the same number then serves as an index into sets_ and start.
            if (set < 1 || set > kMaxTitlesets || !sets_[static_cast<std::size_t>(set)].present) {
                Problem(ifoName, "TT_SRPT",
                        FormatIfoProblem("title %d names titleset %d, which the DVD does not have",
                                         "le titre %d désigne le titleset %d, que le DVD n'a pas",
                                         k + 1, set));
            } else if (start[static_cast<std::size_t>(set)] < 0) {
                // The first title of a set fixes its start, and it is not replaced later. Each
                // further title is compared with that first value, so one deviating title gives
                // one finding.
                start[static_cast<std::size_t>(set)] = sector;
            } else if (start[static_cast<std::size_t>(set)] != sector) {
                Problem(
                    ifoName, "TT_SRPT",
                    FormatIfoProblem("title %d starts titleset %d at sector %lld, an earlier "
                                     "title at sector %lld",
                                     "le titre %d fait commencer le titleset %d au secteur "
                                     "%lld, un titre précédent au secteur %lld",
                                     k + 1, set, static_cast<long long>(sector),
                                     static_cast<long long>(start[static_cast<std::size_t>(set)])));
            }
        }
        // Each set starts where everything before it on the disc ends, or
        // later (mastering fills a gap). After a set whose size no sound
        // copy gives (its damage is told), the starts cannot be checked.
        std::int64_t earliest = sets_[0].sectors;
        // Titlesets are taken to lie on the disc in the order of their numbers, after the video
        // manager. Its size is known here, because vmg_ is filled only after CheckHeader has
        // recorded it.
        for (int n = 1; n <= kMaxTitlesets; ++n) {
            const SetFacts& s = sets_[static_cast<std::size_t>(n)];
            if (!s.present) continue;
            // Ends the whole check and not just this turn: each later start depends on the size of
            // the sets before it.
            if (!s.sized) return;
            std::int64_t given = start[static_cast<std::size_t>(n)];
            // A start of -1, from a set that no title names, gives no finding in either branch;
            // the set still takes its place in the sum below.
            if (given >= 0 && given < earliest)
                Problem(ifoName, "TT_SRPT",
                        FormatIfoProblem("titleset %d starts at sector %lld, but what comes before "
                                         "it on the disc ends at sector %lld",
                                         "le titleset %d commence au secteur %lld, mais ce qui le "
                                         "précède sur le disque finit au secteur %lld",
                                         n, static_cast<long long>(given),
                                         static_cast<long long>(earliest - 1)));
            else if (given > earliest)
                Note(ifoName, "TT_SRPT",
                     FormatIfoProblem("titleset %d starts at sector %lld, %lld sectors after what "
                                      "comes before it (mastering pads them)",
                                      "le titleset %d commence au secteur %lld, %lld secteurs "
                                      "après ce qui le précède (le gravage les complète)",
                                      n, static_cast<long long>(given),
                                      static_cast<long long>(given - earliest)));
            // Goes on from the given start when it leaves a gap, and otherwise from the earliest
            // possible one, so a start that is too low does not pull the later sets down. After a
            // video manager of 200 sectors, a set of 5120 given at 210 gets a note of 10 sectors
            // and moves earliest to 5330.
            earliest = (given >= earliest ? given : earliest) + s.sectors;
        }
    }

    const DvdFolder& folder_;
    VerifyReport* report_;
    // Indexed by titleset number with the video manager at 0, hence one place more than there can
    // be titlesets.
    std::array<SetFacts, kMaxTitlesets + 1> sets_{};
    std::optional<IfoImage> vmg_;
};

// English counts "0 problems"; French takes the singular below 2 ("0 problème").
std::string Plural(int n, const char* one, const char* many, int language) {
    bool single = language == kEnglish ? n == 1 : n < 2;
    return std::to_string(n) + " " + (single ? one : many);
}

}  // namespace

int VerifyReport::Problems() const {
    return static_cast<int>(
        std::count_if(findings.begin(), findings.end(),
                      [](const VerifyFinding& f) { return f.tier == VerifyTier::kProblem; }));
}

// Whatever is not a problem counts as a note, so a further tier would be counted here too.
int VerifyReport::Notes() const {
    return static_cast<int>(findings.size()) - Problems();
}

VerifyReport VerifyDvd(const DvdFolder& folder) {
    VerifyReport report;
    report.dvdPath = folder.path();
    // The Checker is a temporary that ends with this statement, before the report it points to is
    // returned.
    Checker(folder, &report).Run();
    return report;
}

std::string FormatFinding(const VerifyFinding& finding, int language) {
    // Any language other than kEnglish gets the French wording.
    bool english = language == kEnglish;
    const char* tier = finding.tier == VerifyTier::kProblem ? (english ? "problem" : "problème")
                                                            : (english ? "note" : "remarque");
    return std::string(tier) + ": " + finding.file + " " + finding.table + ": " +
           (english ? finding.english : finding.french);
}

std::string VerifySummary(const VerifyReport& report, int language) {
    // The verdict at the end of the line rests on the problems alone; a DVD with notes and no
    // problem is still called sound.
    int problems = report.Problems(), notes = report.Notes();
    if (language == kEnglish)
        return report.dvdPath + ": " + Plural(problems, "problem", "problems", kEnglish) + ", " +
               Plural(notes, "note", "notes", kEnglish) +
               (problems == 0 ? ". The DVD is sound." : ". The DVD is not sound.");
    return report.dvdPath + ": " + Plural(problems, "problème", "problèmes", kFrench) + ", " +
           Plural(notes, "remarque", "remarques", kFrench) +
           (problems == 0 ? ". Le DVD est cohérent." : ". Le DVD n'est pas cohérent.");
}
