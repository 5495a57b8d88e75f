// Renders the main window (with a fixture DVD loaded), the log panel and the
// advanced options panel to PNG files in the folder given as the first
// argument. Not a test: a tool to look at the windows.
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTemporaryDir>

#include <clocale>

#include "advanced_panel.h"
#include "app.h"
#include "log_panel.h"
#include "main_window.h"
#include "support/fixture.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    CQuorvaneApp theApp;
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    TempDvd dvd("ntsc_multi");
    {
        CQuorvaneDlg dialog;
        dialog.m_bHasCmdLinePath = true;
        dialog.m_cmdLinePath = dvd.videoTs();
        dialog.ApplyCommandLine();
        dialog.show();
        dialog.LogDlg()->show();
        dialog.AdvancedDlg()->show();
        dialog.OnTimer();
        QApplication::processEvents();
        dialog.grab().save(out + "/main_window.png");
        dialog.LogDlg()->grab().save(out + "/log_panel.png");
        dialog.AdvancedDlg()->grab().save(out + "/advanced_panel.png");
        dialog.close();
    }
    return 0;
}
