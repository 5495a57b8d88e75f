// The preview component's widget and its state: the opened VOB's index, the
// decoder, the picture on display and the decoding thread.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "frame_decoder.h"
#include "vob_index.h"

class PreviewWidget : public QWidget {
    Q_OBJECT

public:
    explicit PreviewWidget(QWidget* parent);
    ~PreviewWidget() override;

    // One decoding request; false when dropped because one runs.
    enum class Request { kOpen, kSeek, kBack, kForward };
    bool Start(Request request, int sector, const std::string& path = std::string(),
               bool follow = false);
    void WaitIdle();

    int SectorCount() const;
    int CurrentSector() const;
    int PictureWidth() const;
    int ButtonCount() const;
    void SetOutlines(bool on, QColor colour);
    void SetZoom(float horizontal, float vertical);
    QImage Snapshot();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Run(Request request, int sector, std::string path, bool follow);
    void ShowFrame(int k);
    void Present();
    void FitToPicture();
    QRectF ButtonRect(const HighlightButton& b, const QSize& picture) const;

    VobIndex m_index;
    std::unique_ptr<FrameDecoder> m_decoder;
    std::thread m_thread;
    std::atomic<bool> m_busy{false};
    std::mutex m_waitLock;
    std::condition_variable m_idle;

    // Shared with the decoding thread, under m_lock.
    mutable std::mutex m_lock;
    PreviewPicture m_shown;
    int m_shownFrame = -1;
    int m_requested = 0;  // the last position asked for, reported until a frame shows
    int m_sectors = 0;
    bool m_fresh = false;  // a picture the GUI thread has not taken yet

    // GUI thread only.
    QImage m_image;
    std::vector<HighlightButton> m_buttons;
    int m_aspect = kAspectSquare;
    float m_zoom = 1.0f;
    float m_verticalZoom = -1.0f;
    bool m_outlines = false;
    QColor m_outlineColour{0, 255, 0};
};
