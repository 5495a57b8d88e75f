#include "log_panel.h"

#include <QAbstractButton>
#include <QResizeEvent>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "engine/log.h"
#include "resources/dialogs/dialog_129.h"

namespace {

// A saved line holds at most this many characters, as the control's line
// reader gave 1024 characters with the line end.
constexpr int kMaxSavedLine = 1022;

}  // namespace

CLogDlg::CLogDlg(QWidget* parent) : CTemplateDialog(dialog129::kTemplate, parent) {
    setModal(false);
    if (QTextEdit* text = LogText()) {
        text->setReadOnly(true);
        // The panel's layout is drawn in its small fixed-pitch template
        // font; the log, a text field in that face, reads better at 8 points.
        QFont font = text->font();
        font.setPointSize(8);
        text->setFont(font);
    }
    OnCommand(dialog129::kSave, [this] { OnSave(); });
    Layout(width(), height());
}

QTextEdit* CLogDlg::LogText() const {
    return RichEdit(dialog129::kLogText);
}

void CLogDlg::resizeEvent(QResizeEvent* event) {
    CTemplateDialog::resizeEvent(event);
    Layout(event->size().width(), event->size().height());
}

void CLogDlg::Layout(int cx, int cy) {
    QWidget* text = Control(dialog129::kLogText);
    if (text == nullptr) return;
    const int x = text->x();
    const int y = text->y();
    text->resize(cx - 2 * x, cy - (5 * y) / 2);
    if (QWidget* button = Control(dialog129::kSave)) button->move(x, cy - (5 * y) / 4);
    if (InFrench()) SetControlText(dialog129::kSave, QStringLiteral("Sauver"));
}

void CLogDlg::OnSave() {
    QString path = UserPrompts().ChooseFileToSave(QStringLiteral("txt"));
    if (path.isEmpty()) return;
    SaveTo(path);
}

bool CLogDlg::SaveTo(const QString& path) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        LogOne(ErrorSink, kEnglish, "Can't open %s for writing\n", path.toLocal8Bit().constData());
        return false;
    }
    const QTextDocument* document = LogText()->document();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        // The block after the last line end is no line of its own.
        if (!block.next().isValid() && block.text().isEmpty()) break;
        QString line = block.text().left(kMaxSavedLine);
        file.write(line.toUtf8());
        file.write("\n", 1);
    }
    if (!file.commit()) {
        LogOne(ErrorSink, kEnglish, "Can't open %s for writing\n", path.toLocal8Bit().constData());
        return false;
    }
    return true;
}
