/*
 * Lets the user edit the engine's shrink options and choose which menus to shrink, in a panel that
 * stays open beside the main window. Option controls write to the engine at once through
 * ChangeOptions, while the check marks of the menu list are only copied when the list loses the
 * focus. In the other direction, LoadOptions and RefreshVobList set the controls from the engine,
 * which holds the real values. Manual selection is kept apart from the options, in ManualSelect.
 * EnableControls locks the panel during a job, and m_bControlsEnabled carries that state to the
 * list and to the keys.
 */
#include "advanced_panel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>

#include <algorithm>
#include <cstdio>

#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "resources/dialogs/dialog_130.h"
#include "settings.h"

using namespace dialog130;

namespace {

// The list has rows for the VMG and the titleset menus 1 to 23.
constexpr int kLastListedVob = 23;
// Width of one grid cell, and so of one column of rows.
constexpr int kColumnWidth = 140;  // pixels
constexpr int kSectorsPerMegabyte = 512;

struct FrenchText {
    int id;
    const char* french;
};
// Applied by LoadOptions by control id, so the order of the entries does not matter.
constexpr FrenchText kFrenchTexts[] = {
    {kFrameGroup, "Sélection de l'image"},
    // The start label's French text once held both words, "Début" and, after
    // spaces meant to reach across the percent field, "Fin"; the label is too
    // narrow for that and wrapped "Fin" out of sight, while the end label
    // stayed English. Each label now has its own word.
    {kStartLabel, "Début"},
    {kEndLabel, "Fin"},
    {kPreviewSelect, "Sél. avec visu"},
    {kFixSubPic, "Enlever les stops"},
    {kInfiniteStills, "Menus statiques (pas d'audio)"},
    {kSkipClips, "Sauter les clips d'intro"},
    {kPreviewAllCells, "Visualiser tous les menus"},
    {kAll, "Tous"},
    {kNone, "Aucun"},
    {kVobListLabel, "Sélection des menus par VTS"},
};

struct ToolTip {
    int id;
    const char* english;
    const char* french;
};
constexpr ToolTip kToolTips[] = {
    {kFixSubPic,
     "Remove timed stop commands in subpic data. Uncheck if somehow your highlights get messed up",
     "Enlever les stops temporisés dans les menus. Laisser vierge si vos menus ne fonctionnent pas "
     "bien. "},
    {kInfiniteStills,
     "Use infinite still time in menus without audio. Otherwise use original menu length",
     "Pour les menus sans audio, créer un menu statique. Sinon, uiliser la durée originale."},
    {kAll, "Process all Video Title Sets", "Traiter tous les menus"},
    {kNone, "Process no Video Title Set", "Ne traiter aucun menus"},
    {kSkipClips, "Attempt to bypass entirely menu intro clips that don't have buttons",
     "Sauter les intros aux menus, si elles n'ont pas de boutons"},
    {kPreviewAllCells, "Preview-select all the cells, even those without buttons.",
     "Visualiser tous les menus, même sans bouton."},
    {kFrameSlider, "Selects the position in the menu of the image to use as a still in auto mode.",
     "Position de l'image à utiliser pour le menu en mode automatique."},
    {kPreviewSelect,
     "Preview and select the still frame by hand for every cell that has buttons, otherwise auto "
     "mode.",
     "Choisir la position de l'image à la main pour les menus avec boutons. Sinon, mode "
     "automatique."},
    {kVobList, "Select which titleset menu to shrink and which to keep intact.",
     "Sélectionner quels \"titlesets\" compresser."},
};

// Changes the enabled bit alone, so the row stays checkable and selectable and keeps its check
// mark.
void SetRowEnabled(QListWidgetItem* row, bool enable) {
    Qt::ItemFlags flags = row->flags();
    if (enable)
        flags |= Qt::ItemIsEnabled;
    else
        flags &= ~Qt::ItemIsEnabled;
    row->setFlags(flags);
}

}  // namespace

// The engine must not be null and must outlive the panel: the list is already filled from it
// during construction, and later calls use the same pointer.
CAdvancedDlg::CAdvancedDlg(CMenuProcessor* engine, QWidget* parent)
    : CTemplateDialog(dialog130::kTemplate, parent), m_pEngine(engine) {
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    if (QListWidget* list = VobList()) {
        // Multi-column: rows run down each column and wrap into the next.
        list->setFlow(QListView::TopToBottom);
        list->setWrapping(true);
        list->setResizeMode(QListView::Adjust);
        list->setUniformItemSizes(true);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Further columns are added to the right, so the list only ever scrolls sideways.
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setGridSize(QSize(kColumnWidth, list->fontMetrics().height() + 3));
    }
    if (QSlider* slider = Slider(kFrameSlider)) {
        slider->setRange(0, 100);
        // Every move, thumb tracking included, reaches the engine at once.
        slider->setTracking(true);
        connect(slider, &QSlider::valueChanged, this, [this] { OnSliderMoved(); });
    }
    OnCommand(kPreviewSelect, [this] { OnPreviewSelect(); });
    OnCommand(kPreviewAllCells, [this] {
        ChangeOptions([this](ShrinkOptions& o) { o.previewAllCells = Checked(kPreviewAllCells); });
    });
    OnCommand(kFixSubPic, [this] {
        ChangeOptions([this](ShrinkOptions& o) { o.fixSubpictures = Checked(kFixSubPic); });
    });
    OnCommand(kInfiniteStills, [this] {
        ChangeOptions([this](ShrinkOptions& o) { o.infiniteStills = Checked(kInfiniteStills); });
    });
    OnCommand(kSkipClips, [this] {
        ChangeOptions([this](ShrinkOptions& o) { o.skipButtonlessClips = Checked(kSkipClips); });
    });
    OnCommand(kAll, [this] { OnAll(); });
    OnCommand(kNone, [this] { OnNone(); });
    ApplyToolTips();
    RefreshVobList();
}

// Takes a copy of the current options, lets the caller change one field and hands the whole set
// back, so the other fields keep their values.
void CAdvancedDlg::ChangeOptions(const std::function<void(ShrinkOptions&)>& change) {
    ShrinkOptions options = m_pEngine->Options();
    change(options);
    m_pEngine->SetOptions(options);
}

QListWidget* CAdvancedDlg::VobList() const {
    return CheckList(kVobList);
}

bool CAdvancedDlg::Checked(int id) const {
    QCheckBox* box = CheckBox(id);
    // A control that cannot be found counts as unchecked.
    return box != nullptr && box->isChecked();
}

void CAdvancedDlg::SetCheck(int id, bool checked) {
    if (QCheckBox* box = CheckBox(id)) box->setChecked(checked);
}

void CAdvancedDlg::SetFrameText(int percent) {
    char text[16];
    // Padded to three digits so that the text keeps its length: 7 gives two spaces and "7%", 100
    // gives "100%".
    std::snprintf(text, sizeof text, "%3d%%", percent);
    SetControlText(kFramePercent, QString::fromLatin1(text));
}

void CAdvancedDlg::OnSliderMoved() {
    QSlider* slider = Slider(kFrameSlider);
    if (slider == nullptr) return;
    const int percent = slider->value();
    ChangeOptions([percent](ShrinkOptions& o) { o.frameSelect = percent; });
    SetFrameText(percent);
}

void CAdvancedDlg::OnPreviewSelect() {
    ManualSelect = Checked(kPreviewSelect) ? 1 : 0;
    // Previewing all cells only has a meaning when frames are picked by hand, so that box follows
    // this one.
    EnableControl(kPreviewAllCells, Checked(kPreviewSelect));
    if (m_bWarnPreview != 0 && ManualSelect == 1) {
        // Cleared before the notice opens, so that it is shown once and not each time the box is
        // ticked.
        m_bWarnPreview = 0;
        UserPrompts().ShowPreviewNotice(
            this, DisplayText("The preview window will open for each menu\n"
                              "when you start processing",
                              "La fenêtre de visualisation pour choisir l'image "
                              "s'ouvrira \nlorsque vous commencerez le traitement."));
    }
}

void CAdvancedDlg::SetAllDeselected(int deselected) {
    // Goes by the engine's menus and not by the rows, so All and None also reach menus above 23
    // that the list does not show. With nothing loaded the last index is -1 and the loop does not
    // run.
    const int last = std::min(m_pEngine->LastVob(), kMenuVobCount - 1);
    for (int i = 0; i <= last; ++i)
        m_pEngine->SetDeselected(i, deselected != 0);
    RefreshVobList();
}

void CAdvancedDlg::OnAll() {
    SetAllDeselected(0);
}

void CAdvancedDlg::OnNone() {
    SetAllDeselected(1);
}

void CAdvancedDlg::OnCopyCheckMarks() {
    // While a job runs the rows are disabled and nothing has changed.
    if (!m_bControlsEnabled) return;
    QListWidget* list = VobList();
    if (list == nullptr) return;
    // Menus beyond the last row have no check mark to copy: they keep their
    // flags rather than being deselected unseen.
    const int last = std::min({m_pEngine->LastVob(), kLastListedVob, list->count() - 1});
    // Row i stands for menu VOB i, an order RefreshVobList has to keep. The flag is the reverse of
    // the mark: a checked row means not deselected.
    for (int i = 0; i <= last; ++i)
        m_pEngine->SetDeselected(i, list->item(i)->checkState() != Qt::Checked);
    RefreshVobList();
}

// Rebuilds all rows from the engine's flags. Check marks that OnCopyCheckMarks has not yet stored
// are lost, so they must be copied before this is called.
void CAdvancedDlg::RefreshVobList() {
    QListWidget* list = VobList();
    if (list == nullptr) return;
    list->clear();
    const int last = std::min(m_pEngine->LastVob(), kLastListedVob);
    // At least the VMG row is shown, even when the last index is -1. A last index of 5 gives the
    // six rows 0 to 5; one of 40 is cut to 23 and gives 24 rows.
    for (int i = 0; i <= std::max(last, 0); ++i) {
        const MenuVobInfo& info = m_pEngine->VobInfo(i);
        // Whole megabytes, rounded down: 1300 sectors show as 2 MB, and 300 sectors as 0 MB
        // although the menu is there.
        const int megabytes = info.origSectors / kSectorsPerMegabyte;
        char text[64];
        if (i == 0)
            std::snprintf(text, sizeof text, "Shrink VMG (%d MB)", megabytes);
        else
            std::snprintf(text, sizeof text, "Shrink VTSM %d (%d MB)", i, megabytes);
        auto* row = new QListWidgetItem(QString::fromLatin1(text));
        // Setting the flags without ItemIsEnabled replaces the defaults, so a row starts disabled
        // until SetRowEnabled decides below.
        row->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        // A menu without sectors still gets its row, which keeps row numbers and VOB numbers
        // equal, but it is shown unchecked and disabled.
        const bool present = info.origSectors != 0;
        row->setCheckState(present && info.deselected == 0 ? Qt::Checked : Qt::Unchecked);
        SetRowEnabled(row, present && m_bControlsEnabled);
        list->addItem(row);
    }
}

void CAdvancedDlg::EnableControls(bool enable) {
    // Has to be set before the rebuild below, which reads it to decide whether rows are enabled.
    m_bControlsEnabled = enable;
    if (enable) {
        // Enabling goes through a rebuild because only rows of menus that are present may be
        // enabled. Disabling needs no such test and leaves the rows and their marks in place.
        RefreshVobList();
    } else if (QListWidget* list = VobList()) {
        for (int i = 0; i < list->count(); ++i)
            SetRowEnabled(list->item(i), false);
    }
    // A last index of -1 means no DVD is loaded, and All and None then have nothing to act on.
    const bool loaded = m_pEngine->LastVob() != -1;
    EnableControl(kAll, enable && loaded);
    EnableControl(kNone, enable && loaded);
    EnableControl(kFrameSlider, enable);
    EnableControl(kSkipClips, enable);
    EnableControl(kFixSubPic, enable);
    EnableControl(kPreviewAllCells, enable && ManualSelect != 0);
    // Stays enabled during a job, so the user can switch manual selection on or off while it runs.
    EnableControl(kPreviewSelect, true);
    // Infinite stills are for menus without audio, so the choice is not offered while audio is
    // kept.
    EnableControl(kInfiniteStills, enable && !m_pEngine->Options().keepAudio);
}

void CAdvancedDlg::LoadOptions() {
    const ShrinkOptions& options = m_pEngine->Options();
    if (QSlider* slider = Slider(kFrameSlider)) {
        // Setting the position is no move of the user's: the engine keeps its value.
        const bool blocked = slider->blockSignals(true);
        slider->setValue(options.frameSelect);
        // Restores the earlier state instead of plainly unblocking, in case the signals were
        // already blocked.
        slider->blockSignals(blocked);
    }
    // With the slider's signals blocked OnSliderMoved does not run, so the percent text has to be
    // set here.
    SetFrameText(options.frameSelect);
    SetCheck(kSkipClips, options.skipButtonlessClips);
    SetCheck(kFixSubPic, options.fixSubpictures);
    SetCheck(kInfiniteStills, options.infiniteStills);
    SetCheck(kPreviewSelect, ManualSelect != 0);
    SetCheck(kPreviewAllCells, options.previewAllCells);
    EnableControl(kPreviewAllCells, ManualSelect != 0);
    EnableControl(kInfiniteStills, !options.keepAudio);
    if (InFrench()) {
        for (const FrenchText& text : kFrenchTexts)
            SetControlText(text.id, QString::fromUtf8(text.french));
    }
    // Set again after the constructor did so, because the display language may have changed since.
    ApplyToolTips();
}

QString CAdvancedDlg::ToolTipText(int id) {
    for (const ToolTip& tip : kToolTips)
        if (tip.id == id) return DisplayText(tip.english, tip.french);
    // An id without an entry in the table gives an empty text.
    return QString();
}

void CAdvancedDlg::ApplyToolTips() {
    for (const ToolTip& tip : kToolTips)
        if (QWidget* control = Control(tip.id)) control->setToolTip(ToolTipText(tip.id));
}

// Returns true for a key the panel has dealt with and false for one left to others. Only the key
// code is compared, so A counts with or without a modifier.
bool CAdvancedDlg::PreTranslateKey(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_A:
            // As the All button does; not while a job runs, when All is disabled.
            if (m_bControlsEnabled) OnAll();
            // The key is taken even while a job runs, although it then does nothing.
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // A focused push button takes Enter; anywhere else it ends (hides)
            // the panel, as Escape does.
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
                // Enter on a disabled button is swallowed and does not close the panel.
                if (button->isEnabled()) button->click();
            } else {
                accept();
            }
            return true;
        default:
            return false;
    }
}

bool CAdvancedDlg::eventFilter(QObject* watched, QEvent* event) {
    // Leaving the list is the moment its marks reach the engine. A click on All or None that takes
    // the focus thus stores the marks first, and the button then overrides them. The event itself
    // still goes on to the base class.
    if (event->type() == QEvent::FocusOut && watched == VobList()) OnCopyCheckMarks();
    return CTemplateDialog::eventFilter(watched, event);
}
