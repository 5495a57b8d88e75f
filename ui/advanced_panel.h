// The advanced options panel (dialog 130): the still frame's position, manual
// frame selection, the rewriting options and the check list of the menu VOBs.
// Every control writes straight into the engine's options or into the
// process-wide ManualSelect switch; the panel keeps no copy of its own.
// Modeless, without a parent; hidden and shown, never re-created.
#pragma once

#include <QString>

#include <functional>

#include "dialogs/dialog_template.h"
#include "engine/shrink_options.h"

class CMenuProcessor;
class QListWidget;

class CAdvancedDlg : public CTemplateDialog {
    Q_OBJECT

public:
    // `engine` is the engine whose options the panel edits; it outlives the panel.
    explicit CAdvancedDlg(CMenuProcessor* engine, QWidget* parent = nullptr);

    // Sets every control from the engine and ManualSelect, and the French texts
    // when the display language is French.
    void LoadOptions();
    // False while a job runs: only "Preview select" stays usable.
    void EnableControls(bool enable);
    // Rebuilds the check list from the engine's menu VOBs.
    void RefreshVobList();
    // The tooltip of a control in the display language (empty for none).
    static QString ToolTipText(int id);
    void ApplyToolTips();

    QListWidget* VobList() const;

    // 1 while the one-time notice about the preview window is still due.
    int m_bWarnPreview = 1;

    // The handlers, as the controls' events call them.
    void OnSliderMoved();
    void OnPreviewSelect();
    void OnAll();
    void OnNone();
    // Copies the list's check marks into the engine's `deselected` flags.
    void OnCopyCheckMarks();

protected:
    bool PreTranslateKey(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Checked(int id) const;
    void SetCheck(int id, bool checked);
    // Applies `change` to the engine's options.
    void ChangeOptions(const std::function<void(ShrinkOptions&)>& change);
    void SetFrameText(int percent);
    void SetAllDeselected(int deselected);

    CMenuProcessor* m_pEngine;
    // False from EnableControls(false) to EnableControls(true): the list's
    // rows stay disabled through any rebuild while a job runs.
    bool m_bControlsEnabled = true;
};
