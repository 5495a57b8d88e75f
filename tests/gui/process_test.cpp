// The Process job through the window's worker: Process and Abort, the
// progress tick, the state of the buttons while it runs, Restore, what the
// status line and the job summary say of a job that was aborted or failed,
// and closing the window during a job.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "dialogs/dialog_template.h"
#include "engine/vob/cell.h"
#include "gui_support.h"
#include "job_gate.h"
#include "job_messages.h"
#include "job_summary.h"
#include "log_panel.h"
#include "platform/profile.h"
#include "resources/dialogs/dialog_102.h"
#include "support/disc_image.h"
#include "support/fixture.h"
#include "support/playback.h"

using namespace dialog102;

namespace {

QAbstractButton* ButtonOf(CQuorvaneDlg& dialog, int id) {
    return dialog.findChild<QAbstractButton*>(ControlObjectName(id));
}

int ProgressOf(CQuorvaneDlg& dialog) {
    return dialog.findChild<QProgressBar*>(ControlObjectName(kProgress))->value();
}

QLineEdit* StatusOf(CQuorvaneDlg& dialog) {
    return dialog.findChild<QLineEdit*>(ControlObjectName(kStatus));
}

// A window with a copy of a fixture loaded.
std::unique_ptr<CQuorvaneDlg> WindowOn(const TempDvd& dvd) {
    auto dialog = NewMainWindow();
    dialog->show();
    dialog->LoadDvd(dvd.videoTs());
    dialog->OnTimer();
    return dialog;
}

// Starts the job with "Démarrer" and waits until it holds at the gate.
bool StartJobUpToTheGate(CQuorvaneDlg& dialog) {
    QTest::mouseClick(ButtonOf(dialog, kProcess), Qt::LeftButton);
    return QTest::qWaitFor(GateReached);
}

// A menu family (VIDEO_TS, VTS_nn_0) after a job: "original" when its VOB,
// IFO and BUP are the fixture's bytes; "shrunk" when its VOB is smaller, its
// IFO and BUP agree, and the backup folder holds the fixture's three files;
// anything else is "inconsistent".
QString FamilyState(const TempDvd& dvd, const std::string& base) {
    const std::string fixture = FixtureDir("ntsc_multi") + "/VIDEO_TS/" + base;
    const std::string now = dvd.videoTs() + "/" + base;
    const std::string saved = dvd.backup() + "/" + base;
    bool original = true;
    bool backedUp = true;
    for (const char* extension : {".VOB", ".IFO", ".BUP"}) {
        original = original && ReadFileBytes(now + extension) == ReadFileBytes(fixture + extension);
        backedUp = backedUp && std::filesystem::exists(saved + extension) &&
                   ReadFileBytes(saved + extension) == ReadFileBytes(fixture + extension);
    }
    if (original) return QStringLiteral("original");
    const bool shrunk = FileSize(now + ".VOB") < FileSize(fixture + ".VOB") &&
                        ReadFileBytes(now + ".IFO") == ReadFileBytes(now + ".BUP") && backedUp;
    return shrunk ? QStringLiteral("shrunk") : QStringLiteral("inconsistent");
}

// The three menu families of the fixture, from VIDEO_TS to VTS_03_0.
QStringList FamilyStates(const TempDvd& dvd) {
    return {FamilyState(dvd, "VIDEO_TS"), FamilyState(dvd, "VTS_01_0"),
            FamilyState(dvd, "VTS_03_0")};
}

// No file is in the DVD folder that the fixture has not (a staged file left
// behind, for one).
bool OnlyTheFixturesFiles(const TempDvd& dvd) {
    const auto fixture = TreeContents(FixtureDir("ntsc_multi") + "/VIDEO_TS");
    for (const auto& [name, bytes] : TreeContents(dvd.videoTs()))
        if (name.rfind("QuorvaneBackup/", 0) != 0 && fixture.count(name) == 0) return false;
    return true;
}

// The red of a failure on the status line: the log's error colour for the
// line's base colour, which reads there.
QColor FailureRed(const QLineEdit* status) {
    return LogColourOn(LogColour::kError, status->palette().color(QPalette::Base));
}

// A dark desktop's palette: light text on a dark base.
QPalette DarkPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    palette.setColor(QPalette::Button, QColor(0x40, 0x40, 0x40));
    palette.setColor(QPalette::ButtonText, QColor(0xe0, 0xe0, 0xe0));
    return palette;
}

// The status line's text for a message: its line feeds as spaces.
QString AsStatus(const QString& message) {
    return QString(message + QLatin1Char('\n')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

// The first lines of the job summary on display, as many as `like` has
// (empty when no summary is shown).
QString SummaryStart(CQuorvaneDlg& dialog, const QString& like) {
    CJobSummaryDlg* summary = dialog.JobSummaryDlg();
    if (summary == nullptr || !summary->isVisible()) return QString();
    const QStringList lines = summary->Text().split(QLatin1Char('\n'));
    return lines.mid(0, static_cast<int>(like.count(QLatin1Char('\n'))) + 1)
        .join(QLatin1Char('\n'));
}

// Counts the times a window is shown; it may be deleted meanwhile.
struct ShowCounter final : QObject {
    int shown = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) ++shown;
        return false;
    }
};

long long Count(const std::vector<int>& calls, int vob) {
    return std::count(calls.begin(), calls.end(), vob);
}

// In a test slot: skipped where genisoimage is missing (failed under CI=true,
// where scripts/install-deps.sh installs it).
#define QUORVANE_GUI_NEED_GENISOIMAGE()                        \
    do {                                                       \
        if (GenisoimagePath().empty()) {                       \
            if (InCi()) QFAIL("genisoimage is missing");       \
            QSKIP("genisoimage is missing (install-deps.sh)"); \
        }                                                      \
    } while (false)

constexpr int kNoMenu = 99;  // a gate held there never holds the fixture's jobs

}  // namespace

class ProcessTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        FrameSelectCallback = nullptr;
        OpenGate();
    }

    void processRunsOnTheWorkerWithProgressAndEnds() {
        TempDvd dvd("ntsc_multi");
        TempDvd other("vmg_only");
        const long long original = FileSize(dvd.videoTs() + "/VTS_03_0.VOB");
        auto dialog = NewMainWindow();
        dialog->show();
        dialog->LoadDvd(dvd.videoTs());
        dialog->OnTimer();
        const std::string loaded = dialog->Engine()->DvdPath();
        CloseGate(dialog->Engine());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        dialog->OnTimer();
        QVERIFY(dialog->IsProcessing());
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Annuler"));
        QVERIFY(ButtonOf(*dialog, kProcess)->isEnabled());
        QVERIFY(!ButtonOf(*dialog, kOpen)->isEnabled());
        QVERIFY(!ButtonOf(*dialog, kRestore)->isEnabled());
        QVERIFY(!ButtonOf(*dialog, kKeepAudio)->isEnabled());
        QVERIFY(!ButtonOf(*dialog, kOpenFiles)->isEnabled());
        const int during = ProgressOf(*dialog);
        QVERIFY2(during > 0 && during < 100, qPrintable(QString::number(during)));
        QCOMPARE(dialog->LogDlg()->windowTitle(), QStringLiteral("Traitement de VTS_03_0.VOB"));
        QString status = QString::fromUtf8(LastLogText().c_str());
        status.replace(QLatin1Char('\n'), QLatin1Char(' '))
            .replace(QLatin1Char('\r'), QLatin1Char(' '));
        QVERIFY(!status.isEmpty());
        QCOMPARE(StatusOf(*dialog)->text(), status);
        // Drops are refused while the job runs.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(other.videoTs()))});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(dialog.get())->event(&enter);
        QVERIFY(!enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        static_cast<QObject*>(dialog.get())->event(&drop);
        QCOMPARE(dialog->Engine()->DvdPath(), loaded);

        OpenGate();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!dialog->IsProcessing());
        QVERIFY(!dialog->HasFailed());
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Démarrer"));
        QCOMPARE(dialog->LogDlg()->windowTitle(), QStringLiteral("Log"));
        QVERIFY(!dialog->Engine()->Progress().busy);
        dialog->OnTimer();
        QCOMPARE(ProgressOf(*dialog), 0);
        QVERIFY(ButtonOf(*dialog, kRestore)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kOpen)->isEnabled());
        QVERIFY(FileSize(dvd.videoTs() + "/VTS_03_0.VOB") < original);
        QTRY_VERIFY(dialog->LogDlg()->LogText()->toPlainText().contains(
            QStringLiteral("Traitement de VTS_03_0.VOB")));

        // The processed DVD meets the same menus, buttons and titles as the
        // original in a real player's navigation, and decodes without errors.
        const std::string walk = "activate 3; activate 2; activate 1";
        PlaybackTranscript before = Play(FixtureDir("ntsc_multi"), walk);
        PlaybackTranscript after = Play(dvd.root(), walk);
        QCOMPARE(before.status, 0);
        QCOMPARE(after.status, 0);
        QVERIFY(MenusButtonsAndTitles(before).size() > 4);
        QCOMPARE(MenusButtonsAndTitles(after), MenusButtonsAndTitles(before));
        for (const CellMeasure& m : CellMeasures(after))
            QCOMPARE(m.errors, 0);

        // Restore puts the original back.
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        QCOMPARE(FileSize(dvd.videoTs() + "/VTS_03_0.VOB"), original);
        QVERIFY(dialog->LogDlg()->LogText()->toPlainText().contains(
            QStringLiteral("Sauvegardes restaurées")));
    }

    // An image opened asks where the new image goes, is copied out beside
    // it on the worker, and a job on it ends by writing the new image: smaller,
    // sound, playing like the original; the image itself is only read, and
    // the working copy goes with the DVD.
    void anImageOpensIntoACopyAndAJobWritesTheNewImage() {
        QUORVANE_GUI_NEED_GENISOIMAGE();
        TempDir dir;
        const std::string in = dir.path() + "/film.iso";
        QCOMPARE(MakeDvdImage(FixtureDir("ntsc_multi"), in).status, 0);
        const std::vector<unsigned char> inBytes = ReadFileBytes(in);
        ScriptedPrompts& prompts = UseTestPrompts();
        auto dialog = NewMainWindow();
        dialog->show();

        // No new image named: nothing is opened.
        prompts.imageToWrite.clear();
        dialog->LoadDvd(in);
        QCOMPARE(prompts.imageSuggestions,
                 QStringList{QString::fromStdString(dir.path() + "/film-small.iso")});
        QVERIFY(dialog->Engine()->DvdPath().empty());
        QVERIFY(!dialog->IsProcessing());
        QCOMPARE(FolderEntries(dir.path()), std::vector<std::string>{"film.iso"});

        const std::string out = dir.path() + "/small.iso";
        prompts.imageToWrite = QString::fromStdString(out);
        dialog->LoadDvd(in);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->IsProcessing(), 60000);
        QVERIFY(!dialog->HasFailed());
        QCOMPARE(dialog->OpenImagePath(), in);
        QCOMPARE(dialog->NewImagePath(), out);
        QVERIFY(dialog->windowTitle().contains(QString::fromStdString(in)));
        QVERIFY(dialog->Engine()->LastVob() != -1);

        dialog->OnTimer();
        QVERIFY(ButtonOf(*dialog, kProcess)->isEnabled());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->IsProcessing(), 60000);
        QVERIFY(!dialog->HasFailed());
        QVERIFY(FileSize(out) > 0);
        QVERIFY(FileSize(out) < FileSize(in));
        QVERIFY(ReadFileBytes(in) == inBytes);
        QCOMPARE(RunCli({"verify", out}).status, 0);
        const std::string walk = "activate 3; activate 2; activate 1";
        QCOMPARE(MenusButtonsAndTitles(Play(out, walk)), MenusButtonsAndTitles(Play(in, walk)));
        QVERIFY(dialog->LogDlg()->LogText()->toPlainText().contains(QString::fromStdString(in)));

        // Another DVD opened: the working copy goes.
        TempDvd other("vmg_only");
        dialog->LoadDvd(other.videoTs());
        QVERIFY(dialog->OpenImagePath().empty());
        QCOMPARE(FolderEntries(dir.path()), (std::vector<std::string>{"film.iso", "small.iso"}));
    }

    // Closing while an image is copied out (or just after) stops the copy
    // and leaves no working folder beside the new image.
    void closingWhileAnImageIsCopiedOutLeavesNothing() {
        QUORVANE_GUI_NEED_GENISOIMAGE();
        TempDir dir;
        const std::string in = dir.path() + "/film.iso";
        QCOMPARE(MakeDvdImage(FixtureDir("ntsc_multi"), in).status, 0);
        ScriptedPrompts& prompts = UseTestPrompts();
        prompts.imageToWrite = QString::fromStdString(dir.path() + "/small.iso");
        {
            auto dialog = NewMainWindow();
            dialog->show();
            dialog->LoadDvd(in);
            dialog->close();  // Yes, should the question come
            QVERIFY(dialog->IsClosed());
        }
        QCOMPARE(FolderEntries(dir.path()), std::vector<std::string>{"film.iso"});
    }

    void abortEndsTheJobAsAFailure_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }

    void abortEndsTheJobAsAFailure() {
        QFETCH(bool, dark);
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        if (dark) dialog->setPalette(DarkPalette());
        dialog->show();
        dialog->LoadDvd(dvd.videoTs());
        dialog->OnTimer();
        CloseGate(dialog->Engine());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);  // Annuler
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Annuler"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), -1);
        QVERIFY(dialog->HasFailed());
        QVERIFY(!dialog->Engine()->AbortRequested());
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Démarrer"));
        dialog->OnTimer();
        QLineEdit* status = StatusOf(*dialog);
        QVERIFY2(status->text().contains(QStringLiteral("Traitement interrompu par l'utilisateur")),
                 qPrintable(status->text()));
        // A red that reads on the line's base, a dark one or a light one.
        const QColor red = status->palette().color(QPalette::Text);
        QCOMPARE(red, FailureRed(status));
        QCOMPARE(red.hslHue(), 0);
        QVERIFY2(ContrastRatio(red, status->palette().color(QPalette::Base)) >= 4.5,
                 qPrintable(red.name()));
        QCOMPARE(status->palette().color(QPalette::Base), dialog->palette().color(QPalette::Base));
        // Restore clears the failure: the status line takes the window's text
        // colour again.
        QVERIFY(ButtonOf(*dialog, kRestore)->isEnabled());
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        dialog->OnTimer();
        QCOMPARE(status->palette().color(QPalette::Text), dialog->palette().color(QPalette::Text));
        QCOMPARE(status->palette().color(QPalette::Text),
                 dark ? QColor(0xe0, 0xe0, 0xe0) : QApplication::palette().color(QPalette::Text));
    }

    void abortStopsTheJobAfterTheCellInHand_data() {
        QTest::addColumn<int>("vob");
        QTest::addColumn<QStringList>("families");
        QTest::addColumn<QString>("french");
        QTest::addColumn<QString>("english");
        // The job goes from VTS_03_0 to VTS_01_0 to VIDEO_TS.
        QTest::newRow("in the first menu")
            << 3 << QStringList{"original", "original", "original"}
            << QStringLiteral(
                   "Traitement interrompu par l'utilisateur.\n"
                   "Aucun fichier du DVD n'a été modifié.\n"
                   "Le menu en cours, VTS_03_0.VOB, est laissé tel quel.\n"
                   "Menus non traités (inchangés): VIDEO_TS.VOB, VTS_01_0.VOB.")
            << QStringLiteral(
                   "Process aborted by user.\n"
                   "Nothing on the DVD was changed.\n"
                   "The menu in hand, VTS_03_0.VOB, was left as it was.\n"
                   "Menus not processed (unchanged): VIDEO_TS.VOB, VTS_01_0.VOB.");
        QTest::newRow("in the second menu")
            << 1 << QStringList{"original", "original", "shrunk"}
            << QStringLiteral(
                   "Traitement interrompu par l'utilisateur.\n"
                   "Menu réduit et mis en place: VTS_03_0.VOB.\n"
                   "Le menu en cours, VTS_01_0.VOB, est laissé tel quel.\n"
                   "Menu non traité (inchangé): VIDEO_TS.VOB.\n"
                   "Le bouton \"Retourner à l'original\" annule ces changements.")
            << QStringLiteral(
                   "Process aborted by user.\n"
                   "Menu shrunk and put in place: VTS_03_0.VOB.\n"
                   "The menu in hand, VTS_01_0.VOB, was left as it was.\n"
                   "Menu not processed (unchanged): VIDEO_TS.VOB.\n"
                   "The \"Restore Backup\" button undoes these changes.");
    }

    void abortStopsTheJobAfterTheCellInHand() {
        QFETCH(int, vob);
        QFETCH(QStringList, families);
        QFETCH(QString, french);
        QFETCH(QString, english);
        // Every cell asked about in the menu counts: without an abort the
        // job asks about more than one cell of it.
        std::vector<int> whole;
        {
            TempDvd dvd("ntsc_multi");
            auto dialog = WindowOn(dvd);
            {
                ShrinkOptions options = dialog->Engine()->Options();
                options.previewAllCells = true;
                dialog->Engine()->SetOptions(options);
            }
            CloseGate(dialog->Engine(), kNoMenu);
            QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
            QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(finished.at(0).at(0).toInt(), 0);
            whole = GateCalls();
        }
        QVERIFY2(Count(whole, vob) >= 2, qPrintable(QString::number(Count(whole, vob))));

        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        CMenuProcessor* engine = dialog->Engine();
        {
            ShrinkOptions options = engine->Options();
            options.previewAllCells = true;
            engine->SetOptions(options);
        }
        CloseGate(engine, vob);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        const std::vector<int> before = GateCalls();
        QCOMPARE(Count(before, vob), 1);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);  // Annuler
        QTRY_COMPARE(finished.count(), 1);
        // No cell was asked about after the one in hand.
        QCOMPARE(GateCalls(), before);
        QCOMPARE(finished.at(0).at(0).toInt(), -1);
        QVERIFY(engine->LastResult().aborted);
        QVERIFY(dialog->HasFailed());
        QCOMPARE(FamilyStates(dvd), families);
        QVERIFY(OnlyTheFixturesFiles(dvd));
        // The summary and the red status line say what was done.
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QVERIFY(summary->isVisible());
        QVERIFY(summary->Facts().tellOutcome);
        QVERIFY(summary->Text().startsWith(
            QStringLiteral("Traitement interrompu par l'utilisateur.\n")));
        QCOMPARE(SummaryStart(*dialog, french), french);
        dialog->OnTimer();
        QCOMPARE(StatusOf(*dialog)->text(), AsStatus(summary->Facts().outcome[kFrench]));
        QCOMPARE(StatusOf(*dialog)->cursorPosition(), 0);  // it reads from its start
        QCOMPARE(StatusOf(*dialog)->palette().color(QPalette::Text), FailureRed(StatusOf(*dialog)));
        QCOMPARE(JobOutcomeText(*engine, kEnglish), english);
        QVERIFY(TestPrompts().stopAndQuitQuestions.isEmpty());
    }

    void aMenuWhoseIfoFailsMakesTheJobAFailure() {
        TempDvd dvd("ntsc_multi");
        const std::string ifo = dvd.videoTs() + "/VTS_01_0.IFO";
        const std::string bup = dvd.videoTs() + "/VTS_01_0.BUP";
        std::filesystem::resize_file(ifo, 100);
        std::filesystem::resize_file(bup, 100);
        const auto damaged = ReadFileBytes(ifo);
        auto dialog = WindowOn(dvd);
        CMenuProcessor* engine = dialog->Engine();
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QTRY_COMPARE(finished.count(), 1);
        QVERIFY(engine->LastResult().vobFailed[1]);
        QVERIFY(!engine->LastResult().aborted);
        // Whatever the job returned, a menu left out is a failure.
        QVERIFY(dialog->HasFailed());
        dialog->OnTimer();
        QCOMPARE(StatusOf(*dialog)->palette().color(QPalette::Text), FailureRed(StatusOf(*dialog)));
        const QString french = QStringLiteral(
            "Traitement fini avec des erreurs (voir le log).\n"
            "Menus réduits et mis en place: VIDEO_TS.VOB, VTS_03_0.VOB.\n"
            "Menu en échec, laissé tel quel: VTS_01_0.VOB.\n"
            "Le bouton \"Retourner à l'original\" annule ces changements.");
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QVERIFY(summary->isVisible());
        QVERIFY(summary->Facts().tellOutcome);
        QCOMPARE(StatusOf(*dialog)->text(), AsStatus(summary->Facts().outcome[kFrench]));
        QCOMPARE(SummaryStart(*dialog, french), french);
        QCOMPARE(JobOutcomeText(*engine, kEnglish),
                 QStringLiteral("Processing ended with errors (see the log).\n"
                                "Menus shrunk and put in place: VIDEO_TS.VOB, VTS_03_0.VOB.\n"
                                "Menu that failed, left as it was: VTS_01_0.VOB.\n"
                                "The \"Restore Backup\" button undoes these changes."));
        // The failed menu is as it was, damaged IFO and all.
        QCOMPARE(ReadFileBytes(dvd.videoTs() + "/VTS_01_0.VOB"),
                 ReadFileBytes(FixtureDir("ntsc_multi") + "/VIDEO_TS/VTS_01_0.VOB"));
        QCOMPARE(ReadFileBytes(ifo), damaged);
        QCOMPARE(ReadFileBytes(bup), damaged);
        QCOMPARE(FamilyState(dvd, "VTS_03_0"), QStringLiteral("shrunk"));
    }

    void aJobThatSucceedsTellsNoOutcome() {
        TempDvd dvd("vmg_only");
        auto dialog = WindowOn(dvd);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!dialog->HasFailed());
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QVERIFY(summary->isVisible());
        QVERIFY(!summary->Facts().tellOutcome);
        const QString done = QStringLiteral("Traitement fini: 1 menu réduit et mis en place.");
        QCOMPARE(SummaryStart(*dialog, done), done);
        dialog->OnTimer();
        // The status line keeps the window's own text colour.
        QCOMPARE(StatusOf(*dialog)->palette().color(QPalette::Text),
                 dialog->palette().color(QPalette::Text));
    }

    void closingDuringAJobAsksAndNoLetsTheJobGoOn() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        CloseGate(dialog->Engine(), 1);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        TestPrompts().stopAndQuit = false;
        dialog->close();
        QCOMPARE(TestPrompts().stopAndQuitQuestions,
                 QStringList{QStringLiteral(
                     "Un traitement est en cours. L'arrêter et quitter ? Le menu en cours sera "
                     "laissé tel quel; ceux déjà réduits restent réduits.")});
        QVERIFY(!dialog->IsClosed());
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->IsProcessing());
        QVERIFY(!dialog->Engine()->AbortRequested());
        // The job goes on to its end, every menu shrunk.
        OpenGate();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!dialog->HasFailed());
        QVERIFY(dialog->JobSummaryDlg()->isVisible());
        QVERIFY(!dialog->JobSummaryDlg()->Facts().tellOutcome);
        QCOMPARE(FamilyStates(dvd), (QStringList{"shrunk", "shrunk", "shrunk"}));
        // An idle window closes without a question.
        dialog->close();
        QVERIFY(dialog->IsClosed());
        QCOMPARE(TestPrompts().stopAndQuitQuestions.size(), 1);
    }

    void closingDuringAJobWithYesStopsItAndLeavesTheDvdConsistent() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        CloseGate(dialog->Engine(), 1);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        const std::vector<int> before = GateCalls();
        ShowCounter summaries;
        dialog->JobSummaryDlg()->installEventFilter(&summaries);
        TestPrompts().stopAndQuit = true;
        dialog->close();
        QCOMPARE(TestPrompts().stopAndQuitQuestions.size(), 1);
        QVERIFY(dialog->IsClosed());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(finished.count(), 0);
        // A job ended by closing has no summary.
        QCOMPARE(summaries.shown, 0);
        QCOMPARE(GateCalls(), before);
        // VTS_03_0, done before, is in place; VTS_01_0, in hand, and
        // VIDEO_TS, not reached, are as they were.
        QCOMPARE(FamilyStates(dvd), (QStringList{"original", "original", "shrunk"}));
        QVERIFY(OnlyTheFixturesFiles(dvd));
    }

    void aJobThatEndsWhileTheQuestionIsUpLetsTheWindowClose() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        CloseGate(dialog->Engine(), 1);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        ShowCounter summaries;
        dialog->JobSummaryDlg()->installEventFilter(&summaries);
        TestPrompts().stopAndQuit = true;
        TestPrompts().whileAskingToStop = [&finished] {
            OpenGate();
            QTRY_COMPARE(finished.count(), 1);
        };
        dialog->close();
        QVERIFY(dialog->IsClosed());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        // The summary waited for the answer, which closed the window.
        QCOMPARE(summaries.shown, 0);
        QCOMPARE(FamilyStates(dvd), (QStringList{"shrunk", "shrunk", "shrunk"}));
    }

    void closingDuringAJobWaitsForTheWorker() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        dialog->show();
        dialog->LoadDvd(dvd.videoTs());
        dialog->OnTimer();
        QTest::mouseClick(ButtonOf(*dialog, kKeepAudio), Qt::LeftButton);
        const std::string ini = dialog->IniPath();
        CloseGate(dialog->Engine());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QVERIFY(StartJobUpToTheGate(*dialog));
        // The worker stays in the engine until closing sets the abort flag;
        // closing must then wait for it without blocking the events the
        // worker's end is reported by.
        dialog->close();  // Yes to the question
        QCOMPARE(TestPrompts().stopAndQuitQuestions.size(), 1);
        QVERIFY(dialog->IsClosed());
        QVERIFY(!dialog->isVisible());
        QVERIFY(g_pMenuProcessor == nullptr);
        QVERIFY(dialog->LogDlg() == nullptr);
        QVERIFY(dialog->JobSummaryDlg() == nullptr);
        QCOMPARE(finished.count(), 0);
        // The abort message came after closing began: it was dropped.
        QVERIFY(LastLogText().find("interrompu") == std::string::npos);
        // The settings were saved once the worker had finished.
        QCOMPARE(GetPrivateProfileString("Quorvane", "KeepAudio", "", ini), std::string("1"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "LastDVD", "", ini), dvd.videoTs());
    }
};

QUORVANE_GUI_TEST_MAIN(ProcessTest)
#include "process_test.moc"
