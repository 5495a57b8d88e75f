/*
 * Holds the arguments of the current frame-selection call and a table of earlier choices, and
 * reduces a run's ending to one number: a sector, -1 for kill or -2 for keep. BeginCall must come
 * first, because lookups and records use the VOB ID, cell ID and menu VOB index it stores.
 * ApplyRememberedChoice may then replace the start sector, and ResolveOutcome gives the answer.
 * The table is loaded and saved as a whole, tied to one DVD's path.
 */
#include "frame_select_state.h"

#include <cstdio>
#include <vector>

#include "engine/frame_select_hook.h"
#include "engine/log.h"
#include "platform/settings_folder.h"

// A run's kill and keep outcomes are recorded and answered with one value.
static_assert(kChoiceKill == kFrameKill && kChoiceKeep == kFrameKeepAnimated);

int ManualSelect = 0;
int NoOverlayMode = 0;

CFrameSelectState::CFrameSelectState() {
    ClearFrameChoices();
}

void CFrameSelectState::FormatTitle(const FrameSelectCall& call, int language, char* buffer,
                                    std::size_t size) {
    // 512 sectors make one MB, so 1280 sectors show as 2.50.
    const double megabytes = call.cellSectors * 0.001953125;
    if (language == kFrench)
        std::snprintf(buffer, size, "Choisir l'image pour la cellule %d/%d -- Taille %.2f MB",
                      call.vobId, call.cellId, megabytes);
    else
        std::snprintf(buffer, size, "Select I-frame for Cell %d/%d -- Size %.2f MB", call.vobId,
                      call.cellId, megabytes);
}

void CFrameSelectState::BeginCall(const FrameSelectCall& call, int curVob, const char* title,
                                  const char* vobPath) {
    // Both strings are kept as pointers, not copied, so the caller must keep them alive while the
    // call is in progress.
    m_pszTitle = title;
    m_pszVobPath = vobPath;
    m_nFirstSector = call.firstSector;
    m_nLastSector = call.lastSector;
    m_nStartSector = call.autoSector;
    m_nVobId = call.vobId;
    m_nCellId = call.cellId;
    m_bButtonless = call.buttonless;
    // Auto mode never carries over into another menu VOB.
    if (m_nVob != curVob) m_bAutoMode = 0;
    m_nVob = curVob;
}

// Matches kill and keep records too, so that RecordOutcome overwrites a cell's entry whatever it
// held.
int CFrameSelectState::FindChoice() const {
    for (int i = 0; i < m_nChoices; ++i) {
        const FrameChoice& c = m_choices[i];
        if (c.vobId == m_nVobId && c.cellId == m_nCellId && c.vobIndex == m_nVob) return i;
    }
    return -1;
}

void CFrameSelectState::ApplyRememberedChoice() {
    // A kill or keep record never supplies a start frame.
    for (int i = 0; i < m_nChoices; ++i) {
        const FrameChoice& c = m_choices[i];
        if (c.vobId == m_nVobId && c.cellId == m_nCellId && c.vobIndex == m_nVob &&
            c.position >= 0) {
            m_nStartSector = c.position;
            return;
        }
    }
}

void CFrameSelectState::RecordOutcome(int position) {
    int i = FindChoice();
    if (i >= 0) {
        m_choices[i].position = position;
        return;
    }
    // A full table still accepts a new outcome for a cell it already holds; only additional cells
    // are dropped.
    if (m_nChoices >= kMaxFrameChoices) return;
    m_choices[m_nChoices++] = FrameChoice{m_nVobId, m_nCellId, m_nVob, position};
}

int CFrameSelectState::ResolveOutcome() {
    if (m_bAutoMode != 0) {
        // Nothing is recorded in auto mode. An automatic sector of 300 with 450 remembered gives
        // 450; with a remembered kill it stays 300.
        ApplyRememberedChoice();
        return m_nStartSector;
    }
    int outcome = kChoiceKill;
    if (m_nOutcome == kOutcomeKeep)
        outcome = kChoiceKeep;
    else if (m_nOutcome != kOutcomeKill)
        outcome = FrameOnDisplay();
    RecordOutcome(outcome);
    return outcome;
}

std::string CFrameSelectState::FrameChoicesPath() {
    std::string folder = SettingsFolder();
    return folder.empty() ? std::string() : folder + "/" + kFrameChoicesFile;
}

void CFrameSelectState::SaveFrameChoices(const std::string& dvdPath) const {
    if (m_nChoices == 0) return;  // an existing file stays as it is
    std::string path = FrameChoicesPath();
    if (path.empty() || !EnsureSettingsFolder()) return;
    WriteFrameChoicesFile(path, dvdPath, m_choices, m_nChoices);
}

void CFrameSelectState::LoadFrameChoices(const std::string& dvdPath) {
    std::string path = FrameChoicesPath();
    if (path.empty()) return;
    // Read into a separate buffer, so that the table changes only once the file is known to have
    // been opened. A file for another DVD yields zero records and still empties the table.
    std::vector<FrameChoice> loaded(kMaxFrameChoices);
    int count = ReadFrameChoicesFile(path, dvdPath, loaded.data(), kMaxFrameChoices);
    if (count < 0) return;  // no file: the table keeps what it holds
    ClearFrameChoices();
    for (int i = 0; i < count; ++i)
        m_choices[i] = loaded[static_cast<std::size_t>(i)];
    m_nChoices = count;
}

void CFrameSelectState::ClearFrameChoices() {
    for (FrameChoice& c : m_choices)
        c = FrameChoice{};
    m_nChoices = 0;
    m_nOutcome = kOutcomeFrame;
    m_nVob = 0;
}
