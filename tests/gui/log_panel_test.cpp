// The log panel and the window side of the sinks: colours and underline, the
// display-language filter, the saved text, the layout, and sink calls from a
// worker thread.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFragment>
#include <QTimer>

#include <chrono>
#include <future>
#include <thread>

#include "app.h"
#include "dialogs/dialog_template.h"
#include "gui_support.h"
#include "log_panel.h"
#include "resources/dialogs/dialog_129.h"
#include "support/fixture.h"

namespace {

struct Run {
    QString text;
    QColor colour;
    bool underline = false;
};

// The text of the control cut into runs of one format.
QList<Run> Runs(const QTextEdit* edit) {
    QList<Run> runs;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            QTextCharFormat format = fragment.charFormat();
            runs.append({fragment.text(), format.foreground().color(), format.fontUnderline()});
        }
    }
    return runs;
}

Run RunStarting(const QTextEdit* edit, const QString& start) {
    for (const Run& run : Runs(edit))
        if (run.text.startsWith(start)) return run;
    return Run{};
}

// Today's colours of a light desktop.
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 134, 37);
const QColor kRed(255, 0, 0);

QColor On(const QTextEdit* log, LogColour kind) {
    return LogColourOn(kind, log->palette().color(QPalette::Base));
}

// A dark desktop's palette for the log: light text on a dark base.
QPalette DarkPalette(const QColor& base) {
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::Text, QColor(0xe0, 0xe0, 0xe0));
    return palette;
}

}  // namespace

class LogPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init() { m_dialog = NewMainWindow(); }
    void cleanup() { m_dialog.reset(); }

    void coloursAndUnderlineFollowTheText_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }

    void coloursAndUnderlineFollowTheText() {
        QFETCH(bool, dark);
        QTextEdit* log = m_dialog->LogDlg()->LogText();
        if (dark) log->setPalette(DarkPalette(QColor(0x20, 0x20, 0x20)));
        const QColor kBlue = On(log, LogColour::kInfo);
        const QColor kGreen = On(log, LogColour::kNote);
        const QColor kRed = On(log, LogColour::kError);
        // Three colours the reader tells apart.
        QVERIFY(kBlue != kGreen && kGreen != kRed && kRed != kBlue);
        LogPair(InfoSink, "Shrinking VTS_01_0.VOB\n", "Traitement de VTS_01_0.VOB\n");
        InfoSink("NOTE: cell 2 kept\n", kFrench);
        InfoSink("WARNING: short VOBU map\n", kFrench);
        InfoSink("ATTENTION: carte courte\n", kFrench);
        InfoSink("Plain text\n", kFrench);
        ErrorSink("Shrinking failed\n", kFrench);

        QVERIFY(!log->toPlainText().contains(QStringLiteral("Shrinking VTS")));
        Run treat = RunStarting(log, QStringLiteral("Traitement de VTS_01_0.VOB"));
        QCOMPARE(treat.colour, kBlue);
        QVERIFY(treat.underline);
        Run note = RunStarting(log, QStringLiteral("NOTE"));
        QCOMPARE(note.colour, kGreen);
        QVERIFY(!note.underline);
        QCOMPARE(RunStarting(log, QStringLiteral("WARNING")).colour, kGreen);
        QCOMPARE(RunStarting(log, QStringLiteral("ATTENTION")).colour, kBlue);
        Run plain = RunStarting(log, QStringLiteral("Plain"));
        QCOMPARE(plain.colour, kBlue);
        QVERIFY(!plain.underline);
        Run error = RunStarting(log, QStringLiteral("Shrinking failed"));
        QCOMPARE(error.colour, kRed);
        QVERIFY(!error.underline);
        QCOMPARE(LastLogText(), std::string("Shrinking failed\n"));
    }

    // Each colour on light and dark bases: today's blue and green where they
    // read (on white), else the same hue, darker on a light base and lighter
    // on a dark one, with a contrast of at least 4.5 to 1.
    void eachColourReadsOnTheBase_data() {
        QTest::addColumn<QColor>("base");
        QTest::addColumn<bool>("darkBase");
        QTest::newRow("white") << QColor(Qt::white) << false;
        QTest::newRow("light grey") << QColor(0xef, 0xef, 0xef) << false;
        const QColor desktop = QApplication::palette().color(QPalette::Base);
        QTest::newRow("this desktop's base")
            << desktop << (ContrastRatio(Qt::white, desktop) > ContrastRatio(Qt::black, desktop));
        QTest::newRow("black") << QColor(Qt::black) << true;
        QTest::newRow("dark grey") << QColor(0x20, 0x20, 0x20) << true;
        QTest::newRow("slate") << QColor(0x2b, 0x30, 0x3b) << true;
        QTest::newRow("mid grey, dark side") << QColor(0x55, 0x55, 0x55) << true;
    }

    void eachColourReadsOnTheBase() {
        QFETCH(QColor, base);
        QFETCH(bool, darkBase);
        const std::pair<LogColour, QColor> kinds[] = {
            {LogColour::kInfo, kBlue}, {LogColour::kNote, kGreen}, {LogColour::kError, kRed}};
        for (const auto& [kind, light] : kinds) {
            const QColor colour = LogColourOn(kind, base);
            const QString name = colour.name() + QStringLiteral(" on ") + base.name();
            QVERIFY2(ContrastRatio(colour, base) >= 4.5, qPrintable(name));
            QVERIFY2(qAbs(colour.hslHue() - light.hslHue()) <= 1, qPrintable(name));
            if (ContrastRatio(light, base) >= 4.5)
                QCOMPARE(colour, light);
            else if (darkBase)
                QVERIFY2(colour.lightness() > light.lightness(), qPrintable(name));
            else
                QVERIFY2(colour.lightness() < light.lightness(), qPrintable(name));
        }
        // On white, the blue and green of today; the red a little darker.
        if (base == QColor(Qt::white)) {
            QCOMPARE(LogColourOn(LogColour::kInfo, base), kBlue);
            QCOMPARE(LogColourOn(LogColour::kNote, base), kGreen);
            QVERIFY(LogColourOn(LogColour::kError, base).lightness() < kRed.lightness());
        }
    }

    void contrastRatiosAreThoseOfRelativeLuminance() {
        QCOMPARE(ContrastRatio(Qt::black, Qt::white), 21.0);
        QCOMPARE(ContrastRatio(Qt::white, Qt::black), 21.0);
        QCOMPARE(ContrastRatio(QColor(0x20, 0x20, 0x20), QColor(0x20, 0x20, 0x20)), 1.0);
        // Pure red on white falls short of 4.5; pure blue is well above it.
        QVERIFY(qAbs(ContrastRatio(kRed, Qt::white) - 4.0) < 0.01);
        QVERIFY(qAbs(ContrastRatio(kBlue, Qt::white) - 8.59) < 0.01);
    }

    void aLeadingLineFeedIsDroppedAndOtherLanguagesLeaveTheLastText() {
        InfoSink("\nFound VOB/CELL ID 1/1 with 3 buttons at sector 0\n", kFrench);
        QCOMPARE(LastLogText(), std::string("Found VOB/CELL ID 1/1 with 3 buttons at sector 0\n"));
        InfoSink("English only\n", kEnglish);
        QCOMPARE(LastLogText(), std::string("Found VOB/CELL ID 1/1 with 3 buttons at sector 0\n"));
        QCOMPARE(ConvertLogText("a\n\nb\n\n\nc", true), std::string("a\r\nb\r\n\r\nc"));
        QCOMPARE(ConvertLogText("a\n\nb", false), std::string("a\n\nb"));
    }

    void savingWritesOneLinePerParagraph() {
        TempDir dir;
        QString path = QString::fromStdString(dir.path() + "/log.txt");
        CLogDlg* panel = m_dialog->LogDlg();
        QVERIFY(panel->SaveTo(path));
        QCOMPARE(ReadFileText(path.toStdString()), std::string());
        InfoSink("A\n", kFrench);
        InfoSink("\n", kFrench);  // a lone line feed is dropped: no empty paragraph
        InfoSink("\n\n", kFrench);
        ErrorSink("B\n", kFrench);
        QVERIFY(panel->SaveTo(path));
        QCOMPARE(ReadFileText(path.toStdString()), std::string("A\n\nB\n"));
        // Longer than any message (a sink keeps 511 bytes): put in directly.
        QTextCursor end(panel->LogText()->document());
        end.movePosition(QTextCursor::End);
        end.insertText(QString(1500, QLatin1Char('x')) + QLatin1Char('\n'));
        QVERIFY(panel->SaveTo(path));
        QCOMPARE(ReadFileText(path.toStdString()), "A\n\nB\n" + std::string(1022, 'x') + "\n");
    }

    void aFileThatCannotBeWrittenIsReportedInEnglishOnly() {
        QString path = QStringLiteral("/nonexistent-folder-quorvane/log.txt");
        DisplayLanguage = kEnglish;
        bool saved = m_dialog->LogDlg()->SaveTo(path);
        DisplayLanguage = kFrench;
        QVERIFY(!saved);
        QVERIFY(m_dialog->LogDlg()->LogText()->toPlainText().contains(
            QStringLiteral("Can't open /nonexistent-folder-quorvane/log.txt for writing")));
    }

    // The log is a fixed-pitch text field, as its template has it; its button
    // is in the face of every other button.
    void theLogIsFixedPitchAndItsButtonInTheProgramsFace() {
        CLogDlg* panel = m_dialog->LogDlg();
        const QFontInfo log(panel->LogText()->font());
        QVERIFY(log.fixedPitch());
        QCOMPARE(panel->LogText()->font().pointSize(), 8);
        QWidget* save = panel->Control(dialog129::kSave);
        const QFontInfo button(save->font());
        QVERIFY(!button.fixedPitch());
        QCOMPARE(button.family(), QFontInfo(ControlFont()).family());
        QCOMPARE(save->font().pointSizeF(), ControlFont().pointSizeF());
    }

    void resizingKeepsTheMarginsAndFrenchSaysSauver() {
        CLogDlg* panel = m_dialog->LogDlg();
        QWidget* text = panel->Control(dialog129::kLogText);
        QWidget* save = panel->Control(dialog129::kSave);
        QCOMPARE(save->objectName(), QStringLiteral("ctl1050"));
        QCOMPARE(qobject_cast<QAbstractButton*>(save)->text(), QStringLiteral("Sauver"));
        panel->resize(600, 400);
        panel->show();
        QTRY_COMPARE(panel->width(), 600);
        const int width = text->width();
        const int fromBottom = panel->height() - save->y();
        QCOMPARE(width, 600 - 2 * text->x());
        panel->resize(700, 450);
        QTRY_COMPARE(text->width(), width + 100);
        QCOMPARE(panel->height() - save->y(), fromBottom);
        QCOMPARE(text->height(), 450 - (5 * text->y()) / 2);
    }

    void aWorkerSinkCallHandsItsTextOverWithoutWaiting() {
        QTextEdit* log = m_dialog->LogDlg()->LogText();
        // The GUI thread serves no events while the worker logs: a sink that
        // waited for it would never return.
        std::future<void> done = std::async(std::launch::async, [] {
            char text[64];
            for (int i = 0; i < 50; ++i) {
                std::snprintf(text, sizeof text, "message %02d\n", i);
                InfoSink(text, kFrench);
            }
        });
        const bool returned = done.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
        // A sink that waited for the GUI thread is let go before failing, so
        // that the test ends instead of hanging.
        while (!returned && done.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents();
        QVERIFY2(returned, "the sink waited for the GUI thread");
        QCOMPARE(LastLogText(), std::string("message 49\n"));
        QVERIFY(!log->toPlainText().contains(QStringLiteral("message")));
        QTRY_VERIFY(log->toPlainText().contains(QStringLiteral("message 49")));
        QString expected;
        for (int i = 0; i < 50; ++i)
            expected += QStringLiteral("message %1\n").arg(i, 2, 10, QChar('0'));
        QCOMPARE(log->toPlainText(), expected);
        // A text from the GUI thread queues behind the worker's pending ones.
        std::async(std::launch::async, [] { InfoSink("worker first\n", kFrench); }).wait();
        InfoSink("gui second\n", kFrench);
        QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("worker first\ngui second\n")));
    }

    void nothingIsHandedOnOnceClosingHasBegun() {
        QTextEdit* log = m_dialog->LogDlg()->LogText();
        std::async(std::launch::async, [] { InfoSink("queued before\n", kFrench); }).wait();
        LogSuppressed = true;
        std::async(std::launch::async, [] { InfoSink("after\n", kFrench); }).wait();
        ErrorSink("gui after\n", kFrench);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(log->toPlainText(), QString());
        QCOMPARE(LastLogText(), std::string("queued before\n"));
        LogSuppressed = false;
    }

    // Last: Qt's French texts, once installed, stay for the process. The
    // desktop's save dialog of the log, as "Sauver" opens it, is French
    // throughout, its buttons (Qt's own texts) included.
    void theSaveDialogIsFrenchQtsOwnButtonsIncluded() {
        if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) +
                               QStringLiteral("/qtbase_fr.qm"))) {
            if (qgetenv("CI") == "true") QFAIL("qt6-translations-l10n is not installed");
            QSKIP("qt6-translations-l10n is not installed");
        }
        DisplayLanguage = kFrench;
        InstallQtTranslations();
        SetUserPrompts(nullptr);  // the desktop's own dialog
        CLogDlg panel;
        panel.show();
        QString title, filter;
        QStringList buttons;
        QTimer::singleShot(0, this, [&] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* chooser = qobject_cast<QFileDialog*>(widget);
                if (chooser == nullptr || !chooser->isVisible()) continue;
                title = chooser->windowTitle();
                filter = chooser->selectedNameFilter();
                for (QAbstractButton* b : chooser->findChildren<QAbstractButton*>())
                    if (!b->text().isEmpty()) buttons << b->text();
                chooser->reject();
            }
        });
        QTest::mouseClick(panel.Button(dialog129::kSave), Qt::LeftButton);
        QCOMPARE(title, QStringLiteral("Enregistrer sous"));  // Qt's own title
        QCOMPARE(filter, QStringLiteral("All Files (*)"));
        QVERIFY2(buttons.contains(QStringLiteral("&Enregistrer")) ||
                     buttons.contains(QStringLiteral("Enregistrer")),
                 qPrintable(buttons.join(QLatin1Char('|'))));
        QVERIFY2(buttons.contains(QStringLiteral("&Annuler")) ||
                     buttons.contains(QStringLiteral("Annuler")),
                 qPrintable(buttons.join(QLatin1Char('|'))));
    }

private:
    std::unique_ptr<CQuorvaneDlg> m_dialog;
};

QUORVANE_GUI_TEST_MAIN(LogPanelTest)
#include "log_panel_test.moc"
