// The tool paths dialog: fields shown from and stored into the CToolPaths it
// is given, on leaving a field and on closing; the 259-byte bound; browsing
// through the chooser (a chosen file, a cancel, the typed text kept first);
// French labels; the SetPaths entry point.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include "dialogs/dialog_template.h"
#include "gui_support.h"
#include "paths_dialog.h"
#include "resources/dialogs/dialog_142.h"

using namespace dialog142;

namespace {

// Path `index` of `paths` in the dialog's order: Shrink, Preview, F1 to F5.
std::string& PathAt(CToolPaths& paths, int index) {
    // Returns a reference, so a test can both set and read a path by its index. Index 0 and 1 are
    // single fields; 2 to 6 map to m_szToolPath[0] to [4], so index 6 is tool 5.
    if (index == 0) return paths.m_szShrink;
    if (index == 1) return paths.m_szPreview;
    return paths.m_szToolPath[index - 2];
}

// Paths are UTF-8 bytes whatever the locale, so a name with "é" compares correctly with the text
// of a field.
QString Utf8(const std::string& text) {
    return QString::fromUtf8(text.c_str());
}

// Indexed in the same order as PathAt, and the French table below must keep that order too. A
// surplus entry would not compile, but a lacking one would become a null pointer and compare as an
// empty label.
const char* const kEnglishLabels[CPathsDlg::kPathCount] = {
    "Path to DVDShrink", "Path to soft player", "Path for tool 1", "Path for tool 2",
    "Path for tool 3",   "Path for tool 4",     "Path for tool 5"};
const char* const kFrenchLabels[CPathsDlg::kPathCount] = {
    "Chemin DVD Shrink", "Chemin Soft Lecteur", "Chemin Outil 1", "Chemin Outil 2",
    "Chemin Outil 3",    "Chemin Outil 4",      "Chemin Outil 5"};

}  // namespace

// init and cleanup run around each of the other slots, so every test begins in French with test
// prompts in place.
class PathsDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        DisplayLanguage = kFrench;
        // The test prompts answer in place of a real file chooser, which would wait for a user,
        // and they record the path each request started from.
        UseTestPrompts();
    }
    void cleanup() {
        SetUserPrompts(nullptr);
        // Needed after the English test, also when a failed check made it return early.
        DisplayLanguage = kFrench;
    }

    void templateHasTheDesignedControls() {
        CToolPaths paths;
        // The dialog refers to the caller's paths and does not own them, so paths must outlive it.
        // Declared first, it is destroyed last; the other tests keep the same order.
        CPathsDlg dialog(paths);
        QCOMPARE(dialog.size(), dialog.DialogRect(0, 0, 265, 143).size());
        for (int index = 0; index < CPathsDlg::kPathCount; ++index) {
            QLineEdit* edit = dialog.Edit(CPathsDlg::EditId(index));
            QVERIFY(edit != nullptr);
            QVERIFY(!edit->isReadOnly());
            // The expected width is mapped from 139 dialog units with the dialog's own font, so
            // the check holds for any font.
            QCOMPARE(edit->width(), dialog.DialogRect(0, 0, 139, 12).width());
            QAbstractButton* browse = dialog.Button(CPathsDlg::BrowseId(index));
            QVERIFY(browse != nullptr);
            QCOMPARE(browse->text(), QStringLiteral("."));
            QVERIFY(dialog.Label(CPathsDlg::LabelId(index)) != nullptr);
            // Each label stands level with its field, on its left.
            QWidget* label = dialog.Control(CPathsDlg::LabelId(index));
            QVERIFY(label->geometry().right() <= edit->geometry().left());
            // The centres are compared, not the top edges, because a label and its field need not
            // be equally high. Up to 3 pixels of difference are allowed.
            QVERIFY(qAbs(label->geometry().center().y() - edit->geometry().center().y()) <= 3);
        }
        QCOMPARE(dialog.ControlText(kOk), QStringLiteral("OK"));
        QVERIFY(dialog.findChild<QPushButton*>(ControlObjectName(kOk))->isDefault());
        // The dialog must not block the main window while it is open.
        QVERIFY(!dialog.isModal());
    }

    void fieldsShowThePathsGiven() {
        CToolPaths paths;
        // Every path ends in its own index, so a field wired to the wrong path is noticed. The
        // space and the "é" check that the text passes through unchanged.
        for (int index = 0; index < CPathsDlg::kPathCount; ++index)
            PathAt(paths, index) = "/opt/Outils é/tool " + std::to_string(index);
        CPathsDlg dialog(paths);
        // Compares addresses: the dialog works on the very object it was given.
        QCOMPARE(&dialog.Paths(), &paths);
        dialog.ShowPaths();
        for (int index = 0; index < CPathsDlg::kPathCount; ++index)
            QCOMPARE(dialog.ControlText(CPathsDlg::EditId(index)), Utf8(PathAt(paths, index)));
        // A later change of the paths shows at the next ShowPaths: no copy is
        // kept in the dialog.
        paths.m_szToolPath[4] = "/usr/bin/changed";
        dialog.ShowPaths();
        QCOMPARE(dialog.ControlText(kTool5Edit), QStringLiteral("/usr/bin/changed"));
    }

    void leavingAFieldStoresItsText() {
        CToolPaths paths;
        CPathsDlg dialog(paths);
        dialog.ShowPaths();
        dialog.show();
        dialog.activateWindow();
        // Focus changes are delivered only in an active window, and this test depends on them to
        // store the fields.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        for (int index = 0; index < CPathsDlg::kPathCount; ++index) {
            QLineEdit* edit = dialog.Edit(CPathsDlg::EditId(index));
            edit->setFocus();
            QVERIFY(edit->hasFocus());
            const QString typed = QStringLiteral("/my tools/prog %1 'q'").arg(index);
            QTest::keyClicks(edit, typed);
            QCOMPARE(edit->text(), typed);
            // Typing alone stores nothing.
            QVERIFY(PathAt(paths, index).empty());
            // Moving the focus to OK is what leaves the field; the button is not pressed. The path
            // must be stored by the time setFocus() returns.
            dialog.Button(kOk)->setFocus();
            QCOMPARE(Utf8(PathAt(paths, index)), typed);
        }
        // Every field went to its own path.
        for (int index = 0; index < CPathsDlg::kPathCount; ++index)
            QCOMPARE(Utf8(PathAt(paths, index)),
                     QStringLiteral("/my tools/prog %1 'q'").arg(index));
    }

    void aLongPathKeepsIts259FirstBytes() {
        CToolPaths paths;
        CPathsDlg dialog(paths);
        // Setting the text from code stores nothing by itself, so ReadField is called to do what
        // leaving the field would do.
        dialog.SetControlText(kShrinkEdit, QString(300, QLatin1Char('a')));
        dialog.ReadField(0);
        QCOMPARE(paths.m_szShrink, std::string(259, 'a'));
        // A two-byte character across the bound is left out whole.
        dialog.SetControlText(kPreviewEdit, QString(258, QLatin1Char('b')) + QStringLiteral("éé"));
        // 258 bytes plus the two of "é" make 260, one over the bound, so the path ends after the
        // last "b" and no half character is kept.
        dialog.ReadField(1);
        QCOMPARE(paths.m_szPreview, std::string(258, 'b'));
        // With 257 bytes before it, the first "é" ends exactly at byte 259 and stays; the second
        // one is dropped.
        dialog.SetControlText(kTool1Edit, QString(257, QLatin1Char('c')) + QStringLiteral("éé"));
        dialog.ReadField(2);
        QCOMPARE(paths.m_szToolPath[0], std::string(257, 'c') + "é");
    }

    void browseFillsTheFieldFromTheChooser() {
        CToolPaths paths;
        paths.m_szToolPath[2] = "/usr/bin/old tool";
        paths.m_szShrink = "/usr/bin/shrinker";
        CPathsDlg dialog(paths);
        dialog.ShowPaths();
        // Quotes, a semicolon and "$(x)" would mean something to a shell. The path must be stored
        // just as chosen, with no quoting or escaping added.
        TestPrompts().program = QStringLiteral("/opt/My Tools/it's \"new\"; $(x)");
        QTest::mouseClick(dialog.Button(kTool3Browse), Qt::LeftButton);
        // The chooser starts from the path the field already has, and the list of one entry shows
        // that it was opened only once.
        QCOMPARE(TestPrompts().programInitials, QStringList{QStringLiteral("/usr/bin/old tool")});
        QCOMPARE(Utf8(paths.m_szToolPath[2]), TestPrompts().program);
        QCOMPARE(dialog.ControlText(kTool3Edit), TestPrompts().program);
        // The other paths are as they were.
        QCOMPARE(paths.m_szShrink, std::string("/usr/bin/shrinker"));
        QVERIFY(paths.m_szToolPath[1].empty() && paths.m_szToolPath[3].empty());
        // Each button browses for its own path.
        for (int index = 0; index < CPathsDlg::kPathCount; ++index) {
            // A different answer for each index shows that every browse button changes its own
            // path and field.
            TestPrompts().program = QStringLiteral("/chosen/%1").arg(index);
            QVERIFY(dialog.SendCommand(CPathsDlg::BrowseId(index)));
            QCOMPARE(Utf8(PathAt(paths, index)), TestPrompts().program);
            QCOMPARE(dialog.ControlText(CPathsDlg::EditId(index)), TestPrompts().program);
        }
    }

    void aCancelledBrowseLeavesThePath() {
        CToolPaths paths;
        paths.m_szPreview = "/usr/bin/player";
        CPathsDlg dialog(paths);
        dialog.ShowPaths();
        // A null string is the prompts' way of reporting a cancelled chooser.
        TestPrompts().program = QString();
        QTest::mouseClick(dialog.Button(kPreviewBrowse), Qt::LeftButton);
        // Without this check, a button that did nothing at all would pass too, since the path is
        // expected to stay the same.
        QCOMPARE(TestPrompts().programInitials.size(), 1);
        QCOMPARE(TestPrompts().programInitials.first(), QStringLiteral("/usr/bin/player"));
        QCOMPARE(paths.m_szPreview, std::string("/usr/bin/player"));
        QCOMPARE(dialog.ControlText(kPreviewEdit), QStringLiteral("/usr/bin/player"));
    }

    void browseStoresTheTypedTextFirst() {
        CToolPaths paths;
        paths.m_szToolPath[0] = "/usr/bin/before";
        CPathsDlg dialog(paths);
        dialog.ShowPaths();
        // Typed, never left: the browse button takes it.
        dialog.SetControlText(kTool1Edit, QStringLiteral("/usr/bin/typed"));
        QCOMPARE(paths.m_szToolPath[0], std::string("/usr/bin/before"));
        // The chooser is cancelled, so any change in the path can come only from the text that was
        // typed.
        TestPrompts().program = QString();
        QVERIFY(dialog.SendCommand(kTool1Browse));
        // The chooser starts from the typed text, so the field was read before it opened. The
        // typed path also stays stored although the chooser was cancelled.
        QCOMPARE(TestPrompts().programInitials, QStringList{QStringLiteral("/usr/bin/typed")});
        QCOMPARE(paths.m_szToolPath[0], std::string("/usr/bin/typed"));
        QCOMPARE(dialog.ControlText(kTool1Edit), QStringLiteral("/usr/bin/typed"));
    }

    void frenchLabelsAndCaption() {
        CToolPaths paths;
        CPathsDlg dialog(paths);
        // Until ShowPaths runs, the caption is the template's English one. ShowPaths applies the
        // display language as well as filling the fields.
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set tool paths"));
        dialog.ShowPaths();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Choisissez les chemins pour les outils"));
        for (int index = 0; index < CPathsDlg::kPathCount; ++index) {
            QCOMPARE(dialog.ControlText(CPathsDlg::LabelId(index)),
                     QString::fromUtf8(kFrenchLabels[index]));
            QCOMPARE(dialog.ControlText(CPathsDlg::BrowseId(index)), QStringLiteral("."));
        }
        QCOMPARE(dialog.ControlText(kOk), QStringLiteral("OK"));
    }

    void englishLabelsAndCaption() {
        // Set before the dialog is built and shown; cleanup puts French back.
        DisplayLanguage = kEnglish;
        CToolPaths paths;
        CPathsDlg dialog(paths);
        dialog.ShowPaths();
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Set tool paths"));
        for (int index = 0; index < CPathsDlg::kPathCount; ++index)
            QCOMPARE(dialog.ControlText(CPathsDlg::LabelId(index)),
                     QString::fromUtf8(kEnglishLabels[index]));
    }

    void okEnterAndEscapeHideTheDialogAndKeepTheTypedText() {
        CToolPaths paths;
        CPathsDlg dialog(paths);
        // Toggle shows a hidden dialog and fills its fields from the paths, so the text is set
        // only after this call; set earlier, it would be overwritten.
        dialog.Toggle();
        QVERIFY(dialog.isVisible());
        dialog.SetControlText(kShrinkEdit, QStringLiteral("/by/escape"));
        // Escape does not discard here: it closes the dialog and stores the typed text, as OK
        // does.
        QTest::keyClick(dialog.Edit(kShrinkEdit), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(paths.m_szShrink, std::string("/by/escape"));

        dialog.Toggle();
        QVERIFY(dialog.isVisible());
        dialog.SetControlText(kTool2Edit, QStringLiteral("/by/enter"));
        // The key goes to the field, not to the button. Each of the three ways of closing uses
        // another field, so a path stored earlier cannot make a later check pass.
        QTest::keyClick(dialog.Edit(kTool2Edit), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(paths.m_szToolPath[1], std::string("/by/enter"));

        dialog.Toggle();
        dialog.SetControlText(kTool5Edit, QStringLiteral("/by/ok"));
        QTest::mouseClick(dialog.Button(kOk), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(paths.m_szToolPath[4], std::string("/by/ok"));
    }

    void setPathsShowsAndHidesOneDialogOfTheOwner() {
        CToolPaths paths;
        paths.m_szPreview = "/usr/bin/player";
        // Held by a pointer so that the owner can be destroyed in the middle of the test, while
        // paths, declared before it, is still alive.
        auto owner = std::make_unique<QWidget>();
        ShowToolPathsDialog(owner.get(), paths);
        // Gives the dialog that the call above created, not a second one. The QPointer turns null
        // by itself when the dialog is destroyed, which the last check relies on.
        QPointer<CPathsDlg> dialog = ToolPathsDialog(owner.get(), paths);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->parent(), owner.get());
        QVERIFY(dialog->isVisible());
        QCOMPARE(&dialog->Paths(), &paths);
        QCOMPARE(dialog->ControlText(kPreviewEdit), QStringLiteral("/usr/bin/player"));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Choisissez les chemins pour les outils"));

        dialog->SetControlText(kPreviewEdit, QStringLiteral("/usr/bin/other player"));
        // The same call now hides the dialog, and hiding it this way stores the unsaved text too.
        ShowToolPathsDialog(owner.get(), paths);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(paths.m_szPreview, std::string("/usr/bin/other player"));

        // Changed while the dialog is hidden, as when settings are loaded. The next show must read
        // the paths again and not bring back the old field text.
        paths.m_szShrink = "/usr/bin/from settings";
        ShowToolPathsDialog(owner.get(), paths);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->ControlText(kShrinkEdit), QStringLiteral("/usr/bin/from settings"));
        QCOMPARE(ToolPathsDialog(owner.get(), paths), dialog.data());
        QCOMPARE(owner->findChildren<CPathsDlg*>().size(), 1);

        // The dialog is a child of the owner, so Qt deletes it along with the owner and nobody
        // else may delete it.
        owner.reset();
        QVERIFY(dialog.isNull());
    }
};

QUORVANE_GUI_TEST_MAIN(PathsDialogTest)
#include "paths_dialog_test.moc"
