// The About dialog (dialog 100): the version, an about text typed into its
// field one character every 40 ms, and buttons that open the user manual
// (written from the program's own copy into the settings folder) and the home
// page. Modal; one dialog object for each run.
#pragma once

#include <QFont>
#include <QString>
#include <QTimer>

#include <string>

#include "dialogs/dialog_template.h"

class QHideEvent;
class QShowEvent;

constexpr const char* kHomePageUrl = "https://quorvane.example/";
constexpr const char* kBugReportAddress = "bugs@quorvane.example";

// Where the user manual is written: UserManual.pdf in the settings folder
// (empty when there is no settings folder).
std::string UserManualPath();
// Writes the program's copy of the user manual to `path`, replacing what is
// there. False, with nothing changed, when it cannot be written.
bool WriteUserManual(const std::string& path);

class CAboutDlg : public CTemplateDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    // The about text of `language`, lines ended by line feeds.
    static QString AboutText(int language);

    // The typing timer's tick: appends the next character of the about text,
    // once the whole text is there it changes nothing.
    void OnTimer();
    void OnUserManual();
    void OnHomePage();

    const QTimer& TypingTimer() const { return m_nTimer; }
    int Typed() const { return m_nTyped; }
    const QFont& TextFont() const { return m_font; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ApplyLanguage();

    QTimer m_nTimer;
    int m_nTyped = 0;
    QFont m_font;
};

// The About / Help button and the About entry of the main window: runs the
// dialog modally over `parent` and returns when it has been closed.
void ShowAboutDialog(QWidget* parent);

// Writes the user manual to the settings folder and asks the desktop to open
// it. When no program opens it, a message over `parent` names the file.
void OpenUserManual(QWidget* parent);
// That message, in the display language.
QString ManualNotOpenedText(const std::string& path);
