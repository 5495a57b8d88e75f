// quorvane-cli: the batch front end on the engine.
#include <unistd.h>
// unistd.h tells whether the C library is glibc.
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <array>
#include <csignal>

#include <cstdio>
#include <optional>
#include <string>

#include "batch.h"
#include "dvd_image.h"
#include "image_master.h"
#include "image_paths.h"
#include "json_report.h"
#include "log.h"
#include "menu_processor.h"
#include "options.h"
#include "platform/display_language.h"
#include "platform/paths.h"
#include "platform/scratch_folder.h"
#include "progress.h"
#include "scan_report.h"
#include "shown_path.h"
#include "verify.h"
#include "video_probe.h"

namespace {

bool g_quiet = false;

void CliInfoSink(const char* text, int language) {
    if (language != DisplayLanguage || g_quiet) return;
    ProgressBar::Write(stdout, WithShownPath(text).c_str());
}

void CliErrorSink(const char* text, int language) {
    if (language != DisplayLanguage) return;
    std::fflush(stdout);
    ProgressBar::Write(stderr, WithShownPath(text).c_str());
}

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// The help text in each language.
constexpr const char* kUsageEnglish =
    "Usage:\n  quorvane-cli scan    DIR | IMAGE [--json]\n"
    "  quorvane-cli process DIR... [--output NEW.iso] [--keep-audio]\n"
    "                           [--frame-select N | --largest] [--only INDEX]...\n"
    "                           [--min-button-size N] [--no-fix-subpic]\n"
    "                           [--infinite-stills] [--no-skip-clips] [--one-second-still]\n"
    "                           [--json]\n"
    "  quorvane-cli process IMAGE --output NEW.iso [the options above]\n"
    "  quorvane-cli restore DIR...\n"
    "  quorvane-cli verify  DIR... | IMAGE [--json]\n"
    "common options: [--lang en|fr] [--quiet] [--help] [--version]\n"
    "\n"
    "DIR is a VIDEO_TS folder, a file in it, or the folder that holds it.\n"
    "IMAGE is a DVD-Video image (a file named .iso, or holding a disc image); it is\n"
    "only read.\n"
    "process, restore and verify take several DIRs, and --recursive ROOT takes\n"
    "every DVD below the folder ROOT (it may repeat); a failure in one DVD does\n"
    "not stop the others, a table of their results ends the run, and the exit\n"
    "status is 0 only when every DVD succeeded.\n"
    "scan     shows the menu VOBs of the DVD and their sizes.\n"
    "process  rewrites the selected menus as still menus and patches the IFO files;\n"
    "         the originals are kept in VIDEO_TS/QuorvaneBackup (leave it out\n"
    "         when mastering: genisoimage -dvd-video -m QuorvaneBackup ...).\n"
    "         --output NEW.iso     then write the DVD into the image NEW.iso\n"
    "                              (genisoimage -dvd-video, without the backup\n"
    "                              folder); needed for an IMAGE, which is processed\n"
    "                              in a working copy beside NEW.iso\n"
    "         --keep-audio         keep the audio of menus with buttons\n"
    "         --frame-select N     take the I-frame N% into each menu (default 85)\n"
    "         --largest            take the largest I-frame instead\n"
    "         --only INDEX         process only this menu (0 = VIDEO_TS.VOB,\n"
    "                              n = VTS_nn_0.VOB); may repeat\n"
    "         --min-button-size N  buttons narrower or lower than N pixels are\n"
    "                              useless (default 5)\n"
    "         --no-fix-subpic      leave timed stops in button overlays\n"
    "         --infinite-stills    menus without audio stay on screen for ever\n"
    "         --no-skip-clips      do not skip intro clips without buttons\n"
    "         --one-second-still   intro clips show their still for one second\n"
    "restore  puts back the original menu files kept in VIDEO_TS/QuorvaneBackup.\n"
    "verify   checks the DVD, processed or not, without changing it: the menu tables\n"
    "         of each IFO against its menu VOB, the nav packs, the sizes, each IFO\n"
    "         against its BUP, the still cells and the folder's files. One line per\n"
    "         problem (what would break a player or a burn) or note (what players\n"
    "         accept), then a summary; exit status 0 when sound, 1 otherwise.\n"
    "--json   (scan, process and verify) writes JSON on standard output in place\n"
    "         of the messages: one document for scan and verify, one object a line\n"
    "         for process (the fields are in the manual page); errors stay on\n"
    "         standard error.\n"
    "Messages are in the language of --lang, else of QUORVANE_LANG (en or fr), else\n"
    "the one saved by the desktop program, else in French. Exit status: 0 done,\n"
    "1 failed (the reason is on standard error), 2 usage error, 130 stopped\n"
    "by Ctrl-C (143 SIGTERM, 129 SIGHUP).\n";

constexpr const char* kUsageFrench =
    "Utilisation:\n  quorvane-cli scan    DOSSIER | IMAGE [--json]\n"
    "  quorvane-cli process DOSSIER... [--output NOUVELLE.iso] [--keep-audio]\n"
    "                               [--frame-select N | --largest] [--only INDEX]...\n"
    "                               [--min-button-size N] [--no-fix-subpic]\n"
    "                               [--infinite-stills] [--no-skip-clips]\n"
    "                               [--one-second-still] [--json]\n"
    "  quorvane-cli process IMAGE --output NOUVELLE.iso [les options ci-dessus]\n"
    "  quorvane-cli restore DOSSIER...\n"
    "  quorvane-cli verify  DOSSIER... | IMAGE [--json]\n"
    "options communes: [--lang en|fr] [--quiet] [--help] [--version]\n"
    "\n"
    "DOSSIER est un dossier VIDEO_TS, un fichier de ce dossier, ou le dossier qui\n"
    "le contient.\n"
    "IMAGE est une image DVD-Vidéo (un fichier nommé .iso, ou qui contient une image\n"
    "de disque); elle est seulement lue.\n"
    "process, restore et verify prennent plusieurs DOSSIER, et --recursive RACINE\n"
    "prend tous les DVD sous le dossier RACINE (peut être répété); l'échec d'un DVD\n"
    "n'arrête pas les autres, un tableau de leurs résultats finit la commande, et\n"
    "le code de sortie n'est 0 que si chaque DVD a réussi.\n"
    "scan     montre les VOB de menu du DVD et leurs tailles.\n"
    "process  réécrit les menus choisis en menus fixes et corrige les fichiers IFO;\n"
    "         les originaux sont gardés dans VIDEO_TS/QuorvaneBackup (à laisser de\n"
    "         côté pour graver: genisoimage -dvd-video -m QuorvaneBackup ...).\n"
    "         --output NOUVELLE.iso  puis écrire le DVD dans l'image NOUVELLE.iso\n"
    "                              (genisoimage -dvd-video, sans le dossier de\n"
    "                              sauvegarde); nécessaire pour une IMAGE, traitée\n"
    "                              dans une copie de travail à côté de NOUVELLE.iso\n"
    "         --keep-audio         garder l'audio des menus à boutons\n"
    "         --frame-select N     prendre l'image I à N% de chaque menu (85 par\n"
    "                              défaut)\n"
    "         --largest            prendre plutôt la plus grande image I\n"
    "         --only INDEX         ne traiter que ce menu (0 = VIDEO_TS.VOB,\n"
    "                              n = VTS_nn_0.VOB); peut être répété\n"
    "         --min-button-size N  les boutons de moins de N pixels de large ou de\n"
    "                              haut sont inutilisables (5 par défaut)\n"
    "         --no-fix-subpic      laisser les arrêts temporisés des boutons\n"
    "         --infinite-stills    les menus sans audio restent affichés sans fin\n"
    "         --no-skip-clips      ne pas sauter les clips d'intro sans boutons\n"
    "         --one-second-still   les clips d'intro montrent leur image une seconde\n"
    "restore  remet les fichiers de menu originaux gardés dans\n"
    "         VIDEO_TS/QuorvaneBackup.\n"
    "verify   vérifie le DVD, traité ou non, sans le changer: les tables de menu de\n"
    "         chaque IFO face à son VOB de menu, les paquets de navigation, les\n"
    "         tailles, chaque IFO face à son BUP, les cellules fixes et les fichiers\n"
    "         du dossier. Une ligne par problème (ce qui gênerait un lecteur ou une\n"
    "         gravure) ou remarque (ce que les lecteurs acceptent), puis un résumé;\n"
    "         code de sortie 0 si le DVD est cohérent, 1 sinon.\n"
    "--json   (scan, process et verify) écrit du JSON sur la sortie standard à la\n"
    "         place des messages: un document pour scan et verify, un objet par\n"
    "         ligne pour process (les champs sont dans la page de manuel); les\n"
    "         erreurs restent sur la sortie d'erreur.\n"
    "Les messages sont dans la langue de --lang, sinon de QUORVANE_LANG (en ou fr),\n"
    "sinon dans celle enregistrée par le programme de bureau, sinon en français.\n"
    "Code de sortie: 0 fait, 1 échec (la raison est sur la sortie d'erreur),\n"
    "2 erreur d'utilisation, 130 arrêt par Ctrl-C (143 SIGTERM, 129 SIGHUP).\n";

void PrintUsage(std::FILE* out) {
    std::fputs(DisplayLanguage == kEnglish ? kUsageEnglish : kUsageFrench, out);
}

// A mistake in the command: one line and where to find more, as command-line
// tools do.
int UsageError(const std::string& english, const std::string& french) {
    std::fprintf(stderr, "quorvane-cli: %s\n%s\n",
                 (DisplayLanguage == kEnglish ? english : french).c_str(),
                 DisplayLanguage == kEnglish ? "Try 'quorvane-cli --help'."
                                             : "Essayez 'quorvane-cli --help'.");
    return kExitUsage;
}

int UsageError(const UsageMistake& mistake) {
    return UsageError(mistake.english, mistake.french);
}

// Loads the DVD and says what was found, as the desktop program's title does.
// With `needReadable`, a DVD file that exists but cannot be read fails the load.
bool LoadDvd(CMenuProcessor& engine, const std::string& path, bool needReadable) {
    if (!Succeeded(engine.FindDvd(path.c_str(), true))) {
        ReportDvdNotFound(path);
        return false;
    }
    std::vector<std::string> unreadable;
    if (needReadable) unreadable = engine.UnreadableFiles();
    for (const std::string& name : unreadable)
        LogPair(ErrorSink, "Can't read %s\n", "Impossible de lire %s\n", name.c_str());
    if (!unreadable.empty()) return false;
    // One message, cut as every message is.
    LogOne(InfoSink, DisplayLanguage, "%s", ScanSummary(engine, DisplayLanguage).c_str());
    InfoSink(" \n", DisplayLanguage);
    engine.ReportDvdSize();
    return true;
}

int ScanImage(CMenuProcessor& engine, const CliOptions& options);

// The scan of the DVD loaded, as text or JSON; `shown` names it in the JSON.
void ReportScan(const CMenuProcessor& engine, const CliOptions& options, const std::string& shown) {
    if (options.json)
        WriteJsonLine(stdout, ScanJson(engine, ProbeVideoStandard(engine.Folder()), shown));
    else
        ReportMenuTable(engine);
}

int RunScan(CMenuProcessor& engine, const CliOptions& options) {
    if (IsDiscImage(options.dvd)) return ScanImage(engine, options);
    if (!LoadDvd(engine, options.dvd, true)) return kExitFailed;
    ReportScan(engine, options, engine.DvdPath());
    return kExitOk;
}

// --only: every other menu is deselected. False when an index names no menu.
bool SelectOnly(CMenuProcessor& engine, const std::vector<int>& only) {
    if (only.empty()) return true;
    for (int i = 0; i < kMenuVobCount; ++i)
        engine.SetDeselected(i, true);
    for (int index : only) {
        if (engine.VobInfo(index).origSectors == 0) {
            LogPair(ErrorSink, "This DVD has no menu VOB %s\n",
                    "Ce DVD n'a pas de VOB de menu %s\n", MenuVobFileName(index).c_str());
            return false;
        }
        engine.SetDeselected(index, false);
    }
    return true;
}

// `path` as a POSIX shell reads it back, for a command the user is told to
// run: in double quotes unless it holds a character that the shell would still
// interpret there (or a line feed), else in single quotes.
std::string ShellQuoted(const std::string& path) {
    if (path.find_first_of("\"\\$`!\n") == std::string::npos) return "\"" + path + "\"";
    std::string out = "'";
    for (char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string MenuList(const std::array<bool, kMenuVobCount>& flags) {
    std::string list;
    for (int i = kMenuVobCount - 1; i >= 0; --i)
        if (flags[i]) list += (list.empty() ? "" : ", ") + MenuVobFileName(i);
    return list;
}

void ReportFailedMenus(const CMenuProcessor& engine) {
    std::string failed = MenuList(engine.LastResult().vobFailed);
    if (!failed.empty())
        LogPair(ErrorSink, "Processing failed for %s: left as it was.\n",
                "Le traitement a échoué pour %s: laissé tel quel.\n", failed.c_str());
}

// The last lines of a job that did not fully succeed: which menus were left as
// they were, which were shrunk, and how to get the originals back.
void ReportOutcome(const CMenuProcessor& engine, const CliOptions& options) {
    const JobResult result = engine.LastResult();
    ReportFailedMenus(engine);
    // Beside menus that went into place: the selected ones that the job did
    // not reach (it ended at a failed menu VOB or at the stop request).
    std::array<bool, kMenuVobCount> untouched{};
    bool anyUntouched = false;
    for (int i = 0; i <= engine.LastVob() && i < kMenuVobCount; ++i) {
        const MenuVobInfo& info = engine.VobInfo(i);
        untouched[i] = info.deselected == 0 && info.origSectors > 0 && !result.vobShrunk[i] &&
                       !result.vobFailed[i];
        anyUntouched = anyUntouched || untouched[i];
    }
    if (anyUntouched && result.dvdChanged)
        LogPair(ErrorSink, "Not processed: %s, left as it was.\n",
                "Non traités: %s, laissés tels quels.\n", MenuList(untouched).c_str());
    if (!result.dvdChanged) {
        LogPair(ErrorSink, "Nothing on the DVD was changed.\n",
                "Rien n'a été changé sur le DVD.\n");
        return;
    }
    std::string restore = "quorvane-cli restore " + ShellQuoted(options.dvd);
    LogPair(ErrorSink,
            "Shrunk: %s. The original menu files are kept in the backup folder: %s puts them "
            "back.\n",
            "Réduits: %s. Les fichiers de menu originaux sont dans le dossier de sauvegarde: %s "
            "les remet en place.\n",
            MenuList(result.vobShrunk).c_str(), restore.c_str());
}

// Ctrl-C, SIGTERM and SIGHUP ask the job to stop: the menu in hand is left as
// it was, and what was shrunk before it is put in place before the program
// ends. The engine polls the request every half megabyte of a menu.
volatile std::sig_atomic_t g_signal = 0;
CMenuProcessor* g_engine = nullptr;

void OnStopSignal(int signal) {
    g_signal = signal;
    if (g_engine != nullptr) g_engine->RequestAbort();  // a store to an atomic
}

// `engine` (or none) is the job the signal stops.
void CatchStopSignals(CMenuProcessor* engine) {
    g_engine = engine;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// The copy out of an image and the mastering of one stop at the same request.
bool StopRequested() {
    return g_signal != 0;
}

// The exit status of a run that failed or was stopped.
int FailedOrStopped() {
    return g_signal != 0 ? 128 + g_signal : kExitFailed;
}

// The DVD-Video files of `image` copied into a new scratch folder made from
// `stem`, and the messages made to name the image where they would name the
// copy's VIDEO_TS folder. False when that failed (it has been said) or was
// stopped.
bool CopyOutOfImage(const std::string& image, const std::string& stem, ImageCopy what,
                    ScratchFolder* scratch, DvdImageFacts* facts) {
    FileResult made = ScratchFolder::Create(stem, scratch);
    if (!made.ok()) {
        LogWriteError((stem + "XXXXXX").c_str(), made.error());
        return false;
    }
    if (what == ImageCopy::kWhole)
        LogPair(InfoSink, "Copying the DVD out of %s\n", "Copie du DVD depuis %s\n", image.c_str());
    Result<DvdImageFacts> copied = ExtractDvdImage(image, scratch->path(), what, StopRequested);
    if (!copied.ok()) return false;
    *facts = copied.value();
    ShowPathAs(scratch->path() + "/VIDEO_TS", AbsolutePath(image));
    return true;
}

// scan IMAGE: what a scan reads copied into a folder that goes when the scan
// ends, however it ends.
int ScanImage(CMenuProcessor& engine, const CliOptions& options) {
    CatchStopSignals(&engine);
    ScratchFolder scratch;
    DvdImageFacts facts;
    if (!CopyOutOfImage(options.dvd, TemporaryFolder() + "/quorvane-scan-", ImageCopy::kForReading,
                        &scratch, &facts))
        return FailedOrStopped();
    if (!LoadDvd(engine, scratch.path() + "/VIDEO_TS", true)) return kExitFailed;
    ReportScan(engine, options, AbsolutePath(options.dvd));
    return kExitOk;
}

// The job on the loaded DVD, followed by the progress bar or by JSON lines
// naming it `shown`: its exit status. A job on the copy of an image reports
// only the menus that failed: the copy goes, and the image is not written.
int ProcessLoadedDvd(CMenuProcessor& engine, const CliOptions& options, bool fromImage,
                     const std::string& shown) {
    engine.SetOptions(options.shrink);
    CatchStopSignals(&engine);
    Status result = Status::kFailed;
    {
        std::optional<JsonJobLines> lines;
        if (options.json) lines.emplace(engine, shown, DisplayLanguage, stdout);
        ProgressBar bar([&engine] { return engine.Progress(); }, engine.SelectedSectors(),
                        !options.quiet && !options.json && isatty(STDERR_FILENO));
        result = engine.Process();
    }
    bool anyFailed = !MenuList(engine.LastResult().vobFailed).empty();
    if (Succeeded(result) && !anyFailed && g_signal == 0) return kExitOk;
    if (fromImage)
        ReportFailedMenus(engine);
    else
        ReportOutcome(engine, options);
    return FailedOrStopped();
}

// The image of --output made from the processed DVD, or why not.
int WriteImage(const CMenuProcessor& engine, const CliOptions& options, int jobStatus,
               const std::string& volumeLabel) {
    const std::string image = AbsolutePath(options.output);
    if (jobStatus != kExitOk) {
        LogPair(ErrorSink, "The image %s was not written.\n", "L'image %s n'a pas été écrite.\n",
                image.c_str());
        return jobStatus;
    }
    Status written =
        MasterDvdImage(engine.DvdPath(), image, MasterOptions{volumeLabel, StopRequested});
    return Succeeded(written) ? kExitOk : FailedOrStopped();
}

// What a job runs on once it is found: for an image, its working copy.
struct JobDvd {
    bool fromImage = false;
    std::string shown;  // the DVD as messages and JSON name it
    DvdImageFacts facts;
};

// Everything before the job: the checks of --output (known before the DVD
// folder is changed), the copy of an image into a scratch folder beside
// NEW.iso (so that the room it takes is on the target's disk), the load and
// --only. kExitOk when the job may run.
int PrepareJob(CMenuProcessor& engine, const CliOptions& options, ScratchFolder* scratch,
               JobDvd* dvd) {
    const bool image = IsDiscImage(options.dvd);
    if (image && options.output.empty()) return UsageError(ImageInPlaceMistake(options.dvd, false));
    if (!options.output.empty()) {
        if (auto mistake = OutputMistake(options.output, image ? options.dvd : "", ""))
            return UsageError(*mistake);
        if (!MasteringProgramFound()) return kExitFailed;
        if (int error = OutputFolderError(options.output); error != 0) {
            LogWriteError(AbsolutePath(options.output).c_str(), error);
            return kExitFailed;
        }
    }
    if (image) {
        CatchStopSignals(&engine);
        if (!CopyOutOfImage(options.dvd, AbsolutePath(options.output) + ".quorvane-",
                            ImageCopy::kWhole, scratch, &dvd->facts))
            return FailedOrStopped();
        if (!LoadDvd(engine, scratch->path() + "/VIDEO_TS", true)) return kExitFailed;
        engine.SetBackupNoteShown(false);
        dvd->fromImage = true;
        dvd->shown = AbsolutePath(options.dvd);
    } else {
        if (!LoadDvd(engine, options.dvd, true)) return kExitFailed;
        dvd->shown = engine.DvdPath();
        if (!options.output.empty())
            if (auto mistake = OutputMistake(options.output, "", engine.DvdPath()))
                return UsageError(*mistake);
    }
    // A menu the DVD does not have is a mistake in the command, not a failed job.
    if (!SelectOnly(engine, options.only)) return kExitUsage;
    return kExitOk;
}

// process DIR [--output NEW.iso] and process IMAGE --output NEW.iso. The
// working copy of an image goes whatever happens; the input image is only
// read.
int RunProcess(CMenuProcessor& engine, const CliOptions& options) {
    ScratchFolder scratch;
    JobDvd dvd;
    int status = kExitOk;
    // Why the job could not start, for the JSON result.
    std::vector<LoggedMessage> said;
    {
        LogTap tap;
        status = PrepareJob(engine, options, &scratch, &dvd);
        said = tap.Take();
    }
    if (status == kExitOk) {
        status = ProcessLoadedDvd(engine, options, dvd.fromImage, dvd.shown);
        if (!options.output.empty())
            status = WriteImage(engine, options, status, dvd.facts.volumeLabel);
    }
    if (!options.json) return status;
    // The last line, whatever became of the job: where no DVD was found, the
    // folder is named as it was given.
    JobResult result = engine.LastResult();
    result.messages.insert(result.messages.begin(), said.begin(), said.end());
    WriteJsonLine(stdout, ResultJson(dvd.shown.empty() ? options.dvd : dvd.shown, result, status,
                                     DisplayLanguage));
    return status;
}

int RunRestore(CMenuProcessor& engine, const CliOptions& options) {
    if (IsDiscImage(options.dvd)) return UsageError(ImageInPlaceMistake(options.dvd, true));
    // Whatever stands in the DVD folder is replaced: only the restore's own
    // failures count.
    if (!LoadDvd(engine, options.dvd, false)) return kExitFailed;
    return Succeeded(engine.Restore()) ? kExitOk : kExitFailed;
}

// Every finding on a line of its own, then the summary, on standard output:
// they are what the command is run for. Nothing is changed. An image is
// checked in a copy of what the check reads (its title VOBs as files of
// their size, holding nothing); only the layout's files come out of it, so
// stray files in an image are not seen.
int RunVerify(CMenuProcessor& engine, const CliOptions& options) {
    ScratchFolder scratch;
    std::string path = options.dvd, shown;
    if (IsDiscImage(options.dvd)) {
        CatchStopSignals(&engine);
        DvdImageFacts facts;
        if (!CopyOutOfImage(options.dvd, TemporaryFolder() + "/quorvane-verify-",
                            ImageCopy::kForReading, &scratch, &facts))
            return FailedOrStopped();
        path = scratch.path() + "/VIDEO_TS";
        shown = AbsolutePath(options.dvd);
    }
    Result<DvdFolder> folder = FindDvdFolder(path);
    if (!folder.ok()) {
        ReportDvdNotFound(options.dvd);
        return kExitFailed;
    }
    VerifyReport report = VerifyDvd(folder.value());
    if (!shown.empty()) report.dvdPath = shown;
    if (options.json) {
        WriteJsonLine(stdout, VerifyJson(report, DisplayLanguage));
        return report.Sound() ? kExitOk : kExitFailed;
    }
    for (const VerifyFinding& finding : report.findings)
        std::printf("%s\n", FormatFinding(finding, DisplayLanguage).c_str());
    std::printf("%s\n", VerifySummary(report, DisplayLanguage).c_str());
    return report.Sound() ? kExitOk : kExitFailed;
}

using DvdCommand = int (*)(CMenuProcessor&, const CliOptions&);

// The DVDs of the command line: each DIR as given, then every DVD below each
// --recursive folder. A folder below which there is none is told, and counts
// as a DVD that failed.
std::vector<DvdOutcome> DvdsOf(const CliOptions& options) {
    std::vector<DvdOutcome> dvds;
    for (const std::string& dvd : options.dvds)
        dvds.push_back({dvd, 0, -1, -1});
    for (const std::string& root : options.roots) {
        std::vector<std::string> below = FindDvdsBelow(root);
        if (below.empty()) {
            LogPair(ErrorSink, "No DVD found below %s\n", "Aucun DVD trouvé sous %s\n",
                    root.c_str());
            dvds.push_back({root, kExitFailed, -1, -1});
        }
        for (const std::string& dvd : below)
            dvds.push_back({dvd, 0, -1, -1});
    }
    return dvds;
}

// A command on every DVD of the command line, each with an engine of its
// own: a failure in one does not stop the others, a stop signal does (the
// DVDs after it are not run). With more than one DVD (or --recursive) each
// begins with a line naming it and the run ends with a table of their
// results (or a JSON line); the exit status is 0 only when every DVD
// succeeded.
int RunEach(const CliOptions& options, DvdCommand run, const std::string& command) {
    std::vector<DvdOutcome> dvds = DvdsOf(options);
    if (dvds.size() == 1 && options.roots.empty()) {
        CMenuProcessor engine;
        return run(engine, options);
    }
    const int count = static_cast<int>(dvds.size());
    for (int k = 0; k < count; ++k) {
        DvdOutcome& outcome = dvds[static_cast<std::size_t>(k)];
        if (outcome.status != 0) continue;  // a folder without DVDs
        if (g_signal != 0) {
            outcome.status = -1;
            continue;
        }
        if (!options.json)
            LogOne(InfoSink, DisplayLanguage, "== DVD %d/%d: %s\n", k + 1, count,
                   outcome.dvd.c_str());
        ProgressBar::SetPrefix("DVD " + std::to_string(k + 1) + "/" + std::to_string(count) + " ");
        CliOptions one = options;
        one.dvd = outcome.dvd;
        {
            CMenuProcessor engine;
            outcome.status = run(engine, one);
            const JobResult result = engine.LastResult();
            if (result.menuSectorsBefore > 0) {
                outcome.menusBefore = static_cast<long long>(result.menuSectorsBefore) * 2048;
                outcome.menusAfter = static_cast<long long>(result.menuSectorsAfter) * 2048;
            }
            g_engine = nullptr;  // a signal from now on finds no job to stop
        }
    }
    ProgressBar::SetPrefix("");
    const int status = RunStatus(dvds);
    if (options.json) {
        WriteJsonLine(stdout, BatchJson(dvds, command, status));
    } else if (!options.quiet) {
        // Written whole: a table of many DVDs is longer than a message.
        ProgressBar::Write(stdout, ("\n" + OutcomeTable(dvds, command, DisplayLanguage)).c_str());
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The job's large buffers (cell tables, read-ahead blocks, IFO images)
    // come and go with each menu: a fixed threshold has each one mapped and
    // given back when freed, where the allocator's moving threshold would
    // have later ones kept in a heap that does not shrink.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    CliOptions options;
    std::string error, errorFr;
    bool parsed = ParseCommandLine(argc, argv, &options, &error, &errorFr);
    // Once, before any message: a usage error too is told in the language that
    // --lang names, wherever it stands on the line.
    DisplayLanguage = ChooseDisplayLanguage(options.lang);
    if (!parsed) return UsageError(error, errorFr);
    if (options.help) {
        PrintUsage(stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("quorvane-cli -- %s\n", kVersionText);
        return kExitOk;
    }
    // The JSON is the only thing on standard output.
    g_quiet = options.quiet || options.json;
    InfoSink = CliInfoSink;
    ErrorSink = CliErrorSink;
    CMenuProcessor engine;
    switch (options.command) {
        case Command::kScan:
            return RunScan(engine, options);
        case Command::kRestore:
            return RunEach(options, RunRestore, "restore");
        case Command::kProcess:
            return RunEach(options, RunProcess, "process");
        case Command::kVerify:
            return RunEach(options, RunVerify, "verify");
        default:
            return kExitUsage;
    }
}
