// The frame-selection dialog and its preview: what a run shows, how each way
// of ending it answers the engine and what it records, navigation and its
// bounds, keys, resizing, broken VOBs, and the whole Process job with
// "Preview select" on, closing included.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "dialogs/dialog_template.h"
#include "engine/vob/cell.h"
#include "format/layout.h"
#include "gui_support.h"
#include "job_summary.h"
#include "preview/frame_decoder.h"
#include "preview/frame_select_dlg.h"
#include "preview/preview_window.h"
#include "resources/dialogs/dialog_102.h"
#include "resources/dialogs/dialog_143.h"
#include "support/fixture.h"
#include "support/playback.h"

namespace {

const std::string& MenuPath() {
    static const std::string path = FixtureDir("ntsc_multi") + "/VIDEO_TS/VTS_03_0.VOB";
    return path;
}

// The I-frame sectors of the test's menu VOB.
std::vector<int> IFrames(const std::string& path = MenuPath()) {
    VobIndex index;
    index.Open(path);
    std::vector<int> sectors;
    for (int k = 0; k < index.IFrameCount(); ++k)
        sectors.push_back(index.IFrame(k).sector);
    return sectors;
}

std::string g_infoLog;
void CaptureInfo(const char* text, int language) {
    if (language == DisplayLanguage) g_infoLog += text;
}

QAbstractButton* ButtonOf(QWidget& dialog, int id) {
    return dialog.findChild<QAbstractButton*>(ControlObjectName(id));
}

// Pixels of pure green (the outlines) in an image.
int GreenPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) ++n;
    return n;
}

// Distinct colours in the picture: a decoded menu has many, a black one one.
int Colours(const QImage& image) {
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 4)
        for (int x = 0; x < image.width(); x += 4)
            seen.insert(image.pixel(x, y));
    return static_cast<int>(seen.size());
}

}  // namespace

class FrameSelectTest : public QObject {
    Q_OBJECT

    CMenuProcessor* engine = nullptr;
    std::unique_ptr<CFrameSelectDlg> dialog;
    std::string vobPath;
    std::vector<int> frames;

    // One call from the GUI thread; `act` runs once the dialog is up.
    int Ask(int vobId, int cellId, int first, int last, int automatic, std::function<void()> act,
            int buttonless = 0) {
        QMetaObject::Connection c =
            connect(dialog.get(), &CFrameSelectDlg::runStarted, this, [this, &act] {
                QTimer::singleShot(0, [this, &act] {
                    // The run has asked the preview for its start frame.
                    dialog->m_pPreview->WaitIdle();
                    act();
                    // A check that failed inside `act` left the run open.
                    if (dialog->IsRunning()) dialog->OnKeep();
                });
            });
        int answer = CFrameSelectDlg::FrameSelectCallback(vobId, cellId, first, last, automatic,
                                                          2048, buttonless);
        disconnect(c);
        return answer;
    }

    // A main window with a copy of a fixture loaded and "Preview select" on;
    // the test's own dialog gives way to the window's.
    std::unique_ptr<CQuorvaneDlg> WindowWithPreviewSelect(const TempDvd& dvd) {
        dialog.reset();
        auto window = NewMainWindow();
        window->show();
        window->LoadDvd(dvd.videoTs());
        window->OnTimer();
        ManualSelect = 1;
        return window;
    }

    // A Process job with "Preview select" and "Preview all cells" on; each
    // run's menu goes to `runs`. The first run in menu `abortIn` is ended with
    // Abort, every other one with OK.
    // `summary`: the text of the job summary shown at its end (empty if none).
    void RunJobAnsweringOk(const TempDvd& dvd, int abortIn, std::vector<int>* runs, int* result,
                           QString* summary = nullptr) {
        auto window = WindowWithPreviewSelect(dvd);
        {
            ShrinkOptions options = window->Engine()->Options();
            options.previewAllCells = true;
            window->Engine()->SetOptions(options);
        }
        CFrameSelectDlg* frameDialog = window->FrameSelectDlg();
        connect(frameDialog, &CFrameSelectDlg::runStarted, this, [=] {
            QTimer::singleShot(0, [=] {
                const int vob = frameDialog->m_nVob;
                const bool abort =
                    vob == abortIn && std::find(runs->begin(), runs->end(), vob) == runs->end();
                runs->push_back(vob);
                QTest::mouseClick(
                    ButtonOf(*frameDialog, abort ? dialog143::kAbort : dialog143::kOk),
                    Qt::LeftButton);
            });
        });
        QSignalSpy finished(window.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*window, dialog102::kProcess), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        *result = finished.at(0).at(0).toInt();
        CJobSummaryDlg* shown = window->JobSummaryDlg();
        if (summary != nullptr && shown->isVisible()) *summary = shown->Text();
    }

private slots:
    void init() {
        DisplayLanguage = kEnglish;
        ManualSelect = 1;
        if (g_pMenuProcessor == nullptr) g_pMenuProcessor = new CMenuProcessor;
        engine = g_pMenuProcessor;
        engine->ClearAbortRequest();
        vobPath = MenuPath();
        engine->SetVobInHand(3, vobPath);
        dialog = std::make_unique<CFrameSelectDlg>(engine);
        g_pFrameSelectDlg = dialog.get();
        UseTestPrompts();
        frames = IFrames();
        QVERIFY(frames.size() >= 8);
    }

    void cleanup() {
        dialog.reset();
        g_pFrameSelectDlg = nullptr;
        SetUserPrompts(nullptr);
        ManualSelect = 0;
        // A main window closed by the test took the engine with it.
        if (g_pMenuProcessor == engine) {
            engine->SetVobInHand(3, "");
            engine->ClearAbortRequest();
        }
        engine = nullptr;
        InfoSink = ConsoleSink;
    }

    void manualSelectionOffAnswersTheEnginesChoiceUnseen() {
        ManualSelect = 0;
        QSignalSpy started(dialog.get(), &CFrameSelectDlg::runStarted);
        QCOMPARE(CFrameSelectDlg::FrameSelectCallback(1, 1, 0, 500, 321, 600, 0), 321);
        QCOMPARE(started.count(), 0);
        QCOMPARE(dialog->m_nChoices, 0);
    }

    void aRunShowsTheStartFrameWithOutlinesAndOkAnswersTheFrameOnDisplay() {
        const int start = frames[3];
        QRect closedAt;
        int answer = Ask(1, 2, frames[0] - 1, frames.back(), start, [&] {
            QVERIFY(dialog->isVisible());
            QCOMPARE(dialog->windowTitle(),
                     QStringLiteral("Select I-frame for Cell 1/2 -- Size 4.00 MB"));
            QCOMPARE(ButtonOf(*dialog, dialog143::kOk)->text(), QStringLiteral("Shrink"));
            QCOMPARE(dialog->m_slider->minimum(), frames[0] - 1);
            QCOMPARE(dialog->m_slider->maximum(), frames.back());
            dialog->m_pPreview->WaitIdle();
            // One sector before the I-frame's pack, on the slider and in the preview.
            QCOMPARE(dialog->m_pPreview->CurrentSector(), start - 1);
            QCOMPARE(dialog->m_slider->value(), start - 1);
            QImage shown = dialog->m_pPreview->Snapshot();
            QVERIFY(Colours(shown) > 8);
            QCOMPARE(dialog->m_pPreview->ButtonCount(), 3);
            QVERIFY(GreenPixels(shown) > 100);
            QTest::keyClick(dialog.get(), Qt::Key_Right);
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[4] - 1);
            QCOMPARE(dialog->m_slider->value(), frames[4] - 1);
            closedAt = dialog->frameGeometry();
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kOk), Qt::LeftButton);
        });
        QCOMPARE(answer, frames[4] - 1);
        QVERIFY(!dialog->isVisible());
        QVERIFY(dialog->m_hPreview == nullptr);
        QVERIFY(!engine->AbortRequested());
        QCOMPARE(dialog->m_nChoices, 1);
        QCOMPARE(dialog->m_choices[0].position, frames[4] - 1);
        QCOMPARE(dialog->m_choices[0].vobIndex, 3);
        QCOMPARE(dialog->m_rcSaved.left, closedAt.left());
        QCOMPARE(dialog->m_rcSaved.top, closedAt.top());
        QCOMPARE(dialog->m_rcSaved.right, closedAt.left() + closedAt.width());
        QCOMPARE(dialog->m_rcSaved.bottom, closedAt.top() + closedAt.height());

        // The next run for the cell starts at the frame chosen.
        answer = Ask(1, 2, frames[0] - 1, frames.back(), start, [&] {
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[4] - 1);
            QTest::keyClick(dialog.get(), Qt::Key_Return);
        });
        QCOMPARE(answer, frames[4] - 1);
    }

    void navigationStopsAtTheCellsBounds() {
        // The part with buttons starts at the nav pack before frames[2]; the
        // cell's last I-frame is frames[5].
        const int first = frames[2] - 1, last = frames[5];
        Ask(1, 1, first, last, frames[2], [&] {
            QTest::keyClick(dialog.get(), Qt::Key_Left);  // already the first
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[2] - 1);
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kForward), Qt::LeftButton);
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[3] - 1);
            QTest::keyClick(dialog.get(), Qt::Key_Up);  // last frame
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[5] - 1);
            QCOMPARE(dialog->m_slider->value(), frames[5] - 1);
            QTest::keyClick(dialog.get(), Qt::Key_Right);  // already the last
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[5] - 1);
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kBack), Qt::LeftButton);
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[4] - 1);
            QTest::keyClick(dialog.get(), Qt::Key_Down);  // first frame
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[2] - 1);
            // The slider seeks, without a sync of its own.
            dialog->m_slider->setSliderPosition(frames[3] + 3);
            dialog->OnSliderMoved();
            dialog->m_pPreview->WaitIdle();
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[4] - 1);
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kOk), Qt::LeftButton);
        });
    }

    void abortEscapeAndTheCloseBoxStopTheJobAndAnswerTheFrame() {
        const std::vector<std::pair<const char*, std::function<void(CFrameSelectDlg&)>>> ways = {
            {"Abort button",
             [](CFrameSelectDlg& d) {
                 QTest::mouseClick(ButtonOf(d, dialog143::kAbort), Qt::LeftButton);
             }},
            {"Escape", [](CFrameSelectDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
            {"close box", [](CFrameSelectDlg& d) { d.close(); }},
        };
        int cell = 1;
        for (const auto& [name, end] : ways) {
            engine->ClearAbortRequest();
            QRect at;
            int answer = Ask(1, cell, frames[0] - 1, frames.back(), frames[1], [&] {
                QTest::keyClick(dialog.get(), Qt::Key_Right);
                at = dialog->frameGeometry();
                end(*dialog);
            });
            QVERIFY2(answer == frames[2] - 1, name);
            QVERIFY2(engine->AbortRequested(), name);
            QVERIFY2(dialog->m_choices[cell - 1].position == frames[2] - 1, name);
            QVERIFY2(dialog->m_rcSaved.left == at.left() && dialog->m_rcSaved.top == at.top(),
                     name);
            QVERIFY(!dialog->isVisible());
            ++cell;
        }
    }

    void killAsksFirstAndKeepKeepsTheCellAnimated() {
        TestPrompts().killAnswers = {false, true};
        int answer = Ask(1, 4, frames[0] - 1, frames.back(), frames[2], [&] {
            QTest::keyClick(dialog.get(), Qt::Key_K);  // K alone does nothing
            QCOMPARE(TestPrompts().killQuestions.size(), 0);
            QTest::keyClick(dialog.get(), Qt::Key_K, Qt::ControlModifier);
            QCOMPARE(TestPrompts().killQuestions.size(), 1);
            QVERIFY(dialog->isVisible());  // No: the run goes on
            QTest::keyClick(dialog.get(), Qt::Key_Right);
            QTest::keyClick(dialog.get(), Qt::Key_K, Qt::ControlModifier);
        });
        QCOMPARE(answer, kFrameKill);
        QCOMPARE(dialog->m_choices[0].position, -1);
        // A kill never gives a start frame: the next run starts at the engine's.
        answer = Ask(1, 4, frames[0] - 1, frames.back(), frames[2], [&] {
            QCOMPARE(dialog->m_pPreview->CurrentSector(), frames[2] - 1);
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kKeep), Qt::LeftButton);
        });
        QCOMPARE(answer, kFrameKeepAnimated);
        QCOMPARE(dialog->m_choices[0].position, -2);
        QCOMPARE(dialog->m_nChoices, 1);
    }

    void buttonlessCellsAreLabelledForKilling() {
        DisplayLanguage = kFrench;
        Ask(
            1, 6, frames[0] - 1, frames.back(), frames[1],
            [&] {
                QCOMPARE(ButtonOf(*dialog, dialog143::kOk)->text(), QStringLiteral("Tue"));
                QCOMPARE(ButtonOf(*dialog, dialog143::kAbort)->text(), QStringLiteral("Annul."));
                QCOMPARE(ButtonOf(*dialog, dialog143::kKeep)->text(), QStringLiteral("Garder"));
                QCOMPARE(ButtonOf(*dialog, dialog143::kOk)->toolTip(),
                         QString::fromUtf8("Enlever complêtement cette cellule (elle n'a pas de "
                                           "boutons et ne sert à rien)"));
                QCOMPARE(dialog->windowTitle(),
                         QStringLiteral("Choisir l'image pour la cellule 1/6 -- Taille 4.00 MB"));
                QTest::mouseClick(ButtonOf(*dialog, dialog143::kOk), Qt::LeftButton);
            },
            1);
    }

    void autoChoosesForTheRestOfTheMenuVobOnly() {
        g_infoLog.clear();
        InfoSink = CaptureInfo;
        QSignalSpy started(dialog.get(), &CFrameSelectDlg::runStarted);
        // Cell 7 was chosen before at frames[5].
        dialog->m_choices[0] = FrameChoice{1, 7, 3, frames[5] - 1};
        dialog->m_nChoices = 1;
        int answer = Ask(1, 8, frames[0] - 1, frames.back(), frames[1], [&] {
            QTest::keyClick(dialog.get(), Qt::Key_Right);
            QTest::keyClick(dialog.get(), Qt::Key_A);
        });
        QCOMPARE(answer, frames[2] - 1);
        QCOMPARE(dialog->m_bAutoMode, 1);
        QVERIFY(g_infoLog.find("Switching to automatic frame selection for VTS_03_0.VOB") !=
                std::string::npos);
        QCOMPARE(started.count(), 1);
        // Without a window: the remembered frame, else the engine's choice.
        QCOMPARE(Ask(1, 7, frames[0] - 1, frames.back(), frames[1], [] {}), frames[5] - 1);
        QCOMPARE(Ask(1, 9, frames[0] - 1, frames.back(), frames[3], [] {}), frames[3]);
        QCOMPARE(started.count(), 1);
        // Another menu VOB shows the dialog again.
        engine->SetVobInHand(1, vobPath);
        answer = Ask(1, 9, frames[0] - 1, frames.back(), frames[3], [&] {
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kKeep), Qt::LeftButton);
        });
        QCOMPARE(started.count(), 2);
        QCOMPARE(answer, kFrameKeepAnimated);
    }

    void widthSetsTheZoomAndTheHeightFollowsThePicture() {
        Ask(1, 1, frames[0] - 1, frames.back(), frames[1], [&] {
            const int width = dialog->m_pPreview->PictureWidth();
            QCOMPARE(width, 720);
            // Sizes are those of the window with its frame.
            const QSize around = dialog->frameGeometry().size() - dialog->size();
            dialog->resize(815 - around.width(), 100);
            // 800 pixels of picture at 4:3: 600 high, and 60 more around it.
            QCOMPARE(dialog->m_hPreview->width(), 800);
            QCOMPARE(dialog->m_hPreview->height(), 600);
            QCOMPARE(dialog->frameGeometry().height(), 660);
            QCOMPARE(dialog->frameGeometry().width(), 815);
            dialog->resize(415 - around.width(), 900);
            QCOMPARE(dialog->m_hPreview->width(), 400);
            QCOMPARE(dialog->frameGeometry().height(), 360);
            QTest::mouseClick(ButtonOf(*dialog, dialog143::kOk), Qt::LeftButton);
        });
        QCOMPARE(dialog->m_rcSaved.right - dialog->m_rcSaved.left, 415);
        QCOMPARE(dialog->m_rcSaved.bottom - dialog->m_rcSaved.top, 360);
    }

    void aVobThePreviewCannotShowStillGetsAnAnswer() {
        TempDir dir;
        std::vector<unsigned char> menu = ReadFileBytes(MenuPath());
        const std::vector<std::pair<const char*, std::vector<unsigned char>>> files = {
            {"missing", {}},
            {"not a program stream", std::vector<unsigned char>(200 * 2048, 0x47)},
            {"cut in the middle of a sector",
             std::vector<unsigned char>(menu.begin(), menu.begin() + frames[2] * 2048 + 700)},
        };
        for (const auto& [name, bytes] : files) {
            vobPath = dir.path() + "/VTS_03_0.VOB";
            std::remove(vobPath.c_str());
            if (std::string(name) != "missing") WriteFileBytes(vobPath, bytes);
            engine->SetVobInHand(3, vobPath);
            const bool cut = std::string(name) == "cut in the middle of a sector";
            int answer = Ask(1, 1, frames[0] - 1, frames.back(), frames[4], [&] {
                QTest::keyClick(dialog.get(), Qt::Key_Right);
                if (cut) QTest::keyClick(dialog.get(), Qt::Key_Up);  // past what is there
                QTest::mouseClick(ButtonOf(*dialog, dialog143::kOk), Qt::LeftButton);
            });
            // With nothing to show, the start position comes back: the engine
            // keeps its own choice. A file cut short ends at its last I-frame.
            // A file without I-frames clamps the position to its size; without
            // a file there is nothing to clamp to.
            int expected = frames[4] - 1;
            if (cut) expected = frames[1] - 1;
            if (!bytes.empty() && !cut)
                expected = std::min(expected, static_cast<int>(bytes.size() / 2048));
            QVERIFY2(answer == expected, name);
        }
    }

    void processWithPreviewSelectAsksEveryQualifyingCellAndPlaysLikeTheOriginal() {
        TempDvd dvd("ntsc_multi");
        auto window = WindowWithPreviewSelect(dvd);
        CFrameSelectDlg* frameDialog = window->FrameSelectDlg();
        QVERIFY(frameDialog != nullptr);
        QVERIFY(g_pFrameSelectDlg == frameDialog);
        struct Run {
            std::string title;
            int answer = 0;
            int buttons = 0;
            std::vector<std::uint32_t> picture;  // the frame chosen, as shown
            int vob = 0;
        };
        std::vector<Run> runs;
        connect(frameDialog, &CFrameSelectDlg::runStarted, this, [&] {
            QTimer::singleShot(0, [&] {
                Run r;
                r.title = frameDialog->windowTitle().toStdString();
                r.vob = frameDialog->m_nVob;
                // Take the next I-frame where there is one: not the default.
                QTest::keyClick(frameDialog, Qt::Key_Right);
                r.buttons = frameDialog->m_pPreview->ButtonCount();
                if (runs.empty() && !qEnvironmentVariableIsEmpty("QUORVANE_SCREENSHOTS"))
                    frameDialog->grab().save(qEnvironmentVariable("QUORVANE_SCREENSHOTS") +
                                             QStringLiteral("/frame_select.png"));
                QVERIFY(GreenPixels(frameDialog->grab().toImage()) > 0 || r.buttons == 0);
                QTest::mouseClick(ButtonOf(*frameDialog, dialog143::kOk), Qt::LeftButton);
                runs.push_back(r);
            });
        });
        QSignalSpy answered(frameDialog, &CFrameSelectDlg::runEnded);
        QSignalSpy finished(window.get(), &CQuorvaneDlg::jobFinished);
        QTest::mouseClick(ButtonOf(*window, dialog102::kProcess), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
        QCOMPARE(finished.at(0).at(0).toInt(), 0);
        QVERIFY(runs.size() >= 2);
        QCOMPARE(answered.count(), static_cast<int>(runs.size()));
        QCOMPARE(frameDialog->m_nChoices, static_cast<int>(runs.size()));
        for (int i = 0; i < frameDialog->m_nChoices; ++i)
            QVERIFY(frameDialog->m_choices[i].position >= 0);

        // The processed DVD navigates as the original did, without errors.
        const std::string walk = "activate 3; activate 2; activate 1";
        PlaybackTranscript before = Play(FixtureDir("ntsc_multi"), walk);
        PlaybackTranscript after = Play(dvd.root(), walk);
        QCOMPARE(after.status, 0);
        QCOMPARE(MenusButtonsAndTitles(after), MenusButtonsAndTitles(before));
        for (const CellMeasure& m : CellMeasures(after))
            QCOMPARE(m.errors, 0);

        // Each cell's still is the frame chosen: its decoded picture is among
        // the output VOB's I-frames (compared by content with the original's).
        const int chosen = frameDialog->m_choices[0].position;
        const int vob = frameDialog->m_choices[0].vobIndex;
        char name[32];
        std::snprintf(name, sizeof name, vob == 0 ? "VIDEO_TS.VOB" : "VTS_%02d_0.VOB", vob);
        VobIndex original, output;
        QVERIFY(original.Open(dvd.backup() + "/" + name));
        QVERIFY(output.Open(dvd.videoTs() + "/" + name));
        auto decoder = CreateMpeg2FrameDecoder();
        PreviewPicture wanted;
        QVERIFY(decoder->Decode(original, original.FindAtOrAfter(chosen), wanted));
        bool found = false;
        for (int k = 0; k < output.IFrameCount() && !found; ++k) {
            PreviewPicture p;
            found = decoder->Decode(output, k, p) && p.pixels == wanted.pixels;
        }
        QVERIFY2(found, name);

        // The choices survive the program: saved on closing, loaded with the DVD.
        const std::string folder = window->Engine()->DvdPath();
        window->close();
        auto again = NewMainWindow();
        again->LoadDvd(dvd.videoTs());
        QCOMPARE(again->Engine()->DvdPath(), folder);
        QCOMPARE(again->FrameSelectDlg()->m_nChoices, static_cast<int>(runs.size()));
        QCOMPARE(again->FrameSelectDlg()->m_choices[0].position, chosen);
        again->close();
    }

    void previewAllCellsAsksAboutCellsWithoutButtonsToo() {
        // VTS_01_0.VOB of the fixture opens with a buttonless intro cell.
        int asked[2] = {0, 0};  // buttonless runs without and with the option
        for (int all : {0, 1}) {
            TempDvd dvd("ntsc_multi");
            auto window = WindowWithPreviewSelect(dvd);
            {
                ShrinkOptions options = window->Engine()->Options();
                options.previewAllCells = all != 0;
                window->Engine()->SetOptions(options);
            }
            CFrameSelectDlg* frameDialog = window->FrameSelectDlg();
            connect(frameDialog, &CFrameSelectDlg::runStarted, this, [&, frameDialog, all] {
                QTimer::singleShot(0, [&, frameDialog, all] {
                    if (frameDialog->m_bButtonless != 0) {
                        ++asked[all];
                        QCOMPARE(ButtonOf(*frameDialog, dialog143::kOk)->text(),
                                 QStringLiteral("Tue"));
                    }
                    frameDialog->OnOK();
                });
            });
            QSignalSpy finished(window.get(), &CQuorvaneDlg::jobFinished);
            QTest::mouseClick(ButtonOf(*window, dialog102::kProcess), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 60000);
            QCOMPARE(finished.at(0).at(0).toInt(), 0);
            window->close();
        }
        QCOMPARE(asked[0], 0);
        QVERIFY(asked[1] > 0);
    }

    void abortInTheDialogStopsTheJobAfterTheCellInHand() {
        std::vector<int> whole;
        {
            TempDvd dvd("ntsc_multi");
            int result = 1;
            RunJobAnsweringOk(dvd, -1, &whole, &result);
            QCOMPARE(result, 0);
        }
        QVERIFY(std::count(whole.begin(), whole.end(), 1) >= 2);

        TempDvd dvd("ntsc_multi");
        std::vector<int> runs;
        int result = 1;
        QString summary;
        RunJobAnsweringOk(dvd, 1, &runs, &result, &summary);
        QCOMPARE(result, -1);
        // The job ended with the cell in hand: VTS_01_0's first run was the last.
        QVERIFY(!runs.empty());
        QCOMPARE(runs.back(), 1);
        QCOMPARE(std::count(runs.begin(), runs.end(), 1), 1);
        const std::string original = FixtureDir("ntsc_multi") + "/VIDEO_TS/";
        for (const char* name : {"VTS_01_0.VOB", "VTS_01_0.IFO", "VIDEO_TS.VOB", "VIDEO_TS.IFO"})
            QVERIFY2(ReadFileBytes(dvd.videoTs() + "/" + name) == ReadFileBytes(original + name),
                     name);
        QVERIFY(FileSize(dvd.videoTs() + "/VTS_03_0.VOB") < FileSize(original + "VTS_03_0.VOB"));
        // The summary says what the abort left.
        QVERIFY2(summary.startsWith(QStringLiteral("Traitement interrompu par l'utilisateur.\n")),
                 qPrintable(summary));
    }

    void closingTheMainWindowWithTheDialogOpenEndsItAsAbort() {
        TempDvd dvd("ntsc_multi");
        auto window = WindowWithPreviewSelect(dvd);
        CFrameSelectDlg* frameDialog = window->FrameSelectDlg();
        QSignalSpy started(frameDialog, &CFrameSelectDlg::runStarted);
        QSignalSpy answered(frameDialog, &CFrameSelectDlg::runEnded);
        QTest::mouseClick(ButtonOf(*window, dialog102::kProcess), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, 30000);
        QVERIFY(frameDialog->isVisible());
        window->close();  // waits for the worker, which waits for the dialog
        QVERIFY(window->IsClosed());
        QCOMPARE(answered.count(), 1);
        QVERIFY(window->FrameSelectDlg() == nullptr);
        QVERIFY(g_pFrameSelectDlg == nullptr);
        QVERIFY(FrameSelectCallback == nullptr);
        // The originals are all in the backup folder, to be restored.
        CliRun restore = RunCli({"restore", dvd.videoTs()});
        QCOMPARE(restore.status, 0);
        QVERIFY(TreeContents(dvd.videoTs()) ==
                TreeContents(FixtureDir("ntsc_multi") + "/VIDEO_TS"));
    }
};

QUORVANE_GUI_TEST_MAIN(FrameSelectTest)
#include "frame_select_test.moc"
