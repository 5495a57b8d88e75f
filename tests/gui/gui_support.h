// Shared set-up of the GUI tests: the offscreen platform, a private settings
// folder, numbers formatted the C way, and a fresh engine for each window.
#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <memory>

#include "app.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "log_sinks.h"
#include "main_window.h"

// A main window on a fresh engine, with the sinks' closing flag cleared (it
// is process-wide and never cleared by the program itself).
inline std::unique_ptr<CQuorvaneDlg> NewMainWindow() {
    LogSuppressed = false;
    DisplayLanguage = kFrench;
    if (g_pMenuProcessor == nullptr) g_pMenuProcessor = new CMenuProcessor;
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
