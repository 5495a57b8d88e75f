// quorvane: the desktop program.
#include <QApplication>
#include <QIcon>

#include <clocale>

#include "app.h"

int main(int argc, char** argv) {
    CQuorvaneApp theApp;  // the engine exists before any window
    QApplication application(argc, argv);
    // Messages format numbers as "12.34", whatever the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    QIcon icon;
    icon.addFile(QStringLiteral(":/quorvane/icon-48.png"));
    icon.addFile(QStringLiteral(":/quorvane/icon-128.png"));
    QApplication::setWindowIcon(icon);
    theApp.InitInstance(argc, argv);
    return theApp.ExitInstance();
}
