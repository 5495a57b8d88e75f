// What the frame-selection dialog decides and remembers, without its window:
// the call's arguments, the remembered choices of this DVD, auto mode, and the
// rules that turn a run's ending into the answer the engine gets.
#pragma once

#include <string>

#include "frame_choices.h"

// Process-wide switches kept in the settings file: the dialog is shown for menu
// cells (nonzero), and the preview draws without a video overlay.
extern int ManualSelect;
extern int NoOverlayMode;

// How a run ended.
constexpr int kOutcomeFrame = 0;  // OK, Abort, Auto.: the frame on display
constexpr int kOutcomeKill = 1;
constexpr int kOutcomeKeep = 2;

constexpr std::size_t kFrameSelectTitleSize = 512;

// A window rectangle in screen coordinates.
struct ScreenRect {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The arguments of one frame-selection call.
struct FrameSelectCall {
    int vobId = 0;
    int cellId = 0;
    int firstSector = 0;  // where the part of the cell with buttons begins
    int lastSector = 0;   // the cell's last I-frame
    int autoSector = 0;   // the engine's own choice
    int cellSectors = 0;
    int buttonless = 0;
};

class CFrameSelectState {
public:
    CFrameSelectState();
    virtual ~CFrameSelectState() = default;

    // The title of a call, in the display language.
    static void FormatTitle(const FrameSelectCall& call, int language, char* buffer,
                            std::size_t size);

    // Takes the call's arguments and the menu VOB being processed; auto mode
    // ends when that VOB is another one than at the previous call.
    void BeginCall(const FrameSelectCall& call, int curVob, const char* title, const char* vobPath);
    // The answer after a run (or in place of one in auto mode); records a
    // manual outcome.
    int ResolveOutcome();
    // m_nStartSector becomes the remembered frame of the current cell, if any.
    void ApplyRememberedChoice();
    // Stores `position` under the current key (overwrite, append, or nothing
    // when the table is full).
    void RecordOutcome(int position);

    // IFrameData.txt in the settings folder.
    void SaveFrameChoices(const std::string& dvdPath) const;
    void LoadFrameChoices(const std::string& dvdPath);
    void ClearFrameChoices();
    static std::string FrameChoicesPath();

    const char* m_pszTitle = nullptr;
    const char* m_pszVobPath = nullptr;
    ScreenRect m_rcSaved{400, 400, 760, 640};
    FrameChoice m_choices[kMaxFrameChoices];
    int m_nChoices = 0;
    int m_bAutoMode = 0;
    int m_nOutcome = kOutcomeFrame;
    int m_bButtonless = 0;
    int m_nVobId = 0;
    int m_nCellId = 0;
    int m_nVob = 0;
    int m_nFirstSector = 0;
    int m_nLastSector = 0;
    int m_nStartSector = 0;

protected:
    // The sector position of the frame on display, once the preview is idle.
    virtual int FrameOnDisplay() = 0;

private:
    int FindChoice() const;
};
