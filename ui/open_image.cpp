// DVD-Video images in the main window: opening one copies its DVD out into a
// working folder beside the new image the user names, on the worker thread;
// a job on that copy ends by writing the new image, also on the worker. The
// image itself is only read.
#include "open_image.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>

#include <system_error>

#include "advanced_panel.h"
#include "dialogs/language_text.h"
#include "dialogs/user_prompts.h"
#include "engine/dvd_image.h"
#include "engine/image_master.h"
#include "engine/image_paths.h"
#include "engine/log.h"
#include "engine/menu_processor.h"
#include "engine/shown_path.h"
#include "log_sinks.h"
#include "platform/paths.h"
#include "resources/dialogs/dialog_102.h"

namespace {

// The new image offered: beside the image, "-small" added to its name.
QString SuggestedNewImage(const std::string& image) {
    // The base name runs up to the last dot, so "/films/My.Film.iso" gives
    // "/films/My.Film-small.iso".
    const QFileInfo info(QFile::decodeName(image.c_str()));
    return info.absolutePath() + QStringLiteral("/") + info.completeBaseName() +
           QStringLiteral("-small.iso");
}

}  // namespace

// An image still being copied out sits in m_pImageComing and does not count here until LoadImage
// moves it to m_pImage.
std::string CQuorvaneDlg::OpenImagePath() const {
    return m_pImage ? m_pImage->image : std::string();
}

std::string CQuorvaneDlg::NewImagePath() const {
    return m_pImage ? m_pImage->output : std::string();
}

// Everything that can refuse the image is checked here on the GUI thread, before the long copy is
// handed to RunInBackground. Nothing is stored in the window's image members until the working
// folder exists, so a refusal leaves them untouched.
void CQuorvaneDlg::LoadImage(const std::string& image) {
    const QString chosen = UserPrompts().ChooseImageToWrite(
        DisplayText("Where to write the new image", "Où écrire la nouvelle image"),
        SuggestedNewImage(image));
    // Cancelling the prompt is not a failure: m_bFailed keeps its value, while the refusals below
    // set it.
    if (chosen.isEmpty()) {
        LogPair(InfoSink, "No new image chosen: %s is not opened.\n",
                "Aucune nouvelle image choisie: %s n'est pas ouverte.\n", image.c_str());
        return;
    }
    const std::string output = AbsolutePath(QFile::encodeName(chosen).toStdString());
    if (auto mistake = OutputMistake(output, image, "")) {
        LogOne(ErrorSink, DisplayLanguage, "%s\n",
               (DisplayLanguage == kEnglish ? mistake->english : mistake->french).c_str());
        m_bFailed = true;
        return;
    }
    if (!MasteringProgramFound()) {
        m_bFailed = true;
        return;
    }
    if (int error = OutputFolderError(output); error != 0) {
        LogWriteError(output.c_str(), error);
        m_bFailed = true;
        return;
    }
    auto coming = std::make_unique<OpenImage>();
    coming->image = image;
    coming->output = output;
    // For an output "/out/a.iso" the folder's name starts with "/out/a.iso.quorvane-". When
    // creation fails there is no finished name to report, so the message shows a pattern instead.
    if (FileResult made = ScratchFolder::Create(output + ".quorvane-", &coming->copy); !made.ok()) {
        LogWriteError((output + ".quorvane-XXXXXX").c_str(), made.error());
        m_bFailed = true;
        return;
    }
    ClearLogControl();
    m_bFailed = false;
    LogPair(InfoSink, "Copying the DVD out of %s\n", "Copie du DVD depuis %s\n", image.c_str());
    m_pImageComing = std::move(coming);
    // The worker gets a plain pointer while m_pImageComing keeps ownership, so that member must
    // not be reset or replaced until the worker has been joined.
    OpenImage* copying = m_pImageComing.get();
    RunInBackground(
        [this, copying] {
            Result<DvdImageFacts> copied =
                ExtractDvdImage(copying->image, copying->copy.path(), ImageCopy::kWhole,
                                [this] { return m_pEngine->AbortRequested(); });
            // An abort is not told apart from a failed copy by the answer.
            if (!copied.ok()) return false;
            copying->volumeLabel = copied.value().volumeLabel;
            return true;
        },
        [this](bool copied) {
            // Dropping the object takes the partly filled working folder with it.
            if (!copied) {
                m_pImageComing.reset();
                m_bFailed = true;
                return;
            }
            ShowPathAs(m_pImageComing->VideoTs(), m_pImageComing->image);
            LoadFolder(m_pImageComing->VideoTs());
            // The backup folder of the copy goes with it: no note points at it.
            m_pEngine->SetBackupNoteShown(false);
            // Only the pointer moves, not the object, so the copy's path stays what LoadFolder was
            // given. An image opened earlier and still held here is released by this assignment.
            m_pImage = std::move(m_pImageComing);
        });
}

void CQuorvaneDlg::RunInBackground(std::function<bool()> work, std::function<void(bool)> done) {
    SetControlText(dialog102::kProcess, DisplayText("Abort", "Annuler"));
    if (m_pAdvancedDlg) m_pAdvancedDlg->EnableControls(false);
    m_bProcessing = true;
    // Assigning to a std::thread that is still joinable ends the program, so an earlier, finished
    // thread is joined first.
    if (m_worker.joinable()) m_worker.join();
    m_bWorkerRunning = true;
    try {
        m_worker = std::thread([this, work = std::move(work), done = std::move(done)] {
            const bool ok = work();
            // The queued call runs in the window's own thread, which keeps all widget work out of
            // the worker.
            QMetaObject::invokeMethod(
                this, [this, ok, done] { OnBackgroundEnded(ok, done); }, Qt::QueuedConnection);
        });
    } catch (const std::system_error&) {
        LogPair(ErrorSink, "Can't start the processing thread\n",
                "Impossible de démarrer le traitement\n");
        m_bWorkerRunning = false;
        m_bProcessing = false;
        SetControlText(dialog102::kProcess, DisplayText("Process", "Démarrer"));
        if (m_pAdvancedDlg) m_pAdvancedDlg->EnableControls(true);
        done(false);
    }
}

void CQuorvaneDlg::OnBackgroundEnded(bool ok, const std::function<void(bool)>& done) {
    // After the join, what the worker wrote, such as the volume label, can be read here without a
    // lock.
    if (m_worker.joinable()) m_worker.join();  // it has nothing left to do but return
    m_bWorkerRunning = false;
    // During closing `done` is skipped and the controls stay as they are; only an event loop
    // waiting for the worker, if there is one, is released.
    if (m_bClosing || m_bClosed || LogSuppressed) {
        if (m_pClosingLoop != nullptr) m_pClosingLoop->quit();
        return;
    }
    // Without this, an Abort meant for the work just ended would also stop the next one.
    m_pEngine->ClearAbortRequest();
    m_bProcessing = false;
    SetControlText(dialog102::kProcess, DisplayText("Process", "Démarrer"));
    if (m_pAdvancedDlg) m_pAdvancedDlg->EnableControls(true);
    // The window is already idle at this point, so `done` may set m_bFailed or load a folder, and
    // UpdateControls then shows the result.
    done(ok);
    UpdateControls();  // the buttons at once, not at the next tick
}

// An image must be open, and m_pImage must stay in place until the worker ends, since the worker
// reads its paths through a plain pointer.
void CQuorvaneDlg::WriteNewImage() {
    OpenImage* image = m_pImage.get();
    RunInBackground(
        [this, image] {
            // The label read while copying out is passed on, so the new image is mastered with the
            // original's volume label.
            MasterOptions options{image->volumeLabel,
                                  [this] { return m_pEngine->AbortRequested(); }};
            return Succeeded(MasterDvdImage(image->VideoTs(), image->output, options));
        },
        [this](bool written) {
            // Success leaves m_bFailed alone, so a failure noted earlier is not wiped out by a
            // written image.
            if (!written) m_bFailed = true;
        });
}
