// The About dialog: version, French and English texts, the typed about text
// and its timer, the user manual written into the settings folder and opened,
// the message when it cannot be opened, the home page, and the modal entry
// point. A fake xdg-open first on PATH records what the dialog asks to open.
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <memory>

#include "about_dialog.h"
#include "dialogs/dialog_template.h"
#include "gui_support.h"
#include "platform/settings_folder.h"
#include "resources/dialogs/dialog_100.h"

using namespace dialog100;

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file. Calls() relies on
// this: before the first call to the fake opener its record does not exist, and that counts as no
// calls.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// The committed user manual, beside this test in the source tree.
QString SourceManualPath() {
    // The path is derived from where this source file was compiled, so the test needs the source
    // tree at run time. Two levels up from tests/gui is the root that holds resources.
    return QFileInfo(QStringLiteral(__FILE__))
        .absoluteDir()
        .absoluteFilePath(QStringLiteral("../../resources/manual/UserManual.pdf"));
}

// Truncation lets a test replace an earlier file in place, as with a second xdg-open script. The
// file is closed before the permissions are set, which also flushes it and leaves no writer open:
// Linux refuses to execute a file that is still open for writing. The permissions given become the
// whole mode and are not added to the old one, so a script must be passed its execute bit.
bool WriteText(const QString& path, const QByteArray& bytes, QFile::Permissions permissions) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    if (file.write(bytes) != bytes.size()) return false;
    file.close();
    return file.setPermissions(permissions);
}

}  // namespace

// Qt Test runs each private slot as a test, with init() before it and cleanup() after it. Tests
// share no files: each gets its own settings folder and its own folder for the fake xdg-open. What
// they do share is process-wide, namely PATH, XDG_CONFIG_HOME, DisplayLanguage and the prompts, so
// a test may change these freely as long as cleanup() puts them back.
class AboutDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // French is the starting language of each test, so a test that expects English texts must
        // set DisplayLanguage itself before it creates the dialog.
        DisplayLanguage = kFrench;
        UseTestPrompts();
        // Kept before the fake folder is put in front, so that cleanup() can restore exactly this
        // value and the prefixes do not pile up from test to test.
        m_savedPath = qgetenv("PATH");
        m_config = std::make_unique<QTemporaryDir>();
        m_bin = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid() && m_bin->isValid());
        // The manual's path is resolved under this folder, so the tests write into a temporary
        // directory and not into the user's settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        m_calls = m_bin->filePath(QStringLiteral("calls"));
        // Records the count and the first of its arguments, one line a call.
        const QByteArray script =
            "#!/bin/sh\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" + QFile::encodeName(m_calls) + "'\n";
        QVERIFY(WriteText(m_bin->filePath(QStringLiteral("xdg-open")), script,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                              QFile::ReadGroup | QFile::ExeGroup));
        // The fake folder comes first so that its xdg-open is found before an installed one. The
        // old entries stay behind it because a script may need ordinary commands, such as the
        // sleep used further down.
        qputenv("PATH", QFile::encodeName(m_bin->path()) + ":" + m_savedPath);
    }
    // The environment is put back before the two directories are deleted, so neither variable is
    // left naming a folder that is gone.
    void cleanup() {
        qputenv("PATH", m_savedPath);
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestConfigHome()));
        SetUserPrompts(nullptr);
        m_bin.reset();
        m_config.reset();
        DisplayLanguage = kFrench;
    }

    void templateHasTheDesignedControls() {
        CAboutDlg dialog;
        // The expected rectangle goes through the dialog's own DialogRect instead of being written
        // in pixels; the icon's geometry below is checked the same way.
        QCOMPARE(dialog.size(), dialog.DialogRect(0, 0, 367, 117).size());
        QVERIFY(dialog.isModal());
        QLineEdit* version = dialog.Edit(kVersion);
        QVERIFY(version != nullptr);
        QVERIFY(version->isReadOnly());
        QVERIFY(!version->isEnabled());
        QTextEdit* text = dialog.RichEdit(kAboutText);
        QVERIFY(text != nullptr);
        QVERIFY(text->isReadOnly());
        QCOMPARE(text->lineWrapMode(), QTextEdit::NoWrap);
        QVERIFY(dialog.Button(kUserManual) != nullptr);
        QVERIFY(dialog.Button(kHomePage) != nullptr);
        // The application icon comes from the program's own resources.
        auto* icon = dialog.findChild<QLabel*>(QStringLiteral("appIcon"));
        QVERIFY(icon != nullptr);
        QVERIFY(!icon->pixmap().isNull());
        QCOMPARE(icon->geometry(), dialog.DialogRect(kIconX, kIconY, kIconCx, kIconCy));
    }

    void showsTheVersionAndFrenchTexts() {
        CAboutDlg dialog;
        dialog.show();
        QCOMPARE(dialog.ControlText(kVersion), QStringLiteral("Quorvane Version 2.4"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("A propos de Quorvane"));
        QCOMPARE(dialog.ControlText(kUserManual), QStringLiteral("Manuel utilisateur"));
        QCOMPARE(dialog.ControlText(kHomePage), QStringLiteral("Page d'accueil"));
        const QString mail = dialog.ControlText(kMailLine);
        QVERIFY(mail.contains(QString::fromUtf8(kBugReportAddress)));
        QVERIFY(mail.startsWith(QStringLiteral("Envoyez")));
        dialog.close();
    }

    void showsTheVersionAndEnglishTexts() {
        DisplayLanguage = kEnglish;
        CAboutDlg dialog;
        dialog.show();
        QCOMPARE(dialog.ControlText(kVersion), QStringLiteral("Quorvane Version 2.4"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("About Quorvane"));
        QCOMPARE(dialog.ControlText(kUserManual), QStringLiteral("User Manual"));
        QCOMPARE(dialog.ControlText(kHomePage), QStringLiteral("Home Page"));
        QVERIFY(dialog.ControlText(kMailLine).contains(QString::fromUtf8(kBugReportAddress)));
        QVERIFY(dialog.ControlText(kMailLine).startsWith(QStringLiteral("E-mail")));
        dialog.close();
    }

    // Compares the width of the text in the label's own font with the label's width, in both
    // languages, since a translation can be the longer one. A failure prints both widths and the
    // text.
    void theMailLineFitsOnItsOneLine() {
        for (int language : {kEnglish, kFrench}) {
            DisplayLanguage = language;
            CAboutDlg dialog;
            QLabel* line = dialog.Label(kMailLine);
            QVERIFY(line != nullptr);
            const int width = QFontMetrics(line->font()).horizontalAdvance(line->text());
            QVERIFY2(
                width <= line->width(),
                qPrintable(
                    QStringLiteral("%1 > %2: %3").arg(width).arg(line->width()).arg(line->text())));
        }
    }

    // Types the whole text by calling OnTimer() directly, without waiting for the timer, then
    // compares the laid-out document with the visible viewport. Both dimensions matter: the field
    // does not wrap, so a long line would scroll sideways.
    void theAboutTextFitsItsFieldWithoutScrolling() {
        for (int language : {kEnglish, kFrench}) {
            DisplayLanguage = language;
            CAboutDlg dialog;
            dialog.show();
            QTextEdit* text = dialog.RichEdit(kAboutText);
            const QString about = CAboutDlg::AboutText(language);
            for (qsizetype i = 0; i < about.size(); ++i)
                dialog.OnTimer();
            QCOMPARE(text->toPlainText(), about);
            // Lets pending layout work finish before the sizes are read. A real timer tick may
            // fire here too, but it does no harm because ticks past the end of the text add
            // nothing.
            QCoreApplication::processEvents();
            const QSize document = text->document()->size().toSize();
            const QSize viewport = text->viewport()->size();
            QVERIFY2(document.width() <= viewport.width() && document.height() <= viewport.height(),
                     qPrintable(QStringLiteral("%1x%2 in %3x%4")
                                    .arg(document.width())
                                    .arg(document.height())
                                    .arg(viewport.width())
                                    .arg(viewport.height())));
            dialog.close();
        }
    }

    void theTextIsTypedOneCharacterATick() {
        CAboutDlg dialog;
        QTextEdit* text = dialog.RichEdit(kAboutText);
        // Creating the dialog does not start the typing; showing it does.
        QVERIFY(!dialog.TypingTimer().isActive());
        dialog.show();
        QVERIFY(dialog.TypingTimer().isActive());
        QCOMPARE(dialog.TypingTimer().interval(), 40);
        QCOMPARE(text->font(), dialog.TextFont());
        QVERIFY(text->toPlainText().isEmpty());
        const QString french = CAboutDlg::AboutText(kFrench);
        QVERIFY(french != CAboutDlg::AboutText(kEnglish));
        QVERIFY(french.contains(QLatin1Char('\n')));
        // The event loop does not run between these calls, so the 40 ms timer cannot add a
        // character of its own and the count stays exact: after the third call the field holds the
        // first three characters.
        for (int i = 1; i <= 5; ++i) {
            dialog.OnTimer();
            QCOMPARE(text->toPlainText(), french.left(i));
        }
        // Five characters are already typed, so this runs 15 ticks past the end. With a text of
        // 200 characters, 5 + 210 = 215 ticks are made and the last 15 must change nothing.
        for (qsizetype i = 0; i < french.size() + 10; ++i)
            dialog.OnTimer();
        QCOMPARE(text->toPlainText(), french);
        // The counter stops at the length of the text; surplus ticks are not counted.
        QCOMPARE(dialog.Typed(), int(french.size()));

        // Hidden, the timer stops; shown again, the typing starts over after
        // what the field holds.
        dialog.hide();
        QVERIFY(!dialog.TypingTimer().isActive());
        dialog.show();
        QVERIFY(dialog.TypingTimer().isActive());
        // Showing the dialog again resets the counter but not the field, which is why the next
        // three ticks append the first three characters to the complete text.
        QCOMPARE(dialog.Typed(), 0);
        for (int i = 0; i < 3; ++i)
            dialog.OnTimer();
        QCOMPARE(text->toPlainText(), french + french.left(3));
        dialog.close();
    }

    void englishTextIsTypedInEnglish() {
        DisplayLanguage = kEnglish;
        CAboutDlg dialog;
        dialog.show();
        const QString english = CAboutDlg::AboutText(kEnglish);
        for (qsizetype i = 0; i < english.size(); ++i)
            dialog.OnTimer();
        QCOMPARE(dialog.RichEdit(kAboutText)->toPlainText(), english);
        dialog.close();
    }

    // Escape goes through QDialog's reject, which hides the dialog. The timer must stop then as
    // well, or it would go on typing into a hidden field.
    void escapeEndsTheDialogAndStopsTheTimer() {
        CAboutDlg dialog;
        dialog.show();
        QVERIFY(dialog.TypingTimer().isActive());
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.TypingTimer().isActive());
    }

    void userManualIsWrittenAndOpened() {
        const QByteArray expected = ReadAll(SourceManualPath());
        // Guards the comparisons below: a source manual that could not be read would give empty
        // bytes, and this stops the test there with the path in the message.
        QVERIFY2(expected.startsWith("%PDF"), qPrintable(SourceManualPath()));
        const QString folder = m_config->filePath(QStringLiteral("Quorvane"));
        const QString manual = folder + QStringLiteral("/UserManual.pdf");
        QVERIFY(!QFileInfo::exists(folder));
        QCOMPARE(QString::fromStdString(UserManualPath()), manual);

        CAboutDlg dialog;
        dialog.show();
        QTest::mouseClick(dialog.Button(kUserManual), Qt::LeftButton);
        // Read straight after the click, without a wait, because the manual must be complete on
        // disk before the opener is started on it.
        QCOMPARE(ReadAll(manual), expected);
        // The opener is a separate process that ends in its own time, so its record has to be
        // waited for.
        QVERIFY(WaitForCalls(1));
        QCOMPARE(Calls(), QStringList{QStringLiteral("1|") + manual});

        // A damaged copy is replaced at the next click, which opens it again.
        QVERIFY(WriteText(manual, "damaged", QFile::ReadOwner | QFile::WriteOwner));
        QTest::mouseClick(dialog.Button(kUserManual), Qt::LeftButton);
        QCOMPARE(ReadAll(manual), expected);
        QVERIFY(WaitForCalls(2));
        QCOMPARE(Calls(),
                 (QStringList{QStringLiteral("1|") + manual, QStringLiteral("1|") + manual}));
        QVERIFY(TestPrompts().manualMessages.isEmpty());
        dialog.close();
    }

    // The folder name holds blanks, both kinds of quote, a semicolon and a command substitution.
    // Were the path passed through a shell unquoted, it would be split or expanded; a record that
    // starts with "1|" and goes on with the unchanged path shows that it arrived as a single
    // argument.
    void aSettingsFolderWithBlanksAndQuotesIsOneArgument() {
        const QString home = m_config->filePath(QStringLiteral("my \"config\" it's; $(x)"));
        QVERIFY(QDir().mkpath(home));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home));
        const QString manual = home + QStringLiteral("/Quorvane/UserManual.pdf");
        CAboutDlg dialog;
        dialog.OnUserManual();
        QCOMPARE(ReadAll(manual), ReadAll(SourceManualPath()));
        QVERIFY(WaitForCalls(1));
        QCOMPARE(Calls(), QStringList{QStringLiteral("1|") + manual});
    }

    void withoutAViewerTheEnglishMessageIsShown() {
        // PATH holds no xdg-open at all.
        QTemporaryDir empty;
        // PATH is replaced here, not extended, so that an xdg-open installed on the machine cannot
        // be found either.
        qputenv("PATH", QFile::encodeName(empty.path()));
        CAboutDlg dialog;
        dialog.show();
        QTest::mouseClick(dialog.Button(kUserManual), Qt::LeftButton);
        // The message names the file, so that it can be opened some other way.
        QCOMPARE(TestPrompts().manualMessages,
                 QStringList{QStringLiteral("Can't open help!!\n\nAucun programme n'a pu ouvrir "
                                            "le manuel utilisateur (PDF). Il se trouve ici :\n") +
                             QString::fromStdString(UserManualPath())});
        // The manual is written all the same.
        QCOMPARE(ReadAll(QString::fromStdString(UserManualPath())), ReadAll(SourceManualPath()));
        dialog.close();
    }

    // xdg-open is there but finds no program for PDF files: it ends with
    // status 3, and then, not before, the message names the manual's path.
    void aViewerlessOpenerEndsInAMessageNamingTheFile_data() {
        // Qt Test runs the function of the same name without "_data" once for each row, each time
        // with its own init() and cleanup().
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("expected");
        QTest::newRow("French") << int(kFrench)
                                << QStringLiteral(
                                       "Aucun programme n'a pu ouvrir le manuel "
                                       "utilisateur (PDF). Il se trouve ici :\n");
        QTest::newRow("English") << int(kEnglish)
                                 << QStringLiteral(
                                        "No program could open the user manual (PDF). It is "
                                        "here:\n");
    }
    void aViewerlessOpenerEndsInAMessageNamingTheFile() {
        QFETCH(int, language);
        QFETCH(QString, expected);
        DisplayLanguage = language;
        // The sleep keeps the opener running long enough for the check right after the click to
        // find no message yet. The call is recorded before the exit, so the record is complete by
        // the time the status is known.
        const QByteArray script = "#!/bin/sh\nsleep 0.3\nprintf '%s|%s\\n' \"$#\" \"$1\" >> '" +
                                  QFile::encodeName(m_calls) + "'\nexit 3\n";
        QVERIFY(WriteText(m_bin->filePath(QStringLiteral("xdg-open")), script,
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        CAboutDlg dialog;
        dialog.show();
        QTest::mouseClick(dialog.Button(kUserManual), Qt::LeftButton);
        QVERIFY(TestPrompts().manualMessages.isEmpty());  // the opener is still looking
        // The wait keeps the event loop running, which lets the dialog learn that the opener has
        // ended.
        QVERIFY(QTest::qWaitFor([&] { return !TestPrompts().manualMessages.isEmpty(); }, 30000));
        QCOMPARE(TestPrompts().manualMessages,
                 QStringList{expected + QString::fromStdString(UserManualPath())});
        // No WaitForCalls() is needed: the message follows the end of the script, and the script
        // writes its line before it ends.
        QCOMPARE(Calls(),
                 QStringList{QStringLiteral("1|") + QString::fromStdString(UserManualPath())});
        // A viewer that opens it says nothing.
        TestPrompts().manualMessages.clear();
        QVERIFY(WriteText(m_bin->filePath(QStringLiteral("xdg-open")), "#!/bin/sh\nexit 0\n",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QTest::mouseClick(dialog.Button(kUserManual), Qt::LeftButton);
        // The absence of a message cannot be waited for as an event, so a fixed time is given in
        // which a wrong one would show up.
        QTest::qWait(600);
        QVERIFY(TestPrompts().manualMessages.isEmpty());
        dialog.close();
    }

    // F1 in the main window is help, at any time; user tool 1 is Shift+F1.
    void f1InTheMainWindowOpensTheManual() {
        auto window = NewMainWindow();
        window->show();
        window->activateWindow();
        // The key is sent once the window is active, because Qt's window shortcuts act only in the
        // active window.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), Qt::Key_F1);
        QVERIFY(WaitForCalls(1));
        QCOMPARE(Calls(),
                 QStringList{QStringLiteral("1|") + QString::fromStdString(UserManualPath())});
        window->close();
    }

    void homePageOpensTheUrl() {
        CAboutDlg dialog;
        dialog.show();
        QTest::mouseClick(dialog.Button(kHomePage), Qt::LeftButton);
        QVERIFY(WaitForCalls(1));
        QCOMPARE(Calls(), QStringList{QStringLiteral("1|https://quorvane.example/")});
        // Nothing is written for it.
        QVERIFY(!QFileInfo::exists(QString::fromStdString(UserManualPath())));
        dialog.close();
    }

    void entryPointRunsTheDialogModally() {
        bool seen = false;
        QString version;
        // Queued before the modal call, which blocks this function; the lambda then runs inside
        // the dialog's own event loop. It notes what it sees in the locals captured by reference
        // and rejects the dialog, which is what lets ShowAboutDialog() return.
        QTimer::singleShot(0, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* about = qobject_cast<CAboutDlg*>(widget);
                if (about == nullptr || !about->isVisible()) continue;
                // True only when the visible dialog is also the one that blocks the other windows,
                // so a dialog that was merely shown would fail the test.
                seen = QApplication::activeModalWidget() == about;
                version = about->ControlText(kVersion);
                about->reject();
            }
        });
        ShowAboutDialog(nullptr);
        QVERIFY(seen);
        QCOMPARE(version, QStringLiteral("Quorvane Version 2.4"));
        // The dialog of that run is gone.
        for (QWidget* widget : QApplication::topLevelWidgets())
            QVERIFY(qobject_cast<CAboutDlg*>(widget) == nullptr);
    }

private:
    // The complete lines the fake xdg-open has written, one for each call.
    QStringList Calls() const {
        // The last piece of the split is always dropped. "a\nb\n" gives a, b and an empty piece,
        // so two calls; "a\nb" gives one, as b may still be being written; a missing file gives
        // one empty piece, so none.
        QString text = QString::fromUtf8(ReadAll(m_calls));
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.removeLast();  // after the last line feed: empty or incomplete
        return lines;
    }
    // Returns as soon as enough lines are there, and false after 30 seconds. More calls than asked
    // for also end the wait, so the tests compare the whole list afterwards to catch a surplus
    // one.
    bool WaitForCalls(int count) const {
        return QTest::qWaitFor([&] { return Calls().size() >= count; }, 30000);
    }

    QByteArray m_savedPath;
    // Held by pointer so that init() can make a fresh directory for each test; resetting it
    // deletes the directory with all it contains.
    std::unique_ptr<QTemporaryDir> m_config;
    std::unique_ptr<QTemporaryDir> m_bin;
    // Path of the record the fake opener appends to. It lies in m_bin, so it starts out missing in
    // each test and is deleted with that folder.
    QString m_calls;
};

// The class with Q_OBJECT is defined in this source file and not in a header, so the moc output
// has to be included after it.
QUORVANE_GUI_TEST_MAIN(AboutDialogTest)
#include "about_dialog_test.moc"
