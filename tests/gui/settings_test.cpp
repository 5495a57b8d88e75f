// The settings file as the main window reads it at start and writes it at
// close: the defaults, the reading rules of each key, and every line that is
// not the program's own kept as it was.
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <filesystem>
#include <string>

#include "advanced_panel.h"
#include "dialogs/dialog_template.h"
#include "gui_support.h"
#include "log_panel.h"
#include "platform/profile.h"
#include "preview/frame_select_dlg.h"
#include "resources/dialogs/dialog_102.h"
#include "settings.h"
#include "support/fixture.h"

namespace {

std::string IniPath() {
    return TestConfigHome().toStdString() + "/Quorvane/Quorvane.ini";
}

}  // namespace

class SettingsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        std::error_code ec;
        std::filesystem::remove(IniPath(), ec);
    }

    void aMissingFileGivesTheDefaults() {
        auto dialog = NewMainWindow();
        dialog->show();
        CMenuProcessor* e = dialog->Engine();
        QCOMPARE(e->m_nFrameSelect, 85);
        QCOMPARE(e->m_nKeepAudio, 0);
        QCOMPARE(int(e->m_bFixSubPic), 1);
        QCOMPARE(e->m_nMinButtonSize, 5);
        QCOMPARE(int(e->m_bInfiniteStills), 0);
        QCOMPARE(e->m_nSkipButtonlessClips, 1);
        QCOMPARE(e->m_nOneSecondStill, 0);
        QCOMPARE(ManualSelect, 0);
        QCOMPARE(NoOverlayMode, 1);  // no video overlay exists here
    }

    void eachKeyIsReadByItsOwnRule() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        WriteFileText(IniPath(),
                      "[Quorvane]\n"
                      "Version=Quorvane Version 2.4\n"
                      "KeepAudio=1x\n"       // on only when exactly "1"
                      "FrameSelect=42abc\n"  // leading digits
                      "FixSubPic=2\n"        // on only when exactly 1
                      "MinButtonSize= 7\n"
                      "InfiniteStills=1\n"
                      "SkipButtonlessClips=3\n"  // kept as read
                      "OneSecondStill=1\n"
                      "NoOverlayMode=0\n"  // forced to 1 here
                      "ManualSelect=4\n");
        auto dialog = NewMainWindow();
        dialog->show();
        CMenuProcessor* e = dialog->Engine();
        QCOMPARE(e->m_nKeepAudio, 0);
        QVERIFY(
            !dialog->findChild<QCheckBox*>(ControlObjectName(dialog102::kKeepAudio))->isChecked());
        QCOMPARE(e->m_nFrameSelect, 42);
        QCOMPARE(int(e->m_bFixSubPic), 0);
        QCOMPARE(e->m_nMinButtonSize, 7);
        QCOMPARE(int(e->m_bInfiniteStills), 1);
        QCOMPARE(e->m_nSkipButtonlessClips, 3);
        QCOMPARE(e->m_nOneSecondStill, 1);
        QCOMPARE(NoOverlayMode, 1);
        QVERIFY(ManualSelect != 0);
    }

    void aFileOfAnotherVersionStartsFromTheDefaultFramePosition() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        WriteFileText(IniPath(), "[Quorvane]\nVersion=Quorvane Version 2.3\nFrameSelect=42\n");
        auto dialog = NewMainWindow();
        dialog->show();
        QCOMPARE(dialog->Engine()->m_nFrameSelect, 85);
    }

    void closingRewritesOnlyTheProgramsOwnValues() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        const std::string before =
            "; kept by hand\n"
            "[Other]\n"
            "FrameSelect=3\n"
            "\n"
            "[Quorvane]\n"
            "MyOwnKey=hello world\n"
            "FrameSelect=40\n"
            "OneSecondStill=1\n";
        WriteFileText(IniPath(), before);
        auto dialog = NewMainWindow();
        dialog->show();
        dialog->Engine()->m_nFrameSelect = 60;
        dialog->close();
        QVERIFY(dialog->IsClosed());
        const std::string after = ReadFileText(IniPath());
        QVERIFY2(after.rfind("; kept by hand\n[Other]\nFrameSelect=3\n\n[Quorvane]\n"
                             "MyOwnKey=hello world\nFrameSelect=60\nOneSecondStill=1\n",
                             0) == 0,
                 after.c_str());
        QCOMPARE(GetPrivateProfileString("Other", "FrameSelect", "", IniPath()), std::string("3"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "Version", "", IniPath()),
                 std::string("Quorvane Version 2.4"));
        // Never written by the program.
        QCOMPARE(GetPrivateProfileString("Quorvane", "NoOverlayMode", "absent", IniPath()),
                 std::string("absent"));
    }

    void theFrameSelectionWindowKeepsItsRectangle() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        // Right and bottom, not width and height as LogPos has them; a
        // missing number takes its default.
        WriteFileText(IniPath(), "[Quorvane]\nFrameSelectPos=10 20 410\n");
        auto dialog = NewMainWindow();
        dialog->show();
        const ScreenRect& r = dialog->FrameSelectDlg()->m_rcSaved;
        QCOMPARE(r.left, 10);
        QCOMPARE(r.top, 20);
        QCOMPARE(r.right, 410);
        QCOMPARE(r.bottom, 781);
        dialog->FrameSelectDlg()->m_rcSaved = ScreenRect{30, 40, 530, 440};
        dialog->close();
        QVERIFY(dialog->IsClosed());
        QCOMPARE(GetPrivateProfileString("Quorvane", "FrameSelectPos", "", IniPath()),
                 std::string("30 40 530 440"));
    }

    // Window rectangles from a damaged or hand-edited file, at the ends of the
    // integer range: every window still comes up on the screen, whole.
    void windowRectanglesAtTheEndsOfTheIntegerRangeComeUpOnTheScreen() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        WriteFileText(IniPath(),
                      "[Quorvane]\nLogOpen=1\nAdvancedOpen=1\n"
                      "LogPos=2147483647 -2147483648 2147483647 2147483647\n"
                      "AdvPos=-2147483648 2147483647\nMainPos=2147483000 2147483000\n");
        auto dialog = NewMainWindow();
        dialog->show();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (QWidget* window :
             {static_cast<QWidget*>(dialog.get()), static_cast<QWidget*>(dialog->LogDlg()),
              static_cast<QWidget*>(dialog->AdvancedDlg())}) {
            QVERIFY(window->isVisible());
            // Once framed (the frame is known only after the showing).
            QTRY_VERIFY2(screen.contains(window->frameGeometry()),
                         qPrintable(QStringLiteral("%1 %2,%3 %4x%5")
                                        .arg(window->objectName())
                                        .arg(window->frameGeometry().x())
                                        .arg(window->frameGeometry().y())
                                        .arg(window->frameGeometry().width())
                                        .arg(window->frameGeometry().height())));
        }
        dialog->close();
    }

    // A damaged settings file: NUL and high bytes, a line of a megabyte, a key
    // with a value of 100000 digits and one of 200000 letters. The keys that
    // can be read are read, the rest take their defaults, and closing leaves
    // every foreign byte where it was.
    void binaryJunkAndVeryLongLinesAreReadAroundAndKept() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        std::string junk("\x00\xff\xfe\x01[\x80\x00=\x00\n", 10);
        const std::string before = junk + std::string(1 << 20, 'x') + "\n[Quorvane]\n" + junk +
                                   "Version=Quorvane Version 2.4\n"
                                   "MinButtonSize=" +
                                   std::string(100000, '9') +
                                   "\nMyOwnKey=" + std::string(200000, 'y') + "\n" + junk +
                                   "FrameSelect=42\x00junk after a NUL\n";
        WriteFileText(IniPath(), before);
        auto dialog = NewMainWindow();
        dialog->show();
        CMenuProcessor* e = dialog->Engine();
        QCOMPARE(e->m_nFrameSelect, 42);         // the value ends at its NUL
        QCOMPARE(e->m_nMinButtonSize, INT_MAX);  // clamped, as the integer rule says
        QCOMPARE(e->m_nKeepAudio, 0);
        dialog->close();
        QVERIFY(dialog->IsClosed());
        const std::string after = ReadFileText(IniPath());
        // The program's own keys are rewritten whole: the clamped number, the value
        // without what followed its NUL.
        QVERIFY(after.find("\nMinButtonSize=2147483647\n") != std::string::npos);
        QVERIFY(after.find("\nFrameSelect=42\n") != std::string::npos);
        QVERIFY2(after.compare(0, junk.size() + (1 << 20) + 1, before, 0,
                               junk.size() + (1 << 20) + 1) == 0,
                 "the junk and the long line before the section are kept");
        QVERIFY(after.find("MyOwnKey=" + std::string(200000, 'y') + "\n") != std::string::npos);
        QCOMPARE(GetPrivateProfileInt("Quorvane", "FrameSelect", -1, IniPath()), 42);
    }
};

QUORVANE_GUI_TEST_MAIN(SettingsTest)
#include "settings_test.moc"
