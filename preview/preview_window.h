// The MPEG-2 preview: a child widget that shows one I-frame of a menu VOB at a
// time, with the highlight rectangles of its nav pack drawn over it. Decoding
// runs on a thread of the component's own, one request at a time; requests
// that arrive while it runs are dropped, not queued.
//
// Positions are sectors of the opened file. CurrentSector reports the I-frame
// on display one sector early: the sector of the pack that carries its picture
// header, minus one, which is where a seek finds that I-frame again.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>

#include <string>

class QWidget;
class PreviewWidget;

class PreviewWindow {
public:
    PreviewWindow();
    ~PreviewWindow();
    PreviewWindow(const PreviewWindow&) = delete;
    PreviewWindow& operator=(const PreviewWindow&) = delete;

    // Creates the component's widget at (x, y) of `parent`. A vertical zoom of
    // -1 follows the stream's display aspect ratio. The widget never has
    // controls of its own, and with no video overlay on this platform the
    // no-overlay flag changes nothing.
    QWidget* Create(QWidget* parent, float horizontalZoom, float verticalZoom, int x, int y,
                    bool show, bool hideControls, bool noOverlay);
    void ShowButtonOutlines(bool on, QColor colour);
    // Opens the file read-only (closing any other) and shows its first
    // I-frame. 0 on success, nonzero when the file cannot be opened.
    int Open(const std::string& path, bool followNumbered, bool refresh);
    // Returns when the decoding thread has ended, serving the calling
    // thread's events (user input excluded) meanwhile.
    void WaitIdle();
    // Clamps s to 0 .. the file's size in sectors and, when idle, shows the
    // first I-frame whose picture header lies at or after it (or the last one).
    // Returns the clamped s at once.
    int SeekToSector(int s, bool redraw);
    int CurrentSector() const;
    void StepBack(bool redraw);
    void StepForward(bool redraw);
    int PictureWidth() const;
    // Horizontal zoom clamped to 0.01 .. 4.5; the height follows the display
    // aspect ratio (4:3, 16:9, 2.21:1, square pixels otherwise).
    void SetZoom(float zoom, float verticalZoom);
    void NotifyMove();

    // The picture on display as drawn (outlines included), for a look.
    QImage Snapshot() const;
    // The highlight rectangles of the frame on display.
    int ButtonCount() const;

private:
    QPointer<PreviewWidget> m_widget;
};
