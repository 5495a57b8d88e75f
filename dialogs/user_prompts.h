// Every question, message and file dialog the windows put to the user, behind
// one interface so that a test can answer them all in place of a person. The
// desktop's message boxes and file dialogs answer unless a test set another.
#pragma once

#include <QString>

class QWidget;

class IUserPrompts {
public:
    virtual ~IUserPrompts() = default;

    // --- questions, Yes / No: true for Yes --------------------------------
    // The main window closed during a job: stop the job and quit? Asked
    // modally while the job goes on.
    virtual bool AskStopAndQuit(QWidget* parent, const QString& text) = 0;
    // Frame selection's Kill: take the cell out of the menu?
    virtual bool AskKillCell(QWidget* parent, const QString& text) = 0;

    // --- messages, with an OK button --------------------------------------
    // The advanced panel's one-time notice that the preview window will open
    // for each menu.
    virtual void ShowPreviewNotice(QWidget* parent, const QString& text) = 0;
    // No program opened the user manual.
    virtual void ShowManualNotOpened(QWidget* parent, const QString& text) = 0;

    // --- file dialogs: the chosen file's full path, empty when cancelled ---
    // The main window's Open, which also takes a DVD folder. `initialPath` (a
    // folder to start in, or a file to offer) is used on the first use only:
    // the dialog is made once and starts from the file chosen last.
    virtual QString ChooseFileToOpen(const QString& title, const QString& initialPath) = 0;
    // The log panel's Save; made once, as Open is.
    virtual QString ChooseFileToSave(const QString& defaultSuffix) = 0;
    // Where to write the new image of a DVD opened from an image: asked when
    // the image is opened, `suggested` offered (a new file beside it).
    virtual QString ChooseImageToWrite(const QString& title, const QString& suggested) = 0;
    // The tool-paths dialog's browse buttons: unlike Open, each call starts a
    // fresh dialog from the path it is given.
    virtual QString ChooseProgram(const QString& title, const QString& initialPath) = 0;
};

// The prompts in force: the desktop's unless a test set others.
IUserPrompts& UserPrompts();
// Null puts the desktop's back.
void SetUserPrompts(IUserPrompts* prompts);
