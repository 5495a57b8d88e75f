// The log panel (dialog 129): the rich-text control the log sinks write to,
// and a button that saves the log as a text file. Modeless and resizable.
#pragma once

#include <QString>

#include "dialogs/dialog_template.h"

class QTextEdit;

class CLogDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CLogDlg(QWidget* parent = nullptr);

    QTextEdit* LogText() const;
    // Asks for a file and saves the log there.
    void OnSave();
    // Writes the log's lines to `path`, each ended by one line feed. False
    // (after an error message) when the file cannot be written.
    bool SaveTo(const QString& path);
    // Places the text field and the button for a client area of cx by cy.
    void Layout(int cx, int cy);

protected:
    void resizeEvent(QResizeEvent* event) override;
};
