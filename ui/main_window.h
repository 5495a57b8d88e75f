// The main window (dialog 102): loads a DVD folder, starts and aborts the
// Process job, runs Restore and the tools, keeps the buttons in step with the
// program's state on a 200 ms timer, and owns the side panels.
#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "dialogs/dialog_template.h"
#include "preview/frame_select_state.h"
#include "tool_paths.h"

class CAdvancedDlg;
class CFrameSelectDlg;
class CJobSummaryDlg;
struct JobSummaryFacts;
class CLogDlg;
class CMenuProcessor;
class QEventLoop;

class CQuorvaneDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CQuorvaneDlg(QWidget* parent = nullptr);
    ~CQuorvaneDlg() override;

    // The initialisation of the window; the constructor runs it, after which
    // the command line (m_cmdLinePath, m_cmdLineVob) is applied by
    // ApplyCommandLine.
    void ApplyCommandLine();

    // A DVD folder, or a DVD-Video image: the image is copied into a working
    // folder beside the new image asked for, and a job on it ends by writing
    // that new image; the image itself is only read.
    void LoadDvd(const std::string& path);
    // The image the DVD was opened from and the new image a job writes, or
    // empty.
    std::string OpenImagePath() const;
    std::string NewImagePath() const;
    void UpdateControls();
    void ApplyFrenchLabels();
    void OnTimer();
    void OnProcess();
    void OnRestore();

    CLogDlg* LogDlg() const { return m_pLogDlg.get(); }
    CAdvancedDlg* AdvancedDlg() const { return m_pAdvancedDlg.get(); }
    CFrameSelectDlg* FrameSelectDlg() const { return m_pFrameSelectDlg.get(); }
    CJobSummaryDlg* JobSummaryDlg() const { return m_pJobSummaryDlg.get(); }
    CMenuProcessor* Engine() const { return m_pEngine; }
    bool IsProcessing() const { return m_bProcessing; }
    bool HasFailed() const { return m_bFailed; }
    bool IsClosed() const { return m_bClosed; }
    const std::string& IniPath() const { return m_iniPath; }
    CToolPaths& ToolPaths() { return m_paths; }
    // The tooltip of a control in the display language (empty for none).
    QString ToolTipText(int id) const;

    bool m_bHasCmdLinePath = false;
    std::string m_cmdLinePath;
    int m_cmdLineVob = -1;

signals:
    // The worker's job has ended and the window is idle again (not sent when
    // the job ends during closing).
    void jobFinished(int result);
    // A DVD load has ended.
    void dvdLoaded();

protected:
    void done(int result) override;
    void showEvent(QShowEvent* event) override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void BindCommands();
    void AddLanguageActions();
    void AddShortcuts();
    // Saves the display language for the next start and says so.
    void ChooseLanguage(int language);
    void ApplyToolTips();
    void OnOpen();
    void OnToggleLog();
    void OnToggleAdvanced();
    void OnKeepAudio();
    void OnAbout();
    void OnShrinkTool();
    void OnPlayer();
    void OnUserTool(int id);
    void OnOpenDvdFiles();
    // Checks the loaded DVD without changing it; the findings go to the log.
    void OnVerify();
    void OnEditSettings();
    void ProcessThreadProc();
    // A job that ran is summed up in the summary window. `tellOutcome`: it
    // did not succeed; the status line and the summary say what it did.
    void OnJobEnded(int result, bool tellOutcome);
    void ClosingSequence();
    // Closing during a job: asks whether to stop it and quit. True for Yes.
    bool ConfirmStopAndQuit();
    void WaitForWorker();

    // The folder part of LoadDvd.
    void LoadFolder(const std::string& path);
    void LoadImage(const std::string& image);
    // `work` on the worker thread, the window as during a job (Abort asks it
    // to stop through the engine's abort request); then `done` with its
    // answer on the GUI thread, unless the window is closing.
    void RunInBackground(std::function<bool()> work, std::function<void(bool)> done);
    void OnBackgroundEnded(bool ok, const std::function<void(bool)>& done);
    // After a job on an image: the new image written from the working copy.
    void WriteNewImage();

    void LoadSettings();
    void SaveSettings();
    // The panels saved open come up once the main window is on screen.
    void ShowSavedPanels();
    // The frame-selection window's rectangle for a job: beside the main
    // window until the user has placed it, on a screen of this desktop.
    void PlaceFrameSelect();
    bool FrameSelectPlaced() const;
    // The frame-selection window's position for a frame of that size.
    QPoint FrameSelectPosition(const QRect& frame);
    std::string ReadLastDvd() const;
    void RememberLastDvd(const std::string& folder);

    std::unique_ptr<CLogDlg> m_pLogDlg;
    std::unique_ptr<CAdvancedDlg> m_pAdvancedDlg;
    std::unique_ptr<CFrameSelectDlg> m_pFrameSelectDlg;
    std::unique_ptr<CJobSummaryDlg> m_pJobSummaryDlg;
    // The summary of a job that ended while the closing question was up.
    std::unique_ptr<JobSummaryFacts> m_pPendingSummary;
    QElapsedTimer m_jobClock;
    CMenuProcessor* m_pEngine = nullptr;
    std::atomic<bool> m_bProcessing{false};
    std::atomic<bool> m_bFailed{false};
    QTimer m_timer;
    std::mutex m_lock;
    std::string m_iniPath;
    CToolPaths m_paths;
    QString m_toolTipNames[5];

    std::thread m_worker;
    bool m_bWorkerRunning = false;
    bool m_bClosing = false;
    bool m_bAskingToClose = false;
    bool m_bClosed = false;
    bool m_bLogOpenAtStart = false;
    bool m_bAdvancedOpenAtStart = false;
    bool m_bPanelsShown = false;
    bool m_bFrameSelectPlaced = false;
    QPoint m_ptFrameSelectBeside;
    QEventLoop* m_pClosingLoop = nullptr;
    // A DVD opened from an image: the image, the new one to write, the
    // working copy (removed with it) and the image's volume label.
    struct OpenImage;
    std::unique_ptr<OpenImage> m_pImage;
    std::unique_ptr<OpenImage> m_pImageComing;  // being copied out
};

// The file-name part of a path, without folder and extension.
std::string ToolDisplayName(const std::string& path);
