// The settings file: read once while the main window initialises, written once
// while it closes; LastDVD is written after each folder load.
#include <QCheckBox>
#include <QPoint>
#include <QSize>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "advanced_panel.h"
#include "dialogs/window_placement.h"
#include "engine/menu_processor.h"
#include "log_panel.h"
#include "log_sinks.h"
#include "main_window.h"
#include "platform/profile.h"
#include "preview/frame_select_dlg.h"
#include "resources/dialogs/dialog_102.h"
#include "settings.h"

namespace {

// The Windows defaults of the tool paths name programs that cannot be here;
// on this platform the tools start unset.
constexpr const char* kDefaultShrink = "";
constexpr const char* kDefaultPreview = "";
constexpr const char* kDefaultLogPos = "46 114 649 287";
constexpr const char* kDefaultAdvPos = "696 114";
constexpr const char* kDefaultMainPos = "380 400";
constexpr const char* kDefaultFrameSelectPos = "386 401 828 781";
constexpr std::size_t kPathLimit = 259;
constexpr std::size_t kStringLimit = 511;

struct Profile {
    const std::string& path;
    int Int(const char* key, int fallback) const {
        return GetPrivateProfileInt(kSettingsSection, key, fallback, path);
    }
    std::string String(const char* key, const char* fallback, std::size_t limit) const {
        std::string value = GetPrivateProfileString(kSettingsSection, key, fallback, path);
        if (value.size() > limit) value.resize(limit);
        return value;
    }
    void Write(const char* key, const std::string& value) const {
        if (!path.empty()) WritePrivateProfileString(kSettingsSection, key, value, path);
    }
    void WriteFlag(const char* key, long long value) const { Write(key, value != 0 ? "1" : "0"); }
    void WriteInt(const char* key, long long value) const { Write(key, std::to_string(value)); }
};

// Window coordinates and sizes read from the file are kept within a million
// pixels either way: far beyond any desktop, and far from where rectangle
// arithmetic on them could overflow an int.
constexpr int kCoordinateLimit = 1 << 20;

// Reads `count` integers; the ones missing take the key's default.
void ParseNumbers(const std::string& text, const char* fallback, int* out, int count) {
    int parsed[4] = {};
    int defaults[4] = {};
    std::sscanf(fallback, "%d %d %d %d", &defaults[0], &defaults[1], &defaults[2], &defaults[3]);
    int n =
        std::sscanf(text.c_str(), "%d %d %d %d", &parsed[0], &parsed[1], &parsed[2], &parsed[3]);
    for (int i = 0; i < count; ++i)
        out[i] = std::clamp(i < n ? parsed[i] : defaults[i], -kCoordinateLimit, kCoordinateLimit);
}

const char* const kToolKeys[5] = {"F1", "F2", "F3", "F4", "F5"};

// The job's options as saved, each key missing taking ShrinkOptions' default.
// A flag is on only as "1" (KeepAudio, a string) or 1, except
// SkipButtonlessClips, which any number but 0 turns on. The frame position
// (FrameSelect) goes back to its default in a file of another version.
// The frame selection for all cells is not saved: it keeps `current`'s.
ShrinkOptions ReadOptions(const Profile& profile, const ShrinkOptions& current) {
    const ShrinkOptions defaults;
    ShrinkOptions options = current;
    const char* keepAudio = defaults.keepAudio ? "1" : "0";
    options.keepAudio = profile.String("KeepAudio", keepAudio, kStringLimit) == "1";
    options.frameSelect = profile.Int("FrameSelect", defaults.frameSelect);
    if (profile.String("Version", "", kStringLimit) != kVersionText)
        options.frameSelect = defaults.frameSelect;
    options.fixSubpictures = profile.Int("FixSubPic", defaults.fixSubpictures ? 1 : 0) == 1;
    options.minButtonSize = profile.Int("MinButtonSize", defaults.minButtonSize);
    options.infiniteStills = profile.Int("InfiniteStills", defaults.infiniteStills ? 1 : 0) == 1;
    options.skipButtonlessClips =
        profile.Int("SkipButtonlessClips", defaults.skipButtonlessClips ? 1 : 0) != 0;
    options.oneSecondStill = profile.Int("OneSecondStill", defaults.oneSecondStill ? 1 : 0) == 1;
    return options;
}

}  // namespace

void CQuorvaneDlg::LoadSettings() {
    Profile profile{m_iniPath};
    // The panels open with the main window (ShowSavedPanels): a panel shown
    // before it would make the desktop place the main window before its own
    // position is set.
    m_bLogOpenAtStart = profile.Int("LogOpen", 0) != 0;
    m_bAdvancedOpenAtStart = profile.Int("AdvancedOpen", 0) != 0;
    // Positions are those of the window frames, sizes those of the log's
    // client area, both ways; each comes back onto a screen of this desktop.
    int log[4];
    ParseNumbers(profile.String("LogPos", kDefaultLogPos, kStringLimit), kDefaultLogPos, log, 4);
    PlaceWindow(m_pLogDlg.get(), QPoint(log[0], log[1]), QSize(log[2], log[3]));
    int adv[2];
    ParseNumbers(profile.String("AdvPos", kDefaultAdvPos, kStringLimit), kDefaultAdvPos, adv, 2);
    PlaceWindow(m_pAdvancedDlg.get(), QPoint(adv[0], adv[1]), QSize());
    int mainPos[2];
    ParseNumbers(profile.String("MainPos", kDefaultMainPos, kStringLimit), kDefaultMainPos, mainPos,
                 2);
    PlaceWindow(this, QPoint(mainPos[0], mainPos[1]), QSize());
    int frame[4];
    const std::string framePos =
        profile.String("FrameSelectPos", kDefaultFrameSelectPos, kStringLimit);
    ParseNumbers(framePos, kDefaultFrameSelectPos, frame, 4);
    m_pFrameSelectDlg->m_rcSaved = ScreenRect{frame[0], frame[1], frame[2], frame[3]};
    // Never placed by the user: it opens beside the main window.
    m_bFrameSelectPlaced = framePos != kDefaultFrameSelectPos;
    m_ptFrameSelectBeside = QPoint(frame[0], frame[1]);
    m_pFrameSelectDlg->m_fnPlaceFrame = [this](const QRect& rect) {
        return FrameSelectPosition(rect);
    };
    m_pEngine->SetOptions(ReadOptions(profile, m_pEngine->Options()));
    CheckBox(dialog102::kKeepAudio)->setChecked(m_pEngine->Options().keepAudio);
    ManualSelect = profile.Int("ManualSelect", 0);
    m_pAdvancedDlg->m_bWarnPreview = profile.Int("WarnPreview", 1);
    m_paths.m_szShrink = profile.String("Shrink", kDefaultShrink, kPathLimit);
    m_paths.m_szPreview = profile.String("Preview", kDefaultPreview, kPathLimit);
    NoOverlayMode = profile.Int("NoOverlayMode", 0);
    if (!AppDataAvailable) NoOverlayMode = 1;
    for (int k = 0; k < 5; ++k)
        m_paths.m_szToolPath[k] = profile.String(kToolKeys[k], "", kPathLimit);
}

void CQuorvaneDlg::SaveSettings() {
    Profile profile{m_iniPath};
    // A panel counts as open when it is, or when it waits for the main window
    // to open it.
    const bool waiting = !m_bPanelsShown;
    profile.WriteFlag("LogOpen",
                      m_pLogDlg && (m_pLogDlg->isVisible() || (waiting && m_bLogOpenAtStart)));
    profile.WriteFlag("AdvancedOpen", m_pAdvancedDlg && (m_pAdvancedDlg->isVisible() ||
                                                         (waiting && m_bAdvancedOpenAtStart)));
    if (m_pLogDlg) {
        QRect frame = m_pLogDlg->frameGeometry();
        char text[64];
        std::snprintf(text, sizeof text, "%d %d %d %d", frame.left(), frame.top(),
                      m_pLogDlg->width(), m_pLogDlg->height());
        profile.Write("LogPos", text);
    }
    if (m_pFrameSelectDlg) {
        const ScreenRect& r = m_pFrameSelectDlg->m_rcSaved;
        char text[64];
        std::snprintf(text, sizeof text, "%d %d %d %d", r.left, r.top, r.right, r.bottom);
        profile.Write("FrameSelectPos", FrameSelectPlaced() ? text : kDefaultFrameSelectPos);
    }
    profile.Write("Version", kVersionText);
    if (m_pAdvancedDlg) {
        char advPos[32];
        QRect frame = m_pAdvancedDlg->frameGeometry();
        std::snprintf(advPos, sizeof advPos, "%d %d", frame.left(), frame.top());
        profile.Write("AdvPos", advPos);
    }
    char mainPos[32];
    std::snprintf(mainPos, sizeof mainPos, "%d %d", frameGeometry().left(), frameGeometry().top());
    profile.Write("MainPos", mainPos);
    const ShrinkOptions& options = m_pEngine->Options();
    profile.WriteFlag("KeepAudio", options.keepAudio);
    profile.WriteFlag("ManualSelect", ManualSelect);
    profile.WriteInt("FrameSelect", options.frameSelect);
    profile.Write("Shrink", m_paths.m_szShrink);
    profile.Write("Preview", m_paths.m_szPreview);
    if (m_pAdvancedDlg) profile.WriteFlag("WarnPreview", m_pAdvancedDlg->m_bWarnPreview);
    profile.WriteFlag("FixSubPic", options.fixSubpictures);
    profile.WriteInt("MinButtonSize", options.minButtonSize);
    profile.WriteFlag("InfiniteStills", options.infiniteStills);
    profile.WriteFlag("SkipButtonlessClips", options.skipButtonlessClips);
    for (int k = 0; k < 5; ++k)
        profile.Write(kToolKeys[k], m_paths.m_szToolPath[k]);
}

std::string CQuorvaneDlg::ReadLastDvd() const {
    return Profile{m_iniPath}.String("LastDVD", "", kPathLimit);
}

void CQuorvaneDlg::RememberLastDvd(const std::string& folder) {
    Profile{m_iniPath}.Write("LastDVD", folder);
}

void CQuorvaneDlg::ShowSavedPanels() {
    if (m_bPanelsShown) return;
    m_bPanelsShown = true;
    if (m_bLogOpenAtStart && m_pLogDlg) m_pLogDlg->show();
    if (m_bAdvancedOpenAtStart && m_pAdvancedDlg) m_pAdvancedDlg->show();
    // The windows were placed before they had frames; once the desktop has
    // framed them, a frame that sticks out of the screens comes back in.
    QTimer::singleShot(0, this, [this] {
        for (QWidget* window : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_pLogDlg.get()),
                                static_cast<QWidget*>(m_pAdvancedDlg.get())}) {
            if (window == nullptr || !window->isVisible()) continue;
            const QRect frame = window->frameGeometry();
            const QRect pulled = PullOntoScreen(frame, AvailableScreenAreas());
            if (pulled.size() != frame.size() && window->minimumSize() != window->maximumSize())
                window->resize(window->size() - (frame.size() - pulled.size()));
            if (pulled.topLeft() != frame.topLeft()) MoveFrameTo(window, pulled.topLeft());
        }
    });
}

bool CQuorvaneDlg::FrameSelectPlaced() const {
    if (m_bFrameSelectPlaced || !m_pFrameSelectDlg) return true;
    // Moved by the user since it was put beside the main window.
    const ScreenRect& r = m_pFrameSelectDlg->m_rcSaved;
    return r.left != m_ptFrameSelectBeside.x() || r.top != m_ptFrameSelectBeside.y();
}

QPoint CQuorvaneDlg::FrameSelectPosition(const QRect& frame) {
    const QList<QRect> areas = AvailableScreenAreas();
    if (FrameSelectPlaced()) return PullOntoScreen(frame, areas).topLeft();
    // Beside the main window, where it hides neither the progress bar nor the
    // Abort button, on the screen the main window is on.
    const QRect owner = frameGeometry();
    QRect screen = areas.isEmpty() ? QRect() : areas.first();
    for (const QRect& area : areas)
        if (area.contains(owner.center())) screen = area;
    const QPoint at =
        screen.isEmpty() ? frame.topLeft() : BesideWindow(owner, frame.size(), screen, 8).topLeft();
    m_ptFrameSelectBeside = at;
    return at;
}

void CQuorvaneDlg::PlaceFrameSelect() {
    if (!m_pFrameSelectDlg) return;
    ScreenRect& r = m_pFrameSelectDlg->m_rcSaved;
    const QRect frame(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
    const QPoint at = FrameSelectPosition(frame);
    r = ScreenRect{at.x(), at.y(), at.x() + frame.width(), at.y() + frame.height()};
}
