// One thin dialog base over QDialog: builds its controls from a template table
// (resources/dialogs), places them in dialog units converted with the dialog
// font's metrics, finds them by id, and dispatches their commands by id.
#pragma once

#include <QDialog>
#include <QFont>
#include <QRect>
#include <QString>

#include <functional>
#include <map>
#include <vector>

#include "resources/dialogs/dialog_types.h"

class QAbstractButton;
class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QSlider;
class QTextEdit;

// The font that stands in for a template's font face on this desktop.
QFont DialogFont(const char* face, int points);

// True for a template face of fixed pitch ("Courier").
bool IsFixedPitchFace(const char* face);

// The font of every button, label, check box and group box of every window:
// the stand-in for the templates' "MS Sans Serif" at 8 points. A window whose
// template names a fixed-pitch face keeps that face for its text fields only.
QFont ControlFont();

// Dialog base units of a font, as Windows takes them: the average width of
// "A".."Z" "a".."z" (rounded) and the character height.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;
};
DialogBaseUnits BaseUnitsOf(const QFont& font);

// A rectangle in dialog units mapped to pixels: x·cx/4, y·cy/8, rounded.
QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int cx, int cy);

// The object name a control gets: "ctl" followed by its id.
QString ControlObjectName(int id);

class CTemplateDialog : public QDialog {
    Q_OBJECT

public:
    explicit CTemplateDialog(const DialogTemplate& dialogTemplate, QWidget* parent = nullptr);
    ~CTemplateDialog() override;

    const DialogTemplate& Template() const { return m_template; }
    const DialogBaseUnits& BaseUnits() const { return m_units; }

    // The control with that id, or null.
    QWidget* Control(int id) const;
    // Every control of the template, in its order, those without an id too.
    const std::vector<QWidget*>& TemplateControls() const { return m_ordered; }
    QAbstractButton* Button(int id) const;
    QCheckBox* CheckBox(int id) const;
    QLineEdit* Edit(int id) const;
    QTextEdit* RichEdit(int id) const;
    QProgressBar* Progress(int id) const;
    QSlider* Slider(int id) const;
    QLabel* Label(int id) const;
    QGroupBox* GroupBox(int id) const;
    QListWidget* CheckList(int id) const;

    // The text of a button, label, group box or one-line edit.
    void SetControlText(int id, const QString& text);
    QString ControlText(int id) const;
    void EnableControl(int id, bool enable);
    void ShowControl(int id, bool show);

    // The handler of a control's command (button click, check box toggle).
    // One handler per id; binding again replaces it.
    void OnCommand(int id, std::function<void()> handler);
    // Runs the handler bound to `id`, as a click would. False when none.
    bool SendCommand(int id);

    QRect DialogRect(int x, int y, int cx, int cy) const;

protected:
    // Sees every key press that reaches the dialog or one of its controls
    // before the control does; true consumes the key.
    virtual bool PreTranslateKey(QKeyEvent* event);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* CreateControl(const ControlTemplate& control);

    const DialogTemplate& m_template;
    DialogBaseUnits m_units;
    std::map<int, QWidget*> m_controls;
    std::vector<QWidget*> m_ordered;
    std::map<int, std::function<void()>> m_handlers;
};
