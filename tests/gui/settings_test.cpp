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
        QCOMPARE(e->Options().frameSelect, 85);
        QCOMPARE(e->Options().keepAudio, false);
        QCOMPARE(e->Options().fixSubpictures, true);
        QCOMPARE(e->Options().minButtonSize, 5);
        QCOMPARE(e->Options().infiniteStills, false);
        QCOMPARE(e->Options().skipButtonlessClips, true);
        QCOMPARE(e->Options().oneSecondStill, false);
        QCOMPARE(e->Options().previewAllCells, false);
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
                      "SkipButtonlessClips=3\n"  // any number but 0 is on
                      "OneSecondStill=1\n"
                      "NoOverlayMode=0\n"  // forced to 1 here
                      "ManualSelect=4\n");
        auto dialog = NewMainWindow();
        dialog->show();
        CMenuProcessor* e = dialog->Engine();
        QCOMPARE(e->Options().keepAudio, false);
        QVERIFY(
            !dialog->findChild<QCheckBox*>(ControlObjectName(dialog102::kKeepAudio))->isChecked());
        QCOMPARE(e->Options().frameSelect, 42);
        QCOMPARE(e->Options().fixSubpictures, false);
        QCOMPARE(e->Options().minButtonSize, 7);
        QCOMPARE(e->Options().infiniteStills, true);
        QCOMPARE(e->Options().skipButtonlessClips, true);
        QCOMPARE(e->Options().oneSecondStill, true);
        QCOMPARE(NoOverlayMode, 1);
        QVERIFY(ManualSelect != 0);
    }

    // The job's options have one set of defaults: a file that names none of
    // them gives exactly those.
    void aFileWithoutAnyOptionKeyGivesTheDefaultOptions() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        WriteFileText(IniPath(),
                      "[Quorvane]\n"
                      "Version=Quorvane Version 2.4\n"
                      "LogOpen=0\n"
                      "MainPos=380 400\n"
                      "ManualSelect=0\n"
                      "F1=\n");
        auto dialog = NewMainWindow();
        dialog->show();
        QVERIFY(dialog->Engine()->Options() == ShrinkOptions{});
        QVERIFY(
            !dialog->findChild<QCheckBox*>(ControlObjectName(dialog102::kKeepAudio))->isChecked());
    }

    // Each flag of the job's options by its key's rule: KeepAudio is on only as
    // "1", SkipButtonlessClips for any number but 0, the others only as 1.
    void eachOptionFlagIsOnByItsKeysRule() {
        const struct {
            const char* key;
            bool ShrinkOptions::*flag;
            const char* value;
            bool on;
        } cases[] = {
            {"KeepAudio", &ShrinkOptions::keepAudio, "1", true},
            {"KeepAudio", &ShrinkOptions::keepAudio, "2", false},
            {"KeepAudio", &ShrinkOptions::keepAudio, "01", false},
            {"FixSubPic", &ShrinkOptions::fixSubpictures, "0", false},
            {"FixSubPic", &ShrinkOptions::fixSubpictures, "1", true},
            {"FixSubPic", &ShrinkOptions::fixSubpictures, "-1", false},
            {"InfiniteStills", &ShrinkOptions::infiniteStills, "1", true},
            {"InfiniteStills", &ShrinkOptions::infiniteStills, "2", false},
            {"OneSecondStill", &ShrinkOptions::oneSecondStill, "1", true},
            {"OneSecondStill", &ShrinkOptions::oneSecondStill, "2", false},
            {"SkipButtonlessClips", &ShrinkOptions::skipButtonlessClips, "0", false},
            {"SkipButtonlessClips", &ShrinkOptions::skipButtonlessClips, "-1", true},
            {"SkipButtonlessClips", &ShrinkOptions::skipButtonlessClips, "2", true},
        };
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        for (const auto& c : cases) {
            const std::string line = std::string(c.key) + "=" + c.value;
            WriteFileText(IniPath(), "[Quorvane]\n" + line + "\n");
            auto dialog = NewMainWindow();
            ShrinkOptions expected;
            expected.*c.flag = c.on;
            QVERIFY2(dialog->Engine()->Options() == expected, line.c_str());
        }
    }

    void aFileOfAnotherVersionStartsFromTheDefaultFramePosition() {
        std::filesystem::create_directories(TestConfigHome().toStdString() + "/Quorvane");
        WriteFileText(IniPath(), "[Quorvane]\nVersion=Quorvane Version 2.3\nFrameSelect=42\n");
        auto dialog = NewMainWindow();
        dialog->show();
        QCOMPARE(dialog->Engine()->Options().frameSelect, 85);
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
        {
            ShrinkOptions options = dialog->Engine()->Options();
            options.frameSelect = 60;
            dialog->Engine()->SetOptions(options);
        }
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
        QCOMPARE(e->Options().frameSelect, 42);         // the value ends at its NUL
        QCOMPARE(e->Options().minButtonSize, INT_MAX);  // clamped, as the integer rule says
        QCOMPARE(e->Options().keepAudio, false);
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
