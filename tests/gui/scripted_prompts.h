// The program's questions, messages and file dialogs answered by a test or a
// tool instead of the user.
#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

#include "dialogs/user_prompts.h"

// Every prompt of the program as a test sees it: each is recorded, and gets
// the answer the test set (by default Yes to stopping a job, No to Kill, and
// Cancel in every file dialog).
struct ScriptedPrompts final : IUserPrompts {
    // Closing during a job: `stopAndQuit` answers, after `whileAskingToStop`
    // has run inside the question.
    bool stopAndQuit = true;
    std::function<void()> whileAskingToStop;
    QStringList stopAndQuitQuestions;
    // Kill: the answers in turn, No once they have run out.
    std::vector<bool> killAnswers;
    QStringList killQuestions;
    QStringList previewNotices;
    QStringList manualMessages;
    // The file dialogs' answers, and the paths Open and the program chooser
    // started from.
    QString fileToOpen;
    QStringList openInitials;
    QString fileToSave;
    QString imageToWrite;
    QStringList imageSuggestions;
    QString program;
    QStringList programInitials;

    bool AskStopAndQuit(QWidget*, const QString& text) override {
        stopAndQuitQuestions << text;
        if (whileAskingToStop) whileAskingToStop();
        return stopAndQuit;
    }
    bool AskKillCell(QWidget*, const QString& text) override {
        const std::size_t asked = static_cast<std::size_t>(killQuestions.size());
        killQuestions << text;
        return asked < killAnswers.size() && killAnswers[asked];
    }
    void ShowPreviewNotice(QWidget*, const QString& text) override { previewNotices << text; }
    void ShowManualNotOpened(QWidget*, const QString& text) override { manualMessages << text; }
    QString ChooseFileToOpen(const QString& /*title*/, const QString& initialPath) override {
        openInitials << initialPath;
        return fileToOpen;
    }
    QString ChooseFileToSave(const QString& /*defaultSuffix*/) override { return fileToSave; }
    QString ChooseImageToWrite(const QString& /*title*/, const QString& suggested) override {
        imageSuggestions << suggested;
        return imageToWrite;
    }
    QString ChooseProgram(const QString& /*title*/, const QString& initialPath) override {
        programInitials << initialPath;
        return program;
    }
};
