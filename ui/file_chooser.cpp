/*
 * Asks the user for files through one Open and one Save dialog, made on first use and then kept.
 * Both requests end in Run, which gives an empty string when nothing was chosen. Callers reach the
 * chooser through a process-wide pointer that falls back to the desktop's dialogs when null.
 */
#include "file_chooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace {

class CDesktopFileChooser : public IFileChooser {
public:
    QString ChooseFileToOpen(const QString& title, const QString& initialPath) override {
        // A QPointer turns null if its dialog is deleted, so the next request makes a new one.
        if (m_open.isNull()) {
            m_open = new QFileDialog(nullptr);
            m_open->setAcceptMode(QFileDialog::AcceptOpen);
            m_open->setFileMode(QFileDialog::ExistingFile);
            m_open->setNameFilter(QStringLiteral("All Files (*)"));
            if (QFileInfo(initialPath).isDir())
                m_open->setDirectory(initialPath);
            else if (!initialPath.isEmpty())
                m_open->selectFile(initialPath);
        }
        if (!title.isEmpty()) m_open->setWindowTitle(title);
        return Run(m_open);
    }

    QString ChooseFileToSave(const QString& defaultSuffix) override {
        if (m_save.isNull()) {
            m_save = new QFileDialog(nullptr);
            m_save->setAcceptMode(QFileDialog::AcceptSave);
            m_save->setFileMode(QFileDialog::AnyFile);
            m_save->setNameFilter(QStringLiteral("All Files (*)"));
            m_save->setDefaultSuffix(defaultSuffix);
        }
        return Run(m_save);
    }

private:
    static QString Run(QFileDialog* dialog) {
        if (dialog->exec() != QDialog::Accepted) return QString();
        QStringList files = dialog->selectedFiles();
        if (files.isEmpty()) return QString();
        // Selected again so that the kept dialog opens at this file next time.
        dialog->selectFile(files.first());
        return files.first();
    }

    QPointer<QFileDialog> m_open;
    QPointer<QFileDialog> m_save;
};

IFileChooser* g_chooser = nullptr;

}  // namespace

IFileChooser& FileChooser() {
    static CDesktopFileChooser desktop;
    return g_chooser != nullptr ? *g_chooser : desktop;
}

void SetFileChooser(IFileChooser* chooser) {
    // Just the address is kept: the caller's object must outlive its use here.
    g_chooser = chooser;
}
