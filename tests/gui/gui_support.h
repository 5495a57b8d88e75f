// Shared set-up of the GUI tests: the offscreen platform, a private settings
// folder, numbers formatted the C way, a fresh engine for each window, and the
// program's questions, messages and file dialogs answered by the test instead
// of the user.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <QStringList>

#include <clocale>
#include <functional>
#include <memory>

#include "app.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "log_sinks.h"
#include "main_window.h"
#include "scripted_prompts.h"

// The prompts of the test process.
inline ScriptedPrompts& TestPrompts() {
    static ScriptedPrompts prompts;
    return prompts;
}

// Fresh scripted prompts in force, in place of the desktop's.
inline ScriptedPrompts& UseTestPrompts() {
    TestPrompts() = ScriptedPrompts();
    SetUserPrompts(&TestPrompts());
    return TestPrompts();
}

// A main window on a fresh engine, with the sinks' closing flag cleared (it
// is process-wide and never cleared by the program itself), in `language`.
inline std::unique_ptr<CQuorvaneDlg> NewMainWindow(int language = kFrench) {
    LogSuppressed = false;
    DisplayLanguage = language;
    if (g_pMenuProcessor == nullptr) g_pMenuProcessor = new CMenuProcessor;
    UseTestPrompts();
    return std::make_unique<CQuorvaneDlg>();
}

// The settings folder of the test process: a temporary XDG config home.
inline QString TestConfigHome() {
    static QTemporaryDir dir;
    return dir.path();
}

#define QUORVANE_GUI_TEST_MAIN(TestClass)                                \
    int main(int argc, char** argv) {                                    \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))              \
            qputenv("QT_QPA_PLATFORM", "offscreen");                     \
        QApplication app(argc, argv);                                    \
        std::setlocale(LC_NUMERIC, "C");                                 \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(TestConfigHome())); \
        TestClass test;                                                  \
        return QTest::qExec(&test, argc, argv);                          \
    }
