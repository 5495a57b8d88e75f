/*
 * Shows the About box and opens the user manual, which is carried inside the program as a Qt
 * resource. Showing the dialog resets the typing position and starts a timer; its ticks move the
 * about text into the field character by character, and hiding the dialog stops it. The manual
 * takes another path: it is written out as a real file, that file is handed to an opener, and a
 * second timer polls the opener's result. This second timer belongs to the application and not to
 * the dialog, so polling goes on after the dialog is gone.
 */
#include "about_dialog.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QHideEvent>
#include <QLabel>
#include <QPixmap>
#include <QPointer>
#include <QSaveFile>
#include <QShowEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include <memory>

#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "platform/settings_folder.h"
#include "platform/shell.h"
#include "resources/dialogs/dialog_100.h"

// The user manual and the icon travel in about.qrc, which a static library
// only keeps when something names it.
static void InitAboutResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this function has to stay outside the
    // unnamed one below. The dialog and WriteUserManual both call it, since either may be the
    // first to need the resources.
    Q_INIT_RESOURCE(about);
}

using namespace dialog100;

namespace {

constexpr const char* kManualResource = ":/about/UserManual.pdf";
constexpr const char* kIconResource = ":/about/icon-48.png";
// One character every 40 ms makes 25 characters a second.
constexpr int kTypingPeriodMs = 40;
// How long the manual's opener is watched for a failure: two minutes.
constexpr int kManualWatchTicks = 600;

constexpr const char* kEnglishAbout =
    "Quorvane turns the moving menus of a DVD-Video folder into still menus\n"
    "that keep their buttons and their navigation in a fraction of the space.\n"
    "Written and maintained by the Quorvane developers.\n"
    "Home page: https://quorvane.example/\n"
    "Thanks to everyone who sent problem reports, sample discs and ideas:\n"
    "each of them made the program better.";

constexpr const char* kFrenchAbout =
    "Quorvane transforme les menus animés d'un dossier DVD-Video en menus fixes\n"
    "qui gardent leurs boutons et leur navigation dans une fraction de la place.\n"
    "Écrit et maintenu par les développeurs de Quorvane.\n"
    "Page d'accueil : https://quorvane.example/\n"
    "Merci à tous ceux qui ont envoyé des rapports de problèmes, des disques\n"
    "d'exemple et des idées : chacun a rendu le programme meilleur.";

constexpr const char* kFrenchMailLine =
    "Envoyez problèmes, remarques et idées à bugs@quorvane.example";

// The face of the about text: a wide sans serif, at a character cell of 16
// pixels.
QFont AboutTextFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Eurostile"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // The largest size whose character cell (ascent plus descent) is at most
    // 16 pixels high.
    for (int pixels = 16; pixels > 6; --pixels) {
        // Sizes are tried from 16 downwards: if 16 and 15 give cells of 19 and 17 pixels and 14
        // gives 16, the loop stops at 14. When none fits, the last size tried, 7, stays set.
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= 16) break;
    }
    return font;
}

}  // namespace

std::string UserManualPath() {
    std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : folder + "/UserManual.pdf";
}

bool WriteUserManual(const std::string& path) {
    if (path.empty()) return false;
    InitAboutResources();
    QFile manual(QString::fromUtf8(kManualResource));
    if (!manual.open(QIODevice::ReadOnly)) return false;
    const QByteArray bytes = manual.readAll();
    // Written through a temporary name, so that a viewer holding the previous
    // copy keeps it whole and a failed write leaves it as it was.
    QSaveFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A short write, as on a full disk, counts as a failure too.
    if (file.write(bytes) != bytes.size()) {
        // After cancelWriting, commit discards the temporary file instead of renaming it over the
        // target.
        file.cancelWriting();
        file.commit();
        return false;
    }
    return file.commit();
}

CAboutDlg::CAboutDlg(QWidget* parent) : CTemplateDialog(dialog100::kTemplate, parent) {
    InitAboutResources();
    setModal(true);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const QRect iconRect = DialogRect(kIconX, kIconY, kIconCx, kIconCy);
    // The icon's label is found by its position, not by an id: it is whatever child lies at the
    // centre of the icon's rectangle. If that is no QLabel, the dialog goes without the picture.
    if (auto* icon = qobject_cast<QLabel*>(childAt(iconRect.center()))) {
        icon->setObjectName(QStringLiteral("appIcon"));
        // The shorter side bounds the square picture: a rectangle of 40 by 32 pixels gives a
        // picture of 32 by 32, centred.
        const int side = qMin(iconRect.width(), iconRect.height());
        QPixmap pixmap(QString::fromUtf8(kIconResource));
        icon->setPixmap(pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        icon->setAlignment(Qt::AlignCenter);
    }
    if (QTextEdit* text = RichEdit(kAboutText)) {
        // Without this, the typed characters would be recorded as undo steps.
        text->setUndoRedoEnabled(false);
        // An edit control's narrow inner margin.
        text->document()->setDocumentMargin(2);
        text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }
    m_nTimer.setObjectName(QStringLiteral("typingTimer"));
    m_nTimer.setInterval(kTypingPeriodMs);
    connect(&m_nTimer, &QTimer::timeout, this, [this] { OnTimer(); });
    OnCommand(kUserManual, [this] { OnUserManual(); });
    OnCommand(kHomePage, [this] { OnHomePage(); });
    ApplyLanguage();
}

CAboutDlg::~CAboutDlg() {
    m_nTimer.stop();
}

QString CAboutDlg::AboutText(int language) {
    return TextIn(language, kEnglishAbout, kFrenchAbout);
}

void CAboutDlg::ApplyLanguage() {
    // In English the texts the dialog was built with stay as they are; only French overwrites
    // them.
    if (!InFrench()) return;
    SetControlText(kMailLine, QString::fromUtf8(kFrenchMailLine));
    SetControlText(kUserManual, QStringLiteral("Manuel utilisateur"));
    SetControlText(kHomePage, QStringLiteral("Page d'accueil"));
    setWindowTitle(QStringLiteral("A propos de Quorvane"));
}

void CAboutDlg::showEvent(QShowEvent* event) {
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. They must not start the typing again.
    if (!event->spontaneous()) {
        SetControlText(kVersion, QString::fromUtf8(kVersionText));
        m_font = AboutTextFont();
        if (QTextEdit* text = RichEdit(kAboutText)) text->setFont(m_font);
        m_nTyped = 0;
        m_nTimer.start();
        ApplyLanguage();
    }
    CTemplateDialog::showEvent(event);
}

void CAboutDlg::hideEvent(QHideEvent* event) {
    if (!event->spontaneous()) {
        m_nTimer.stop();
        ApplyLanguage();
    }
    CTemplateDialog::hideEvent(event);
}

void CAboutDlg::OnTimer() {
    const QString about = AboutText(DisplayLanguage);
    QTextEdit* text = RichEdit(kAboutText);
    // The timer keeps running after the last character; from then on its ticks end here.
    if (text == nullptr || m_nTyped >= about.size()) return;
    QTextCursor cursor = text->textCursor();
    // The text always goes at the end, even if the user has clicked elsewhere in the field.
    // textCursor returns a copy, so the moved cursor has to be set back below before the field can
    // scroll to it.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString(about.at(m_nTyped)));
    ++m_nTyped;
    text->setTextCursor(cursor);
    text->ensureCursorVisible();
}

void CAboutDlg::OnUserManual() {
    OpenUserManual(this);
}

QString ManualNotOpenedText(const std::string& path) {
    return DisplayText("No program could open the user manual (PDF). It is here:\n%1",
                       "Aucun programme n'a pu ouvrir le manuel utilisateur (PDF). "
                       "Il se trouve ici :\n%1")
        .arg(QFile::decodeName(path.c_str()));
}

void OpenUserManual(QWidget* parent) {
    // The folder has to exist before the manual can be written into it.
    EnsureSettingsFolder();
    const std::string path = UserManualPath();
    // A copy that cannot be replaced is still opened.
    WriteUserManual(path);
    auto outcome = OpenDocumentWatched(path);
    // No outcome to watch means the opener did not start, so the message is shown at once.
    if (outcome == nullptr) {
        UserPrompts().ShowManualNotOpened(
            parent, QStringLiteral("Can't open help!!\n\n") + ManualNotOpenedText(path));
        return;
    }
    // The opener ends with a failure when no viewer takes the document; one
    // that found a viewer may run as long as the viewer does.
    // Watched beyond the window that asked (the About box may close first).
    auto* watch = new QTimer(QCoreApplication::instance());
    // 600 ticks of 200 ms make the 120 seconds of kManualWatchTicks.
    watch->setInterval(200);
    // Becomes null if the window is destroyed while the opener is watched, so the lambda never
    // holds a dangling parent.
    QPointer<QWidget> owner(parent);
    // The lambda's captures are const, so the count lives behind a shared pointer, which is freed
    // together with the connection.
    auto ticks = std::make_shared<int>(0);
    QObject::connect(watch, &QTimer::timeout, watch, [watch, outcome, owner, path, ticks] {
        const int state = outcome->load();
        // The count goes up only while the opener is still running. Ticks 1 to 599 return here;
        // the 600th ends the watch without a message, as the state is then still running and not
        // failed.
        if (state == kChildRunning && ++*ticks < kManualWatchTicks) return;
        watch->deleteLater();
        if (state == kChildFailed)
            UserPrompts().ShowManualNotOpened(owner.data(), ManualNotOpenedText(path));
    });
    watch->start();
}

void CAboutDlg::OnHomePage() {
    OpenDocument(kHomePageUrl);
}

void ShowAboutDialog(QWidget* parent) {
    // A new object for each run, so the typing begins from an empty field.
    CAboutDlg dialog(parent);
    dialog.exec();
}
