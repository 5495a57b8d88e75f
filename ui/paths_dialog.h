// The tool paths dialog (dialog 142): edit fields for the paths of the DVD
// compression tool, the software player and the five user tools, each with a
// browse button. Modeless; it works on the CToolPaths object it is given and
// keeps no copy of its own.
#pragma once

#include "dialogs/dialog_template.h"
#include "tool_paths.h"

class CPathsDlg : public CTemplateDialog {
    Q_OBJECT

public:
    // The number of paths the dialog edits: Shrink, Preview, F1 to F5.
    static constexpr int kPathCount = 7;
    // A stored path holds at most this many bytes.
    static constexpr int kMaxPathBytes = 259;

    // `paths` must outlive the dialog's use of it: the dialog reads and writes
    // it until it is destroyed.
    explicit CPathsDlg(CToolPaths& paths, QWidget* parent = nullptr);
    ~CPathsDlg() override;

    CToolPaths& Paths() const { return *m_pPaths; }

    // Copies the seven paths into their fields; in French also sets the French
    // labels and caption.
    void ShowPaths();
    // Shows the dialog with the current paths, or hides it when it is visible.
    void Toggle();
    // Copies field `index` (0 Shrink, 1 Preview, 2..6 tools 1 to 5) into its
    // path, at most kMaxPathBytes bytes, cut at a character boundary.
    void ReadField(int index);
    void ReadFields();
    // Browses for path `index`: the field's text is stored first, the chooser
    // starts from it, a chosen file replaces it, a cancel leaves it.
    void OnBrowse(int index);

    // The ids of row `index`.
    static int EditId(int index);
    static int BrowseId(int index);
    static int LabelId(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    std::string& PathOf(int index) const;

    CToolPaths* m_pPaths;
    bool m_bDestroying = false;
};

// The tool paths dialog of `owner` (not null), made on the first call as a
// child window of `owner`, so that it is destroyed with it, over `paths`.
// Later calls return the same dialog.
CPathsDlg* ToolPathsDialog(QWidget* owner, CToolPaths& paths);
// The SetPaths button: shows the dialog of `owner` with the current paths, or
// hides it when it is visible.
void ShowToolPathsDialog(QWidget* owner, CToolPaths& paths);
