// The file dialogs of the windows, behind a small interface so that a test
// can answer them.
#pragma once

#include <QString>

class IFileChooser {
public:
    virtual ~IFileChooser() = default;
    // The chosen file's full path (for Open, also a DVD folder), or empty when
    // the user cancelled.
    // `initialPath` (a folder to start in, or a file to offer) is used on the
    // first use only: each dialog is made once and starts from the file
    // chosen last.
    virtual QString ChooseFileToOpen(const QString& title, const QString& initialPath) = 0;
    virtual QString ChooseFileToSave(const QString& defaultSuffix) = 0;
};

// The chooser in force: the desktop's file dialogs unless a test set another.
IFileChooser& FileChooser();
// Null puts the desktop's dialogs back.
void SetFileChooser(IFileChooser* chooser);
