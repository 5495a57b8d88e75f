/*
 * Builds the main window and ties its buttons, shortcuts, keys and drops to one engine, which the
 * window owns from its constructor to its closing. Whichever way a DVD is named, it goes through
 * LoadDvd, and a folder goes on to LoadFolder, which has the engine scan it and then refreshes the
 * title, the log and the panels. The flags for processing, asking to close, closing and closed
 * decide what each handler may do, since events keep arriving while a job or a question is up.
 * Closing follows a fixed order: silence the log, abort the job, wait for the worker, save,
 * destroy the panels, and delete the engine last.
 */
#include "main_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QMimeData>
#include <QShortcut>
#include <QTextEdit>
#include <QUrl>

#include "about_dialog.h"
#include "advanced_panel.h"
#include "app.h"
#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "engine/dvd_image.h"
#include "engine/frame_select_hook.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/scan_report.h"
#include "engine/shown_path.h"
#include "job_messages.h"
#include "job_summary.h"
#include "log_panel.h"
#include "log_sinks.h"
#include "open_image.h"
#include "paths_dialog.h"
#include "platform/profile.h"
#include "platform/settings_folder.h"
#include "platform/shell.h"
#include "preview/frame_select_dlg.h"
#include "resources/dialogs/dialog_102.h"
#include "settings.h"

using namespace dialog102;

namespace {

constexpr int kToolIds[5] = {kTool1, kTool2, kTool3, kTool4, kTool5};

// The labels that French replaces at start.
struct FrenchLabel {
    int id;
    const char* french;
};
// The player and user tool buttons have no entry here, because UpdateControls sets their text from
// the names of the programs. A text added for them would be overwritten.
constexpr FrenchLabel kFrenchLabels[] = {
    {kOpen, "Ouvrir"},
    {kProcess, "Démarrer"},
    {kRestore, "Retourner à l'original"},
    {kAdvanced, "Options avancées"},
    {kAbout, "A propos/Aide"},
    {kKeepAudio, "Garder l'audio"},
    {kTools, "Outils"},
    {kSetPaths, "Choix des chemins"},
    {kHint, "Glissez/déplacer un répertoire, démarrez, c'est tout!"},
    {kOpenFiles, "Ouvrir explorer"},
    {kVerify, "Vérifier"},
};

struct ToolTip {
    int id;
    const char* english;
    const char* french;
};
// ToolTipText searches this table first. The five user tools are not in it, as their tips are
// composed from the current tool names.
constexpr ToolTip kToolTips[] = {
    {kProcess, "Start shrinking the menus", "Démarrer le traitement"},
    {kKeepAudio,
     "Check to create still menus with audio. Uncheck for slightly smaller silent menus",
     "Cocher pour créer des menus statiques avec son. Laisser vierge pour enlever le son et "
     "créer des menus plus petits."},
    {kRestore, "Undo all processing and restore backup files",
     "Annuler le traitement et restaurer les fichiers originaux"},
    {kShrinkTool, "Launch DVD Shrink - Set path in path dialog",
     "Démarrer DVD Shrink. Choisir le chemin dans le paneau des chemins."},
    {kPlayer,
     "Launch soft player - Set path in path dialog. Works with media player classic, PowerDVD "
     "6.0, probably more...",
     "Démarrer le lecteur DVD. Choisir le chemin dans le paneau des chemins. Marche avec media "
     "player classic, PowerDVD 6.0, et d'autres..."},
    {kLog, "Show log panel with all Quorvane messages",
     "Ouvrir le panneau log avec les messages de Quorvane"},
    {kAdvanced, "Show panel with advanced options", "Ouvrir le panneau avec les options avancées"},
    {kSetPaths, "Show path dialog, set tool paths etc",
     "Ouvrir le panneau des chemins pour DVD Shrink, le lecteur DVD et les outils."},
    {kOpenFiles, "Open the DVD folder in explorer", "Ouvrir le répertoire du DVD dans explorer"},
    {kVerify,
     "Check the DVD before burning it: its menus, sizes, copies and files (nothing is changed)",
     "Vérifier le DVD avant de le graver: ses menus, ses tailles, ses copies et ses fichiers "
     "(rien n'est changé)"},
};

}  // namespace

// Gives the name part of `path`, leaving its folder and extension aside. UpdateControls hides a
// user tool whose name comes out empty.
std::string ToolDisplayName(const std::string& path) {
    std::string folder, name, extension;
    SplitPath(path, &folder, &name, &extension);
    return name;
}

CQuorvaneDlg::CQuorvaneDlg(QWidget* parent) : CTemplateDialog(dialog102::kTemplate, parent) {
    // An engine that already exists is taken over, and one is made only if there is none. Either
    // way the window owns it from here on: ClosingSequence deletes it and clears the global
    // pointer.
    if (g_pMenuProcessor == nullptr) g_pMenuProcessor = new CMenuProcessor;
    m_pEngine = g_pMenuProcessor;
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The desktop has no system menu of ours: the About entry sits in the
    // window's context menu.
    auto* about = new QAction(QStringLiteral("&About Quorvane..."), this);
    about->setObjectName(QStringLiteral("actionAbout"));
    connect(about, &QAction::triggered, this, [this] { OnAbout(); });
    addAction(about);
    AddLanguageActions();
    AddShortcuts();
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAcceptDrops(true);

    // Settings location; the CR-LF conversion of the log stays off here.
    AppDataAvailable = false;
    EnsureSettingsFolder();
    std::string folder = SettingsFolder();
    // Without a settings folder the path stays empty, and ChooseLanguage then writes nothing.
    m_iniPath = folder.empty() ? std::string() : folder + "/Quorvane.ini";

    // From here on messages are counted and kept for LastLogText, but they reach the log panel
    // only after SetLogControl further down. Until then the sinks find no control and drop the
    // coloured text.
    ErrorSink = WindowErrorSink;
    InfoSink = WindowInfoSink;
    m_bProcessing = false;
    m_bFailed = false;
    SetLastLogText("");

    m_timer.setObjectName(QStringLiteral("uiTimer"));
    m_timer.setInterval(200);
    connect(&m_timer, &QTimer::timeout, this, [this] { OnTimer(); });
    m_timer.start();

    setWindowTitle(QString::fromUtf8(kVersionText));
    // The panels and the frame selection are windows of the main window: they
    // stay above it and take input beside it.
    m_pLogDlg = std::make_unique<CLogDlg>(this);
    m_pAdvancedDlg = std::make_unique<CAdvancedDlg>(m_pEngine, this);
    if (InFrench()) m_pAdvancedDlg->setWindowTitle(QString::fromUtf8("Options avancées"));
    // The frame-selection dialog gets its window shown only while a cell is
    // asked about; its tooltips are set for each cell.
    m_pFrameSelectDlg = std::make_unique<CFrameSelectDlg>(m_pEngine, this);
    g_pFrameSelectDlg = m_pFrameSelectDlg.get();
    // The summary of each job, shown when it ends; its Log button opens the
    // log panel.
    m_pJobSummaryDlg = std::make_unique<CJobSummaryDlg>(this);
    // The window is raised and activated as well as shown, because the panel may already be open
    // behind another one. show() alone would leave it there.
    connect(m_pJobSummaryDlg.get(), &CJobSummaryDlg::logRequested, this, [this] {
        if (!m_pLogDlg) return;
        m_pLogDlg->show();
        m_pLogDlg->raise();
        m_pLogDlg->activateWindow();
    });
    BindCommands();
    LoadSettings();
    m_pAdvancedDlg->LoadOptions();
    // Has to follow the creation of the log panel, and runs on the GUI thread. The first call also
    // creates the receiver through which other threads hand over their messages, so a worker's
    // text would be lost without it.
    SetLogControl(m_pLogDlg->LogText());
    ApplyToolTips();
    ApplyFrenchLabels();
    FrameSelectCallback = &CFrameSelectDlg::FrameSelectCallback;
}

CQuorvaneDlg::~CQuorvaneDlg() {
    // Covers a window destroyed without having gone through done(). The flag keeps the sequence
    // from running a second time, when the engine and the panels are already gone.
    if (!m_bClosed) ClosingSequence();
}

void CQuorvaneDlg::AddLanguageActions() {
    // The display language, each named in its own; saved for both programs
    // (the command line's --lang and QUORVANE_LANG come first).
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    addAction(separator);
    // A QActionGroup is exclusive by default, so checking one language unchecks the other. An
    // action created with the group as its parent joins it by itself.
    auto* group = new QActionGroup(this);
    struct Choice {
        int language;
        const char* label;
        const char* name;
    };
    for (const Choice& c : {Choice{kFrench, "Français", "actionFrench"},
                            Choice{kEnglish, "English", "actionEnglish"}}) {
        auto* action = new QAction(QString::fromUtf8(c.label), group);
        action->setObjectName(QString::fromUtf8(c.name));
        action->setCheckable(true);
        action->setChecked(DisplayLanguage == c.language);
        // The handler runs long after the loop, when the list that `c` refers to no longer exists,
        // so it captures a copy of the number.
        const int language = c.language;
        connect(action, &QAction::triggered, this, [this, language] { ChooseLanguage(language); });
        addAction(action);
    }
}

// Saves the choice for the next start and leaves DisplayLanguage as it is, so the labels and
// messages of this run do not change halfway.
void CQuorvaneDlg::ChooseLanguage(int language) {
    if (!m_iniPath.empty())
        WritePrivateProfileString(kSettingsSection, "DisplayLanguage",
                                  language == kEnglish ? "0" : "1", m_iniPath);
    // The text is in the chosen language but is passed with the current one. LogAppend drops a
    // message whose language is not DisplayLanguage, so passing `language` would lose the notice
    // just when the user switches.
    if (language == kEnglish)
        InfoSink("English is the display language from the next start on\n", DisplayLanguage);
    else
        InfoSink("Le français est la langue d'affichage à partir du prochain démarrage\n",
                 DisplayLanguage);
}

void CQuorvaneDlg::AddShortcuts() {
    // The desktop's shortcuts, in every window of the program (not while a
    // modal question is up): Ctrl+O opens, Ctrl+Q quits (asking first during
    // a job, as the close box does), F1 opens the manual. User tool 1, which
    // had F1, keeps its button and moves to Shift+F1.
    auto add = [this](const QKeySequence& keys, const char* name, auto handler) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setObjectName(QString::fromUtf8(name));
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, handler);
    };
    // A shortcut does not depend on the state of the Open button, so it also fires during a job.
    // OnOpen therefore checks the flags itself.
    add(QKeySequence(Qt::CTRL | Qt::Key_O), "shortcutOpen", [this] { OnOpen(); });
    add(QKeySequence(Qt::CTRL | Qt::Key_Q), "shortcutQuit", [this] { close(); });
    add(QKeySequence(Qt::Key_F1), "shortcutManual", [this] { OpenUserManual(this); });
}

void CQuorvaneDlg::BindCommands() {
    OnCommand(kProcess, [this] { OnProcess(); });
    OnCommand(kRestore, [this] { OnRestore(); });
    OnCommand(kShrinkTool, [this] { OnShrinkTool(); });
    OnCommand(kLog, [this] { OnToggleLog(); });
    OnCommand(kKeepAudio, [this] { OnKeepAudio(); });
    OnCommand(kAdvanced, [this] { OnToggleAdvanced(); });
    OnCommand(kSetPaths, [this] { ShowToolPathsDialog(this, m_paths); });
    OnCommand(kPlayer, [this] { OnPlayer(); });
    OnCommand(kAbout, [this] { OnAbout(); });
    OnCommand(kOpenFiles, [this] { OnOpenDvdFiles(); });
    OnCommand(kVerify, [this] { OnVerify(); });
    OnCommand(kOpen, [this] { OnOpen(); });
    for (int id : kToolIds)
        OnCommand(id, [this, id] { OnUserTool(id); });
}

// Loads the DVD first, because the selection below needs the range of menus that the scan found.
// An m_cmdLineVob of -1 means that no single menu was asked for.
void CQuorvaneDlg::ApplyCommandLine() {
    if (m_bHasCmdLinePath) LoadDvd(m_cmdLinePath);
    if (m_cmdLineVob != -1) {
        // Deselects every menu up to and including LastVob, then selects the wanted one again.
        // With LastVob 3 and m_cmdLineVob 2, menus 0 to 3 are deselected and 2 comes back. With no
        // DVD loaded LastVob is -1 and the loop does not run.
        for (int i = 0; i <= m_pEngine->LastVob() && i < kMenuVobCount; ++i)
            m_pEngine->SetDeselected(i, true);
        m_pEngine->SetDeselected(m_cmdLineVob, false);  // none for an index outside 0..99
        if (m_pAdvancedDlg) m_pAdvancedDlg->RefreshVobList();
        // Used up, so that a later call does not override what the user has selected since.
        m_cmdLineVob = -1;
    }
}

void CQuorvaneDlg::ApplyFrenchLabels() {
    if (!InFrench()) return;
    for (const FrenchLabel& label : kFrenchLabels)
        SetControlText(label.id, QString::fromUtf8(label.french));
}

// Tries the fixed tips, then the user tools, whose tip holds the tool's name. An id that is in
// neither gets an empty string, which Qt shows as no tip.
QString CQuorvaneDlg::ToolTipText(int id) const {
    for (const ToolTip& tip : kToolTips)
        if (tip.id == id) return DisplayText(tip.english, tip.french);
    for (int k = 0; k < 5; ++k) {
        if (kToolIds[k] != id) continue;
        QString name = QString::fromUtf8(m_paths.m_szToolName[k].c_str());
        return DisplayText("Launch %1 - set path in path dialog",
                           "Démarrer %1 - Choisir le chemin dans le paneau des chemins")
            .arg(name);
    }
    return QString();
}

void CQuorvaneDlg::ApplyToolTips() {
    for (const ToolTip& tip : kToolTips)
        if (QWidget* control = Control(tip.id)) control->setToolTip(ToolTipText(tip.id));
    for (int k = 0; k < 5; ++k) {
        QString name = QString::fromUtf8(m_paths.m_szToolName[k].c_str());
        // UpdateControls comes here on every call, so a tip is set again only when the tool's name
        // has changed. The test for an empty tip matters on the first pass: a tool without a name
        // equals the stored empty name and would otherwise never get one.
        if (name == m_toolTipNames[k] && !Control(kToolIds[k])->toolTip().isEmpty()) continue;
        m_toolTipNames[k] = name;
        Control(kToolIds[k])->setToolTip(ToolTipText(kToolIds[k]));
    }
}

// Takes a folder, a disc image or a shortcut to either. Nothing is loaded during a job, because
// the engine is then working on the current DVD.
void CQuorvaneDlg::LoadDvd(const std::string& path) {
    if (m_bProcessing) return;
    std::string resolved = ResolveShortcut(path);
    if (IsDiscImage(resolved)) {
        LoadImage(resolved);
        return;
    }
    // Runs before the old image is released: LoadFolder first saves the frame choices under the
    // engine's old path, which may still lie in that image's working copy.
    LoadFolder(resolved);
    // A DVD opened from an image before goes, with its working copy.
    m_pImage.reset();
    ShowPathAs("", "");
}

void CQuorvaneDlg::LoadFolder(const std::string& resolved) {
    m_bFailed = false;
    // Must come before FindDvd, which moves the engine to the new DVD. Afterwards DvdPath would no
    // longer name the DVD that these choices belong to.
    if (m_pFrameSelectDlg) m_pFrameSelectDlg->SaveFrameChoices(m_pEngine->DvdPath());
    ClearLogControl();
    const bool found = Succeeded(m_pEngine->FindDvd(resolved.c_str(), true));
    // The title and the log line hold at most what the log keeps of a line.
    const std::string summary =
        WithShownPath(ScanSummary(*m_pEngine, DisplayLanguage)).substr(0, kLastLogTextSize - 1);
    setWindowTitle(QString::fromUtf8(summary.c_str()));
    // The summary was made in the display language and is passed with that language, so the sink
    // accepts it whichever language that is.
    InfoSink(summary.c_str(), DisplayLanguage);
    // The space is needed for an empty line in the log: ConvertLogText drops one leading line
    // feed, so a lone line feed would add nothing.
    InfoSink(" \n", DisplayLanguage);
    m_pEngine->ReportDvdSize();
    // A failed scan does not end the method. The panels are still refreshed and dvdLoaded is still
    // emitted, so a receiver of that signal cannot take it as proof that a DVD was found.
    if (!found) ReportDvdNotFound(resolved);
    if (m_pFrameSelectDlg) m_pFrameSelectDlg->LoadFrameChoices(m_pEngine->DvdPath());
    if (m_pAdvancedDlg) m_pAdvancedDlg->RefreshVobList();
    // The Open button and the O key start from the image, not its copy.
    const std::string remembered = m_pImageComing ? m_pImageComing->image : m_pEngine->DvdPath();
    // An empty path is not stored, so the DVD remembered before stays available to the Open button
    // and the O key.
    if (!remembered.empty()) RememberLastDvd(remembered);
    if (m_pAdvancedDlg) m_pAdvancedDlg->EnableControls(true);
    emit dvdLoaded();
}

void CQuorvaneDlg::UpdateControls() {
    const bool loaded = m_pEngine->LastVob() != -1;
    const bool idle = !m_bProcessing;
    // Depends on a loaded DVD only, unlike the buttons below, so Process stays enabled while a job
    // runs.
    EnableControl(kProcess, loaded);
    const bool shrink = !m_paths.m_szShrink.empty();
    ShowControl(kShrinkTool, shrink);
    EnableControl(kShrinkTool, idle && loaded && shrink);
    EnableControl(kRestore, idle && loaded);
    EnableControl(kKeepAudio, idle);
    EnableControl(kOpen, idle);
    ShowControl(kPlayer, !m_paths.m_szPreview.empty());
    EnableControl(kPlayer, idle && loaded);
    SetControlText(kPlayer, QString::fromUtf8(ToolDisplayName(m_paths.m_szPreview).c_str()));
    for (int k = 0; k < 5; ++k) {
        // The names are derived from the paths on each call, so a path changed in the path dialog
        // shows on its button at the next update. ApplyToolTips reads these names and therefore
        // has to come after the loop.
        m_paths.m_szToolName[k] = ToolDisplayName(m_paths.m_szToolPath[k]);
        const bool named = !m_paths.m_szToolName[k].empty();
        ShowControl(kToolIds[k], named);
        EnableControl(kToolIds[k], idle && loaded);
        SetControlText(kToolIds[k], QString::fromUtf8(m_paths.m_szToolName[k].c_str()));
    }
    // Needs only a path, not a menu: the folder can be opened even where LastVob is -1.
    EnableControl(kOpenFiles, idle && !m_pEngine->DvdPath().empty());
    EnableControl(kVerify, idle && loaded);
    ApplyToolTips();
}

void CQuorvaneDlg::OnOpen() {
    if (m_bProcessing || m_bClosing || m_bClosed) return;
    std::string last = ReadLastDvd();
    QString initial;
    // The chooser starts in the last DVD's folder; a made-up file name there
    // would be refused where the disc's names are upper case.
    if (!last.empty()) initial = QFile::decodeName(last.c_str());
    QString title = InFrench() ? QStringLiteral("Ouvrir") : QString();
    QString chosen = UserPrompts().ChooseFileToOpen(title, initial);
    if (chosen.isEmpty()) return;
    LoadDvd(QFile::encodeName(chosen).toStdString());
}

void CQuorvaneDlg::OnToggleLog() {
    if (!m_pLogDlg) return;
    m_pLogDlg->setVisible(!m_pLogDlg->isVisible());
}

void CQuorvaneDlg::OnToggleAdvanced() {
    if (!m_pAdvancedDlg) return;
    m_pAdvancedDlg->setVisible(!m_pAdvancedDlg->isVisible());
}

void CQuorvaneDlg::OnKeepAudio() {
    // Changes one field of the full set of options and writes the set back, so the choices made in
    // the advanced panel are kept.
    ShrinkOptions options = m_pEngine->Options();
    options.keepAudio = CheckBox(kKeepAudio)->isChecked();
    m_pEngine->SetOptions(options);
    // "Inf. still times" applies only to menus without audio.
    if (m_pAdvancedDlg) m_pAdvancedDlg->LoadOptions();
}

void CQuorvaneDlg::OnAbout() {
    ShowAboutDialog(this);
}

// Returns true for a key that has been dealt with and false to leave it to the normal handling.
// Enter is held back even during a job or while closing, so its test comes before the flags.
bool CQuorvaneDlg::PreTranslateKey(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return true;  // never ends the dialog
    if (m_bProcessing || m_bClosing || m_bClosed) return false;
    if (key == Qt::Key_F1 && event->modifiers() == Qt::ShiftModifier) {
        OnUserTool(kToolIds[0]);
        return true;
    }
    switch (key) {
        case Qt::Key_E:
            OnEditSettings();
            return true;
        case Qt::Key_F:
            OnOpenDvdFiles();
            return true;
        case Qt::Key_O: {
            // The O key loads the remembered DVD at once, without the chooser that Ctrl+O brings
            // up.
            std::string last = ReadLastDvd();
            if (!last.empty()) LoadDvd(last);
            return true;
        }
        case Qt::Key_F2:
        case Qt::Key_F3:
        case Qt::Key_F4:
        case Qt::Key_F5:
            // The distance from F1 is the index of the tool: F2 gives 1, the second tool, and F5
            // gives 4, the last. The first tool is reached by Shift+F1 above.
            OnUserTool(kToolIds[key - Qt::Key_F1]);
            return true;
        default:
            return false;
    }
}

void CQuorvaneDlg::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_bProcessing && !m_bClosing && !m_bClosed && event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CQuorvaneDlg::dropEvent(QDropEvent* event) {
    // The flags are tested again because a job or the closing may have begun since the drag
    // entered the window.
    if (m_bProcessing || m_bClosing || m_bClosed || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    const QList<QUrl> urls = event->mimeData()->urls();
    // dragEnterEvent accepts any URLs. Whether the first one is a local file is decided only here,
    // so a dragged web address is refused at the drop.
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    raise();
    activateWindow();
    LoadDvd(QFile::encodeName(urls.first().toLocalFile()).toStdString());  // the first item only
}

void CQuorvaneDlg::showEvent(QShowEvent* event) {
    CTemplateDialog::showEvent(event);
    ShowSavedPanels();
}

void CQuorvaneDlg::done(int result) {
    // Already closing: the first request finishes the job. Already asking:
    // the answer decides.
    if (m_bClosing || m_bAskingToClose) return;
    // Returning without calling the base class keeps the window open. The question is asked only
    // while a job runs; an idle window closes at once.
    if (!m_bClosed && m_bProcessing && !ConfirmStopAndQuit()) return;  // the job goes on
    if (!m_bClosed) ClosingSequence();
    CTemplateDialog::done(result);
}

bool CQuorvaneDlg::ConfirmStopAndQuit() {
    // The job goes on while the question is up, and may end meanwhile.
    m_bAskingToClose = true;
    // Events are still handled while the question is up, so another request to close can reach
    // done(). The flag set above makes done() ignore it instead of asking twice.
    const bool yes = UserPrompts().AskStopAndQuit(this, StopAndQuitQuestion(DisplayLanguage));
    m_bAskingToClose = false;
    // A job that ended meanwhile is summed up if the window stays.
    std::unique_ptr<JobSummaryFacts> ended = std::move(m_pPendingSummary);
    // After a yes the summary is dropped with `ended`, as the window that would show it is about
    // to go. Moving it out has also emptied the member, so an old summary cannot turn up after a
    // later question.
    if (!yes && ended && m_pJobSummaryDlg) m_pJobSummaryDlg->ShowSummary(*ended);
    return yes;
}

// The order matters. The log is silenced before the abort, so that the last messages of the job do
// not reach a panel about to be destroyed. The frame selection is ended before the wait, because
// the worker cannot finish while a cell is still being asked about.
void CQuorvaneDlg::ClosingSequence() {
    m_bClosing = true;
    LogSuppressed = true;
    if (m_pEngine != nullptr) m_pEngine->RequestAbort();
    // A cell on display ends as Abort ends it; the worker then finishes.
    if (m_pFrameSelectDlg) m_pFrameSelectDlg->EndForClosing();
    WaitForWorker();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_timer.stop();
        SaveSettings();
        // Needs both the dialog, which holds the choices, and the engine, which knows the path, so
        // it comes before either is destroyed.
        if (m_pFrameSelectDlg && m_pEngine != nullptr)
            m_pFrameSelectDlg->SaveFrameChoices(m_pEngine->DvdPath());
        SetLogControl(nullptr);
        m_pLogDlg.reset();
        m_pAdvancedDlg.reset();
        // Cleared before the dialog goes, so that the engine has no callback leading to a
        // destroyed window. A callback that something else has installed is left alone.
        if (FrameSelectCallback == &CFrameSelectDlg::FrameSelectCallback)
            FrameSelectCallback = nullptr;
        m_pFrameSelectDlg.reset();
        m_pJobSummaryDlg.reset();
    }
    if (g_pMenuProcessor == m_pEngine) g_pMenuProcessor = nullptr;
    // Comes after the wait and after the panels: the worker uses the engine, and the advanced
    // panel and the frame selection were given this pointer when they were made.
    delete m_pEngine;
    m_pEngine = nullptr;
    m_bClosed = true;
    m_bClosing = false;
}
