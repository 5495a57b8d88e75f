#include "paths_dialog.h"

#include <QEvent>
#include <QFile>
#include <QLineEdit>

#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "resources/dialogs/dialog_142.h"

using namespace dialog142;

namespace {

struct PathRow {
    int label;
    int edit;
    int browse;
    const char* french;
};

// In the order of CPathsDlg's indices: Shrink, Preview, tools 1 to 5.
constexpr PathRow kRows[CPathsDlg::kPathCount] = {
    {kShrinkLabel, kShrinkEdit, kShrinkBrowse, "Chemin DVD Shrink"},
    {kPreviewLabel, kPreviewEdit, kPreviewBrowse, "Chemin Soft Lecteur"},
    {kTool1Label, kTool1Edit, kTool1Browse, "Chemin Outil 1"},
    {kTool2Label, kTool2Edit, kTool2Browse, "Chemin Outil 2"},
    {kTool3Label, kTool3Edit, kTool3Browse, "Chemin Outil 3"},
    {kTool4Label, kTool4Edit, kTool4Browse, "Chemin Outil 4"},
    {kTool5Label, kTool5Edit, kTool5Browse, "Chemin Outil 5"},
};

constexpr const char* kFrenchCaption = "Choisissez les chemins pour les outils";

// At most `limit` bytes of `bytes`, without a UTF-8 sequence cut in two.
std::string Bounded(const QByteArray& bytes, int limit) {
    if (bytes.size() <= limit) return bytes.toStdString();
    qsizetype end = limit;
    // Back off over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end;
    return std::string(bytes.constData(), static_cast<std::size_t>(end));
}

}  // namespace

CPathsDlg::CPathsDlg(CToolPaths& paths, QWidget* parent)
    : CTemplateDialog(dialog142::kTemplate, parent), m_pPaths(&paths) {
    setModal(false);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    OnCommand(kOk, [this] { accept(); });
    for (int index = 0; index < kPathCount; ++index)
        OnCommand(BrowseId(index), [this, index] { OnBrowse(index); });
}

CPathsDlg::~CPathsDlg() {
    // An owner's members go before its child windows, so the paths may be
    // gone already: nothing is written into them from here on.
    m_bDestroying = true;
}

int CPathsDlg::EditId(int index) {
    return kRows[index].edit;
}

int CPathsDlg::BrowseId(int index) {
    return kRows[index].browse;
}

int CPathsDlg::LabelId(int index) {
    return kRows[index].label;
}

std::string& CPathsDlg::PathOf(int index) const {
    if (index == 0) return m_pPaths->m_szShrink;
    if (index == 1) return m_pPaths->m_szPreview;
    return m_pPaths->m_szToolPath[index - 2];
}

void CPathsDlg::ShowPaths() {
    for (int index = 0; index < kPathCount; ++index)
        SetControlText(EditId(index), QFile::decodeName(PathOf(index).c_str()));
    if (!InFrench()) return;
    for (const PathRow& row : kRows)
        SetControlText(row.label, QString::fromUtf8(row.french));
    setWindowTitle(QString::fromUtf8(kFrenchCaption));
}

void CPathsDlg::Toggle() {
    if (isVisible()) {
        ReadFields();
        hide();
        return;
    }
    ShowPaths();
    show();
    raise();
    activateWindow();
}

void CPathsDlg::ReadField(int index) {
    if (m_bDestroying || index < 0 || index >= kPathCount) return;
    PathOf(index) = Bounded(QFile::encodeName(ControlText(EditId(index))), kMaxPathBytes);
}

void CPathsDlg::ReadFields() {
    for (int index = 0; index < kPathCount; ++index)
        ReadField(index);
}

void CPathsDlg::OnBrowse(int index) {
    if (index < 0 || index >= kPathCount) return;
    // Pressing the button takes the focus from a field being typed in, which
    // stores its text; a click that leaves the focus where it was does too.
    ReadFields();
    std::string& path = PathOf(index);
    QString chosen = UserPrompts().ChooseProgram(QString(), QFile::decodeName(path.c_str()));
    if (!chosen.isEmpty()) path = Bounded(QFile::encodeName(chosen), kMaxPathBytes);
    ShowPaths();
}

bool CPathsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && !m_bDestroying) {
        for (int index = 0; index < kPathCount; ++index)
            if (watched == Control(EditId(index))) ReadField(index);
    }
    return CTemplateDialog::eventFilter(watched, event);
}

void CPathsDlg::done(int result) {
    // OK, Enter, Escape and the close box hide the dialog; the field being
    // typed in loses the focus then, and keeps what was typed.
    ReadFields();
    CTemplateDialog::done(result);
}

CPathsDlg* ToolPathsDialog(QWidget* owner, CToolPaths& paths) {
    Q_ASSERT(owner != nullptr);
    const QString name = QStringLiteral("dlg%1").arg(dialog142::kTemplate.id);
    if (auto* existing = owner->findChild<CPathsDlg*>(name, Qt::FindDirectChildrenOnly))
        return existing;
    return new CPathsDlg(paths, owner);
}

void ShowToolPathsDialog(QWidget* owner, CToolPaths& paths) {
    ToolPathsDialog(owner, paths)->Toggle();
}
