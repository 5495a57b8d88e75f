#include "app.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "command_line.h"
#include "dialogs/language_text.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "main_window.h"
#include "platform/display_language.h"

CMenuProcessor* g_pMenuProcessor = nullptr;

// QUORVANE_LANG (en or fr), else the saved DisplayLanguage setting, else French.
void SelectDisplayLanguage() {
    DisplayLanguage = ChooseDisplayLanguage();
}

CQuorvaneApp::CQuorvaneApp() {
    SelectDisplayLanguage();
    if (g_pMenuProcessor == nullptr) g_pMenuProcessor = new CMenuProcessor;
}

CQuorvaneApp::~CQuorvaneApp() = default;

void InstallQtTranslations() {
    // Qt's own texts (the file chooser, the message boxes' buttons) in the
    // display language; without the translations installed they stay English.
    static QTranslator qtbase;
    const bool french = InFrench();
    QLocale::setDefault(QLocale(french ? QLocale::French : QLocale::English,
                                french ? QLocale::France : QLocale::UnitedStates));
    if (!french) return;
    if (qtbase.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtbase);
}

bool CQuorvaneApp::InitInstance(int argc, const char* const* argv) {
    InstallQtTranslations();
    CommandLineChoice choice = ParseCommandLine(argc, argv);
    CQuorvaneDlg dialog;
    dialog.m_bHasCmdLinePath = choice.hasPath;
    dialog.m_cmdLinePath = choice.path;
    dialog.m_cmdLineVob = choice.vob;
    dialog.ApplyCommandLine();
    // The main window is an ordinary top-level window run by the
    // application's event loop: a dialog's exec() would make it modal and
    // block every other window of the program (the panels, the frame
    // selection). Closing it ends the program.
    QObject::connect(&dialog, &QDialog::finished, qApp, &QCoreApplication::quit);
    dialog.show();
    QApplication::exec();
    return false;
}

int CQuorvaneApp::ExitInstance() {
    return 0;
}
