// Restore and the shell actions of the main window. Programs are started with
// an argument vector, never through a shell.
#include <memory>

#include "engine/dvd_folder.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/verify.h"
#include "main_window.h"
#include "platform/shell.h"
#include "resources/dialogs/dialog_102.h"

namespace {

constexpr int kToolIds[5] = {dialog102::kTool1, dialog102::kTool2, dialog102::kTool3,
                             dialog102::kTool4, dialog102::kTool5};

}  // namespace

void CQuorvaneDlg::OnRestore() {
    if (m_bProcessing || m_bClosing || m_bClosed) return;
    // A file that could not be put back shows in the status line's red, as
    // a failed job does.
    m_bFailed = !Succeeded(m_pEngine->Restore());
}

void CQuorvaneDlg::OnVerify() {
    if (m_bProcessing || m_bClosing || m_bClosed || m_pEngine->DvdPath().empty()) return;
    // The folder as it stands now, listed afresh.
    Result<DvdFolder> folder = FindDvdFolder(m_pEngine->DvdPath());
    if (!folder.ok()) {
        ReportDvdNotFound(m_pEngine->DvdPath());
        m_bFailed = true;
        return;
    }
    // The check reads every menu VOB, at the speed of the disk: on the
    // worker, so that the windows go on taking input meanwhile.
    auto report = std::make_shared<VerifyReport>();
    RunInBackground(
        [dvd = std::move(folder.value()), report] {
            *report = VerifyDvd(dvd);
            return true;
        },
        [this, report](bool) {
            for (const VerifyFinding& finding : report->findings)
                LogOne(finding.tier == VerifyTier::kProblem ? ErrorSink : InfoSink, DisplayLanguage,
                       "%s\n", FormatFinding(finding, DisplayLanguage).c_str());
            LogOne(report->Sound() ? InfoSink : ErrorSink, DisplayLanguage, "%s\n",
                   VerifySummary(*report, DisplayLanguage).c_str());
            m_bFailed = !report->Sound();
        });
}

void CQuorvaneDlg::OnShrinkTool() {
    if (m_bProcessing || m_paths.m_szShrink.empty()) return;
    // The bare file name, with the DVD folder as the tool's working directory.
    LaunchProgram(m_paths.m_szShrink, {m_pEngine->Folder().Name("VIDEO_TS.IFO")},
                  m_pEngine->DvdPath());
}

void CQuorvaneDlg::OnPlayer() {
    if (m_bProcessing || m_paths.m_szPreview.empty()) return;
    // The IFO by its real name: a copy in lower case has video_ts.ifo.
    LaunchProgram(m_paths.m_szPreview, {m_pEngine->Folder().PathOf("VIDEO_TS.IFO")}, "");
}

void CQuorvaneDlg::OnUserTool(int id) {
    if (m_bProcessing) return;
    for (int k = 0; k < 5; ++k) {
        if (kToolIds[k] != id) continue;
        std::string argument = m_pEngine->Folder().PathOf("VIDEO_TS.IFO");
        if (m_paths.m_szToolPath[k].empty() || m_pEngine->LastVob() == -1) return;
        LaunchProgram(m_paths.m_szToolPath[k], {argument}, "");
    }
}

void CQuorvaneDlg::OnOpenDvdFiles() {
    OpenDocument(m_pEngine->DvdPath());
}

void CQuorvaneDlg::OnEditSettings() {
    OpenDocument(m_iniPath);
}
