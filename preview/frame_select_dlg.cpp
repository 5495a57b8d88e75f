/*
 * Shows one menu cell at a time in a preview and turns the user's button or key into the number
 * the engine gets back. A call enters at FrameSelectCallback, usually on the engine's thread; Ask
 * stores its arguments, queues StartRun to the GUI thread and blocks until the answer comes.
 * StartRun builds a fresh preview and shows the window, and the handlers that finish a cell meet
 * in EndRun, which takes the answer, removes the preview and then releases the caller. Handlers do
 * nothing unless m_bRunning is set, because the preview widget exists only during a run. The
 * call's arguments are shared between both threads without a lock, which works because the caller
 * waits while the dialog uses them.
 */
#include "frame_select_dlg.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QSlider>
#include <QThread>

#include <cstdio>
#include <future>

#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "dialogs/window_placement.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/scan_report.h"
#include "preview_window.h"
#include "resources/dialogs/dialog_143.h"

using namespace dialog143;

// The constructor does not set this. While it is null, FrameSelectCallback answers with the
// automatic sector.
CFrameSelectDlg* g_pFrameSelectDlg = nullptr;

namespace {

// Set while the dialog resizes itself to the picture's height.
bool g_bResizeGuard = false;

constexpr float kInitialZoom = 0.9f;
constexpr float kFollowAspect = -1.0f;
// Outer width minus the picture's width, and outer height minus the picture's
// height, of a dialog that fits its picture.
constexpr int kWidthAroundPicture = 15;
constexpr int kHeightAroundPicture = 60;
const QColor kOutlineColour(0, 255, 0);

struct ToolTip {
    int id;
    const char* english;
    const char* french;
};
// kOk and kAuto are absent because their texts depend on whether the cell has buttons; ToolTipText
// handles those two before it searches here.
constexpr ToolTip kToolTips[] = {
    {kAbort, "Abort processing", "Annuler le traitement"},
    {kKeep, "Keep this cell animated (don't shrink)", "Garder la cellule intacte"},
    {kSlider, "Move the slider to the desired frame and click OK", "Choisir l'image dans le menu."},
    {kBack, "Move one I-frame left", "Reculer d'une image."},
    {kForward, "Move one I-frame right", "Avancer d'une image"},
    {kFirst, "Go to the first I-frame where the cell's buttons are shown",
     "Retourner à la première image"},
    {kLast, "Go to the last I-frame of the cell", "Aller à la dernière image"},
};

}  // namespace

CFrameSelectDlg::CFrameSelectDlg(CMenuProcessor* engine, QWidget* parent)
    : CTemplateDialog(kTemplate, parent), m_pPreview(new PreviewWindow), m_pEngine(engine) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    m_slider = Slider(kSlider);
    OnCommand(kOk, [this] { OnOK(); });
    OnCommand(kAbort, [this] { OnCancel(); });
    OnCommand(kAuto, [this] { OnAuto(); });
    OnCommand(kKeep, [this] { OnKeep(); });
    OnCommand(kBack, [this] { OnStepBack(); });
    OnCommand(kForward, [this] { OnStepForward(); });
    OnCommand(kFirst, [this] { OnFirstFrame(); });
    OnCommand(kLast, [this] { OnLastFrame(); });
    // Every move of the thumb, by mouse or keyboard, tracking included.
    connect(m_slider, &QSlider::sliderMoved, this, [this] { OnSliderMoved(); });
    // Keyboard and page steps arrive here before the slider's value is updated, so OnSliderMoved
    // reads sliderPosition() and not value().
    connect(m_slider, &QSlider::actionTriggered, this, [this] { OnSliderMoved(); });
    connect(m_slider, &QSlider::sliderReleased, this, [this] { OnSliderMoved(); });
}

CFrameSelectDlg::~CFrameSelectDlg() {
    delete m_hPreview;
    m_hPreview = nullptr;
    delete m_pPreview;
    if (g_pFrameSelectDlg == this) g_pFrameSelectDlg = nullptr;
}

// Static, so that the engine can call it as a plain function; the global pointer leads to the
// dialog. An answer given here without the dialog is not recorded among the remembered choices.
int CFrameSelectDlg::FrameSelectCallback(int vobId, int cellId, int firstSector, int lastSector,
                                         int autoSector, int cellSectors, int buttonless) {
    CFrameSelectDlg* dialog = g_pFrameSelectDlg;
    if (ManualSelect == 0 || dialog == nullptr) return autoSector;
    return dialog->Ask(FrameSelectCall{vobId, cellId, firstSector, lastSector, autoSector,
                                       cellSectors, buttonless});
}

// Blocks until the cell is answered. BeginCall keeps a pointer to the local title buffer, which
// OnInitDialog reads while this function is still waiting.
int CFrameSelectDlg::Ask(const FrameSelectCall& call) {
    char title[kFrameSelectTitleSize];
    FormatTitle(call, DisplayLanguage, title, sizeof title);
    // The path is kept for the call; it changes only from one menu VOB to the next.
    const JobProgress progress = m_pEngine->Progress();
    if (progress.currentVobPath != m_vobPathText) m_vobPathText = progress.currentVobPath;
    BeginCall(call, progress.currentVob, title,
              m_vobPathText.empty() ? nullptr : m_vobPathText.c_str());
    // The flag is atomic because the GUI thread sets it while the engine's thread may be reading
    // it here.
    if (m_bClosing) return call.autoSector;
    // Tested only after BeginCall, which switches auto mode off when the menu VOB has changed. In
    // auto mode the answer needs no preview, so it is found on the calling thread.
    if (m_bAutoMode != 0) return ResolveOutcome();
    // On the GUI thread a queued StartRun could not execute while this function blocks on a
    // future, so a local event loop does the waiting.
    if (QThread::currentThread() == thread()) {
        int answer = call.autoSector;
        QEventLoop loop;
        StartRun([&](int a) {
            answer = a;
            loop.quit();
        });
        // When StartRun answers at once because the dialog is closing, quit() has already been
        // called and has no effect on a loop not yet started; exec() would then not return.
        if (m_bRunning) loop.exec();
        return answer;
    }
    // The worker waits; the GUI thread runs the dialog from its own event loop.
    std::promise<int> promise;
    std::future<int> answer = promise.get_future();
    // Capturing the promise by reference is possible because this thread stays in get(), keeping
    // the promise alive, until the run sets the value.
    QMetaObject::invokeMethod(
        this, [this, &promise] { StartRun([&promise](int a) { promise.set_value(a); }); },
        Qt::QueuedConnection);
    return answer.get();
}

// Checks m_bClosing again, since the main window may have closed between Ask's own test and the
// moment this queued call executes. The answer is then the start sector, which BeginCall set to
// the engine's choice.
void CFrameSelectDlg::StartRun(std::function<void(int)> answered) {
    if (m_bClosing || m_bRunning) {
        answered(m_nStartSector);
        return;
    }
    m_answered = std::move(answered);
    m_bRunning = true;
    OnInitDialog();
    // Not modal: the main window (its Abort button, its close box) and the log
    // stay usable while a cell is asked about; the dialog, a window of the
    // main window, stays above it.
    show();
    raise();
    activateWindow();
    emit runStarted();
}

void CFrameSelectDlg::EndForClosing() {
    // Set before OnCancel, which releases the waiting engine thread: if that thread asks about
    // another cell at once, Ask must already see the flag.
    m_bClosing = true;
    if (m_bRunning) OnCancel();
}

// Done for each run, since the next cell may differ in having buttons. Only the caption of kOk
// changes with that; OnOK takes the same path under either caption.
void CFrameSelectDlg::SetRunTimeLabels() {
    if (InFrench()) {
        SetControlText(kOk, m_bButtonless ? QStringLiteral("Tue") : QStringLiteral("OK"));
        SetControlText(kAbort, QStringLiteral("Annul."));
        SetControlText(kAuto, QStringLiteral("Auto."));
        SetControlText(kKeep, QStringLiteral("Garder"));
    } else {
        SetControlText(kOk, m_bButtonless ? QStringLiteral("Kill") : QStringLiteral("Shrink"));
        SetControlText(kAbort, QStringLiteral("Abort"));
        SetControlText(kAuto, QStringLiteral("Auto."));
        SetControlText(kKeep, QStringLiteral("Keep"));
    }
}

QString CFrameSelectDlg::ToolTipText(int id) const {
    if (id == kOk && m_bButtonless)
        return DisplayText("Shrink and kill the cell (it has no buttons and is useless)",
                           "Enlever complêtement cette cellule (elle n'a pas de boutons et ne "
                           "sert à rien)");
    if (id == kOk)
        return DisplayText("Select current frame and continue processing",
                           "Choisir l'image courante et continuer le traitement");
    if (id == kAuto && m_bButtonless)
        return DisplayText("Kill this cell, and switch to automatic mode for this VTS",
                           "Enlever la cellule puis continuer en mode automatique");
    if (id == kAuto)
        return DisplayText("Select current frame, and switch to automatic mode for this VTS",
                           "Choisir l'image courante puis continuer en mode automatique");
    for (const ToolTip& tip : kToolTips)
        if (tip.id == id) return DisplayText(tip.english, tip.french);
    // An id without a tip gets an empty string, which leaves the control without a tooltip.
    return QString();
}

void CFrameSelectDlg::ApplyToolTips() {
    for (int id : {kOk, kAbort, kAuto, kKeep, kSlider, kBack, kForward, kFirst, kLast})
        if (QWidget* control = Control(id)) control->setToolTip(ToolTipText(id));
}

void CFrameSelectDlg::OnInitDialog() {
    SetRunTimeLabels();
    ApplyToolTips();
    delete m_hPreview;
    m_hPreview = m_pPreview->Create(this, kInitialZoom, kFollowAspect, kPreviewX, kPreviewY, true,
                                    true, NoOverlayMode != 0);
    m_pPreview->ShowButtonOutlines(true, kOutlineColour);
    m_pPreview->Open(m_pszVobPath != nullptr ? m_pszVobPath : "", true, true);
    m_pPreview->WaitIdle();
    setWindowTitle(QString::fromUtf8(m_pszTitle != nullptr ? m_pszTitle : ""));
    {
        // With signals blocked, adjusting the slider from code cannot come back as OnSliderMoved
        // and start a seek.
        QSignalBlocker quiet(m_slider);
        m_slider->setRange(m_nFirstSector, m_nLastSector);
    }
    // Reset for each run, so that a kill or keep from the previous cell does not decide this one.
    // The remembered choice must be applied before the slider and the seek below, which both use
    // m_nStartSector: with an automatic sector of 1200 and a remembered one of 1500, both go to
    // 1499.
    m_nOutcome = kOutcomeFrame;
    ApplyRememberedChoice();
    {
        QSignalBlocker quiet(m_slider);
        // The slider limits the value to its range, so a start sector equal to m_nFirstSector
        // leaves the thumb at the left end.
        m_slider->setValue(m_nStartSector - 1);
    }
    // One sector before the start I-frame is where the preview finds it again.
    m_pPreview->SeekToSector(m_nStartSector - 1, true);
    MoveFrameTo(this, QPoint(m_rcSaved.left, m_rcSaved.top));
    // The saved rectangle is the frame's. Before its first showing the window
    // has no frame yet: the main window's tells what the desktop adds.
    QSize frame = frameGeometry().size() - size();
    if (frame.isNull() && parentWidget() != nullptr)
        frame = parentWidget()->window()->frameGeometry().size() - parentWidget()->window()->size();
    // resize() takes the size without the frame. The default rectangle is 360 by 240; with a frame
    // adding 10 and 40 the inside becomes 350 by 200, and resizeEvent then corrects the height.
    resize(m_rcSaved.right - m_rcSaved.left - frame.width(),
           m_rcSaved.bottom - m_rcSaved.top - frame.height());
    // An unchanged size sends no resize event; the picture fits all the same.
    QResizeEvent fit(size(), size());
    resizeEvent(&fit);
    // Comes last because size() now has the height fitted to the picture, so the hook judges the
    // rectangle the window will really cover.
    if (m_fnPlaceFrame) {
        const QRect wanted(QPoint(m_rcSaved.left, m_rcSaved.top), size() + frame);
        const QPoint at = m_fnPlaceFrame(wanted);
        if (at != wanted.topLeft()) MoveFrameTo(this, at);
    }
}

// Waits first, so that the sector belongs to the last move asked for and not to a seek still under
// way.
int CFrameSelectDlg::FrameOnDisplay() {
    m_pPreview->WaitIdle();
    return m_pPreview->CurrentSector();
}

// Puts the thumb at the sector the preview actually reached, which may differ from the one that
// was asked for.
void CFrameSelectDlg::Sync() {
    m_pPreview->WaitIdle();
    QSignalBlocker quiet(m_slider);
    m_slider->setValue(m_pPreview->CurrentSector());
}

void CFrameSelectDlg::OnStepBack() {
    if (!m_bRunning) return;
    // Stops one sector short of the limit: with m_nFirstSector 1000, a frame at 1002 may still
    // step back, one at 1001 may not. OnStepForward mirrors this, so with a last sector of 2000 it
    // steps from 1998 but not from 1999.
    if (m_pPreview->CurrentSector() > m_nFirstSector + 1) m_pPreview->StepBack(true);
    Sync();
}

void CFrameSelectDlg::OnStepForward() {
    if (!m_bRunning) return;
    if (m_pPreview->CurrentSector() < m_nLastSector - 1) m_pPreview->StepForward(true);
    Sync();
}

void CFrameSelectDlg::OnFirstFrame() {
    if (!m_bRunning) return;
    m_pPreview->SeekToSector(m_nFirstSector, true);
    Sync();
}

void CFrameSelectDlg::OnLastFrame() {
    if (!m_bRunning) return;
    m_pPreview->SeekToSector(m_nLastSector, true);
    Sync();
}

// Leaves the thumb where the user put it instead of calling Sync, which would pull it away during
// a drag. The answer comes from the preview's sector, not from the thumb.
void CFrameSelectDlg::OnSliderMoved() {
    if (!m_bRunning) return;
    m_pPreview->SeekToSector(m_slider->sliderPosition(), true);
}

void CFrameSelectDlg::StoreRect() {
    const QRect frame = frameGeometry();
    // Right and bottom are one past the last pixel, so right minus left is the width: 400 plus 360
    // gives 760. QRect::right() would give 759, and the window would lose a pixel with each run.
    m_rcSaved = ScreenRect{frame.left(), frame.top(), frame.left() + frame.width(),
                           frame.top() + frame.height()};
}

void CFrameSelectDlg::OnOK() {
    if (!m_bRunning) return;
    StoreRect();
    EndRun();
}

void CFrameSelectDlg::OnCancel() {
    if (!m_bRunning) return;
    // The same request as the main window's Abort button: the engine stops
    // after this cell, which gets the frame on display.
    m_pEngine->RequestAbort();
    // Must follow RequestAbort: ending the run lets the engine's thread continue, and it has to
    // find the request already made.
    OnOK();
}

void CFrameSelectDlg::OnAuto() {
    if (!m_bRunning) return;
    // Records the displayed frame while auto mode is still off. The second ResolveOutcome, in
    // EndRun, then takes the auto branch and finds that record, if the table had room for it.
    ResolveOutcome();
    m_bAutoMode = 1;
    LogPair(InfoSink, "Switching to automatic frame selection for %s\n",
            "Retour à la sélection automatique pour %s\n",
            MenuVobFileName(m_pEngine->Progress().currentVob).c_str());
    OnOK();
}

// Reached by Ctrl+K. A refused prompt leaves the run open with its outcome unchanged.
void CFrameSelectDlg::OnKill() {
    if (!m_bRunning) return;
    const QString text = DisplayText(
        "WARNING! Killing a cell can break a menu,\nare you sure you want to skip this cell?",
        "ATTENTION! Enlever une cellule peut rendre le menu inutilisable\nEtes-vous sur de vouloir "
        "enleveler la cellule?");
    if (!UserPrompts().AskKillCell(this, text)) return;
    if (!m_bRunning) return;  // ended meanwhile (the main window closed)
    m_nOutcome = kOutcomeKill;
    StoreRect();
    EndRun();
}

// The answer becomes kChoiceKeep (-2) and is remembered, but it gives no start frame when the same
// cell is asked about again.
void CFrameSelectDlg::OnKeep() {
    if (!m_bRunning) return;
    m_nOutcome = kOutcomeKeep;
    StoreRect();
    EndRun();
}

void CFrameSelectDlg::EndRun() {
    // The answer is taken while the preview still shows the frame.
    const int answer = ResolveOutcome();
    // Cleared before hide(), so that a handler called from here on returns at once and the run
    // cannot end twice.
    m_bRunning = false;
    hide();
    delete m_hPreview;  // the component closes its file and frees its buffers
    m_hPreview = nullptr;
    // Moved out before it is called, because the caller it releases may soon start another run,
    // which stores its own function in m_answered.
    std::function<void(int)> answered = std::move(m_answered);
    m_answered = nullptr;
    emit runEnded(answer);
    // The last step: once answered, the engine's thread may enter BeginCall and overwrite the
    // state used above.
    if (answered) answered(answer);
}

// The base version is not called, since the run has to go through EndRun for the waiting caller to
// get an answer.
void CFrameSelectDlg::accept() {
    OnOK();
}

void CFrameSelectDlg::reject() {
    // Escape, the close box and the Abort button.
    OnCancel();
}

// Returning true keeps the key from the focused control, so the arrows step by I-frames even when
// the slider has the focus.
bool CFrameSelectDlg::PreTranslateKey(QKeyEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    switch (event->key()) {
        case Qt::Key_Left:
            OnStepBack();
            return true;
        case Qt::Key_Right:
            OnStepForward();
            return true;
        case Qt::Key_Down:
            OnFirstFrame();
            return true;
        case Qt::Key_Up:
            OnLastFrame();
            return true;
        // Modifiers are not looked at, so A together with Ctrl or Shift switches to auto mode too.
        case Qt::Key_A:
            OnAuto();
            return true;
        case Qt::Key_K:
            if (event->modifiers() & Qt::ControlModifier) OnKill();
            return true;  // K alone is swallowed
        default:
            return false;
    }
}

void CFrameSelectDlg::resizeEvent(QResizeEvent* event) {
    CTemplateDialog::resizeEvent(event);
    if (g_bResizeGuard || m_hPreview == nullptr) return;
    const int pictureWidth = m_pPreview->PictureWidth();
    // Without a decoded picture there is no width to divide by.
    if (pictureWidth <= 0) return;
    const QSize around = frameGeometry().size() - size();
    const int outerWidth = width() + around.width();
    // A frame 360 pixels wide leaves 345 for the picture, so a picture 720 pixels wide gets a zoom
    // of about 0.48.
    const float zoom =
        static_cast<float>(outerWidth - kWidthAroundPicture) / static_cast<float>(pictureWidth);
    m_pPreview->SetZoom(zoom, kFollowAspect);
    const int pictureHeight = m_hPreview->frameGeometry().height();
    // The user sets the width only; the height always follows the picture.
    g_bResizeGuard = true;
    // The constant counts from the outer height, while resize() takes the inner one: a picture 259
    // high needs 319 outside, which is 289 inside a frame that adds 30.
    resize(width(), pictureHeight + kHeightAroundPicture - around.height());
    g_bResizeGuard = false;
}

void CFrameSelectDlg::moveEvent(QMoveEvent* event) {
    CTemplateDialog::moveEvent(event);
    // Needs no null test, unlike m_hPreview in resizeEvent: m_pPreview lives from the constructor
    // to the destructor.
    m_pPreview->NotifyMove();
}
