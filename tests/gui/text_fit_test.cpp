// Every text of every window, in French and in English, is in the program's
// one face and fits its control: a push button's text with the style's margin
// inside the button's frame, a check box's indicator and text within its
// width, a label's text (wrapped where the label wraps) within its rectangle,
// a group box's title within the box; and no two controls of a window
// overlap, but for a group box round the controls it frames. A window is
// looked at in each state that changes its texts: the main window idle,
// during a job and after it; the frame selection for a cell with buttons and
// for one without.
#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTimer>

#include <iterator>
#include <string>

#include "about_dialog.h"
#include "advanced_panel.h"
#include "dialogs/dialog_template.h"
#include "gui_support.h"
#include "job_gate.h"
#include "log_panel.h"
#include "paths_dialog.h"
#include "preview/frame_select_dlg.h"
#include "preview/preview_window.h"
#include "preview/vob_index.h"
#include "resources/dialogs/dialog_102.h"
#include "support/fixture.h"

namespace {

enum Window { kMainWindow, kLogPanel, kAdvancedPanel, kToolPaths, kAbout, kFrameSelection };

QString Describe(const QWidget* control, const QString& text) {
    const QString name = control->objectName().isEmpty() ? control->metaObject()->className()
                                                         : control->objectName();
    return QStringLiteral("%1 \"%2\"").arg(name, text);
}

QString Need(int needed, int has) {
    return QStringLiteral("needs %1 px, has %2").arg(needed).arg(has);
}

// The text of a push button with the style's margin round it, against the
// part of the button inside its frame (where the style draws the label).
QString PushButtonClip(const QPushButton* button) {
    if (button->text().isEmpty()) return QString();
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
    if (button->isDefault()) option.features |= QStyleOptionButton::DefaultButton;
    const QStyle* style = button->style();
    const QRect inside = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const int margin = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    if (text.width() + margin > inside.width()) return Need(text.width() + margin, inside.width());
    return QString();
}

// A check box's or a radio button's size hint is its indicator, the spacing
// and its text, with nothing added.
QString IndicatorButtonClip(const QAbstractButton* button) {
    if (button->text().isEmpty()) return QString();
    const int needed = button->sizeHint().width();
    if (needed > button->width()) return Need(needed, button->width());
    return QString();
}

// A label's text laid out as the label lays it out: wrapped at its width
// where it wraps, one line per line feed otherwise.
QString LabelClip(const QLabel* label) {
    if (label->text().isEmpty() || !label->pixmap().isNull()) return QString();
    const QRect inside = label->contentsRect();
    int flags = static_cast<int>(label->alignment());
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    const QRect text = label->fontMetrics().boundingRect(inside, flags, label->text());
    if (text.width() > inside.width()) return Need(text.width(), inside.width());
    if (text.height() > inside.height())
        return QStringLiteral("needs %1 px of height, has %2")
            .arg(text.height())
            .arg(inside.height());
    return QString();
}

QString GroupBoxClip(const QGroupBox* box) {
    if (box->title().isEmpty()) return QString();
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QRect title =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    if (!box->rect().contains(title)) return Need(title.right() + 1, box->width());
    return QString();
}

// "" when a button, label, check box or group box is in the program's one
// face (the text fields of a fixed-pitch window may keep theirs).
QString FaceOf(const QWidget* control) {
    const bool text = qobject_cast<const QAbstractButton*>(control) ||
                      qobject_cast<const QLabel*>(control) ||
                      qobject_cast<const QGroupBox*>(control);
    if (!text) return QString();
    const QString face = QFontInfo(control->font()).family();
    const QString wanted = QFontInfo(ControlFont()).family();
    if (face == wanted && control->font().pointSizeF() == ControlFont().pointSizeF())
        return QString();
    return QStringLiteral("%1 is in %2 %3, not %4 %5")
        .arg(control->objectName(), face)
        .arg(control->font().pointSizeF())
        .arg(wanted)
        .arg(ControlFont().pointSizeF());
}

// "" when the control's text fits it (or it has none to fit), else the text
// and what it lacks.
QString Clip(const QWidget* control) {
    if (auto* button = qobject_cast<const QPushButton*>(control)) {
        const QString clip = PushButtonClip(button);
        return clip.isEmpty() ? clip : Describe(control, button->text()) + ": " + clip;
    }
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control)) {
        auto* button = qobject_cast<const QAbstractButton*>(control);
        const QString clip = IndicatorButtonClip(button);
        return clip.isEmpty() ? clip : Describe(control, button->text()) + ": " + clip;
    }
    if (auto* label = qobject_cast<const QLabel*>(control)) {
        const QString clip = LabelClip(label);
        return clip.isEmpty() ? clip : Describe(control, label->text()) + ": " + clip;
    }
    if (auto* box = qobject_cast<const QGroupBox*>(control)) {
        const QString clip = GroupBoxClip(box);
        return clip.isEmpty() ? clip : Describe(control, box->title()) + ": " + clip;
    }
    return QString();
}

// Controls whose rectangles meet, unless one is a group box that holds the
// other whole.
QStringList Overlaps(const std::vector<QWidget*>& controls) {
    QStringList overlaps;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            const QRect a = controls[i]->geometry();
            const QRect b = controls[j]->geometry();
            if (!a.intersects(b)) continue;
            if (qobject_cast<QGroupBox*>(controls[i]) && a.contains(b)) continue;
            if (qobject_cast<QGroupBox*>(controls[j]) && b.contains(a)) continue;
            overlaps << QStringLiteral("overlap of %1 and %2")
                            .arg(controls[i]->objectName(), controls[j]->objectName());
        }
    }
    return overlaps;
}

// Every control of the dialog, shown or hidden: a hidden one shows its text
// once it appears.
QStringList Problems(const CTemplateDialog& dialog, const QString& state) {
    QStringList problems;
    if (dialog.TemplateControls().empty()) problems << QStringLiteral("no controls");
    for (const QWidget* control : dialog.TemplateControls()) {
        const QString clip = Clip(control);
        if (!clip.isEmpty()) problems << clip;
        const QString face = FaceOf(control);
        if (!face.isEmpty()) problems << face;
    }
    problems += Overlaps(dialog.TemplateControls());
    for (QString& problem : problems)
        problem = QStringLiteral("%1, %2: %3").arg(dialog.windowTitle(), state, problem);
    return problems;
}

// The main window with a DVD, before a job, while the job holds at its first
// frame choice, and once it was aborted: the Process button's three texts.
QStringList MainWindowProblems(int language) {
    TempDvd dvd("ntsc_multi");
    auto window = NewMainWindow(language);
    window->show();
    window->LoadDvd(dvd.videoTs());
    window->OnTimer();
    QStringList problems = Problems(*window, QStringLiteral("idle"));
    CloseGate(window->Engine());
    QSignalSpy finished(window.get(), &CQuorvaneDlg::jobFinished);
    QAbstractButton* process = window->Button(dialog102::kProcess);
    QTest::mouseClick(process, Qt::LeftButton);
    if (!QTest::qWaitFor(GateReached)) return problems << QStringLiteral("the job did not start");
    problems += Problems(*window, QStringLiteral("during a job"));
    QTest::mouseClick(process, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return finished.count() == 1; }))
        return problems << QStringLiteral("the job did not end");
    window->OnTimer();
    problems += Problems(*window, QStringLiteral("after a job"));
    return problems;
}

// The panels of the main window with a DVD loaded.
QStringList PanelProblems(int language, Window which) {
    TempDvd dvd("ntsc_multi");
    auto window = NewMainWindow(language);
    window->show();
    window->LoadDvd(dvd.videoTs());
    window->OnTimer();
    CTemplateDialog* panel = which == kLogPanel ? static_cast<CTemplateDialog*>(window->LogDlg())
                                                : window->AdvancedDlg();
    panel->show();
    return Problems(*panel, QStringLiteral("shown"));
}

QStringList ToolPathsProblems(int language) {
    DisplayLanguage = language;
    CToolPaths paths;
    paths.m_szShrink = "/opt/shrink/bin/dvd-shrink";
    CPathsDlg dialog(paths);
    dialog.ShowPaths();
    dialog.show();
    return Problems(dialog, QStringLiteral("shown"));
}

QStringList AboutProblems(int language) {
    DisplayLanguage = language;
    CAboutDlg dialog;
    dialog.show();
    return Problems(dialog, QStringLiteral("shown"));
}

// The frame selection as a job shows it, for a cell with buttons and for a
// cell without (whose OK button kills the cell).
QStringList FrameSelectionProblems(int language) {
    TempDvd dvd("ntsc_multi");
    auto window = NewMainWindow(language);
    window->show();
    window->LoadDvd(dvd.videoTs());
    CMenuProcessor* engine = window->Engine();
    const std::string vob = dvd.videoTs() + "/VTS_03_0.VOB";
    engine->SetVobInHand(3, vob);
    VobIndex index;
    index.Open(vob);
    CFrameSelectDlg* frames = window->FrameSelectDlg();
    QStringList problems;
    for (int buttonless : {0, 1}) {
        const QString state = buttonless != 0 ? QStringLiteral("a cell without buttons")
                                              : QStringLiteral("a cell with buttons");
        bool seen = false;
        QMetaObject::Connection c =
            QObject::connect(frames, &CFrameSelectDlg::runStarted, frames, [&] {
                QTimer::singleShot(0, [&] {
                    frames->m_pPreview->WaitIdle();
                    problems += Problems(*frames, state);
                    seen = true;
                    frames->OnKeep();
                });
            });
        ManualSelect = 1;
        CFrameSelectDlg::FrameSelectCallback(1, 1, index.IFrame(0).sector - 1,
                                             index.IFrame(index.IFrameCount() - 1).sector,
                                             index.IFrame(2).sector, 717, buttonless);
        ManualSelect = 0;
        QObject::disconnect(c);
        if (!seen) problems << state + QStringLiteral(": the dialog did not run");
    }
    engine->SetVobInHand(3, "");
    return problems;
}

QStringList WindowProblems(int window, int language) {
    switch (window) {
        case kMainWindow:
            return MainWindowProblems(language);
        case kLogPanel:
        case kAdvancedPanel:
            return PanelProblems(language, static_cast<Window>(window));
        case kToolPaths:
            return ToolPathsProblems(language);
        case kAbout:
            return AboutProblems(language);
        case kFrameSelection:
            return FrameSelectionProblems(language);
    }
    return {QStringLiteral("no such window")};
}

// One control of each kind too small for its text, two buttons that overlap
// and one button that fits.
constexpr ControlTemplate kTooSmall[] = {
    {1, ControlKind::kPushButton, "A button far too long for it", kStyleNone, 4, 4, 20, 12},
    {2, ControlKind::kCheckBox, "A check box far too long", kStyleNone, 4, 20, 30, 10},
    {3, ControlKind::kStatic, "A label that wraps onto a second line", kStyleNone, 4, 34, 40, 8},
    {4, ControlKind::kGroupBox, "A group box title too long", kStyleNone, 60, 4, 30, 40},
    {5, ControlKind::kPushButton, "OK", kStyleNone, 100, 4, 30, 12},
    {6, ControlKind::kPushButton, "No", kStyleNone, 110, 10, 30, 12},
    {7, ControlKind::kPushButton, "Fits", kStyleNone, 150, 4, 40, 14},
};
constexpr DialogTemplate kTooSmallTemplate = {
    1, "Too small", 200, 60, "MS Sans Serif", 8, kDialogNone, kTooSmall, std::size(kTooSmall)};

// A clip whose cure lies outside the windows' templates. It is expected to
// clip; once it no longer does the test fails, so that it leaves this list.
}  // namespace

class TextFitTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        FrameSelectCallback = nullptr;
        OpenGate();
    }

    // The check itself: it sees each kind of clip and an overlap, and lets
    // a control that fits pass.
    void theCheckSeesEachKindOfClip() {
        CTemplateDialog dialog(kTooSmallTemplate);
        dialog.show();
        const QStringList problems = Problems(dialog, QStringLiteral("shown"));
        for (const char* control : {"ctl1", "ctl2", "ctl3", "ctl4"})
            QVERIFY2(
                problems.filter(QStringLiteral(": %1 \"").arg(QLatin1String(control))).size() == 1,
                qPrintable(control + QStringLiteral(" in ") + problems.join('\n')));
        QVERIFY2(problems.filter(QStringLiteral("overlap of ctl5 and ctl6")).size() == 1,
                 qPrintable(problems.join('\n')));
        QVERIFY2(problems.filter(QStringLiteral("ctl7")).isEmpty(),
                 qPrintable(problems.join('\n')));
        QCOMPARE(problems.size(), 5);
    }

    void everyTextFitsItsControl_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("language");
        const std::pair<Window, const char*> windows[] = {
            {kMainWindow, "main window"},
            {kLogPanel, "log panel"},
            {kAdvancedPanel, "advanced options"},
            {kToolPaths, "tool paths"},
            {kAbout, "about"},
            {kFrameSelection, "frame selection"},
        };
        for (const auto& [window, name] : windows) {
            QTest::addRow("%s, French", name)
                << static_cast<int>(window) << static_cast<int>(kFrench);
            QTest::addRow("%s, English", name)
                << static_cast<int>(window) << static_cast<int>(kEnglish);
        }
    }

    void everyTextFitsItsControl() {
        QFETCH(int, window);
        QFETCH(int, language);
        const QStringList problems = WindowProblems(window, language);
        DisplayLanguage = kFrench;
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }
};

QUORVANE_GUI_TEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
