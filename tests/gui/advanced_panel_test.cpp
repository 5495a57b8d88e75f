// The advanced options panel: its controls write the engine's options, the
// list of menu VOBs follows the loaded DVD and writes the `deselected` flags,
// the enabling rules (Keep Audio, a running job), the one-time notice, and
// the panel's keys in the settings file.
#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSlider>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "advanced_panel.h"
#include "dialogs/dialog_template.h"
#include "engine/vob/cell.h"
#include "gui_support.h"
#include "job_gate.h"
#include "platform/profile.h"
#include "resources/dialogs/dialog_102.h"
#include "resources/dialogs/dialog_130.h"
#include "settings.h"
#include "support/fixture.h"

using namespace dialog130;

namespace {

// The settings file under the test's own config folder. Tests write keys into it before a window
// is made or read them after one has closed, and cleanup() deletes it between tests.
std::string IniFile() {
    return TestConfigHome().toStdString() + "/Quorvane/Quorvane.ini";
}

// Comparing the whole list of texts checks the number of rows and their order as well as the
// wording.
QStringList RowTexts(QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Looks at the item's own flag, not at the widget's enabled state, since single rows can be
// disabled while the list itself is usable. The row must exist: there is no null check.
bool RowEnabled(QListWidget* list, int row) {
    return (list->item(row)->flags() & Qt::ItemIsEnabled) != 0;
}

// A partially checked row would count as not checked.
bool RowChecked(QListWidget* list, int row) {
    return list->item(row)->checkState() == Qt::Checked;
}

// The keyboard focus leaves the list (a click into another window).
void LeaveList(QListWidget* list) {
    // sendEvent delivers at once, so the panel has handled the focus loss when this returns. No
    // real window activation is needed, which a test run could not count on.
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(list, &out);
}

// Check boxes are also reached through Button(), so the one helper serves them and the push
// buttons.
void Click(CAdvancedDlg* panel, int id) {
    QTest::mouseClick(panel->Button(id), Qt::LeftButton);
}

}  // namespace

// Each test makes its own main window, whose panel and engine it then drives with simulated mouse
// and key events. What tests could pass on to each other is global: ManualSelect, the display
// language, the prompts, the job gate and the settings file, hence init() and cleanup().
class AdvancedPanelTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // "Preview select" lives in this global, not in the engine's options, so a new window
        // alone would not be enough to clear what the last test left.
        ManualSelect = 0;
        UseTestPrompts();
    }

    void cleanup() {
        // The callback is global and must not stay set once the window a test created has gone.
        FrameSelectCallback = nullptr;
        // A failed check returns from its test at once, so a test that closed the gate may not
        // have reopened it. Opening it here keeps a later job from waiting for ever.
        OpenGate();
        SetUserPrompts(nullptr);
        std::error_code ec;
        // Without the file the next window starts from the defaults, which many checks rely on.
        // The error code overload does not throw when a test never wrote the file.
        std::filesystem::remove(IniFile(), ec);
    }

    void theButtonTogglesTheOnePanel() {
        auto dialog = NewMainWindow();
        dialog->show();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        QVERIFY(panel != nullptr);
        // A window of its own, above the main window and beside it.
        QCOMPARE(panel->parentWidget(), dialog.get());
        QVERIFY(panel->isWindow());
        QVERIFY(!panel->isModal());
        QVERIFY(!panel->isVisible());
        QCOMPARE(panel->windowTitle(), QStringLiteral("Options avancées"));
        QTest::mouseClick(dialog->Button(dialog102::kAdvanced), Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QTest::mouseClick(dialog->Button(dialog102::kAdvanced), Qt::LeftButton);
        QVERIFY(!panel->isVisible());
        QTest::mouseClick(dialog->Button(dialog102::kAdvanced), Qt::LeftButton);
        // The same pointer as before: closing hides the panel and the button shows it again, so
        // pointers taken earlier in a test stay valid.
        QCOMPARE(dialog->AdvancedDlg(), panel);
        QVERIFY(panel->isVisible());
        // Escape ends the modeless panel, which only hides it.
        QTest::keyClick(panel, Qt::Key_Escape);
        QVERIFY(!panel->isVisible());
        QCOMPARE(dialog->AdvancedDlg(), panel);
        // So does Enter on a check box, which keeps its state.
        QTest::mouseClick(dialog->Button(dialog102::kAdvanced), Qt::LeftButton);
        QVERIFY(panel->isVisible());
        QTest::keyClick(panel->CheckBox(kFixSubPic), Qt::Key_Return);
        QVERIFY(!panel->isVisible());
        QCOMPARE(dialog->Engine()->Options().fixSubpictures, true);
    }

    void theSliderWritesTheFramePosition() {
        auto dialog = NewMainWindow();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        panel->show();
        QSlider* slider = panel->Slider(kFrameSlider);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 100);
        QCOMPARE(slider->value(), 85);
        // The number is padded with spaces to three places: 85 gives " 85%", 0 gives "  0%" and
        // 100 gives "100%".
        QCOMPARE(panel->Edit(kFramePercent)->text(), QStringLiteral(" 85%"));
        // End, Home and Right move the slider to its maximum, its minimum and one step up, so both
        // ends of the range and a step of 1 are covered.
        QTest::keyClick(slider, Qt::Key_End);
        QCOMPARE(dialog->Engine()->Options().frameSelect, 100);
        QCOMPARE(panel->Edit(kFramePercent)->text(), QStringLiteral("100%"));
        QTest::keyClick(slider, Qt::Key_Home);
        QCOMPARE(dialog->Engine()->Options().frameSelect, 0);
        QCOMPARE(panel->Edit(kFramePercent)->text(), QStringLiteral("  0%"));
        QTest::keyClick(slider, Qt::Key_Right);
        QCOMPARE(dialog->Engine()->Options().frameSelect, 1);
        QCOMPARE(panel->Edit(kFramePercent)->text(), QStringLiteral("  1%"));
        // Loading the options sets the slider from the engine, not the other way.
        {
            // Options are changed by taking a copy, editing it and handing it back with
            // SetOptions, which leaves the other fields as they were.
            ShrinkOptions options = dialog->Engine()->Options();
            options.frameSelect = 42;
            dialog->Engine()->SetOptions(options);
        }
        panel->LoadOptions();
        QCOMPARE(slider->value(), 42);
        QCOMPARE(panel->Edit(kFramePercent)->text(), QStringLiteral(" 42%"));
        // The slider stood at 1 before the load. If loading wrote the old slider value back, the
        // engine would hold 1 here instead of 42.
        QCOMPARE(dialog->Engine()->Options().frameSelect, 42);
    }

    void theCheckBoxesWriteTheEngineFlags() {
        auto dialog = NewMainWindow();
        CMenuProcessor* engine = dialog->Engine();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        panel->show();
        // The settings' defaults, as the panel shows them.
        QVERIFY(panel->CheckBox(kFixSubPic)->isChecked());
        QVERIFY(panel->CheckBox(kSkipClips)->isChecked());
        QVERIFY(!panel->CheckBox(kInfiniteStills)->isChecked());
        QCOMPARE(engine->Options().minButtonSize, 5);

        // Each box is clicked twice, so both directions are checked and the flag is back at its
        // default before the next box is tried.
        Click(panel, kFixSubPic);
        QCOMPARE(engine->Options().fixSubpictures, false);
        Click(panel, kFixSubPic);
        QCOMPARE(engine->Options().fixSubpictures, true);
        Click(panel, kSkipClips);
        QCOMPARE(engine->Options().skipButtonlessClips, false);
        Click(panel, kSkipClips);
        QCOMPARE(engine->Options().skipButtonlessClips, true);
        Click(panel, kInfiniteStills);
        QCOMPARE(engine->Options().infiniteStills, true);
        Click(panel, kInfiniteStills);
        QCOMPARE(engine->Options().infiniteStills, false);

        // "Preview all cells" is usable only with "Preview select" on.
        QVERIFY(!panel->CheckBox(kPreviewAllCells)->isEnabled());
        Click(panel, kPreviewSelect);
        // This box writes the global ManualSelect, while the others in this test write fields of
        // the engine's options.
        QCOMPARE(ManualSelect, 1);
        QVERIFY(panel->CheckBox(kPreviewAllCells)->isEnabled());
        Click(panel, kPreviewAllCells);
        QCOMPARE(engine->Options().previewAllCells, true);
        Click(panel, kPreviewAllCells);
        QCOMPARE(engine->Options().previewAllCells, false);
        Click(panel, kPreviewSelect);
        QCOMPARE(ManualSelect, 0);
        QVERIFY(!panel->CheckBox(kPreviewAllCells)->isEnabled());

        // The engine's values come back into the boxes.
        ShrinkOptions options = engine->Options();
        // Every value set here is the opposite of what its box shows at this point, so a box that
        // LoadOptions missed would fail its check below.
        options.fixSubpictures = false;
        options.skipButtonlessClips = false;
        options.infiniteStills = true;
        options.previewAllCells = true;
        engine->SetOptions(options);
        ManualSelect = 1;
        panel->LoadOptions();
        QVERIFY(!panel->CheckBox(kFixSubPic)->isChecked());
        QVERIFY(!panel->CheckBox(kSkipClips)->isChecked());
        QVERIFY(panel->CheckBox(kInfiniteStills)->isChecked());
        QVERIFY(panel->CheckBox(kPreviewSelect)->isChecked());
        QVERIFY(panel->CheckBox(kPreviewAllCells)->isChecked());
        // No click led here, so LoadOptions has to apply the enabling rule itself as well as set
        // the check marks.
        QVERIFY(panel->CheckBox(kPreviewAllCells)->isEnabled());
    }

    void theMinimumButtonSizeComesFromTheSettings() {
        // The key is written before this test has made a window, so the folder for the file is
        // created first.
        QDir().mkpath(TestConfigHome() + "/Quorvane");
        WritePrivateProfileString("Quorvane", "MinButtonSize", "9", IniFile());
        {
            auto dialog = NewMainWindow();
            QCOMPARE(dialog->Engine()->Options().minButtonSize, 9);
            {
                ShrinkOptions options = dialog->Engine()->Options();
                options.minButtonSize = 12;
                dialog->Engine()->SetOptions(options);
            }
            // Closing the window writes the settings. The value was changed from 9 to 12 in the
            // engine, so finding 12 shows that the engine's value was saved and the file's old one
            // was replaced.
            dialog->close();
        }
        QCOMPARE(GetPrivateProfileString("Quorvane", "MinButtonSize", "", IniFile()),
                 std::string("12"));
    }

    void thePreviewNoticeIsShownOnce() {
        auto dialog = NewMainWindow();
        dialog->show();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        panel->show();
        // 1 means the notice is still to be shown; showing it sets the flag to 0, and the flag is
        // saved on closing.
        QCOMPARE(panel->m_bWarnPreview, 1);
        Click(panel, kPreviewSelect);
        QCOMPARE(TestPrompts().previewNotices.size(), 1);
        QCOMPARE(TestPrompts().previewNotices.first(),
                 QStringLiteral("La fenêtre de visualisation pour choisir l'image s'ouvrira "
                                "\nlorsque vous commencerez le traitement."));
        QCOMPARE(panel->m_bWarnPreview, 0);
        // The first click switches the option off and the second switches it on again. Only
        // switching on could bring the notice, and the count has to stay at 1.
        Click(panel, kPreviewSelect);
        Click(panel, kPreviewSelect);
        QCOMPARE(ManualSelect, 1);
        QCOMPARE(TestPrompts().previewNotices.size(), 1);
        dialog->close();
        QCOMPARE(GetPrivateProfileString("Quorvane", "WarnPreview", "", IniFile()),
                 std::string("0"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "ManualSelect", "", IniFile()),
                 std::string("1"));

        // The next run has nothing more to say (its window starts with fresh
        // test prompts).
        ManualSelect = 0;
        // With the global reset to 0 just before, a checked box can only come from the "1" stored
        // in the settings file.
        auto next = NewMainWindow();
        QCOMPARE(next->AdvancedDlg()->m_bWarnPreview, 0);
        QVERIFY(next->AdvancedDlg()->CheckBox(kPreviewSelect)->isChecked());
        // The box starts checked here, so two clicks are needed to go through switching it on;
        // ManualSelect goes from 1 to 0 and back to 1.
        Click(next->AdvancedDlg(), kPreviewSelect);
        Click(next->AdvancedDlg(), kPreviewSelect);
        QCOMPARE(ManualSelect, 1);
        QVERIFY(TestPrompts().previewNotices.isEmpty());
    }

    void theEnglishNoticeAndTexts() {
        auto dialog = NewMainWindow();
        // The language changes after the window is made, and only the separate panel built next is
        // checked for English texts.
        DisplayLanguage = kEnglish;
        // A panel of the test's own, apart from the window's, so the test has to load its options
        // itself.
        CAdvancedDlg panel(dialog->Engine());
        panel.LoadOptions();
        QCOMPARE(panel.ControlText(kStartLabel), QStringLiteral("start       "));
        QCOMPARE(panel.ControlText(kPreviewSelect), QStringLiteral("Preview select"));
        QCOMPARE(panel.windowTitle(), QStringLiteral("Advanced options"));
        QCOMPARE(panel.Control(kVobList)->toolTip(),
                 QStringLiteral("Select which titleset menu to shrink and which to keep intact."));
        Click(&panel, kPreviewSelect);
        QCOMPARE(TestPrompts().previewNotices,
                 QStringList{QStringLiteral(
                     "The preview window will open for each menu\nwhen you start processing")});
        // Other tests compare French texts, so the global language goes back.
        DisplayLanguage = kFrench;
    }

    void theFrenchTextsAndTooltips() {
        auto dialog = NewMainWindow();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        QCOMPARE(panel->ControlText(kStartLabel), QStringLiteral("Début"));
        QCOMPARE(panel->ControlText(kEndLabel), QStringLiteral("Fin"));
        QCOMPARE(panel->ControlText(kFrameGroup), QStringLiteral("Sélection de l'image"));
        QCOMPARE(panel->ControlText(kAll), QStringLiteral("Tous"));
        QCOMPARE(panel->ControlText(kVobListLabel), QStringLiteral("Sélection des menus par VTS"));
        QCOMPARE(panel->Control(kFixSubPic)->toolTip(),
                 QStringLiteral("Enlever les stops temporisés dans les menus. Laisser vierge si "
                                "vos menus ne fonctionnent pas bien. "));
        QCOMPARE(panel->Control(kVobList)->toolTip(),
                 QStringLiteral("Sélectionner quels \"titlesets\" compresser."));
        QVERIFY(panel->Control(kFramePercent)->toolTip().isEmpty());
        // An id without a tooltip gives an empty string, so the lookup can be made for any of the
        // controls tested here.
        QVERIFY(CAdvancedDlg::ToolTipText(kEndLabel).isEmpty());
    }

    void withoutADvdTheListHasOneDisabledRow() {
        auto dialog = NewMainWindow();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        QListWidget* list = panel->VobList();
        // The VMG row is there even when nothing is loaded; it is then disabled and unchecked, and
        // with no menu to choose All and None are disabled too.
        QCOMPARE(RowTexts(list), QStringList{QStringLiteral("Shrink VMG (0 MB)")});
        QVERIFY(!RowEnabled(list, 0));
        QVERIFY(!RowChecked(list, 0));
        QVERIFY(!panel->Button(kAll)->isEnabled());
        QVERIFY(!panel->Button(kNone)->isEnabled());
    }

    void theListShowsTheLoadedMenusAndWritesDeselected() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        CMenuProcessor* engine = dialog->Engine();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        panel->show();
        dialog->LoadDvd(dvd.videoTs());
        QCOMPARE(engine->LastVob(), 3);
        // A row's index is the index of its menu VOB: 0 is the VMG and the others are the VTS
        // numbers. A DVD sector has 2048 bytes, so 717 sectors are 1,468,416 bytes, about 1.4 MB,
        // shown as 1; the smaller menus show 0.
        QListWidget* list = panel->VobList();
        // VTS 2 has no menu VOB; VTS 3's menu is 717 sectors, the others smaller.
        QCOMPARE(RowTexts(list), (QStringList{QStringLiteral("Shrink VMG (0 MB)"),
                                              QStringLiteral("Shrink VTSM 1 (0 MB)"),
                                              QStringLiteral("Shrink VTSM 2 (0 MB)"),
                                              QStringLiteral("Shrink VTSM 3 (1 MB)")}));
        // Row 2 is left out because a titleset without a menu VOB still gets a row, only disabled
        // and unchecked. This keeps row and VOB indexes equal.
        for (int row : {0, 1, 3}) {
            QVERIFY2(RowEnabled(list, row), qPrintable(QString::number(row)));
            QVERIFY2(RowChecked(list, row), qPrintable(QString::number(row)));
        }
        QVERIFY(!RowEnabled(list, 2));
        QVERIFY(!RowChecked(list, 2));
        QVERIFY(panel->Button(kAll)->isEnabled());
        QVERIFY(panel->Button(kNone)->isEnabled());

        // A click on a row's box changes the list; the engine follows when the
        // focus leaves the list.
        list->item(1)->setCheckState(Qt::Unchecked);
        // Still 0: changing a check mark alone does not touch the engine. Code that reads
        // `deselected` sees the change only after the list has lost the focus.
        QCOMPARE(engine->VobInfo(1).deselected, 0);
        LeaveList(list);
        QCOMPARE(engine->VobInfo(0).deselected, 0);
        QCOMPARE(engine->VobInfo(1).deselected, 1);
        QCOMPARE(engine->VobInfo(3).deselected, 0);
        QVERIFY(!RowChecked(panel->VobList(), 1));
        QVERIFY(RowChecked(panel->VobList(), 3));

        // Unlike a change to a single row, None and All reach the engine at once, without the
        // focus leaving the list.
        Click(panel, kNone);
        // The loop includes VOB 2, which has no menu: the flag is written for each index up to
        // LastVob(), whether or not its row is enabled.
        for (int i = 0; i <= 3; ++i)
            QCOMPARE(engine->VobInfo(i).deselected, 1);
        for (int row = 0; row < list->count(); ++row)
            QVERIFY(!RowChecked(list, row));
        Click(panel, kAll);
        for (int i = 0; i <= 3; ++i)
            QCOMPARE(engine->VobInfo(i).deselected, 0);
        QVERIFY(RowChecked(list, 3));

        // The A key does what All does.
        Click(panel, kNone);
        // None has just set all the flags to 1, so the zeros below can only come from the key.
        QTest::keyClick(list, Qt::Key_A);
        for (int i = 0; i <= 3; ++i)
            QCOMPARE(engine->VobInfo(i).deselected, 0);
        QVERIFY(RowChecked(list, 0));

        // A new load selects every menu again.
        Click(panel, kNone);
        // All flags are 1 at this point and the DVD is the same one, so the checked row shows that
        // loading resets the selection even for a folder already open.
        dialog->LoadDvd(dvd.videoTs());
        QVERIFY(RowChecked(panel->VobList(), 3));
    }

    void aMenuChosenOnTheCommandLineIsTheOnlyOneChecked() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        // These three members are filled in by hand in place of a parsed command line;
        // ApplyCommandLine() then loads the DVD and narrows the selection to VOB 3.
        dialog->m_bHasCmdLinePath = true;
        dialog->m_cmdLinePath = dvd.videoTs();
        dialog->m_cmdLineVob = 3;
        dialog->ApplyCommandLine();
        QListWidget* list = dialog->AdvancedDlg()->VobList();
        QVERIFY(!RowChecked(list, 0));
        QVERIFY(!RowChecked(list, 1));
        QVERIFY(RowChecked(list, 3));
    }

    void infiniteStillsIsDisabledWhileKeepAudioIsOn() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        dialog->show();
        panel->show();
        dialog->LoadDvd(dvd.videoTs());
        // Switched on before Keep Audio, so that the checks below can tell a box that is merely
        // disabled from one that was also cleared.
        Click(panel, kInfiniteStills);
        QCOMPARE(dialog->Engine()->Options().infiniteStills, true);
        QVERIFY(panel->CheckBox(kInfiniteStills)->isEnabled());
        QTest::mouseClick(dialog->CheckBox(dialog102::kKeepAudio), Qt::LeftButton);
        QCOMPARE(dialog->Engine()->Options().keepAudio, true);
        QVERIFY(!panel->CheckBox(kInfiniteStills)->isEnabled());
        // It keeps its check mark and its engine value.
        QVERIFY(panel->CheckBox(kInfiniteStills)->isChecked());
        QCOMPARE(dialog->Engine()->Options().infiniteStills, true);
        // A load re-enables the panel, but not this box.
        dialog->LoadDvd(dvd.videoTs());
        QVERIFY(!panel->CheckBox(kInfiniteStills)->isEnabled());
        // This box shows that the load did enable the panel, so the disabled one above is held
        // back by the Keep Audio rule.
        QVERIFY(panel->CheckBox(kFixSubPic)->isEnabled());
        QTest::mouseClick(dialog->CheckBox(dialog102::kKeepAudio), Qt::LeftButton);
        QCOMPARE(dialog->Engine()->Options().keepAudio, false);
        QVERIFY(panel->CheckBox(kInfiniteStills)->isEnabled());
    }

    void thePanelIsDisabledWhileAJobRuns() {
        TempDvd dvd("ntsc_multi");
        auto dialog = NewMainWindow();
        CMenuProcessor* engine = dialog->Engine();
        CAdvancedDlg* panel = dialog->AdvancedDlg();
        dialog->show();
        panel->show();
        dialog->LoadDvd(dvd.videoTs());
        // Only menu 3 stays selected. With both a 1 and a 0 among the flags, the checks made
        // during the job notice a change in either direction.
        Click(panel, kNone);
        panel->VobList()->item(3)->setCheckState(Qt::Checked);
        LeaveList(panel->VobList());
        QCOMPARE(engine->VobInfo(3).deselected, 0);
        dialog->OnTimer();
        // The gate has to be closed before Process is clicked, or the job could run past it before
        // the checks begin.
        CloseGate(engine);
        // The spy is connected before the job starts so that the signal cannot be missed.
        QSignalSpy finished(dialog.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(dialog->Button(dialog102::kProcess), Qt::LeftButton);
        // Waits with the event loop running until the job has come to the gate. It stays there
        // until OpenGate(), so the checks in between do not race with the end of the job.
        QTRY_VERIFY2(GateReached(), LastLogText().c_str());
        QVERIFY(dialog->IsProcessing());

        QListWidget* list = panel->VobList();
        for (int row = 0; row < list->count(); ++row)
            QVERIFY2(!RowEnabled(list, row), qPrintable(QString::number(row)));
        for (int id :
             {kAll, kNone, kFrameSlider, kSkipClips, kFixSubPic, kInfiniteStills, kPreviewAllCells})
            QVERIFY2(!panel->Control(id)->isEnabled(), qPrintable(QString::number(id)));
        // "Preview select" is the exception: it can still be switched while a job runs.
        QVERIFY(panel->Control(kPreviewSelect)->isEnabled());
        // Neither the focus leaving the list nor the A key changes the rows or
        // the menus being processed.
        LeaveList(list);
        // Had the key worked as All does, VobInfo(0).deselected would drop from 1 to 0, which is
        // checked below.
        QTest::keyClick(panel, Qt::Key_A);
        // A rebuild of the list keeps its rows disabled.
        panel->RefreshVobList();
        list = panel->VobList();
        for (int row = 0; row < list->count(); ++row)
            QVERIFY2(!RowEnabled(list, row), qPrintable(QString::number(row)));
        QCOMPARE(engine->VobInfo(0).deselected, 1);
        QCOMPARE(engine->VobInfo(3).deselected, 0);

        // Lets the job run on to its end; the signal's first argument is its result, and 0 means
        // success.
        OpenGate();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        list = panel->VobList();
        QVERIFY(RowEnabled(list, 3));
        // The selection made before the job is still there when the rows are enabled again: 3
        // checked, 1 not.
        QVERIFY(RowChecked(list, 3));
        QVERIFY(!RowChecked(list, 1));
        for (int id : {kAll, kNone, kFrameSlider, kSkipClips, kFixSubPic, kInfiniteStills})
            QVERIFY2(panel->Control(id)->isEnabled(), qPrintable(QString::number(id)));
        // The end of the job does not simply enable everything. "Preview select" is off, so this
        // box stays disabled, which is why the loop above leaves it out.
        QVERIFY(!panel->Control(kPreviewAllCells)->isEnabled());
    }

    void positionAndVisibilityGoThroughTheSettings() {
        QDir().mkpath(TestConfigHome() + "/Quorvane");
        // The position is stored as x and y with a space between them. All three keys must be in
        // the file before the window is made, as that is when they are read.
        WritePrivateProfileString("Quorvane", "AdvPos", "123 45", IniFile());
        WritePrivateProfileString("Quorvane", "AdvancedOpen", "1", IniFile());
        WritePrivateProfileString("Quorvane", "WarnPreview", "0", IniFile());
        {
            auto dialog = NewMainWindow();
            CAdvancedDlg* panel = dialog->AdvancedDlg();
            // It opens with the main window, not before it.
            QVERIFY(!panel->isVisible());
            dialog->show();
            QVERIFY(panel->isVisible());
            // The saved position is that of the window with its frame, so frameGeometry() is
            // compared and not geometry().
            QCOMPARE(panel->frameGeometry().topLeft(), QPoint(123, 45));
            QCOMPARE(panel->m_bWarnPreview, 0);
            Click(panel, kPreviewSelect);
            QVERIFY(TestPrompts().previewNotices.isEmpty());
            panel->move(200, 210);
            // Hidden before the main window closes, so AdvancedOpen is saved as 0, while the
            // position of the hidden panel is still saved.
            panel->hide();
            dialog->close();
        }
        QCOMPARE(GetPrivateProfileString("Quorvane", "AdvPos", "", IniFile()),
                 std::string("200 210"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "AdvancedOpen", "", IniFile()),
                 std::string("0"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "WarnPreview", "", IniFile()),
                 std::string("0"));
        {
            auto dialog = NewMainWindow();
            CAdvancedDlg* panel = dialog->AdvancedDlg();
            dialog->show();
            QVERIFY(!panel->isVisible());
            QCOMPARE(panel->frameGeometry().topLeft(), QPoint(200, 210));
            // Left open this time: closing the main window has to record the panel as visible,
            // although it goes away with the window.
            panel->show();
            dialog->close();
        }
        QCOMPARE(GetPrivateProfileString("Quorvane", "AdvancedOpen", "", IniFile()),
                 std::string("1"));
    }

    void aNewInstallationHasTheDefaults() {
        {
            auto dialog = NewMainWindow();
            CAdvancedDlg* panel = dialog->AdvancedDlg();
            QVERIFY(!panel->isVisible());
            QCOMPARE(panel->frameGeometry().topLeft(), QPoint(696, 114));
            QCOMPARE(panel->m_bWarnPreview, 1);
            // Nothing was changed, yet closing writes the defaults out, so the keys exist after
            // the first run.
            dialog->close();
        }
        QCOMPARE(GetPrivateProfileString("Quorvane", "AdvPos", "", IniFile()),
                 std::string("696 114"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "AdvancedOpen", "", IniFile()),
                 std::string("0"));
        QCOMPARE(GetPrivateProfileString("Quorvane", "WarnPreview", "", IniFile()),
                 std::string("1"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so the code moc generates for it has to be
// included here, after the class.
QUORVANE_GUI_TEST_MAIN(AdvancedPanelTest)
#include "advanced_panel_test.moc"
