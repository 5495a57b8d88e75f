/*
 * Turns a dialog template into a live Qt dialog. The constructor picks the fonts, derives the
 * pixel size of a dialog unit from the template's font, then creates, places and registers each
 * control in template order. Lookups by id go through one map, and the typed accessors and text
 * functions build on it. Clicks on buttons and check boxes run through SendCommand to the handler
 * bound with OnCommand, while key presses pass through the event filter to PreTranslateKey first.
 */
#include "dialog_template.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>

#include <cmath>
#include <cstring>

// The comparison is exact and case-sensitive; a null face counts as proportional.
bool IsFixedPitchFace(const char* face) {
    return face != nullptr && std::strcmp(face, "Courier") == 0;
}

QFont ControlFont() {
    return DialogFont("MS Sans Serif", 8);
}

QFont DialogFont(const char* face, int points) {
    QFont font;
    // A size of zero or less falls back to 8 points. Only the sans serif branch scales it, so a
    // fixed-pitch face keeps its nominal size.
    double size = points > 0 ? points : 8;
    if (IsFixedPitchFace(face)) {
        font.setFamilies({QStringLiteral("Nimbus Mono PS"), QStringLiteral("Liberation Mono"),
                          QStringLiteral("Courier New"), QStringLiteral("DejaVu Sans Mono")});
        font.setStyleHint(QFont::Monospace);
    } else {
        // MS Sans Serif is a narrow sans serif: Helvetica-like metrics keep the
        // designed labels inside their rectangles.
        font.setFamilies({QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                          QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                          QStringLiteral("DejaVu Sans")});
        font.setStyleHint(QFont::SansSerif);
        // MS Sans Serif's nominal size is larger than its letters: at 8 points
        // its cell is 13 pixels high on a 96 dpi screen, which these faces
        // reach at 7.5 points.
        size = size * 15.0 / 16.0;
    }
    // The fractional setter is needed to keep sizes such as 8 * 15 / 16 = 7.5.
    font.setPointSizeF(size);
    return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    QFontMetrics metrics(font);
    static const QString kAlphabet =
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    int width = metrics.horizontalAdvance(kAlphabet);
    DialogBaseUnits units;
    // Dividing by 26 gives twice the average, and adding 1 before halving rounds it: a width of
    // 338 gives 13, then 14 / 2 = 7 for an average of 6.5.
    units.cx = (width / 26 + 1) / 2;  // the average over 52 letters, rounded
    units.cy = metrics.height();
    // Units of at least 1 keep a font without usable metrics from collapsing every rectangle to
    // nothing.
    if (units.cx < 1) units.cx = 1;
    if (units.cy < 1) units.cy = 1;
    return units;
}

namespace {

// Multiplies in floating point, so the product cannot overflow an int, and rounds halves away from
// zero: 3 * 6 / 4 = 4.5 becomes 5. The denominator must not be zero; the callers here pass 4 or 8.
int MulDiv(int value, int numerator, int denominator) {
    return static_cast<int>(
        std::lround(static_cast<double>(value) * numerator / static_cast<double>(denominator)));
}

// Gives the horizontal part only; callers add the vertical flag. Centring is tested last, so it
// wins when both styles are set.
Qt::Alignment TextAlignment(unsigned style) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (style & kStyleRight) horizontal = Qt::AlignRight;
    if (style & kStyleCenter) horizontal = Qt::AlignHCenter;
    return horizontal;
}

}  // namespace

// With units of 6 by 13, a size of 200 by 100 becomes 300 by 163 pixels (162.5 rounded up).
// Position and size are rounded separately, so a mapped right edge can differ by a pixel from the
// same edge mapped as a position.
QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
    return QRect(MulDiv(x, units.cx, 4), MulDiv(y, units.cy, 8), MulDiv(cx, units.cx, 4),
                 MulDiv(cy, units.cy, 8));
}

QString ControlObjectName(int id) {
    return QStringLiteral("ctl%1").arg(id);
}

// Keeps a reference to the template, not a copy, so the template must outlive the dialog.
CTemplateDialog::CTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate) {
    setObjectName(QStringLiteral("dlg%1").arg(dialogTemplate.id));
    // Dialog units come from the template's own font, as the layout was drawn
    // in it; the controls are in the program's one face, but for the text
    // fields of a fixed-pitch template.
    const QFont templateFont = DialogFont(dialogTemplate.fontFace, dialogTemplate.fontPoints);
    const bool fixedPitch = IsFixedPitchFace(dialogTemplate.fontFace);
    // Has to come before the first DialogRect call, which scales by these units.
    m_units = BaseUnitsOf(templateFont);
    setFont(fixedPitch ? ControlFont() : templateFont);
    setWindowTitle(QString::fromUtf8(dialogTemplate.caption));
    setSizeGripEnabled(false);
    QSize size = DialogRect(0, 0, dialogTemplate.cx, dialogTemplate.cy).size();
    if (dialogTemplate.style & kDialogSizable)
        resize(size);
    else
        setFixedSize(size);
    // The dialog filters its own events as well as its controls', so PreTranslateKey also sees
    // keys when no control has the focus.
    installEventFilter(this);
    for (std::size_t i = 0; i < dialogTemplate.controlCount; ++i) {
        const ControlTemplate& control = dialogTemplate.controls[i];
        QWidget* widget = CreateControl(control);
        const bool textField =
            control.kind == ControlKind::kEdit || control.kind == ControlKind::kRichEdit;
        if (fixedPitch && textField) widget->setFont(templateFont);
        widget->setGeometry(DialogRect(control.x, control.y, control.cx, control.cy));
        widget->setEnabled((control.style & kStyleDisabled) == 0);
        // Only hiding is explicit; the other controls are left to appear together with the dialog.
        if (control.style & kStyleHidden) widget->setVisible(false);
        widget->installEventFilter(this);
        m_ordered.push_back(widget);
        // A control with a negative id stays reachable through m_ordered only. If an id occurs
        // twice, the map keeps the later control.
        if (control.id >= 0) {
            widget->setObjectName(ControlObjectName(control.id));
            m_controls[control.id] = widget;
        }
        // A group box frames the controls after it; it stays beneath them.
        if (control.kind == ControlKind::kGroupBox) widget->lower();
    }
}

// The controls are children of the dialog and Qt deletes them with it; the containers hold plain
// pointers and own nothing.
CTemplateDialog::~CTemplateDialog() = default;

QRect CTemplateDialog::DialogRect(int x, int y, int cx, int cy) const {
    return MapDialogRect(m_units, x, y, cx, cy);
}

// Only push buttons and check boxes are connected to SendCommand here. Code that needs changes
// from an edit, slider or list has to connect to the widget's own signals.
QWidget* CTemplateDialog::CreateControl(const ControlTemplate& control) {
    QString text = QString::fromUtf8(control.text != nullptr ? control.text : "");
    const int id = control.id;
    switch (control.kind) {
        case ControlKind::kPushButton:
        case ControlKind::kDefPushButton: {
            auto* button = new QPushButton(text, this);
            // Qt makes buttons in a dialog auto-default, so the focused one would take Enter;
            // switching that off leaves Enter to the template's default button.
            button->setAutoDefault(false);
            button->setDefault(control.kind == ControlKind::kDefPushButton);
            connect(button, &QPushButton::clicked, this, [this, id] { SendCommand(id); });
            return button;
        }
        case ControlKind::kCheckBox: {
            auto* box = new QCheckBox(text, this);
            // clicked fires on user action but not on setChecked, so code can set the box without
            // running its handler.
            connect(box, &QCheckBox::clicked, this, [this, id] { SendCommand(id); });
            return box;
        }
        case ControlKind::kStatic:
        case ControlKind::kIcon: {
            auto* label = new QLabel(text, this);
            label->setWordWrap(true);
            label->setAlignment(TextAlignment(control.style) | Qt::AlignTop);
            return label;
        }
        case ControlKind::kEdit: {
            // A multi-line edit becomes a QTextEdit, so it is found with RichEdit(id), while
            // Edit(id) returns null for it.
            if (control.style & kStyleMultiline) {
                auto* edit = new QTextEdit(this);
                edit->setAcceptRichText(false);
                edit->setPlainText(text);
                edit->setReadOnly((control.style & kStyleReadOnly) != 0);
                if (control.style & kStyleAutoHScroll) edit->setLineWrapMode(QTextEdit::NoWrap);
                return edit;
            }
            auto* edit = new QLineEdit(text, this);
            edit->setReadOnly((control.style & kStyleReadOnly) != 0);
            edit->setAlignment(TextAlignment(control.style) | Qt::AlignVCenter);
            edit->setFrame((control.style & kStyleBorder) != 0);
            return edit;
        }
        case ControlKind::kGroupBox:
            return new QGroupBox(text, this);
        case ControlKind::kProgress: {
            auto* bar = new QProgressBar(this);
            bar->setRange(0, 100);
            bar->setValue(0);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::kSlider: {
            auto* slider = new QSlider(Qt::Horizontal, this);
            slider->setRange(0, 100);
            slider->setTickPosition((control.style & kStyleNoTicks) ? QSlider::NoTicks
                                                                    : QSlider::TicksBelow);
            return slider;
        }
        case ControlKind::kRichEdit: {
            auto* edit = new QTextEdit(this);
            edit->setAcceptRichText(true);
            edit->setLineWrapMode(QTextEdit::WidgetWidth);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            return edit;
        }
        case ControlKind::kCheckList:
            return new QListWidget(this);
    }
    // A kind not handled above still yields a widget, so the constructor never has to deal with
    // null.
    return new QWidget(this);
}

QWidget* CTemplateDialog::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// This and the typed lookups below return null both for an unknown id and for a control of another
// class. Button also finds check boxes, since QCheckBox derives from QAbstractButton.
QAbstractButton* CTemplateDialog::Button(int id) const {
    return qobject_cast<QAbstractButton*>(Control(id));
}
QCheckBox* CTemplateDialog::CheckBox(int id) const {
    return qobject_cast<QCheckBox*>(Control(id));
}
QLineEdit* CTemplateDialog::Edit(int id) const {
    return qobject_cast<QLineEdit*>(Control(id));
}
QTextEdit* CTemplateDialog::RichEdit(int id) const {
    return qobject_cast<QTextEdit*>(Control(id));
}
QProgressBar* CTemplateDialog::Progress(int id) const {
    return qobject_cast<QProgressBar*>(Control(id));
}
QSlider* CTemplateDialog::Slider(int id) const {
    return qobject_cast<QSlider*>(Control(id));
}
QLabel* CTemplateDialog::Label(int id) const {
    return qobject_cast<QLabel*>(Control(id));
}
QGroupBox* CTemplateDialog::GroupBox(int id) const {
    return qobject_cast<QGroupBox*>(Control(id));
}
QListWidget* CTemplateDialog::CheckList(int id) const {
    return qobject_cast<QListWidget*>(Control(id));
}

// An unknown id, or a control that is none of these classes, is silently ignored.
void CTemplateDialog::SetControlText(int id, const QString& text) {
    QWidget* widget = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text() != text) button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text() != text) label->setText(text);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // Setting a line edit's text moves its cursor and clears its selection and undo history,
        // so identical text is skipped to leave the user's editing alone.
        if (edit->text() != text) edit->setText(text);
    } else if (auto* rich = qobject_cast<QTextEdit*>(widget)) {
        rich->setPlainText(text);
    }
}

// Mirrors the classes SetControlText handles; anything else, an unknown id included, gives an
// empty string.
QString CTemplateDialog::ControlText(int id) const {
    QWidget* widget = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* rich = qobject_cast<QTextEdit*>(widget)) return rich->toPlainText();
    return QString();
}

void CTemplateDialog::EnableControl(int id, bool enable) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enable);
}

void CTemplateDialog::ShowControl(int id, bool show) {
    // setVisible on a child of a hidden window marks it explicitly, so it
    // appears with its window exactly when `show` says.
    if (QWidget* widget = Control(id)) widget->setVisible(show);
}

// The id need not belong to a control, so a command without a widget can be bound and run through
// SendCommand. Binding an empty function makes SendCommand return false for that id.
void CTemplateDialog::OnCommand(int id, std::function<void()> handler) {
    m_handlers[id] = std::move(handler);
}

// Consults the handler table only, so it runs a handler even when the control is disabled or
// hidden.
bool CTemplateDialog::SendCommand(int id) {
    auto it = m_handlers.find(id);
    if (it == m_handlers.end() || !it->second) return false;
    // A copy: the handler may rebind its own id.
    std::function<void()> handler = it->second;
    handler();
    return true;
}

// The base class consumes nothing; derived dialogs override this to catch keys. A key that a
// control ignores travels on to its parent, so an override may see the same press again at the
// dialog.
bool CTemplateDialog::PreTranslateKey(QKeyEvent* /*event*/) {
    return false;
}

bool CTemplateDialog::eventFilter(QObject* watched, QEvent* event) {
    // The type test must come first, as it is what makes the cast to QKeyEvent valid. Returning
    // true stops the event before the watched widget receives it.
    if (event->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}
