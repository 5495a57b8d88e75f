// The job summary window: what it says of a whole job, of an aborted one and
// of one with nothing to do, in both languages; the engine's sizes; the
// warnings and errors the job logged; the still thumbnails read from the new
// menu VOBs, their cap and the notes of files that cannot be decoded; and the
// window itself: a modeless window of the main window that closes with its
// button, Escape and the close box, and opens the log panel.
#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QSignalSpy>
#include <QTextBrowser>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dialogs/dialog_template.h"
#include "engine/dvd_commit.h"
#include "gui_support.h"
#include "job_gate.h"
#include "job_messages.h"
#include "job_summary.h"
#include "log_panel.h"
#include "resources/dialogs/dialog_102.h"
#include "support/fixture.h"
#include "support/sector_builder.h"

using namespace dialog102;

namespace {

// Looks the button up by the object name made from its dialog control number. findChild gives null
// when no child matches, and the callers pass the result straight to mouseClick, so the number
// must be that of a button in this window.
QAbstractButton* ButtonOf(CQuorvaneDlg& dialog, int id) {
    return dialog.findChild<QAbstractButton*>(ControlObjectName(id));
}

// Brings a window to the state a user would see with the DVD loaded. OnTimer is called by hand, so
// one pass of it has run before the test goes on, without waiting for a real tick.
std::unique_ptr<CQuorvaneDlg> WindowOn(const TempDvd& dvd, int language = kFrench) {
    auto dialog = NewMainWindow(language);
    dialog->show();
    dialog->LoadDvd(dvd.videoTs());
    dialog->OnTimer();
    return dialog;
}

// Runs a whole job with "Démarrer" and waits for its end and its stills.
bool RunJob(CQuorvaneDlg& dialog) {
    // The spy is attached before the click, so the end of the job is counted however soon it
    // comes.
    QSignalSpy finished(&dialog, &CQuorvaneDlg::jobFinished);
    QTest::mouseClick(ButtonOf(dialog, kProcess), Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return finished.count() == 1; }, 30000)) return false;
    // The end of the job is not the end of the work: the stills are read afterwards, off the GUI
    // thread. A test that looked at the thumbnails on jobFinished alone could find some of them
    // not yet in.
    return QTest::qWaitFor([&] { return !dialog.JobSummaryDlg()->ReadingStills(); }, 30000);
}

// Split keeps empty parts, so a blank line in the text would count as a line and shift the indexes
// the tests use.
QStringList Lines(const CJobSummaryDlg& summary) {
    return summary.Text().split(QLatin1Char('\n'));
}

// The engine's sizes as the program writes them.
QString Megabytes(long long sectors) {
    // A sector is 2048 bytes, so 512 of them make one megabyte: 1024 sectors give "2.00MB". The
    // decimal point relies on the C numeric locale set in main; under a French one snprintf would
    // write a comma.
    char text[32];
    std::snprintf(text, sizeof text, "%.2fMB", static_cast<double>(sectors) / 512.0);
    return QString::fromLatin1(text);
}

// The order of the labels is kept, so comparing the result with a list checks the order of the
// thumbnails as well as their names.
QStringList AccessibleNames(const QList<QLabel*>& labels) {
    QStringList names;
    for (const QLabel* label : labels)
        names << label->accessibleName();
    return names;
}

// A decoded picture: many colours, not one flat fill.
bool LooksDecoded(const QLabel* label) {
    // A label without a pixmap gives a null image, which fails here. The width must be exactly
    // that of a thumbnail, so a picture left unscaled fails too.
    const QImage image = label->pixmap().toImage();
    if (image.isNull() || image.width() != kThumbnailWidth) return false;
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    // A flat fill has a single colour and a simple drawn placeholder a handful; more than 16
    // different ones are taken as a real picture.
    return colours.size() > 16;
}

// The still of each cell of the fixture's menus, as the log of a job names
// the cells, in the order of the menus' names.
const QStringList kFrenchStills = {
    "VIDEO_TS.VOB, cellule 1/1", "VTS_01_0.VOB, cellule 1/1", "VTS_01_0.VOB, cellule 2/1",
    "VTS_01_0.VOB, cellule 3/1", "VTS_03_0.VOB, cellule 1/1", "VTS_03_0.VOB, cellule 2/1",
};

// The sectors of `path` with their nav packs (00 00 01 BB at byte 14) told
// apart by their VOB ID, repeated `copies` times, each copy's VOB IDs `step`
// further on: a menu of `copies` times as many cells.
std::vector<unsigned char> RepeatedCells(const std::string& path, int copies, int step) {
    // The file is read whole before anything is written, so a caller may write the result back to
    // the same path.
    const std::vector<unsigned char> bytes = ReadFileBytes(path);
    std::vector<unsigned char> out;
    for (int copy = 0; copy < copies; ++copy) {
        // Each copy starts from the bytes as read, not from the copy before, so the shift is copy
        // * step and does not build up.
        std::vector<unsigned char> part = bytes;
        // Walks whole sectors of 2048 bytes. A shorter tail is not looked at, which keeps the
        // reads in range, but it is still copied to the output.
        for (std::size_t s = 0; s + 2048 <= part.size(); s += 2048) {
            if (part[s + 14] != 0 || part[s + 15] != 0 || part[s + 16] != 1 || part[s + 17] != 0xBB)
                continue;
            // The VOB ID is a 16-bit number, high byte first. With step 3, an ID of 2 stays 2 in
            // copy 0, becomes 5 in copy 1 and 8 in copy 2. The step must be at least the highest
            // ID of the file, or the cells of two copies would share an ID.
            const int vob =
                (part[s + kDsiVobuVobIdn] << 8 | part[s + kDsiVobuVobIdn + 1]) + copy * step;
            // Written back high byte first; the casts keep the low 16 bits, so an ID above 65535
            // would wrap round. The cell ID beside it is left as it was.
            part[s + kDsiVobuVobIdn] = static_cast<unsigned char>(vob >> 8);
            part[s + kDsiVobuVobIdn + 1] = static_cast<unsigned char>(vob);
        }
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Lays the sectors end to end in their order, which gives the content of a VOB file ready to be
// written.
std::vector<unsigned char> Bytes(const std::vector<Sector>& sectors) {
    std::vector<unsigned char> out;
    for (const Sector& s : sectors)
        out.insert(out.end(), s.begin(), s.end());
    return out;
}

}  // namespace

// Qt Test runs the private slots as tests, once for each row where a slot of the same name ending
// in _data supplies rows. Each test that needs a DVD or a window makes its own, but the gate, the
// callback, the prompts and the display language belong to the whole process, so what one test
// leaves there reaches the next unless it is reset.
class JobSummaryTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this after each test and each data row, also after a failed one. A failed
    // check returns from the test at once, past its own OpenGate, so the reset cannot be left to
    // the tests.
    void cleanup() {
        FrameSelectCallback = nullptr;
        // Marks the gate as released, so that nothing goes on waiting in it. CloseGate clears the
        // mark again for the next test that needs to hold a job.
        OpenGate();
        DisplayLanguage = kFrench;
    }

    // Checks the same sizes in three places: the engine's counts against the files on disk, then
    // the text against the engine's counts. An error in the engine and one in the wording
    // therefore fail at different lines.
    void aWholeJobIsSummedUpWithTheEnginesSizesAndTheStills() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        // The window object exists before any job, but hidden; it is the end of the job that shows
        // it.
        QVERIFY(!summary->isVisible());
        QVERIFY(RunJob(*dialog));
        QVERIFY(summary->isVisible());
        QCOMPARE(summary->windowTitle(), QStringLiteral("Résumé du traitement"));
        const CMenuProcessor& engine = *dialog->Engine();
        QStringList sizes;
        long long before = 0, after = 0;
        // The fixture's menus are numbers 0, 1 and 3, that is VIDEO_TS, VTS_01_0 and VTS_03_0.
        // There is none for number 2, so the summary must not list one.
        for (int i : {0, 1, 3}) {
            const MenuVobInfo& info = engine.VobInfo(i);
            const std::string name = FamilyBase(i) + ".VOB";
            // The engine's numbers are the files' sizes.
            QCOMPARE(static_cast<long long>(info.origSectors),
                     FileSize(dvd.backup() + "/" + name) / 2048);
            // The shrunk menu is in the DVD folder under the original's name, while the original
            // has moved to the backup folder; the file sizes are in bytes and the engine's in
            // sectors.
            QCOMPARE(static_cast<long long>(info.newSectors),
                     FileSize(dvd.videoTs() + "/" + name) / 2048);
            QVERIFY(info.newSectors < info.origSectors);
            sizes << QStringLiteral("%1: de %2 à %3")
                         .arg(QString::fromStdString(name), Megabytes(info.origSectors),
                              Megabytes(info.newSectors));
            before += info.origSectors;
            after += info.newSectors;
        }
        const QStringList lines = Lines(*summary);
        // Nine lines: the headline, the title of the sizes, three menus, the total, the time, the
        // log count and the pointer at the restore button. The size is checked first because the
        // fixed indexes below would run past a shorter list.
        QVERIFY2(lines.size() == 9, qPrintable(summary->Text()));
        QCOMPARE(lines[0], QStringLiteral("Traitement fini: 3 menus réduits et mis en place."));
        QCOMPARE(lines[1], QStringLiteral("Taille des menus réduits:"));
        QCOMPARE(lines.mid(2, 3), sizes);
        // The total and the difference are worked out in sectors and rounded once each. They can
        // therefore differ in the last digit from a sum of the rounded lines above.
        QCOMPARE(lines[5],
                 QStringLiteral("Total: de %1 à %2 -- Différence: %3")
                     .arg(Megabytes(before), Megabytes(after), Megabytes(before - after)));
        // Only the start of the line is compared, since the time itself changes from run to run.
        QVERIFY2(lines[6].startsWith(QStringLiteral("Durée du traitement: ")),
                 qPrintable(lines[6]));
        QCOMPARE(lines[7],
                 QStringLiteral("Log du traitement: 0 avertissement, 0 erreur (bouton \"Voir le "
                                "log\")."));
        QCOMPARE(lines[8],
                 QStringLiteral("Le bouton \"Retourner à l'original\" remet les menus d'origine."));

        // One thumbnail a still, named for a screen reader, decoded.
        QCOMPARE(AccessibleNames(summary->Thumbnails()), kFrenchStills);
        // The names alone would pass with empty pictures, so each pixmap is checked as well.
        for (QLabel* thumbnail : summary->Thumbnails()) {
            QCOMPARE(thumbnail->toolTip(), thumbnail->accessibleName());
            QVERIFY2(LooksDecoded(thumbnail), qPrintable(thumbnail->accessibleName()));
        }
        // Different cells, different pictures.
        QVERIFY(summary->Thumbnails()[1]->pixmap().toImage() !=
                summary->Thumbnails()[2]->pixmap().toImage());
        // No menu here has more than three cells, which is under the cap, so there is no count of
        // further cells.
        QVERIFY(summary->MoreLabels().isEmpty());
        QVERIFY(summary->Notes().isEmpty());
        QCOMPARE(summary->findChild<QLabel*>(QStringLiteral("stillsTitle"))->text(),
                 QStringLiteral("Nouvelles images fixes des menus"));
    }

    void theSummaryIsAWindowOfTheMainWindowThatClosesAndOpensTheLog() {
        TempDvd dvd("vmg_only");
        auto dialog = WindowOn(dvd);
        // Hidden first, so that its being visible later can only come from the "Voir le log"
        // button.
        dialog->LogDlg()->hide();
        QVERIFY(RunJob(*dialog));
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QVERIFY(summary->isVisible());
        QVERIFY(summary->isWindow());
        // The main window is the parent, so Qt destroys the summary with it, yet the summary
        // remains a window of its own.
        QCOMPARE(summary->parentWidget(), dialog.get());
        QCOMPARE(summary->windowModality(), Qt::NonModal);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(summary->font(), dialog->font());
        // Beside the main window, on the screen, where there is room.
        QVERIFY(!summary->frameGeometry().intersects(dialog->frameGeometry()));
        // Checked against the available area, which leaves out panels and task bars, and with the
        // frame included, so the title bar must be within reach too.
        QVERIFY(summary->screen()->availableGeometry().contains(summary->frameGeometry()));
        // Every control has a name a screen reader can say.
        QCOMPARE(summary->findChild<QTextBrowser*>()->accessibleName(), QStringLiteral("Résumé"));
        auto* log = summary->findChild<QPushButton*>(QStringLiteral("showLog"));
        auto* close = summary->findChild<QPushButton*>(QStringLiteral("closeSummary"));
        QCOMPARE(log->text(), QStringLiteral("Voir le log"));
        QCOMPARE(close->text(), QStringLiteral("Fermer"));
        QVERIFY(!summary->findChild<QWidget*>(QStringLiteral("stillsArea"))
                     ->accessibleName()
                     .isEmpty());

        // Opening the log must not close the summary: the user may want to read the two together.
        QTest::mouseClick(log, Qt::LeftButton);
        QVERIFY(dialog->LogDlg()->isVisible());
        QVERIFY(summary->isVisible());

        // Fermer, Escape and the window manager's close request hide it; the
        // main window stays.
        const std::vector<std::function<void()>> closers = {
            [&] { QTest::mouseClick(close, Qt::LeftButton); },
            [&] { QTest::keyClick(summary, Qt::Key_Escape); },
            [&] { summary->close(); },
        };
        // Each way of closing starts from a window shown again with the same facts, so one that
        // does nothing cannot pass on the work of the one before. The failure message gives its
        // index in the list.
        for (std::size_t k = 0; k < closers.size(); ++k) {
            summary->ShowSummary(summary->Facts());
            QVERIFY(summary->isVisible());
            closers[k]();
            QVERIFY2(!summary->isVisible(), qPrintable(QString::number(k)));
            QVERIFY(dialog->isVisible());
            QVERIFY(!dialog->IsClosed());
        }
        // The next job shows it again.
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        // The last closer left the window hidden, so its being visible after this job shows that
        // the job brought it back. The restore beforehand gives the job the original menus to work
        // on again.
        QVERIFY(RunJob(*dialog));
        QVERIFY(summary->isVisible());
    }

    void warningsAndErrorsOfTheJobAreCounted() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        const struct {
            bool error;
            int language;
            const char* text;
        } messages[] = {
            {false, kFrench, "ATTENTION: Le format video n'a pas été trouvé\n"},
            {true, kFrench, "ATTENTION: Pas de code \"Start GOP\"\n"},  // a warning all the same
            {false, kFrench, "\nATTENTION! LES BOUTONS SONT MINUSCULES\n"},
            {true, kFrench, "Impossible de lire VTS_01_0.IFO\n"},
            {false, kFrench, "NOTE: rien de grave\n"},
            {false, kFrench, "Traitement fini...\n"},
            {false, kEnglish, "WARNING: not in the display language\n"},
            {true, kEnglish, "Can't read, not in the display language\n"},
        };
        // Logged before the click: were it counted, the total below would be 4 warnings instead of
        // 3.
        InfoSink("ATTENTION: avant le traitement\n", kFrench);  // not the job's
        // Holds the worker at its first frame choice, so the messages below are sure to be logged
        // between the start and the end of the job.
        CloseGate(dialog->Engine());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(GateReached));
        // Three French texts begin with ATTENTION and count as warnings whichever sink takes them,
        // a leading newline making no difference. "Impossible de lire" is the one error. The note
        // and the end message count as neither, and the two English texts are left out because the
        // display language is French.
        for (const auto& m : messages)
            (m.error ? ErrorSink : InfoSink)(m.text, m.language);
        OpenGate();
        QTRY_COMPARE(finished.count(), 1);
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QCOMPARE(summary->Facts().counts.warnings, 3);
        QCOMPARE(summary->Facts().counts.errors, 1);
        QVERIFY2(Lines(*summary).contains(QStringLiteral(
                     "Log du traitement: 3 avertissements, 1 erreur (bouton \"Voir le log\").")),
                 qPrintable(summary->Text()));

        // The next job counts afresh; its abort is an error of the engine's,
        // the status line's account after it is not counted.
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        // CloseGate also clears the release left by the first half of the test; without it the job
        // would run through. It holds in menu 1, so the abort comes in the middle of the work.
        CloseGate(dialog->Engine(), 1);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(GateReached));
        // While a job runs, the same button asks for its abort. OpenGate is not needed: the gate
        // looks at the engine's abort request at least every 10 ms and lets the worker go.
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);  // Annuler
        // The spy has been counting since the first job, so the end of the second one makes 2.
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(summary->Facts().counts.warnings, 0);
        QCOMPARE(summary->Facts().counts.errors, 1);
    }

    // The job does not take the menus in the order of their numbers: menu 3 comes first and menu 1
    // after it. An abort in menu 3 finds the DVD untouched, while one in menu 1 comes when
    // VTS_03_0 has already been replaced, so its two stills are shown and there is something to
    // restore.
    void anAbortSaysHowTheDvdStandsAndPointsAtRestore_data() {
        QTest::addColumn<int>("vob");
        QTest::addColumn<QStringList>("stills");
        QTest::addColumn<bool>("restore");
        QTest::newRow("in the first menu") << 3 << QStringList{} << false;
        QTest::newRow("in the second menu")
            << 1 << QStringList{"VTS_03_0.VOB, cellule 1/1", "VTS_03_0.VOB, cellule 2/1"} << true;
    }

    void anAbortSaysHowTheDvdStandsAndPointsAtRestore() {
        QFETCH(int, vob);
        QFETCH(QStringList, stills);
        QFETCH(bool, restore);
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        CMenuProcessor* engine = dialog->Engine();
        // Setting the menu, and not just the first call, fixes how much of the job is done when
        // the abort comes.
        CloseGate(engine, vob);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(GateReached));
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);  // Annuler
        QTRY_COMPARE(finished.count(), 1);
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QTRY_VERIFY(!summary->ReadingStills());
        QVERIFY(summary->isVisible());
        // The outcome's account first, as the engine's state words it.
        const QString outcome = JobOutcomeText(*engine, kFrench);
        QVERIFY(outcome.startsWith(QStringLiteral("Traitement interrompu par l'utilisateur.\n")));
        // The newline after the outcome makes sure that it stands as whole lines, with the rest of
        // the summary below it.
        QVERIFY2(summary->Text().startsWith(outcome + QLatin1Char('\n')),
                 qPrintable(summary->Text()));
        // One flag drives this check and the next, so exactly one of the two sentences may appear:
        // that the restore button undoes the changes, or that no file was changed.
        QCOMPARE(summary->Text().contains(QStringLiteral(
                     "Le bouton \"Retourner à l'original\" annule ces changements.")),
                 restore);
        QCOMPARE(summary->Text().contains(QStringLiteral("Aucun fichier du DVD n'a été modifié.")),
                 !restore);
        QCOMPARE(summary->Text().contains(QStringLiteral("VTS_03_0.VOB: de ")), restore);
        QCOMPARE(AccessibleNames(summary->Thumbnails()), stills);
        // A child of a hidden window is not visible either, so this tells something about the
        // stills area only because the summary was found visible above.
        QCOMPARE(summary->findChild<QWidget*>(QStringLiteral("stillsArea"))->isVisible(), restore);
        for (QLabel* thumbnail : summary->Thumbnails())
            QVERIFY(LooksDecoded(thumbnail));
        // Restore undoes what the summary names.
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        // Also holds in the row where nothing was replaced: there the folder must equal the
        // fixture without any help from the restore.
        QVERIFY(TreeContents(dvd.videoTs()) ==
                TreeContents(FixtureDir("ntsc_multi") + "/VIDEO_TS"));
    }

    // The two causes reach the same end by different roads: either menus exist but all are
    // deselected, or the only menu file is too short to be one. Each has its own headline.
    void aJobWithNothingToDoSaysSo_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("emptied");  // a menu VOB cut short of a sector
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("headline");
        QTest::newRow("nothing selected") << "ntsc_multi"
                                          << "" << int(kFrench)
                                          << "Aucun menu n'était sélectionné: rien n'a été "
                                             "réduit. Aucun fichier du DVD n'a été modifié.";
        QTest::newRow("nothing selected, English")
            << "ntsc_multi"
            << "" << int(kEnglish)
            << "No menu was selected: nothing was shrunk. Nothing on the DVD was changed.";
        QTest::newRow("no menu") << "vmg_only"
                                 << "VIDEO_TS.VOB" << int(kFrench)
                                 << "Ce DVD n'a pas de menu: il n'y avait rien à réduire. Aucun "
                                    "fichier du DVD n'a été modifié.";
        QTest::newRow("no menu, English")
            << "vmg_only"
            << "VIDEO_TS.VOB" << int(kEnglish)
            << "This DVD has no menu: there was nothing to shrink. Nothing on the DVD was changed.";
    }

    void aJobWithNothingToDoSaysSo() {
        QFETCH(QString, fixture);
        QFETCH(QString, emptied);
        QFETCH(int, language);
        QFETCH(QString, headline);
        TempDvd dvd(fixture.toStdString());
        // 100 bytes are less than one sector of 2048, so the file is still there but holds no
        // whole sector.
        if (!emptied.isEmpty())
            std::filesystem::resize_file(dvd.videoTs() + "/" + emptied.toStdString(), 100);
        // Taken after the file is cut short, so the comparison at the end is with the DVD as the
        // job found it and not with the fixture.
        const auto before = TreeContents(dvd.videoTs());
        auto dialog = WindowOn(dvd, language);
        // The menus are deselected after WindowOn has loaded the DVD, and through the engine
        // directly, so the test does not depend on the window's check boxes.
        if (emptied.isEmpty())
            for (int i = 0; i < kMenuVobCount; ++i)
                dialog->Engine()->SetDeselected(i, true);
        QVERIFY(RunJob(*dialog));
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QVERIFY(summary->isVisible());
        QCOMPARE(Lines(*summary).first(), headline);
        QCOMPARE(Lines(*summary).size(), 3);  // then the time and the log's count
        QVERIFY(summary->Thumbnails().isEmpty());
        QVERIFY(!summary->findChild<QWidget*>(QStringLiteral("stillsArea"))->isVisible());
        QVERIFY(TreeContents(dvd.videoTs()) == before);
    }

    void theTextFollowsTheFacts_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("menus");  // shrunk, of 1 sector each
        QTest::addColumn<bool>("changed");
        QTest::addColumn<long long>("ms");
        QTest::addColumn<int>("warnings");
        QTest::addColumn<int>("errors");
        QTest::addColumn<QStringList>("lines");  // the headline, the time, the count
        // 61500 ms are 61 whole seconds, so 1 min and 1 s, the seconds padded to two digits. The
        // row also has the singular and the plural side by side: 1 avertissement, 2 erreurs.
        QTest::newRow("one menu, French")
            << int(kFrench) << 1 << true << 61500LL << 1 << 2
            << QStringList{
                   "Traitement fini: 1 menu réduit et mis en place.",
                   "Durée du traitement: 1 min 01 s",
                   "Log du traitement: 1 avertissement, 2 erreurs (bouton \"Voir le log\")."};
        // 3725000 ms are 1 h, 2 min and 5 s; from an hour on the seconds are dropped and the
        // minutes padded. In English, zero takes the plural: 0 errors.
        QTest::newRow("two menus, English")
            << int(kEnglish) << 2 << true << 3725000LL << 1 << 0
            << QStringList{"Processing done: 2 menus shrunk and put in place.",
                           "Time taken: 1 h 02 min",
                           "The job's log: 1 warning, 0 errors (\"Show log\" button)."};
        // 2999 ms are cut down to 2 s, not rounded to 3. In French, zero takes the singular: 0
        // avertissement, 0 erreur.
        QTest::newRow("nothing changed, French")
            << int(kFrench) << 0 << false << 2999LL << 0 << 0
            << QStringList{
                   "Aucun menu n'a pu être réduit. Aucun fichier du DVD n'a été modifié.",
                   "Durée du traitement: 2 s",
                   "Log du traitement: 0 avertissement, 0 erreur (bouton \"Voir le log\")."};
        // Below 1000 ms there is no whole second, and words take the place of "0 s".
        QTest::newRow("nothing changed, English")
            << int(kEnglish) << 0 << false << 999LL << 2 << 1
            << QStringList{"No menu could be shrunk. Nothing on the DVD was changed.",
                           "Time taken: less than a second",
                           "The job's log: 2 warnings, 1 error (\"Show log\" button)."};
    }

    void theTextFollowsTheFacts() {
        QFETCH(int, language);
        QFETCH(int, menus);
        QFETCH(bool, changed);
        QFETCH(long long, ms);
        QFETCH(int, warnings);
        QFETCH(int, errors);
        QFETCH(QStringList, lines);
        // The facts are filled in by hand and turned into lines without a window, an engine or a
        // DVD, which allows times and counts that a real job would not give on demand.
        JobSummaryFacts facts;
        facts.anyMenu = facts.anySelected = true;
        facts.changed = changed;
        // Each menu goes from 1024 to 512 sectors, so 2.00MB to 1.00MB. Menu 0 is VIDEO_TS, the
        // name looked for below.
        for (int i = 0; i < menus; ++i)
            facts.shrunk.push_back({i, 1024, 512});
        facts.elapsedMs = ms;
        facts.counts = {warnings, errors};
        QStringList shown = JobSummaryLines(facts, language);
        // Blank lines are taken out, so the count at the end is of lines with text.
        shown.removeAll(QString());
        QCOMPARE(shown.first(), lines[0]);
        QVERIFY2(shown.contains(lines[1]), qPrintable(shown.join(QLatin1Char('|'))));
        QVERIFY2(shown.contains(lines[2]), qPrintable(shown.join(QLatin1Char('|'))));
        // The sizes of a shrunk menu, and only then, and a pointer at Restore.
        QCOMPARE(shown.contains(language == kFrench ? "VIDEO_TS.VOB: de 2.00MB à 1.00MB"
                                                    : "VIDEO_TS.VOB: from 2.00MB to 1.00MB"),
                 menus > 0);
        // With menus: the headline, the title of the sizes, a line for each menu, the total, the
        // time and the log count, and the pointer at the restore button, so 7 lines for one menu
        // and 8 for two. Without: the headline, the time and the count.
        QCOMPARE(shown.size(), menus > 0 ? 1 + 1 + menus + 1 + 2 + 1 : 3);
    }

    void everyTextIsInEnglishToo() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd, kEnglish);
        QVERIFY(RunJob(*dialog));
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QCOMPARE(summary->windowTitle(), QStringLiteral("Job summary"));
        // The lines stand in the same order as in French, so the indexes are those of the French
        // test; the sizes themselves are checked there.
        const QStringList lines = Lines(*summary);
        QCOMPARE(lines[0], QStringLiteral("Processing done: 3 menus shrunk and put in place."));
        QCOMPARE(lines[1], QStringLiteral("Size of the menus shrunk:"));
        QVERIFY(lines[2].startsWith(QStringLiteral("VIDEO_TS.VOB: from ")));
        QVERIFY(lines[5].startsWith(QStringLiteral("Total: from ")));
        QVERIFY(lines[5].contains(QStringLiteral(" -- Savings: ")));
        QVERIFY(lines[6].startsWith(QStringLiteral("Time taken: ")));
        QCOMPARE(lines[7],
                 QStringLiteral("The job's log: 0 warnings, 0 errors (\"Show log\" button)."));
        QCOMPARE(lines[8],
                 QStringLiteral("The \"Restore Backup\" button puts the original menus back."));
        QCOMPARE(summary->findChild<QTextBrowser*>()->accessibleName(), QStringLiteral("Summary"));
        QCOMPARE(summary->findChild<QPushButton*>(QStringLiteral("showLog"))->text(),
                 QStringLiteral("Show log"));
        QCOMPARE(summary->findChild<QPushButton*>(QStringLiteral("closeSummary"))->text(),
                 QStringLiteral("Close"));
        // A copy, since the French list is shared by the tests. Only the word for a cell differs;
        // the file names and the numbers are the same in both languages.
        QStringList english = kFrenchStills;
        english.replaceInStrings(QStringLiteral("cellule"), QStringLiteral("cell"));
        QCOMPARE(AccessibleNames(summary->Thumbnails()), english);
    }

    void aMenuOfManyCellsShowsItsFirstStillsAndACount() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        QVERIFY(RunJob(*dialog));
        // VTS_01_0 made of nine cells, 1/1 to 9/1.
        const std::string vob = dvd.videoTs() + "/VTS_01_0.VOB";
        // Written over the finished menu after the job. VOB IDs 1 to 3, taken three times 3 apart,
        // become 1 to 9. Filling the summary again reads the file from disk, so it finds the nine
        // cells.
        WriteFileBytes(vob, RepeatedCells(vob, 3, 3));
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        // The stills are read off the GUI thread: none is in when the window
        // is filled, and a summary filled again drops what the first one read.
        summary->ShowSummary(summary->Facts());
        // No event loop has run since ShowSummary, so nothing read in the background can have
        // reached the window yet.
        QVERIFY(summary->ReadingStills());
        QVERIFY(summary->Thumbnails().isEmpty());
        // Called while the first reading is still under way. If its stills were not dropped, they
        // would be added to those of the second and the counts below would be too high.
        summary->ShowSummary(summary->Facts());
        QTRY_VERIFY(!summary->ReadingStills());
        QStringList stills;
        for (const QLabel* thumbnail : summary->Thumbnails())
            if (thumbnail->accessibleName().startsWith(QStringLiteral("VTS_01_0")))
                stills << thumbnail->accessibleName();
        QStringList first;
        // The stills kept are the first ones in the order of the cells, not a choice spread over
        // the menu.
        for (int c = 1; c <= kStillsShownPerMenu; ++c)
            first << QStringLiteral("VTS_01_0.VOB, cellule %1/1").arg(c);
        QCOMPARE(stills, first);
        QCOMPARE(summary->MoreLabels().size(), 1);
        // Nine cells less the 6 shown leave 3; a change of the cap must change this text and the
        // accessible name below.
        QCOMPARE(summary->MoreLabels()[0]->text(), QStringLiteral("+3"));
        QCOMPARE(summary->MoreLabels()[0]->accessibleName(),
                 QStringLiteral("VTS_01_0.VOB: 3 autres cellules"));
        // The 3 here are the stills of the other menus, one of VIDEO_TS and two of VTS_03_0, and
        // not the 3 cells left out: the cap is for each menu, not for the window.
        QCOMPARE(summary->Thumbnails().size(), kStillsShownPerMenu + 3);
    }

    void stillsThatCannotBeReadGiveANoteAndNoThumbnail_data() {
        QTest::addColumn<QByteArray>("content");  // "missing": no file at all
        QTest::addColumn<QString>("note");
        QTest::newRow("missing") << QByteArray("missing")
                                 << "VTS_03_0.VOB ne peut pas être lu: pas d'image.";
        QTest::newRow("empty") << QByteArray() << "VTS_03_0.VOB: aucune image fixe trouvée.";
        // 40960 bytes are 20 whole sectors, so the length is right for a VOB and only the content
        // is wrong.
        QTest::newRow("not a program stream")
            << QByteArray(40960, '\x47') << "VTS_03_0.VOB: aucune image fixe trouvée.";
        // Two cells, each a nav pack and a video pack that holds the sequence, GOP and picture
        // headers but no picture data. The cells are found and only the decoding fails, so the
        // note names 1/1 and 2/1 instead of saying that no still was found.
        const std::vector<unsigned char> headers =
            Bytes({MakeNavPack({.vobId = 1, .cellId = 1}),
                   MakeVideoPack({.payload = Concat({SequenceHeader(720, 480), GopHeader(true),
                                                     PictureHeader(1)})}),
                   MakeNavPack({.vobId = 2, .cellId = 1}),
                   MakeVideoPack({.payload = Concat({SequenceHeader(720, 480), GopHeader(true),
                                                     PictureHeader(1)})})});
        // This constructor copies the bytes, so the row stays valid after the vector is gone at
        // the end of the function.
        QTest::newRow("headers without a picture")
            << QByteArray(reinterpret_cast<const char*>(headers.data()),
                          static_cast<qsizetype>(headers.size()))
            << "VTS_03_0.VOB: les images des cellules 1/1, 2/1 n'ont pas pu être décodées.";
    }

    void stillsThatCannotBeReadGiveANoteAndNoThumbnail() {
        QFETCH(QByteArray, content);
        QFETCH(QString, note);
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        QVERIFY(RunJob(*dialog));
        // The file is spoilt only once the job is over: the job itself succeeds, and it is the
        // reading of the stills that meets the bad file.
        const std::string vob = dvd.videoTs() + "/VTS_03_0.VOB";
        if (content == "missing")
            std::filesystem::remove(vob);
        else
            WriteFileBytes(vob, std::vector<unsigned char>(content.begin(), content.end()));
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        // Shows the facts of the finished job again, which makes the window read the menu files
        // anew.
        summary->ShowSummary(summary->Facts());
        QTRY_VERIFY(!summary->ReadingStills());
        // Exactly one note, so a file with two bad cells gives one line and not one for each cell.
        QCOMPARE(summary->Notes(), QStringList{note});
        // The other menus keep theirs.
        QCOMPARE(AccessibleNames(summary->Thumbnails()), kFrenchStills.mid(0, 4));
    }

    void aJobThatEndsWhileTheQuestionIsUpIsSummedUpWhenTheWindowStays() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        // Holds the job in its second menu, so it is still running when the window is asked to
        // close.
        CloseGate(dialog->Engine(), 1);
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor(GateReached));
        // The scripted answer to the question whether to stop and quit: no, so the window must
        // stay.
        TestPrompts().stopAndQuit = false;
        // Starts as true, so the test fails if the question is not asked or if the wait inside it
        // gives up before the value is set.
        bool shownWhileAsking = true;
        // Runs inside close(), while the question is up: it lets the job end and sees that end
        // arrive before the answer is given. It holds references to locals of this test, so it
        // must not be called once the test has returned.
        TestPrompts().whileAskingToStop = [&] {
            OpenGate();
            QTRY_COMPARE(finished.count(), 1);
            shownWhileAsking = dialog->JobSummaryDlg()->isVisible();
        };
        // Returns only when the question has been answered, so the checks after it see the window
        // as the answer left it.
        dialog->close();
        QVERIFY(!dialog->IsClosed());
        QVERIFY(!shownWhileAsking);
        QVERIFY(dialog->JobSummaryDlg()->isVisible());
        // The job ran to its end and was not stopped, so the summary opens with the headline of a
        // whole job.
        QVERIFY(!dialog->JobSummaryDlg()->Facts().tellOutcome);
        QCOMPARE(Lines(*dialog->JobSummaryDlg()).first(),
                 QStringLiteral("Traitement fini: 3 menus réduits et mis en place."));
    }

    // The two jobs differ in their menus, so a line or a thumbnail left over from the first would
    // show in the second.
    void aLaterJobReplacesTheSummary() {
        TempDvd dvd("ntsc_multi");
        auto dialog = WindowOn(dvd);
        QVERIFY(RunJob(*dialog));
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        // Leaves only menu 3, VTS_03_0, selected. The restore before it put all the menus back, so
        // the first job's work cannot be taken for the second's.
        for (int i : {0, 1})
            dialog->Engine()->SetDeselected(i, true);
        QVERIFY(RunJob(*dialog));
        CJobSummaryDlg* summary = dialog->JobSummaryDlg();
        QCOMPARE(Lines(*summary).first(),
                 QStringLiteral("Traitement fini: 1 menu réduit et mis en place."));
        QVERIFY(!summary->Text().contains(QStringLiteral("VTS_01_0.VOB")));
        // The last two names in the list are the cells of VTS_03_0; the four before them belong to
        // the menus now deselected.
        QCOMPARE(AccessibleNames(summary->Thumbnails()), kFrenchStills.mid(4));
    }
};

// Supplies main. It sets the numeric locale after QApplication is made, because on Unix
// QApplication takes the locale from the environment and would undo it. The .moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QUORVANE_GUI_TEST_MAIN(JobSummaryTest)
#include "job_summary_test.moc"
