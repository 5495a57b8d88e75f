/*
 * Shows the result of a job as a text account and a row of still pictures for each shrunk menu.
 * GatherJobSummary copies what is needed out of the engine, JobSummaryLines words it, and the
 * dialog displays it without asking the engine again. The text appears at once; a reader thread
 * then decodes the stills menu by menu and posts each result to the window's own thread, the one
 * place where widgets are touched. A generation number ties a result to the summary it was read
 * for, and the thread is joined before the rows are rebuilt or the window is destroyed.
 */
#include "job_summary.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "dialogs/language_text.h"
#include "dialogs/window_placement.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/scan_report.h"
#include "job_messages.h"
#include "preview/frame_decoder.h"

namespace {

// The gap between the summary and the main window, in pixels.
constexpr int kWindowGap = 8;
constexpr int kDefaultWidth = 680;
constexpr int kDefaultHeight = 500;
constexpr int kPartGap = 8;  // pixels above each part of the text but the first
// Upper limit of the text's minimum height, so that a long account cannot push the stills out of a
// low window.
constexpr int kMinTextHeight = 150;
// One row of stills, its name above it.
constexpr int kMinStillsHeight = 110;
// The summary is placed beside the main window where it has this much room.
constexpr int kMinWidth = 480;
constexpr int kMinHeight = 300;
constexpr double kSectorsPerMegabyte = 512.0;
constexpr long long kMsPerSecond = 1000;

QString MenuName(int index) {
    return QString::fromStdString(MenuVobFileName(index));
}

// Sizes as the program writes them everywhere: megabytes of 512 sectors.
QString Megabytes(long long sectors) {
    // 1280 sectors give 2.50MB.
    return QString::asprintf("%.2fMB", static_cast<double>(sectors) / kSectorsPerMegabyte);
}

// Drops what is below the smallest unit shown: 65300 ms gives "1 min 05 s", and 3725000 ms gives
// "1 h 02 min" without its 5 seconds.
QString Duration(long long ms, int language) {
    if (ms < kMsPerSecond) return TextIn(language, "less than a second", "moins d'une seconde");
    const long long s = ms / kMsPerSecond;
    if (s < 60) return QStringLiteral("%1 s").arg(s);
    if (s < 3600)
        return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    // The remainder is taken before the division: 3725 % 3600 is 125, and 125 / 60 is 2 minutes.
    return QStringLiteral("%1 h %2 min").arg(s / 3600).arg(s % 3600 / 60, 2, 10, QLatin1Char('0'));
}

// "1 warning", "2 warnings"; French keeps the singular for 0 and 1.
QString Count(int n, int language, const char* englishOne, const char* englishMany,
              const char* frenchOne, const char* frenchMany) {
    const bool one = language == kFrench ? n <= 1 : n == 1;
    const QString noun =
        one ? TextIn(language, englishOne, frenchOne) : TextIn(language, englishMany, frenchMany);
    return QStringLiteral("%1 %2").arg(n).arg(noun);
}

QString CellName(int vobId, int cellId) {
    return QStringLiteral("%1/%2").arg(vobId).arg(cellId);
}

// The first part: what became of the DVD.
void AddHeadline(QStringList& lines, const JobSummaryFacts& facts, int language) {
    if (facts.tellOutcome) {
        // These lines contain no empty one, so ShowText sets the whole outcome in bold. A language
        // other than French reads the English text.
        lines << facts.outcome[language == kFrench ? kFrench : kEnglish].split(QLatin1Char('\n'));
        return;
    }
    // Tested before anySelected, which is also false on a DVD without menus and would give the
    // wrong reason.
    if (!facts.anyMenu) {
        lines << TextIn(language,
                        "This DVD has no menu: there was nothing to shrink. Nothing on the DVD was "
                        "changed.",
                        "Ce DVD n'a pas de menu: il n'y avait rien à réduire. Aucun fichier du DVD "
                        "n'a été modifié.");
    } else if (!facts.anySelected) {
        lines << TextIn(language,
                        "No menu was selected: nothing was shrunk. Nothing on the DVD was changed.",
                        "Aucun menu n'était sélectionné: rien n'a été réduit. Aucun fichier du DVD "
                        "n'a été modifié.");
    } else if (!facts.changed || facts.shrunk.empty()) {
        lines << TextIn(language, "No menu could be shrunk. Nothing on the DVD was changed.",
                        "Aucun menu n'a pu être réduit. Aucun fichier du DVD n'a été modifié.");
    } else {
        const int n = static_cast<int>(facts.shrunk.size());
        lines << (n == 1 ? TextIn(language, "Processing done: 1 menu shrunk and put in place.",
                                  "Traitement fini: 1 menu réduit et mis en place.")
                         : TextIn(language, "Processing done: %1 menus shrunk and put in place.",
                                  "Traitement fini: %1 menus réduits et mis en place.")
                               .arg(n));
    }
}

void AddSizes(QStringList& lines, const JobSummaryFacts& facts, int language) {
    if (facts.shrunk.empty()) return;
    // The empty string marks the start of a new part; ShowText turns it into a gap instead of a
    // paragraph.
    lines << QString()
          << TextIn(language, "Size of the menus shrunk:", "Taille des menus réduits:");
    long long before = 0, after = 0;
    for (const JobSummaryMenu& menu : facts.shrunk) {
        lines << TextIn(language, "%1: from %2 to %3", "%1: de %2 à %3")
                     .arg(MenuName(menu.index), Megabytes(menu.origSectors),
                          Megabytes(menu.newSectors));
        before += menu.origSectors;
        after += menu.newSectors;
    }
    // The sums are kept in sectors and rounded once. Two menus of 3 sectors each show 0.01MB, and
    // their total of 6 sectors also shows 0.01MB, so the lines need not add up exactly.
    lines << TextIn(language, "Total: from %1 to %2 -- Savings: %3",
                    "Total: de %1 à %2 -- Différence: %3")
                 .arg(Megabytes(before), Megabytes(after), Megabytes(before - after));
}

// The pixels of a decoded picture, shrunk to a thumbnail of the display aspect.
QImage Thumbnail(const PreviewPicture& picture) {
    const int width = picture.width;
    const int height = picture.height;
    // The copy below reads width times height pixels, so a buffer of another size must be refused
    // here. The null image returned tells OnMenuStills that the cell has no picture.
    if (!picture.HasPicture() ||
        picture.pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        return QImage();
    QImage image(width, height, QImage::Format_RGB32);
    if (image.isNull()) return QImage();
    // Copied row by row because the image decides where each of its rows starts.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * width,
                    static_cast<std::size_t>(width) * sizeof(std::uint32_t));
    // The aspect code overrides the pixel counts, as DVD pixels are not square: a 720x576 picture
    // has a ratio of 0.8, but marked 16:9 it gets 0.5625. An unknown code keeps the pixel ratio.
    double ratio = static_cast<double>(height) / width;  // square pixels
    if (picture.aspect == kAspect4x3) ratio = 3.0 / 4.0;
    if (picture.aspect == kAspect16x9) ratio = 9.0 / 16.0;
    if (picture.aspect == kAspect221x1) ratio = 1.0 / 2.21;
    // The limits keep an extreme ratio from giving an image without height or a very tall one.
    const int thumbHeight =
        std::clamp(static_cast<int>(std::lround(kThumbnailWidth * ratio)), 1, 4 * kThumbnailWidth);
    return image.scaled(kThumbnailWidth, thumbHeight, Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

}  // namespace

// Takes a snapshot after the job has ended. The dialog keeps these facts, so a later change in the
// engine does not alter a summary already shown.
JobSummaryFacts GatherJobSummary(const CMenuProcessor& engine, bool tellOutcome,
                                 long long elapsedMs, LogCounts counts) {
    JobSummaryFacts facts;
    const JobResult result = engine.LastResult();
    facts.dvdFolder = engine.DvdPath();
    for (int i = 0; i <= engine.LastVob() && i < kMenuVobCount; ++i) {
        const MenuVobInfo& info = engine.VobInfo(i);
        if (info.origSectors > 0) {
            facts.anyMenu = true;
            // Counted for menus that have sectors; an empty one left selected does not make the
            // job look as if it had work.
            facts.anySelected = facts.anySelected || info.deselected == 0;
        }
        // The full path is stored with the sizes so that the reader thread can open the file
        // without the engine.
        if (result.vobShrunk[i])
            facts.shrunk.push_back(
                {i, info.origSectors, info.newSectors, engine.Folder().PathOf(MenuVobFileName(i))});
    }
    facts.changed = result.dvdChanged;
    facts.tellOutcome = tellOutcome;
    // Both languages are worded now because the choice between them is made later, in
    // JobSummaryLines.
    if (tellOutcome) {
        facts.outcome[kEnglish] = JobOutcomeText(engine, kEnglish);
        facts.outcome[kFrench] = JobOutcomeText(engine, kFrench);
    }
    facts.elapsedMs = elapsedMs;
    facts.counts = counts;
    return facts;
}

QStringList JobSummaryLines(const JobSummaryFacts& facts, int language) {
    QStringList lines;
    AddHeadline(lines, facts, language);
    AddSizes(lines, facts, language);
    // Opens the last part. The log and Restore lines below add no empty string and so stay in it.
    lines << QString()
          << TextIn(language, "Time taken: %1", "Durée du traitement: %1")
                 .arg(Duration(facts.elapsedMs, language));
    lines << TextIn(language, "The job's log: %1, %2 (\"Show log\" button).",
                    "Log du traitement: %1, %2 (bouton \"Voir le log\").")
                 .arg(Count(facts.counts.warnings, language, "warning", "warnings", "avertissement",
                            "avertissements"),
                      Count(facts.counts.errors, language, "error", "errors", "erreur", "erreurs"));
    // An aborted or failed job's outcome already points at Restore.
    if (!facts.tellOutcome && facts.changed && !facts.shrunk.empty())
        lines << TextIn(language, "The \"Restore Backup\" button puts the original menus back.",
                        "Le bouton \"Retourner à l'original\" remet les menus d'origine.");
    return lines;
}

// Normally runs on the reader thread, so it touches no widget and returns QImage, which can be
// used there, rather than QPixmap. A file that cannot be opened comes back with readable false and
// no cells.
MenuStills ReadMenuStills(const std::string& path, int limit, const std::atomic<bool>* stop) {
    MenuStills out;
    VobIndex index;
    if (!index.Open(path, false, stop)) return out;
    out.readable = true;
    const std::vector<int> firsts = FirstIFrameOfEachCell(index);
    // Counts the cells found, not those decoded: `limit` bounds the loop alone, and the window
    // shows the difference as "+n".
    out.cells = static_cast<int>(firsts.size());
    std::unique_ptr<FrameDecoder> decoder = CreateMpeg2FrameDecoder();
    for (int n = 0; n < out.cells && n < limit; ++n) {
        // Leaves a partial list. That does no harm, since the window drops the results of a
        // reading it has stopped.
        if (stop != nullptr && stop->load()) break;
        const int k = firsts[static_cast<std::size_t>(n)];
        MenuStills::Still still;
        still.vobId = index.IFrame(k).vobId;
        still.cellId = index.IFrame(k).cellId;
        PreviewPicture picture;
        // A failed decode still adds its entry, with a null image, so that the cell is named as
        // unreadable and not counted among the further cells.
        if (decoder->Decode(index, k, picture)) still.image = Thumbnail(picture);
        out.first.push_back(std::move(still));
    }
    return out;
}

CJobSummaryDlg::CJobSummaryDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("jobSummary"));
    setModal(false);
    // A window does not take its parent's font by itself: the summary reads
    // in the main window's face.
    if (parent != nullptr) setFont(parent->font());
    auto* layout = new QVBoxLayout(this);
    m_pText = new QTextBrowser(this);
    m_pText->setObjectName(QStringLiteral("summaryText"));
    m_pText->setOpenLinks(false);
    layout->addWidget(m_pText, 1);
    m_pStillsTitle = new QLabel(this);
    m_pStillsTitle->setObjectName(QStringLiteral("stillsTitle"));
    layout->addWidget(m_pStillsTitle);
    m_pStillsArea = new QScrollArea(this);
    m_pStillsArea->setObjectName(QStringLiteral("stillsArea"));
    m_pStillsArea->setWidgetResizable(true);
    m_pStillsArea->setMinimumHeight(kMinStillsHeight);
    layout->addWidget(m_pStillsArea, 1);
    auto* buttons = new QHBoxLayout;
    m_pLogButton = new QPushButton(this);
    m_pLogButton->setObjectName(QStringLiteral("showLog"));
    // A focused button with autoDefault on would take the Enter key; with it off, Enter goes to
    // Close.
    m_pLogButton->setAutoDefault(false);
    m_pCloseButton = new QPushButton(this);
    m_pCloseButton->setObjectName(QStringLiteral("closeSummary"));
    m_pCloseButton->setDefault(true);
    buttons->addWidget(m_pLogButton);
    buttons->addStretch(1);
    buttons->addWidget(m_pCloseButton);
    layout->addLayout(buttons);
    connect(m_pLogButton, &QPushButton::clicked, this, &CJobSummaryDlg::logRequested);
    connect(m_pCloseButton, &QPushButton::clicked, this, &QDialog::reject);
    // Must come after the widgets are made, as it sets the texts of the labels and buttons through
    // their pointers.
    ApplyLanguage();
    resize(kDefaultWidth, kDefaultHeight);
}

CJobSummaryDlg::~CJobSummaryDlg() {
    // The reader uses this object and its stop flag, and destroying a joinable std::thread ends
    // the program. Calls still queued for the dialog are dropped by Qt once it is gone.
    StopReading();
}

// Covers the fixed texts. The summary and the rows take their language when ShowText and
// BuildStillRows make them.
void CJobSummaryDlg::ApplyLanguage() {
    const int language = DisplayLanguage;
    setWindowTitle(TextIn(language, "Job summary", "Résumé du traitement"));
    m_pText->setAccessibleName(TextIn(language, "Summary", "Résumé"));
    const QString stills =
        TextIn(language, "New still pictures of the menus", "Nouvelles images fixes des menus");
    m_pStillsTitle->setText(stills);
    m_pStillsArea->setAccessibleName(stills);
    m_pLogButton->setText(TextIn(language, "Show log", "Voir le log"));
    m_pCloseButton->setText(TextIn(language, "Close", "Fermer"));
}

// The order matters: the old reader is joined before the facts and rows it was started for are
// replaced, and the new one starts once its rows exist. Can be called again while the window is
// open.
void CJobSummaryDlg::ShowSummary(const JobSummaryFacts& facts) {
    StopReading();
    m_facts = facts;
    // Tried again at the next summary if the main window was not visible; once it has worked, a
    // position chosen by the user is kept.
    if (!m_bPlaced) PlaceBesideParent();
    ApplyLanguage();
    ShowText();
    BuildStillRows();
    StartReading();
    // Shown as any new window is; one already open is filled in place.
    if (!isVisible()) show();
}

// Builds one paragraph a line. The lines before the first empty one are the headline and go in
// bold; an empty line adds no paragraph but puts kPartGap pixels above the next.
void CJobSummaryDlg::ShowText() {
    QString html;
    bool headline = true;
    bool gap = false;
    for (const QString& line : JobSummaryLines(m_facts, DisplayLanguage)) {
        if (line.isEmpty()) {
            headline = false;
            gap = true;
            continue;
        }
        // Escaped before the tags are added, so that a "<" or "&" in a line shows as text.
        QString body = line.toHtmlEscaped();
        if (headline) body = QStringLiteral("<b>%1</b>").arg(body);
        html += QStringLiteral("<p style=\"margin-top:%1px; margin-bottom:0px\">%2</p>")
                    .arg(gap ? kPartGap : 0)
                    .arg(body);
        gap = false;
    }
    m_pText->setHtml(html);
    FitTextHeight();
}

void CJobSummaryDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Another width wraps the lines differently, which changes the height the text needs.
    FitTextHeight();
}

void CJobSummaryDlg::FitTextHeight() {
    // As high as its text at the window's width, the rest for the stills; a
    // longer account scrolls.
    QTextDocument* document = m_pText->document();
    const int frame = 2 * m_pText->frameWidth();
    const int margins = layout() != nullptr ? layout()->contentsMargins().left() +
                                                  layout()->contentsMargins().right()
                                            : 0;
    // The width is worked out from the window, its layout margins and the browser's frame, because
    // the browser's own size may not be up to date yet during a resize.
    document->setTextWidth(width() - margins - frame);
    // Rounded up: losing a fraction of a pixel could bring up a scroll bar for text that nearly
    // fits.
    const int wanted = static_cast<int>(std::ceil(document->size().height())) + frame;
    // A text of 90 pixels gets 90 as both limits and so a fixed height. One of 400 may be squeezed
    // down to 150, where it scrolls, but does not grow past 400.
    m_pText->setMinimumHeight(std::min(wanted, kMinTextHeight));
    m_pText->setMaximumHeight(wanted);
}

QString CJobSummaryDlg::Text() const {
    return m_pText->toPlainText();
}

QList<QLabel*> CJobSummaryDlg::Thumbnails() const {
    return m_thumbnails;
}

QList<QLabel*> CJobSummaryDlg::MoreLabels() const {
    return m_more;
}

QStringList CJobSummaryDlg::Notes() const {
    return m_notes;
}

// Makes one row for each shrunk menu, in the order of the facts. StartReading lists the paths in
// the same order, so a row number means the same menu in the thread and in OnMenuStills.
void CJobSummaryDlg::BuildStillRows() {
    m_rows.clear();
    m_thumbnails.clear();
    m_more.clear();
    m_notes.clear();
    // The area's old contents go with the widget it held.
    auto* contents = new QWidget;
    contents->setObjectName(QStringLiteral("stillsContents"));
    m_pStillsLayout = new QVBoxLayout(contents);
    const int language = DisplayLanguage;
    for (const JobSummaryMenu& menu : m_facts.shrunk) {
        auto* name = new QLabel(MenuName(menu.index), contents);
        QFont bold = name->font();
        bold.setBold(true);
        name->setFont(bold);
        m_pStillsLayout->addWidget(name);
        auto* pictures = new QHBoxLayout;
        // The stretch stays last: OnMenuStills inserts its labels before it, which keeps them to
        // the left.
        pictures->addStretch(1);
        m_pStillsLayout->addLayout(pictures);
        auto* status = new QLabel(
            TextIn(language, "Reading the pictures...", "Lecture des images..."), contents);
        status->setWordWrap(true);
        m_pStillsLayout->addWidget(status);
        MenuRow row;
        row.index = menu.index;
        row.path = menu.path;
        row.pictures = pictures;
        row.status = status;
        m_rows.push_back(row);
    }
    m_pStillsLayout->addStretch(1);
    // The scroll area takes ownership of `contents` and deletes the widget it held, with the old
    // labels and layouts. The lists cleared above would otherwise keep pointers to them.
    m_pStillsArea->setWidget(contents);
    const bool any = !m_rows.empty();
    m_pStillsTitle->setVisible(any);
    m_pStillsArea->setVisible(any);
}

void CJobSummaryDlg::StartReading() {
    std::vector<std::string> paths;
    for (const MenuRow& row : m_rows)
        paths.push_back(row.path);
    // Raised even when there is nothing to read, so that results still queued from the previous
    // summary no longer match.
    const int generation = ++m_generation;
    // Set before the thread starts, since OnMenuStills counts it down to know when the last menu
    // is in. With no menus, stillsRead is not emitted.
    m_pendingMenus = static_cast<int>(paths.size());
    if (paths.empty()) return;
    // Cleared only after StopReading has joined the old reader, which would otherwise miss the
    // request and carry on.
    m_stop = false;
    // The paths and the generation are captured by value, so the thread does not read m_rows. It
    // uses `this` for the stop flag and as the target of the queued call, which requires the join
    // before destruction.
    auto read = [this, generation, paths] {
        for (std::size_t row = 0; row < paths.size() && !m_stop; ++row) {
            MenuStills stills = ReadMenuStills(paths[row], kStillsShownPerMenu, &m_stop);
            QMetaObject::invokeMethod(
                this, [this, generation, row, stills] { OnMenuStills(generation, row, stills); },
                Qt::QueuedConnection);
        }
    };
    // Assigning to a thread that is still joinable would end the program, so StopReading must have
    // run first. In the fallback the results are queued as well, and fill the rows once control
    // returns to the event loop.
    try {
        m_reader = std::thread(read);
    } catch (const std::system_error&) {
        // No thread to read them on: the menus are small, read them here.
        read();
    }
}

// Waits for the reader. It tests the flag between menus and between cells, so a stop does not wait
// for the remaining ones. Harmless when no reader was started.
void CJobSummaryDlg::StopReading() {
    m_stop = true;
    // A reader that has finished its work is still joinable and is joined here too.
    if (m_reader.joinable()) m_reader.join();
}

// Runs on the window's thread, once for each menu read. Adds the thumbnails, then the "+n" label,
// and replaces the "Reading" text with a note or hides it.
void CJobSummaryDlg::OnMenuStills(int generation, std::size_t row, const MenuStills& stills) {
    // A late result from an earlier summary leaves before the countdown, so it cannot bring
    // stillsRead forward.
    if (generation != m_generation || row >= m_rows.size()) return;
    const MenuRow& menu = m_rows[row];
    const int language = DisplayLanguage;
    const QString name = MenuName(menu.index);
    QHBoxLayout* pictures = menu.pictures;
    QWidget* contents = m_pStillsArea->widget();
    QStringList unreadable;
    int at = 0;
    for (const MenuStills::Still& still : stills.first) {
        const QString cell = CellName(still.vobId, still.cellId);
        if (still.image.isNull()) {
            unreadable << cell;
            continue;
        }
        auto* thumbnail = new QLabel(contents);
        thumbnail->setObjectName(QStringLiteral("stillThumbnail"));
        thumbnail->setPixmap(QPixmap::fromImage(still.image));
        thumbnail->setFrameShape(QFrame::Box);
        // Never squeezed: the area scrolls instead.
        const int frame = 2 * thumbnail->frameWidth();
        thumbnail->setFixedSize(still.image.size() + QSize(frame, frame));
        const QString label = TextIn(language, "%1, cell %2", "%1, cellule %2").arg(name, cell);
        thumbnail->setToolTip(label);
        thumbnail->setAccessibleName(label);
        pictures->insertWidget(at++, thumbnail);
        m_thumbnails << thumbnail;
    }
    // A menu of 12 cells of which 5 were tried gives 7. Cells that failed to decode are in `first`
    // and so are not counted here; the note names them.
    const int others = stills.cells - static_cast<int>(stills.first.size());
    if (stills.readable && others > 0) {
        auto* more = new QLabel(QStringLiteral("+%1").arg(others), contents);
        more->setObjectName(QStringLiteral("moreStills"));
        const QString label = QStringLiteral("%1: %2").arg(
            name,
            Count(others, language, "more cell", "more cells", "autre cellule", "autres cellules"));
        more->setToolTip(label);
        more->setAccessibleName(label);
        pictures->insertWidget(at++, more);
        m_more << more;
    }
    // An unreadable file also has no cells, so it is tested first; otherwise it would be reported
    // as a menu without pictures.
    QString note;
    if (!stills.readable)
        note = TextIn(language, "%1 cannot be read: no picture.",
                      "%1 ne peut pas être lu: pas d'image.")
                   .arg(name);
    else if (stills.cells == 0)
        note = TextIn(language, "%1: no still picture found.", "%1: aucune image fixe trouvée.")
                   .arg(name);
    else if (unreadable.size() == 1)
        note = TextIn(language, "%1: the picture of cell %2 could not be decoded.",
                      "%1: l'image de la cellule %2 n'a pas pu être décodée.")
                   .arg(name, unreadable.first());
    else if (unreadable.size() > 1)
        note = TextIn(language, "%1: the pictures of cells %2 could not be decoded.",
                      "%1: les images des cellules %2 n'ont pas pu être décodées.")
                   .arg(name, unreadable.join(QStringLiteral(", ")));
    menu.status->setText(note);
    menu.status->setVisible(!note.isEmpty());
    if (!note.isEmpty()) m_notes << note;
    if (--m_pendingMenus == 0) emit stillsRead();
}

void CJobSummaryDlg::PlaceBesideParent() {
    QWidget* main = parentWidget();
    // Leaves m_bPlaced false: without a visible main window there is no frame to measure or stand
    // beside.
    if (main == nullptr || !main->isVisible() || main->screen() == nullptr) return;
    m_bPlaced = true;
    const QRect room = main->screen()->availableGeometry();
    const QRect owner = main->frameGeometry();
    // The frame this window will get, as the main window got its own.
    const QSize margins = owner.size() - main->size();
    QSize frame = size() + margins;
    // Narrower or lower, down to a size that still shows a row of stills,
    // where that lets it stand beside the main window rather than over it.
    const int side =
        std::max(room.right() - owner.right(), owner.left() - room.left()) - kWindowGap;
    // Like `side`, the larger of the two free strips, less the gap. On a screen from 0 to 1919
    // with the main window from 200 to 1199, the strips are 720 and 200 wide, so `side` is 712.
    const int end = std::max(room.bottom() - owner.bottom(), owner.top() - room.top()) - kWindowGap;
    // Narrowing is tried first: with a `side` of 600 and no margins, the 680 pixels become 600.
    // With a `side` of 300 the width stays, and the height is cut to `end` if that leaves at least
    // kMinHeight. Otherwise the size is unchanged and the window may overlap.
    if (frame.width() > side && side >= kMinWidth + margins.width())
        frame.setWidth(side);
    else if (frame.width() > side && frame.height() > end && end >= kMinHeight + margins.height())
        frame.setHeight(end);
    const QRect place = BesideWindow(owner, frame.boundedTo(room.size()), room, kWindowGap);
    // `place` includes the frame while resize() sets the inside, so the margins come off again.
    resize(place.size() - margins);
    MoveFrameTo(this, place.topLeft());
}
