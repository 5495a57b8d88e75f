// The frame-selection dialog (dialog 143): for each menu cell that qualifies,
// the user picks the I-frame that becomes the cell's still picture, keeps the
// cell animated, kills it, aborts the job, or lets the engine choose for the
// rest of the menu VOB. The engine asks on its worker thread; the dialog runs
// on the GUI thread, shown application-modal without a nested event loop, and
// the worker waits for its answer. The GUI thread never waits for the worker.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "dialogs/dialog_template.h"
#include "frame_select_state.h"

class CMenuProcessor;
class PreviewWindow;
class QSlider;

class CFrameSelectDlg : public CTemplateDialog, public CFrameSelectState {
    Q_OBJECT

public:
    // `engine` is the engine whose cells are asked about; it outlives the dialog.
    explicit CFrameSelectDlg(CMenuProcessor* engine, QWidget* parent = nullptr);
    ~CFrameSelectDlg() override;

    // The engine's frame-selection callback: with ManualSelect off the
    // automatic choice, otherwise the dialog's answer. Any thread.
    static int FrameSelectCallback(int vobId, int cellId, int firstSector, int lastSector,
                                   int autoSector, int cellSectors, int buttonless);
    // One call, on any thread; from the GUI thread itself the run is waited for
    // in a local event loop.
    int Ask(const FrameSelectCall& call);

    // GUI thread: starts a run; `answered` gets the answer when it ends.
    void StartRun(std::function<void(int)> answered);
    bool IsRunning() const { return m_bRunning; }
    // The main window closes: a run in progress ends as Abort does, and every
    // later call is answered with the engine's own choice, without a window.
    void EndForClosing();

    // Where the window's frame goes once its size for the cell is known (the
    // picture's shape decides its height): given the frame at the saved
    // position, the position to use. Unset: the saved position.
    std::function<QPoint(const QRect& frame)> m_fnPlaceFrame;

    // The handlers, as the controls and keys call them.
    void OnOK();
    void OnCancel();
    void OnAuto();
    void OnKeep();
    void OnKill();
    void OnStepBack();
    void OnStepForward();
    void OnFirstFrame();
    void OnLastFrame();
    void OnSliderMoved();

    // The tooltip of a control for the current cell, in the display language.
    QString ToolTipText(int id) const;

    QSlider* m_slider = nullptr;
    QWidget* m_hPreview = nullptr;
    PreviewWindow* m_pPreview = nullptr;

signals:
    void runStarted();
    void runEnded(int answer);

protected:
    int FrameOnDisplay() override;
    bool PreTranslateKey(QKeyEvent* event) override;
    void accept() override;
    void reject() override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void OnInitDialog();
    void SetRunTimeLabels();
    void ApplyToolTips();
    void Sync();
    void StoreRect();
    void EndRun();

    CMenuProcessor* m_pEngine;
    // The engine's path of the menu VOB in hand, for the call in progress.
    std::string m_vobPathText;
    std::function<void(int)> m_answered;
    bool m_bRunning = false;
    std::atomic<bool> m_bClosing{false};
};

// The one frame-selection dialog, created by the main window.
extern CFrameSelectDlg* g_pFrameSelectDlg;
