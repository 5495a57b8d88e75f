// The application object: creates the one engine before any window, reads the
// command line and runs the main window.
#pragma once

class CMenuProcessor;

// The one engine of the process. The application object creates it; the main
// window's closing sequence deletes it (and sets this back to null).
extern CMenuProcessor* g_pMenuProcessor;

// The display language: QUORVANE_LANG (en or fr), else the saved
// DisplayLanguage setting, else French. Read once, at start, before the first
// message.
void SelectDisplayLanguage();

// Qt's own texts and the default locale follow the display language (Qt's
// French translations, package qt6-translations-l10n). Needs the
// QApplication; run once.
void InstallQtTranslations();

class CQuorvaneApp {
public:
    CQuorvaneApp();
    ~CQuorvaneApp();
    CQuorvaneApp(const CQuorvaneApp&) = delete;
    CQuorvaneApp& operator=(const CQuorvaneApp&) = delete;

    // Needs the QApplication. Parses the command line and runs the main window
    // until it ends; returns false, as the program then ends.
    bool InitInstance(int argc, const char* const* argv);
    // The program's exit code.
    int ExitInstance();
};
