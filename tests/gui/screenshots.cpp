// Renders the main window (with a fixture DVD loaded), the log panel, the
// advanced options panel, the frame selection window, the job summary, the
// tool paths dialog and the About dialog to PNG files in the folder given as
// the first argument, and the main window above its log panel after a job, as
// one picture. Not a test: a tool to look at the windows. The windows take the
// desktop's palette: a dark theme (QT_QPA_PLATFORMTHEME) gives dark pictures.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QPainter>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

#include <clocale>

#include "about_dialog.h"
#include "advanced_panel.h"
#include "app.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "job_summary.h"
#include "log_panel.h"
#include "log_sinks.h"
#include "main_window.h"
#include "paths_dialog.h"
#include "preview/frame_select_dlg.h"
#include "preview/preview_window.h"
#include "preview/vob_index.h"
#include "scripted_prompts.h"
#include "support/fixture.h"

namespace {

// `top` above `bottom`, left-aligned, a gap of the palette's mid colour
// between them and beside the narrower one.
QPixmap Stacked(const QPixmap& top, const QPixmap& bottom) {
    constexpr int kGap = 8;
    QPixmap both(qMax(top.width(), bottom.width()), top.height() + kGap + bottom.height());
    both.fill(QApplication::palette().color(QPalette::Mid));
    QPainter painter(&both);
    painter.drawPixmap(0, 0, top);
    painter.drawPixmap(0, top.height() + kGap, bottom);
    return both;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    CQuorvaneApp theApp;
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(out);
    TempDvd dvd("ntsc_multi");
    {
        CQuorvaneDlg dialog;
        dialog.m_bHasCmdLinePath = true;
        dialog.m_cmdLinePath = dvd.videoTs();
        dialog.ApplyCommandLine();
        dialog.show();
        dialog.LogDlg()->show();
        dialog.AdvancedDlg()->show();
        dialog.OnTimer();
        QApplication::processEvents();
        dialog.grab().save(out + "/main_window.png");
        dialog.LogDlg()->grab().save(out + "/log_panel.png");
        dialog.AdvancedDlg()->grab().save(out + "/advanced_panel.png");

        // The frame selection window as a job shows it for a cell of
        // VTS_03_0.VOB, on its third I-frame.
        CMenuProcessor* engine = dialog.Engine();
        const std::string vob = dvd.videoTs() + "/VTS_03_0.VOB";
        engine->SetVobInHand(3, vob);
        VobIndex index;
        index.Open(vob);
        CFrameSelectDlg* frames = dialog.FrameSelectDlg();
        QObject::connect(frames, &CFrameSelectDlg::runStarted, frames, [&] {
            QTimer::singleShot(0, [&] {
                frames->m_pPreview->WaitIdle();
                QApplication::processEvents();
                frames->grab().save(out + "/frame-selection.png");
                frames->OnKeep();
            });
        });
        ManualSelect = 1;
        CFrameSelectDlg::FrameSelectCallback(1, 1, index.IFrame(0).sector - 1,
                                             index.IFrame(index.IFrameCount() - 1).sector,
                                             index.IFrame(2).sector, 717, 0);
        ManualSelect = 0;
        engine->SetVobInHand(3, "");

        // The summary of a whole job, its stills read.
        QEventLoop job;
        QObject::connect(&dialog, &CQuorvaneDlg::jobFinished, &job, &QEventLoop::quit);
        dialog.OnProcess();
        job.exec();
        CJobSummaryDlg* summary = dialog.JobSummaryDlg();
        while (summary->ReadingStills())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int pass = 0; pass < 3; ++pass)  // the layout of the stills added last
            QApplication::processEvents();
        summary->grab().save(out + "/job_summary.png");
        dialog.close();
    }
    {
        // A whole job on the sample DVD, the log coloured as it goes.
        TempDvd job("ntsc_multi");
        // The closing question, were it asked, is answered without a box.
        ScriptedPrompts noBoxes;
        noBoxes.stopAndQuit = false;
        SetUserPrompts(&noBoxes);
        // The window closed before this one stopped the log for good, as
        // closing does; this one has a log of its own.
        LogSuppressed = false;
        CQuorvaneDlg dialog;
        dialog.LoadDvd(job.videoTs());
        dialog.show();
        dialog.LogDlg()->show();
        QEventLoop loop;
        QObject::connect(&dialog, &CQuorvaneDlg::jobFinished, &loop, &QEventLoop::quit);
        dialog.OnProcess();
        loop.exec();
        dialog.OnTimer();
        QApplication::processEvents();
        Stacked(dialog.grab(), dialog.LogDlg()->grab()).save(out + "/main_window_log.png");
        dialog.close();
        SetUserPrompts(nullptr);
    }
    {
        CToolPaths paths;
        paths.m_szShrink = "/opt/shrink/bin/dvd-shrink";
        paths.m_szPreview = "/usr/bin/dvd-player";
        paths.m_szToolPath[0] = "/usr/local/bin/menu-check";
        CPathsDlg dialog(paths);
        dialog.ShowPaths();
        dialog.show();
        QApplication::processEvents();
        dialog.grab().save(out + "/tool-paths.png");
    }
    {
        CAboutDlg dialog;
        dialog.show();
        // The credits as they stand once typed.
        for (qsizetype i = 0; i < CAboutDlg::AboutText(DisplayLanguage).size(); ++i)
            dialog.OnTimer();
        QApplication::processEvents();
        dialog.grab().save(out + "/about.png");
    }
    return 0;
}
