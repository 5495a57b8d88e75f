// The main window: buttons across the states, the command line, loading by
// drop and by the O key, Keep Audio, keys, labels and tooltips.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTextEdit>
#include <QUrl>

#include <filesystem>

#include "command_line.h"
#include "dialogs/dialog_template.h"
#include "gui_support.h"
#include "log_panel.h"
#include "paths_dialog.h"
#include "platform/profile.h"
#include "resources/dialogs/dialog_102.h"
#include "support/fixture.h"

using namespace dialog102;

namespace {

// The control id becomes an object name, as kStatus becomes "ctl1002", and the search goes through
// all descendants of the window. A missing control gives null, and most callers use the result
// unchecked, so an absent button crashes the test instead of failing it.
QAbstractButton* ButtonOf(CQuorvaneDlg& dialog, int id) {
    return dialog.findChild<QAbstractButton*>(ControlObjectName(id));
}

// Builds the French title expected after a scan. The megabytes come as finished text, so the test
// itself fixes the two decimals, as in "2.79" or "0.00" for a failed scan.
QString Summary(const std::string& dvd, int count, const char* megabytes) {
    return QStringLiteral("Lecture de %1 -- %2 VTS trouvés - Total %3MB")
        .arg(QString::fromStdString(dvd))
        .arg(count)
        .arg(QString::fromLatin1(megabytes));
}

// Sends the window a synthetic drop of the given URLs and returns once it has been handled, so the
// caller can check the result on its next line.
void Drop(CQuorvaneDlg& dialog, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // The event only points at the mime data, which lives on this stack frame, so a handler must
    // take what it needs before it returns. Below, the cast to QObject reaches event() where it is
    // public; the call is virtual and still ends in the window's own override.
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The application delivers drops only from a drag in progress; the
    // window's own event handler is what a real drop reaches.
    static_cast<QObject&>(dialog).event(&event);
}

}  // namespace

// Qt Test runs the private slots one by one in the order they are declared, apart from cleanup,
// which it calls after each of them. A failed QVERIFY or QCOMPARE returns from its slot at once,
// so the rest of that test is skipped and shared state has to be restored elsewhere.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        // Each test's window has closed; the next one starts on a new engine.
        std::error_code ec;
        // Settings such as LastDVD, KeepAudio and DisplayLanguage would otherwise carry over into
        // the next test. The error_code overload does not throw, so a test that never wrote the
        // file passes through here quietly.
        std::filesystem::remove(TestConfigHome().toStdString() + "/Quorvane/Quorvane.ini", ec);
    }

    void templateMapsDialogUnitsWithTheFontMetrics() {
        auto dialog = NewMainWindow();
        // Pixel sizes depend on the font in use, so the expected rectangles are computed from the
        // window's own units and not written as constants.
        DialogBaseUnits units = dialog->BaseUnits();
        QVERIFY(units.cx > 0 && units.cy > 0);
        QWidget* status = dialog->Control(kStatus);
        QVERIFY(status != nullptr);
        QCOMPARE(status->objectName(), QStringLiteral("ctl1002"));
        QCOMPARE(status->geometry(), MapDialogRect(units, 7, 99, 308, 12));
        // Fixed units check the arithmetic apart from any font: x and width scale by 6/4, y and
        // height by 13/8, halves rounded up. So 7 gives 10.5, then 11; 99 gives 160.875, then 161;
        // 308 gives 462; and 12 gives 19.5, then 20.
        QCOMPARE(MapDialogRect(DialogBaseUnits{6, 13}, 7, 99, 308, 12), QRect(11, 161, 462, 20));
        QCOMPARE(dialog->size(), MapDialogRect(units, 0, 0, 322, 118).size());
        // An id with no control in the template gives null, not some other widget.
        QVERIFY(dialog->Control(4242) == nullptr);
    }

    void startsEmptyWithFrenchLabels() {
        auto dialog = NewMainWindow();
        // Called directly so that the button states are brought up to date now and the test need
        // not wait for a timer. The tests do this after a change of state and before they read
        // whether a button is enabled or hidden.
        dialog->OnTimer();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Quorvane Version 2.4"));
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Démarrer"));
        QCOMPARE(ButtonOf(*dialog, kOpen)->text(), QStringLiteral("Ouvrir"));
        QCOMPARE(ButtonOf(*dialog, kRestore)->text(), QStringLiteral("Retourner à l'original"));
        QCOMPARE(ButtonOf(*dialog, kLog)->text(), QStringLiteral("log"));
        QCOMPARE(ButtonOf(*dialog, kKeepAudio)->text(), QStringLiteral("Garder l'audio"));
        // With no DVD loaded, the three buttons that act on one are off, while opening a DVD, the
        // audio option and the log stay available.
        QVERIFY(!ButtonOf(*dialog, kProcess)->isEnabled());
        QVERIFY(!ButtonOf(*dialog, kRestore)->isEnabled());
        QVERIFY(!ButtonOf(*dialog, kOpenFiles)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kOpen)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kKeepAudio)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kLog)->isEnabled());
        QCOMPARE(ButtonOf(*dialog, kProcess)->toolTip(), QStringLiteral("Démarrer le traitement"));
        QCOMPARE(ButtonOf(*dialog, kOpenFiles)->toolTip(),
                 QStringLiteral("Ouvrir le répertoire du DVD dans explorer"));
    }

    void englishKeepsTheResourceTexts() {
        LogSuppressed = false;
        // This test builds its window without NewMainWindow, so it provides the global engine
        // itself. Closing a window deletes the engine and nulls the pointer, so it may or may not
        // exist here.
        if (g_pMenuProcessor == nullptr) g_pMenuProcessor = new CMenuProcessor;
        // The language matters only while the window is being built: the texts are read below
        // after the global is back to French, and they must still be English.
        DisplayLanguage = kEnglish;
        auto english = std::make_unique<CQuorvaneDlg>();
        // Restored before the first check, because a failing check leaves the function and would
        // hand English to the tests that follow.
        DisplayLanguage = kFrench;
        QCOMPARE(english->findChild<QAbstractButton*>(ControlObjectName(kProcess))->text(),
                 QStringLiteral("Process!"));
        QCOMPARE(english->findChild<QAbstractButton*>(ControlObjectName(kProcess))->toolTip(),
                 QStringLiteral("Start shrinking the menus"));
    }

    void commandLineLoadsTheFolderAndSelectsTheNamedMenu() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        // The path as given, letter case and all; the menu name in any case.
        dialog->m_bHasCmdLinePath = true;
        dialog->m_cmdLinePath = dvd.videoTs() + "/vts_03_0.vob";
        // The number comes from the file name: "vts_03_0.vob" gives 3, the index later used with
        // VobInfo.
        dialog->m_cmdLineVob = ParseCommandLineArgument(dialog->m_cmdLinePath).vob;
        QCOMPARE(dialog->m_cmdLineVob, 3);
        // Takes the folder out of the file path, loads it, and then narrows the selection to the
        // menu in m_cmdLineVob.
        dialog->ApplyCommandLine();
        CMenuProcessor* engine = dialog->Engine();
        // The engine holds the canonical path, so the expected one is resolved as well; a
        // temporary folder reached through a symbolic link would otherwise compare unequal. The
        // size in the title is 1430 sectors of 2048 bytes, 2928640 bytes, which divided by 1048576
        // is 2.79.
        QCOMPARE(QString::fromStdString(engine->DvdPath()),
                 QString::fromStdString(std::filesystem::canonical(dvd.videoTs()).string()));
        // VIDEO_TS.VOB 317 + VTS_01_0.VOB 396 + VTS_03_0.VOB 717 sectors = 2.79 MB.
        QCOMPARE(dialog->windowTitle(), Summary(engine->DvdPath(), 4, "2.79"));
        // Naming a menu deselects others: entries 0 and 1 are switched off and entry 3 stays on.
        QCOMPARE(engine->VobInfo(0).deselected, 1);
        QCOMPARE(engine->VobInfo(1).deselected, 1);
        QCOMPARE(engine->VobInfo(3).deselected, 0);
        QVERIFY(dialog->LogDlg()->LogText()->toPlainText().contains(dialog->windowTitle()));
        // The request is used up once applied; -1 means that no menu is named, so a later load
        // does not select menu 3 again.
        QCOMPARE(dialog->m_cmdLineVob, -1);
        dialog->OnTimer();
        QVERIFY(ButtonOf(*dialog, kProcess)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kRestore)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kOpenFiles)->isEnabled());
        QVERIFY(ButtonOf(*dialog, kOpen)->isEnabled());
        // The window is never shown in this test, and isVisible() is false for every child of a
        // hidden window. isHidden() tells whether the button itself was hidden.
        QVERIFY(ButtonOf(*dialog, kShrinkTool)->isHidden());  // no tool path set
        // The folder is remembered for the Open button and the O key.
        QCOMPARE(GetPrivateProfileString("Quorvane", "LastDVD", "", dialog->IniPath()),
                 engine->DvdPath());
    }

    void commandLineArgumentRules() {
        QCOMPARE(ParseCommandLineArgument("/Films/Disc/VIDEO_TS/VTS_03_1.VOB").vob, 3);
        QCOMPARE(ParseCommandLineArgument("/Films/Disc/VIDEO_TS/VTS_03_1.VOB").path,
                 std::string("/Films/Disc/VIDEO_TS/VTS_03_1.VOB"));
        QCOMPARE(ParseCommandLineArgument("Video_TS.vob").vob, 0);
        // Here a path that ends in VIDEO_TS.VOB names no menu and gives -1, as a plain folder
        // does, while the bare file name above gives 0.
        QCOMPARE(ParseCommandLineArgument("/d/VIDEO_TS/VIDEO_TS.VOB").vob, -1);
        QCOMPARE(ParseCommandLineArgument("/d/VIDEO_TS").vob, -1);
        // Three digits do not fit the two-digit pattern of a title set. The result is kNoSuchMenu,
        // kept apart from the -1 of an argument that names no menu.
        QCOMPARE(ParseCommandLineArgument("/d/VTS_123_0.VOB").vob, kNoSuchMenu);
        const char* none[] = {"quorvane"};
        // The first entry is the program's own name, so a count of 1 means that no path was given.
        QVERIFY(!ParseCommandLine(1, none).hasPath);
        const char* two[] = {"quorvane", "/a/VTS_02_0.VOB", "/b/VTS_04_0.VOB"};
        // With several paths the first one counts: 2 from VTS_02_0.VOB, not 4.
        QCOMPARE(ParseCommandLine(3, two).vob, 2);
    }

    void aFolderWithoutDvdShowsTheFailedScan() {
        TempDir empty;
        auto dialog = NewMainWindow();
        dialog->LoadDvd(empty.path());
        // A failed scan leaves the engine without a path, so the title has an empty name, no title
        // sets and a size of zero.
        QCOMPARE(dialog->windowTitle(), Summary("", 0, "0.00"));
        dialog->OnTimer();
        QVERIFY(!ButtonOf(*dialog, kProcess)->isEnabled());
    }

    void keepAudioWritesTheEngineField() {
        auto dialog = NewMainWindow();
        dialog->show();
        auto* box = dialog->findChild<QCheckBox*>(ControlObjectName(kKeepAudio));
        QVERIFY(!box->isChecked());
        QCOMPARE(dialog->Engine()->Options().keepAudio, false);
        // The click must reach the engine's options directly: no timer call stands between it and
        // the check. The second click shows that the option can be taken back.
        QTest::mouseClick(box, Qt::LeftButton);
        QVERIFY(box->isChecked());
        QCOMPARE(dialog->Engine()->Options().keepAudio, true);
        QTest::mouseClick(box, Qt::LeftButton);
        QCOMPARE(dialog->Engine()->Options().keepAudio, false);
    }

    void dropLoadsTheFirstItemThroughItsShortcut() {
        TempDvd first("pal_mplex");
        TempDvd second("ntsc_multi");
        TempDir links;
        std::string link = links.path() + "/disc";
        // The dropped item is a link to the first DVD's folder, standing in for a desktop
        // shortcut. The loaded path and the title must both name the link's target.
        std::filesystem::create_directory_symlink(first.videoTs(), link);
        auto dialog = NewMainWindow();
        dialog->show();
        // The second URL is a different, valid DVD, so loading the wrong item would show in the
        // path and in the count of title sets.
        Drop(*dialog, {QUrl::fromLocalFile(QString::fromStdString(link)),
                       QUrl::fromLocalFile(QString::fromStdString(second.videoTs()))});
        std::string target = std::filesystem::canonical(first.videoTs()).string();
        QCOMPARE(QString::fromStdString(dialog->Engine()->DvdPath()),
                 QString::fromStdString(target));
        QVERIFY(dialog->windowTitle().startsWith(
            QStringLiteral("Lecture de %1 -- 2 VTS").arg(QString::fromStdString(target))));
    }

    void theOKeyLoadsTheLastFolderAndEnterKeepsTheWindow() {
        TempDvd dvd("vmg_only");
        auto dialog = NewMainWindow();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        // Written after the window was built, so the O key has to read the setting when it is
        // pressed and cannot rely on a value read at the start.
        WritePrivateProfileString("Quorvane", "LastDVD", dvd.videoTs(), dialog->IniPath());
        // In a dialog Enter normally presses the default button. Here it must neither close the
        // window nor load anything, though a last folder is already set.
        QTest::keyClick(dialog.get(), Qt::Key_Return);
        QVERIFY(dialog->isVisible());
        QVERIFY(dialog->Engine()->DvdPath().empty());
        // The key goes to the Open button, not to the window, so the letter must also work while a
        // control has the focus.
        QTest::keyClick(dialog->Control(kOpen), Qt::Key_O);
        QCOMPARE(dialog->Engine()->DvdPath(), std::filesystem::canonical(dvd.videoTs()).string());
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        QVERIFY(dialog->IsClosed());
        QVERIFY(!dialog->isVisible());
    }

    void ctrlOOpensFromTheLastFolderAndCtrlQQuits() {
        TempDvd last("vmg_only"), chosen("pal_mplex");
        auto dialog = NewMainWindow();
        dialog->show();
        WritePrivateProfileString("Quorvane", "LastDVD", last.videoTs(), dialog->IniPath());
        // The chooser's answer is a file inside the DVD folder; the DVD loaded is the folder that
        // holds it. A different DVD is stored as the last one, so the two cannot be confused.
        TestPrompts().fileToOpen = QString::fromStdString(chosen.videoTs() + "/VIDEO_TS.IFO");
        // The shortcuts belong to the program's active window, whichever it is.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
        QTest::keyClick(dialog.get(), Qt::Key_O, Qt::ControlModifier);
        // The chooser starts in the last DVD's folder, with no file name made up.
        QCOMPARE(TestPrompts().openInitials, QStringList{QString::fromStdString(last.videoTs())});
        QCOMPARE(dialog->Engine()->DvdPath(),
                 std::filesystem::canonical(chosen.videoTs()).string());
        // Ctrl+Q works from a panel too.
        CLogDlg* log = dialog->LogDlg();
        log->show();
        log->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(log));
        QTest::keyClick(log, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(dialog->IsClosed());
    }

    // Shift+F1 starts user tool 1 (F1 is help) and F2 tool 2, with the DVD's
    // VIDEO_TS.IFO; neither does anything before a DVD is loaded.
    void userToolKeys() {
        TempDvd dvd("vmg_only");
        TempDir bin;
        const std::string calls = bin.path() + "/calls";
        for (int k : {0, 1}) {
            const std::string tool = bin.path() + "/tool" + std::to_string(k + 1);
            // Each script appends one line with its own name and its first argument, for example
            // "tool1|" followed by the path of VIDEO_TS.IFO. Both tools share one file, so it
            // records the order of the calls too.
            WriteFileText(tool, "#!/bin/sh\nprintf '%s|%s\\n' \"$(basename \"$0\")\" \"$1\" >> '" +
                                    calls + "'\n");
            // The scripts need the execute permission to be started as programs.
            std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
        }
        auto dialog = NewMainWindow();
        dialog->show();
        dialog->ToolPaths().m_szToolPath[0] = bin.path() + "/tool1";
        dialog->ToolPaths().m_szToolPath[1] = bin.path() + "/tool2";
        // Pressed before a DVD is loaded, this must start nothing. A stray start would add a line
        // and break the exact comparison at the end.
        QTest::keyClick(dialog.get(), Qt::Key_F1, Qt::ShiftModifier);
        dialog->LoadDvd(dvd.videoTs());
        QTest::keyClick(dialog.get(), Qt::Key_F1, Qt::ShiftModifier);
        // The tools run as separate processes, so the first line must be complete before F2 is
        // pressed; otherwise the two lines could arrive in either order.
        QVERIFY(QTest::qWaitFor([&] { return ReadFileText(calls).find('\n') != std::string::npos; },
                                30000));
        QTest::keyClick(dialog.get(), Qt::Key_F2);
        const std::string ifo = dialog->Engine()->DvdPath() + "/VIDEO_TS.IFO";
        const std::string expected = "tool1|" + ifo + "\ntool2|" + ifo + "\n";
        // Waiting for at least the expected size also ends when too much was written, and the
        // comparison below then shows the surplus text.
        QVERIFY(
            QTest::qWaitFor([&] { return ReadFileText(calls).size() >= expected.size(); }, 30000));
        QCOMPARE(ReadFileText(calls), expected);
    }

    // The window's menu saves the display language for the next start.
    void theLanguageChosenIsSavedForTheNextStart() {
        auto dialog = NewMainWindow();
        dialog->show();
        auto* english = dialog->findChild<QAction*>(QStringLiteral("actionEnglish"));
        auto* french = dialog->findChild<QAction*>(QStringLiteral("actionFrench"));
        QVERIFY(english != nullptr && french != nullptr);
        QVERIFY(french->isChecked() && !english->isChecked());
        QVERIFY(dialog->actions().contains(english));  // offered in the window's menu
        // The choice is written to the settings as soon as the action fires, not at closing: "0"
        // for English, "1" for French.
        english->trigger();
        QCOMPARE(GetPrivateProfileString("Quorvane", "DisplayLanguage", "", dialog->IniPath()),
                 std::string("0"));
        QCOMPARE(LastLogText(), std::string("English is the display language from the next start "
                                            "on\n"));
        french->trigger();
        QCOMPARE(GetPrivateProfileString("Quorvane", "DisplayLanguage", "", dialog->IniPath()),
                 std::string("1"));
        // Closing writes settings as well, so it must not replace the language just chosen with
        // another value.
        dialog->close();
        // Closing keeps the choice.
        QCOMPARE(GetPrivateProfileString("Quorvane", "DisplayLanguage", "", dialog->IniPath()),
                 std::string("1"));
    }

    // Verify checks the loaded DVD: the findings and the summary go to the
    // log, the status line turns red for a DVD that is not sound, and no
    // file changes.
    void verifyPutsTheFindingsInTheLogAndChangesNothing() {
        TempDvd dvd("ntsc_multi");
        // A file that has no place in a DVD-Video folder gives the check one certain problem to
        // report.
        WriteFileText(dvd.videoTs() + "/notes.txt", "x");
        auto dialog = NewMainWindow();
        dialog->show();
        dialog->OnTimer();
        QVERIFY(!ButtonOf(*dialog, kVerify)->isEnabled());  // no DVD yet
        QCOMPARE(ButtonOf(*dialog, kVerify)->text(), QStringLiteral("Vérifier"));
        dialog->LoadDvd(dvd.videoTs());
        dialog->OnTimer();
        QVERIFY(ButtonOf(*dialog, kVerify)->isEnabled());
        // Taken after notes.txt was added, so the comparison after the check sees only what the
        // check itself did.
        const auto before = TreeContents(dvd.root());
        ButtonOf(*dialog, kVerify)->click();
        // The check runs on the worker, the window as during a job.
        QVERIFY(dialog->IsProcessing());
        // The wait keeps the event loop running, which lets the worker's results reach the window.
        // The extra processEvents() then delivers what is still queued before the log is read.
        QTRY_VERIFY(!dialog->IsProcessing());
        QCoreApplication::processEvents();
        const QString log = dialog->LogDlg()->LogText()->toPlainText();
        QVERIFY2(
            log.contains(QStringLiteral(
                "problème: notes.txt VIDEO_TS: n'est pas un fichier de la structure DVD-Video")),
            qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("1 problème, 1 remarque. Le DVD n'est pas cohérent.")),
                 qPrintable(log));
        QVERIFY(dialog->HasFailed());
        // Compares the whole tree with the snapshot, so a file added, removed or rewritten by the
        // check would fail here.
        QVERIFY(TreeContents(dvd.root()) == before);

        // Removed only after the comparison above. The second check runs on the DVD already
        // loaded, without a new LoadDvd, and must clear the failed state left by the first.
        std::filesystem::remove(dvd.videoTs() + "/notes.txt");
        ButtonOf(*dialog, kVerify)->click();
        QTRY_VERIFY(!dialog->IsProcessing());
        QVERIFY(!dialog->HasFailed());
    }

    void toolButtonsFollowTheirPaths() {
        TempDvd dvd("vmg_only");
        auto dialog = NewMainWindow();
        dialog->show();
        // The button's text comes from the path: the folder and the extension are dropped, so
        // "/usr/local/bin/my-tool.sh" gives "my-tool". Index 1 belongs to tool 2.
        dialog->ToolPaths().m_szToolPath[1] = "/usr/local/bin/my-tool.sh";
        dialog->OnTimer();
        QAbstractButton* tool2 = ButtonOf(*dialog, kTool2);
        QVERIFY(tool2->isVisible());
        QCOMPARE(tool2->text(), QStringLiteral("my-tool"));
        QVERIFY(!tool2->isEnabled());  // no DVD yet
        QCOMPARE(tool2->toolTip(),
                 QStringLiteral("Démarrer my-tool - Choisir le chemin dans le paneau des chemins"));
        // Tool 1 has no path, so its button is hidden and not merely disabled.
        QVERIFY(ButtonOf(*dialog, kTool1)->isHidden());
        dialog->LoadDvd(dvd.videoTs());
        dialog->OnTimer();
        QVERIFY(tool2->isEnabled());
        // A path that ends in a slash has no file name to show, and the button is hidden just as
        // for an empty path, even with a DVD loaded.
        dialog->ToolPaths().m_szToolPath[1] = "/usr/local/bin/";
        dialog->OnTimer();
        QVERIFY(tool2->isHidden());
    }

    void setPathsShowsAndHidesTheToolPathsDialogOnTheWindowsPaths() {
        auto dialog = NewMainWindow();
        dialog->show();
        // The paths dialog does not exist until the button is first clicked.
        QVERIFY(dialog->findChild<CPathsDlg*>() == nullptr);
        ButtonOf(*dialog, kSetPaths)->click();
        auto* paths = dialog->findChild<CPathsDlg*>();
        QVERIFY(paths != nullptr);
        QVERIFY(paths->isVisible());
        ButtonOf(*dialog, kSetPaths)->click();
        QVERIFY(!paths->isVisible());
        // The second click hid the existing dialog; it neither deleted it nor made another one.
        QCOMPARE(dialog->findChildren<CPathsDlg*>().size(), 1);
    }

    void closingSavesTheSettingsAndDeletesTheEngine() {
        auto dialog = NewMainWindow();
        dialog->show();
        // Moves the option away from its default, so the "1" found in the settings must come from
        // this click.
        QTest::mouseClick(dialog->findChild<QCheckBox*>(ControlObjectName(kKeepAudio)),
                          Qt::LeftButton);
        std::string ini = dialog->IniPath();
        dialog->close();
        QVERIFY(dialog->IsClosed());
        // Closing deletes the global engine and clears the pointer, while the window object itself
        // lives on until its owner lets go. NewMainWindow below therefore works with a new engine,
        // which has to get the option from the settings.
        QVERIFY(g_pMenuProcessor == nullptr);
        QCOMPARE(GetPrivateProfileString("Quorvane", "KeepAudio", "", ini), std::string("1"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "Version", "", ini),
                 std::string("Quorvane Version 2.4"));
        // The next window reads it back.
        auto next = NewMainWindow();
        QCOMPARE(next->Engine()->Options().keepAudio, true);
        QVERIFY(next->findChild<QCheckBox*>(ControlObjectName(kKeepAudio))->isChecked());
    }
};

// The moc file included below holds the meta-object code of the class above. It is needed because
// a class with Q_OBJECT is declared in a source file and not in a header.
QUORVANE_GUI_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
