#include "user_prompts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>

#include "language_text.h"

namespace {

// The filter keeps its English name in both languages, as the dialogs always
// had it.
QString AllFilesFilter() {
    return QStringLiteral("All Files (*)");
}

// A folder a DVD can be opened from: a VIDEO_TS folder (its VIDEO_TS.IFO in
// any case, as the engine finds it) or the folder that holds one.
bool IsDvdFolder(const QString& path) {
    QDir folder(path);
    if (!folder.exists()) return false;
    const QStringList ifo =
        folder.entryList({QStringLiteral("VIDEO_TS.IFO")}, QDir::Files | QDir::CaseSensitive);
    if (!ifo.isEmpty()) return true;
    const QStringList any = folder.entryList({QStringLiteral("video_ts.ifo")}, QDir::Files);
    if (!any.isEmpty()) return true;
    return !folder.entryList({QStringLiteral("video_ts")}, QDir::Dirs | QDir::NoDotAndDotDot)
                .isEmpty();
}

// The Open dialog takes a file of the DVD, as the desktop's file dialogs do,
// and also a DVD folder: one picked in the list, or the folder on display when
// nothing is picked. Any other folder is entered, as usual.
class CDvdOpenDialog : public QFileDialog {
public:
    explicit CDvdOpenDialog(QWidget* parent) : QFileDialog(parent) {
        // The desktop's own dialog would not ask this one what to accept.
        setOption(QFileDialog::DontUseNativeDialog, true);
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFile);
        setNameFilter(AllFilesFilter());
    }

    QString chosenFolder;

    void accept() override {
        chosenFolder.clear();
        const QStringList files = selectedFiles();
        const QString picked = files.isEmpty() ? directory().absolutePath() : files.first();
        if (QFileInfo(picked).isDir() && IsDvdFolder(picked)) {
            chosenFolder = QFileInfo(picked).absoluteFilePath();
            // The name's completion list would stay up and take the next
            // click anywhere in the program.
            for (QCompleter* completer : findChildren<QCompleter*>())
                if (completer->popup() != nullptr) completer->popup()->hide();
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

class CDesktopPrompts final : public IUserPrompts {
public:
    bool AskStopAndQuit(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvane"), text,
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setObjectName(QStringLiteral("stopAndQuitQuestion"));
        // Enter keeps the job going: stopping it takes a deliberate Yes.
        box.setDefaultButton(QMessageBox::No);
        if (InFrench()) {
            box.button(QMessageBox::Yes)->setText(QStringLiteral("Oui"));
            box.button(QMessageBox::No)->setText(QStringLiteral("Non"));
        }
        return box.exec() == QMessageBox::Yes;
    }

    bool AskKillCell(QWidget* parent, const QString& text) override {
        return QMessageBox::question(parent, QStringLiteral("Quorvane"), text,
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }

    void ShowPreviewNotice(QWidget* parent, const QString& text) override {
        QMessageBox::information(parent, QStringLiteral("Quorvane"), text, QMessageBox::Ok);
    }

    void ShowManualNotOpened(QWidget* parent, const QString& text) override {
        QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok, parent);
        box.exec();
    }

    QString ChooseFileToOpen(const QString& title, const QString& initialPath) override {
        if (m_open.isNull()) {
            m_open = new CDvdOpenDialog(QApplication::activeWindow());
            if (QFileInfo(initialPath).isDir())
                m_open->setDirectory(initialPath);
            else if (!initialPath.isEmpty())
                m_open->selectFile(initialPath);
        }
        if (!title.isEmpty()) m_open->setWindowTitle(title);
        m_open->chosenFolder.clear();
        const QString file = Run(m_open);
        if (file.isEmpty() || m_open->chosenFolder.isEmpty()) return file;
        // The next time it opens where this DVD is.
        m_open->setDirectory(m_open->chosenFolder);
        return m_open->chosenFolder;
    }

    QString ChooseFileToSave(const QString& defaultSuffix) override {
        if (m_save.isNull()) {
            m_save = new QFileDialog(QApplication::activeWindow());
            m_save->setOption(QFileDialog::DontUseNativeDialog, true);
            m_save->setAcceptMode(QFileDialog::AcceptSave);
            m_save->setFileMode(QFileDialog::AnyFile);
            m_save->setNameFilter(AllFilesFilter());
            m_save->setDefaultSuffix(defaultSuffix);
        }
        return Run(m_save);
    }

    QString ChooseImageToWrite(const QString& title, const QString& suggested) override {
        // A new dialog each time, as the image differs.
        QFileDialog dialog(QApplication::activeWindow());
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters({QStringLiteral("DVD images (*.iso)"), AllFilesFilter()});
        dialog.setDefaultSuffix(QStringLiteral("iso"));
        if (!title.isEmpty()) dialog.setWindowTitle(title);
        dialog.selectFile(suggested);
        return Run(&dialog);
    }

    QString ChooseProgram(const QString& title, const QString& initialPath) override {
        // A new dialog for every browse, starting from the field's path; the
        // working directory is left alone.
        QFileDialog dialog(nullptr);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(AllFilesFilter());
        if (!title.isEmpty()) dialog.setWindowTitle(title);
        if (!initialPath.isEmpty()) dialog.selectFile(initialPath);
        if (dialog.exec() != QDialog::Accepted) return QString();
        const QStringList files = dialog.selectedFiles();
        return files.isEmpty() ? QString() : files.first();
    }

private:
    static QString Run(QFileDialog* dialog) {
        if (dialog->exec() != QDialog::Accepted) return QString();
        const auto* open = dynamic_cast<CDvdOpenDialog*>(dialog);
        if (open != nullptr && !open->chosenFolder.isEmpty()) return open->chosenFolder;
        QStringList files = dialog->selectedFiles();
        if (files.isEmpty()) return QString();
        dialog->selectFile(files.first());
        return files.first();
    }

    QPointer<CDvdOpenDialog> m_open;
    QPointer<QFileDialog> m_save;
};

IUserPrompts* g_pUserPrompts = nullptr;

}  // namespace

IUserPrompts& UserPrompts() {
    static CDesktopPrompts desktop;
    return g_pUserPrompts != nullptr ? *g_pUserPrompts : desktop;
}

void SetUserPrompts(IUserPrompts* prompts) {
    g_pUserPrompts = prompts;
}
