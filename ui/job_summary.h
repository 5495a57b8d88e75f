// The summary of a Process job: a window of the main window's own, shown when
// a job has ended, that says which menus were shrunk and by how much, how long
// the job took, how many warnings and errors it logged, what state an aborted
// or failed job left the DVD in, and shows the new still pictures of the
// menus, read from the new menu VOBs on a thread of the window's own.
#pragma once

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "log_sinks.h"

class CMenuProcessor;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextBrowser;
class QVBoxLayout;

// A menu that the job shrank and put in place, with the engine's sizes.
struct JobSummaryMenu {
    int index = 0;  // 0 = VIDEO_TS.VOB, n = VTS_nn_0.VOB
    std::int32_t origSectors = 0;
    std::int32_t newSectors = 0;
    std::string path;  // the new menu VOB, by its real name
};

// What a job did, taken from the engine once it has ended.
struct JobSummaryFacts {
    std::string dvdFolder;               // the VIDEO_TS folder
    std::vector<JobSummaryMenu> shrunk;  // in the order of their names
    bool anyMenu = false;                // the DVD has a menu VOB that holds sectors
    bool anySelected = false;            // one of them was selected
    bool changed = false;                // the job changed files of the DVD
    // The job was aborted or failed: `outcome` (English, French) says how the
    // DVD stands, as JobOutcomeText words it.
    bool tellOutcome = false;
    QString outcome[2];
    long long elapsedMs = 0;
    LogCounts counts;
};

JobSummaryFacts GatherJobSummary(const CMenuProcessor& engine, bool tellOutcome,
                                 long long elapsedMs, LogCounts counts);

// The lines of the summary in `language`; an empty line between its parts.
QStringList JobSummaryLines(const JobSummaryFacts& facts, int language);

// At most this many stills of a menu are shown; "+N" stands for the others.
constexpr int kStillsShownPerMenu = 6;
constexpr int kThumbnailWidth = 104;

// The stills of one menu VOB: the first I-frame of each of its cells,
// decoded with the preview's decoder and shrunk to kThumbnailWidth pixels.
struct MenuStills {
    struct Still {
        int vobId = 0;
        int cellId = 0;
        QImage image;  // null: the picture could not be decoded
    };
    bool readable = false;     // the file could be opened
    int cells = 0;             // the cells found in it
    std::vector<Still> first;  // its first `limit` cells
};
// Reads the stills of the menu VOB at `path`; any file is safe to give it.
// Stops early, with what it has, once `stop` is set.
MenuStills ReadMenuStills(const std::string& path, int limit,
                          const std::atomic<bool>* stop = nullptr);

class CJobSummaryDlg : public QDialog {
    Q_OBJECT

public:
    explicit CJobSummaryDlg(QWidget* parent = nullptr);
    ~CJobSummaryDlg() override;

    // Fills the window with `facts` and shows it (it stays where it is when
    // already open). The stills appear as they are read.
    void ShowSummary(const JobSummaryFacts& facts);

    // What the window shows, as a test or a screen reader reads it.
    const JobSummaryFacts& Facts() const { return m_facts; }
    QString Text() const;
    // Every still shown, in order; each one's accessible name names its menu
    // and cell.
    QList<QLabel*> Thumbnails() const;
    // The "+N" labels of menus with more cells than are shown.
    QList<QLabel*> MoreLabels() const;
    // The notes of menus whose stills could not all be read.
    QStringList Notes() const;
    bool ReadingStills() const { return m_pendingMenus > 0; }

signals:
    // The Log button: the log panel is wanted.
    void logRequested();
    // Every still of the summary on display has been read.
    void stillsRead();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct MenuRow {
        int index = 0;
        std::string path;  // the menu VOB whose stills the row shows
        QHBoxLayout* pictures = nullptr;
        QLabel* status = nullptr;
    };
    void ApplyLanguage();
    void ShowText();
    void FitTextHeight();
    void BuildStillRows();
    void StartReading();
    void StopReading();
    void OnMenuStills(int generation, std::size_t row, const MenuStills& stills);
    void PlaceBesideParent();

    JobSummaryFacts m_facts;
    QTextBrowser* m_pText = nullptr;
    QLabel* m_pStillsTitle = nullptr;
    QScrollArea* m_pStillsArea = nullptr;
    QVBoxLayout* m_pStillsLayout = nullptr;
    QPushButton* m_pLogButton = nullptr;
    QPushButton* m_pCloseButton = nullptr;
    std::vector<MenuRow> m_rows;
    QList<QLabel*> m_thumbnails;
    QList<QLabel*> m_more;
    QStringList m_notes;
    int m_pendingMenus = 0;
    int m_generation = 0;
    bool m_bPlaced = false;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
};
