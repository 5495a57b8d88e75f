// The Process job on a worker thread: the Process / Abort button, the worker,
// the 200 ms progress tick and the wait of the closing window.
#include <QEventLoop>
#include <QLineEdit>
#include <QMetaObject>
#include <QPalette>
#include <QProgressBar>

#include <cstdint>
#include <system_error>

#include "advanced_panel.h"
#include "dialogs/language_text.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/scan_report.h"
#include "job_messages.h"
#include "job_summary.h"
#include "log_panel.h"
#include "log_sinks.h"
#include "main_window.h"
#include "open_image.h"
#include "preview/frame_select_dlg.h"
#include "resources/dialogs/dialog_102.h"

namespace {}  // namespace

void CQuorvaneDlg::OnProcess() {
    if (m_bClosing || m_bClosed) return;
    if (m_bProcessing) {
        m_pEngine->RequestAbort();  // the button keeps its label until the job has ended
        // A cell asked about ends as the dialog's own Abort ends it.
        if (m_pFrameSelectDlg && m_pFrameSelectDlg->IsRunning()) m_pFrameSelectDlg->OnCancel();
        return;
    }
    ClearLogControl();
    PlaceFrameSelect();
    SetControlText(dialog102::kProcess, DisplayText("Abort", "Annuler"));
    if (m_pAdvancedDlg) m_pAdvancedDlg->EnableControls(false);
    m_bProcessing = true;
    if (m_worker.joinable()) m_worker.join();
    m_jobClock.start();
    ResetLogCounts();
    m_bWorkerRunning = true;
    try {
        m_worker = std::thread([this] { ProcessThreadProc(); });
    } catch (const std::system_error&) {
        m_bWorkerRunning = false;
        m_bFailed = true;
        LogPair(ErrorSink, "Can't start the processing thread\n",
                "Impossible de démarrer le traitement\n");
        OnJobEnded(-1, false);  // no job ran: the message above says it all
    }
}

void CQuorvaneDlg::ProcessThreadProc() {
    m_bFailed = false;
    // Every job starts with the frame-selection dialog enabled.
    if (m_pFrameSelectDlg) m_pFrameSelectDlg->m_bAutoMode = 0;
    int result = -1;
    bool failed = false;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A menu whose IFO could not be patched, left out while the others
        // went into place, fails the job too.
        failed = !Succeeded(m_pEngine->Process());
        result = failed ? -1 : 0;
        if (failed) m_bFailed = true;
    }
    // Handed to the GUI thread without waiting for it: a closing window that
    // waits for this job serves its events meanwhile.
    QMetaObject::invokeMethod(
        this, [this, result, failed] { OnJobEnded(result, failed); }, Qt::QueuedConnection);
}

void CQuorvaneDlg::OnJobEnded(int result, bool tellOutcome) {
    if (m_worker.joinable()) m_worker.join();  // it has nothing left to do but return
    m_bWorkerRunning = false;
    if (m_bClosing || m_bClosed || LogSuppressed) {
        if (m_pClosingLoop != nullptr) m_pClosingLoop->quit();
        return;
    }
    if (m_pLogDlg) m_pLogDlg->setWindowTitle(QStringLiteral("Log"));
    m_pEngine->ClearAbortRequest();
    if (m_pAdvancedDlg) m_pAdvancedDlg->EnableControls(true);
    m_bProcessing = false;
    SetControlText(dialog102::kProcess, DisplayText("Process", "Démarrer"));
    // A job that ran; one whose worker could not start has its message.
    const bool ran = result == 0 || tellOutcome;
    // Taken before the status line's account below adds to the log.
    JobSummaryFacts summary;
    if (ran)
        summary =
            GatherJobSummary(*m_pEngine, tellOutcome, m_jobClock.elapsed(), CountedLogMessages());
    if (tellOutcome) {
        // The status line shows the last message: this account, in red.
        const QString outcome = JobOutcomeText(*m_pEngine, DisplayLanguage);
        const std::string line = outcome.toStdString() + "\n";
        ErrorSink(line.c_str(), DisplayLanguage);
    }
    if (ran && m_pJobSummaryDlg) {
        // Asked meanwhile whether to stop and quit: the answer decides.
        if (m_bAskingToClose)
            m_pPendingSummary = std::make_unique<JobSummaryFacts>(std::move(summary));
        else
            m_pJobSummaryDlg->ShowSummary(summary);
    }
    // A job on the copy of an image ends with the new image, written as
    // the next step on the worker; a job that did not succeed writes none.
    if (m_pImage && result == 0 && !tellOutcome) {
        WriteNewImage();
    } else if (m_pImage && ran) {
        LogPair(ErrorSink, "The image %s was not written.\n", "L'image %s n'a pas été écrite.\n",
                m_pImage->output.c_str());
    }
    emit jobFinished(result);
}

void CQuorvaneDlg::WaitForWorker() {
    if (!m_bWorkerRunning) return;
    // The worker's last act is a queued call to OnJobEnded, which ends this
    // loop; the window keeps painting and the worker never waits on it.
    QEventLoop loop;
    m_pClosingLoop = &loop;
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    m_pClosingLoop = nullptr;
}

void CQuorvaneDlg::OnTimer() {
    if (m_bClosed || m_pEngine == nullptr) return;
    const JobProgress progress = m_pEngine->Progress();
    // The bar is empty between jobs: a job's count runs only while it is busy.
    const std::int64_t done = m_bProcessing && progress.busy ? progress.sectorsDone : 0;
    const std::int64_t toDo = progress.sectorsToDo;
    if (QProgressBar* bar = Progress(dialog102::kProgress))
        bar->setValue(static_cast<int>(done * 100 / (toDo + 1)));
    std::string status = LastLogText();
    for (char& c : status)
        if (c == '\r' || c == '\n') c = ' ';
    if (m_bProcessing && !progress.currentVobPath.empty() && m_pLogDlg) {
        std::string name = MenuVobFileName(progress.currentVob);
        const QString caption = DisplayText("Processing %1", "Traitement de %1");
        m_pLogDlg->setWindowTitle(caption.arg(QString::fromUtf8(name.c_str())));
    }
    UpdateControls();
    if (QLineEdit* line = Edit(dialog102::kStatus)) {
        QString text = QString::fromUtf8(status.c_str());
        if (line->text() != text) {
            line->setText(text);
            line->setCursorPosition(0);  // a long message shows its beginning
        }
        // The window's own text colour; after a failure, a red that reads on
        // the line's base colour.
        if (m_bFailed) {
            const QColor red =
                LogColourOn(LogColour::kError, line->palette().color(QPalette::Base));
            if (line->palette().color(QPalette::Text) != red) {
                QPalette palette;  // the text colour alone: the rest is inherited
                palette.setColor(QPalette::Text, red);
                line->setPalette(palette);
            }
        } else if (line->testAttribute(Qt::WA_SetPalette)) {
            line->setPalette(QPalette());
        }
    }
}
