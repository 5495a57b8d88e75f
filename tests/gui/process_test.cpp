// The Process job through the window's worker: Process and Abort, the
// progress tick, the state of the buttons while it runs, Restore, and closing
// the window during a job.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTextEdit>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "dialog_template.h"
#include "engine/vob/cell.h"
#include "gui_support.h"
#include "job_gate.h"
#include "log_panel.h"
#include "platform/profile.h"
#include "resources/dialogs/dialog_102.h"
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
        const std::string loaded = dialog->Engine()->m_szDvdPath;
        CloseGate(dialog->Engine());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);

        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QTRY_VERIFY(GateReached());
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
        QCOMPARE(dialog->Engine()->m_szDvdPath, loaded);

        OpenGate();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(!dialog->IsProcessing());
        QVERIFY(!dialog->HasFailed());
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Démarrer"));
        QCOMPARE(dialog->LogDlg()->windowTitle(), QStringLiteral("Log"));
        QCOMPARE(dialog->Engine()->m_nSectorsDone.load(), 0);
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

    void abortEndsTheJobAsAFailure() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        dialog->show();
        dialog->LoadDvd(dvd.videoTs());
        dialog->OnTimer();
        CloseGate(dialog->Engine());
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QTRY_VERIFY(GateReached());
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);  // Annuler
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Annuler"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), -1);
        QVERIFY(dialog->HasFailed());
        QCOMPARE(dialog->Engine()->m_bAbort.load(), 0);
        QCOMPARE(ButtonOf(*dialog, kProcess)->text(), QStringLiteral("Démarrer"));
        dialog->OnTimer();
        QLineEdit* status = StatusOf(*dialog);
        QVERIFY2(status->text().contains(QStringLiteral("Traitement interrompu par l'utilisateur")),
                 qPrintable(status->text()));
        QCOMPARE(status->palette().color(QPalette::Text), QColor(255, 0, 0));
        // Restore clears the failure: the status line turns black.
        QVERIFY(ButtonOf(*dialog, kRestore)->isEnabled());
        QTest::mouseClick(ButtonOf(*dialog, kRestore), Qt::LeftButton);
        dialog->OnTimer();
        QCOMPARE(status->palette().color(QPalette::Text), QColor(0, 0, 0));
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
        QTest::mouseClick(ButtonOf(*dialog, kProcess), Qt::LeftButton);
        QTRY_VERIFY(GateReached());
        // The worker stays in the engine until closing sets the abort flag;
        // closing must then wait for it without blocking the events the
        // worker's end is reported by.
        dialog->close();
        QVERIFY(dialog->IsClosed());
        QVERIFY(!dialog->isVisible());
        QVERIFY(g_pMenuProcessor == nullptr);
        QVERIFY(dialog->LogDlg() == nullptr);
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
