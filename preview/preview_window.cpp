/*
 * Decodes menu stills off the GUI thread and paints them, scaled, with optional button outlines. A
 * request goes from PreviewWindow through Start to Run on a worker thread, which picks an I-frame
 * from the index and has ShowFrame decode it. ShowFrame leaves the result in m_shown under m_lock
 * and queues Present, which copies it into the GUI thread's own image and button list for
 * paintEvent to draw. The worker uses m_index and m_decoder without a lock, which holds because
 * one request runs at a time and the destructor joins the thread before closing the index.
 */
#include "preview_window.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "preview_widget.h"

namespace {

constexpr float kMinZoom = 0.01f;
constexpr float kMaxZoom = 4.5f;
// Subpicture (and so button) coordinates are those of a full 720-wide frame,
// 480 or 576 lines, whatever size the video is coded at.
constexpr int kSubpictureWidth = 720;
constexpr int kFullFrameMinWidth = 704;
constexpr int kHalfHeightMax = 288;

// The displayed height of a picture `width` x `height` pixels shown `zoom`
// times as wide, for a display aspect ratio code.
int DisplayHeight(int width, int height, int aspect, float zoom, float verticalZoom) {
    const double w = width * static_cast<double>(zoom);
    // A vertical zoom of zero or more overrides the aspect ratio; a negative one selects the
    // switch below.
    if (verticalZoom >= 0)
        return static_cast<int>(std::lround(height * static_cast<double>(verticalZoom)));
    // For 720x576 at zoom 0.5, w is 360: 4:3 gives 270, 16:9 gives 203 (202.5 rounded up), 2.21:1
    // gives 163, and square pixels give 288 from the coded height.
    switch (aspect) {
        case kAspect4x3:
            return static_cast<int>(std::lround(w * 3.0 / 4.0));
        case kAspect16x9:
            return static_cast<int>(std::lround(w * 9.0 / 16.0));
        case kAspect221x1:
            return static_cast<int>(std::lround(w / 2.21));
        default:
            return static_cast<int>(std::lround(height * static_cast<double>(zoom)));
    }
}

}  // namespace

// --- PreviewWidget ---------------------------------------------------------

PreviewWidget::PreviewWidget(QWidget* parent)
    : QWidget(parent), m_decoder(CreateMpeg2FrameDecoder()) {
    setObjectName(QStringLiteral("previewWindow"));
    // Qt no longer erases the background, so paintEvent has to cover the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

PreviewWidget::~PreviewWidget() {
    // The worker captured this, and destroying a joinable std::thread would terminate the program.
    if (m_thread.joinable()) m_thread.join();
    m_index.Close();
}

bool PreviewWidget::Start(Request request, int sector, const std::string& path, bool follow) {
    if (m_busy.load()) return false;  // dropped, never queued
    // A worker that has cleared m_busy is still joinable, and assigning over a joinable thread
    // terminates the program.
    if (m_thread.joinable()) m_thread.join();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (request == Request::kSeek) m_requested = sector;
        if (request == Request::kOpen) {
            m_shownFrame = -1;
            m_shown = PreviewPicture{};
            // Makes the next Present drop the old file's buttons even when the new file yields no
            // I-frame.
            m_fresh = true;
            m_requested = 0;
        }
    }
    // Set before the thread exists; set afterwards, it could overwrite the worker's own reset and
    // leave the widget busy for good.
    m_busy = true;
    m_thread = std::thread([this, request, sector, path, follow] {
        Run(request, sector, path, follow);
        {
            // Clearing the flag under m_waitLock keeps WaitIdle from missing the notification
            // between testing the flag and going to sleep.
            std::lock_guard<std::mutex> guard(m_waitLock);
            m_busy = false;
        }
        m_idle.notify_all();
    });
    return true;
}

void PreviewWidget::Run(Request request, int sector, std::string path, bool follow) {
    int current = -1;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        current = m_shownFrame;
    }
    switch (request) {
        case Request::kOpen: {
            m_index.Open(path, follow);
            {
                std::lock_guard<std::mutex> guard(m_lock);
                // The count is copied out so that the GUI thread can read it under m_lock without
                // touching the index while it is rebuilt.
                m_sectors = m_index.SectorCount();
            }
            ShowFrame(m_index.FindAtOrAfter(0));
            break;
        }
        case Request::kSeek: {
            int k = m_index.FindAtOrAfter(sector);
            // Past the last I-frame the search gives -1 and the last frame is taken. With no
            // frames at all this is -1 too, which ShowFrame ignores.
            ShowFrame(k >= 0 ? k : m_index.IFrameCount() - 1);
            break;
        }
        case Request::kBack:
            if (current > 0) ShowFrame(current - 1);
            break;
        case Request::kForward:
            // With nothing on display current is -1, so a step forward shows frame 0, while a step
            // back does nothing.
            if (current + 1 < m_index.IFrameCount()) ShowFrame(current + 1);
            break;
    }
}

void PreviewWidget::ShowFrame(int k) {
    if (k < 0 || k >= m_index.IFrameCount()) return;
    PreviewPicture picture;
    // A frame that cannot be decoded still becomes the one on display, shown
    // black: its position stays meaningful to the caller.
    m_decoder->Decode(m_index, k, picture);
    picture.sector = m_index.IFrame(k).sector;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_shown = std::move(picture);
        m_shownFrame = k;
        m_fresh = true;
    }
    // Widgets may be touched on the GUI thread only, so Present is queued to the thread this
    // widget lives in.
    QMetaObject::invokeMethod(
        this, [this] { Present(); }, Qt::QueuedConnection);
}

void PreviewWidget::WaitIdle() {
    while (m_busy.load()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        std::unique_lock<std::mutex> lock(m_waitLock);
        // The wait is cut off after 2 ms so that the loop keeps serving events during a long
        // decode.
        m_idle.wait_for(lock, std::chrono::milliseconds(2), [this] { return !m_busy.load(); });
    }
    if (m_thread.joinable()) m_thread.join();
    // Takes the last picture at once instead of waiting for the queued call, which then finds
    // m_fresh false and returns.
    Present();
}

void PreviewWidget::Present() {
    QSize before = m_image.size();
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_fresh) return;
        m_fresh = false;
        if (m_shown.HasPicture()) {
            QImage image(m_shown.width, m_shown.height, QImage::Format_RGB32);
            // The decoded rows lie width pixels apart, while the image has its own row stride, so
            // rows are copied one by one.
            for (int y = 0; y < m_shown.height; ++y)
                std::memcpy(image.scanLine(y),
                            m_shown.pixels.data() + static_cast<std::size_t>(y) * m_shown.width,
                            static_cast<std::size_t>(m_shown.width) * 4);
            m_image = std::move(image);
            m_aspect = m_shown.aspect;
        } else if (m_shownFrame >= 0 && !m_image.isNull()) {
            m_image.fill(Qt::black);  // same size, nothing to show
        }
        m_buttons = m_shown.buttons;
    }
    if (m_image.size() != before) FitToPicture();
    update();
}

void PreviewWidget::FitToPicture() {
    if (m_image.isNull()) return;
    const int width = static_cast<int>(std::lround(m_image.width() * static_cast<double>(m_zoom)));
    const int height =
        DisplayHeight(m_image.width(), m_image.height(), m_aspect, m_zoom, m_verticalZoom);
    // Rounding can reach zero, as with a vertical zoom of 0, so each side is kept at one pixel or
    // more.
    resize(std::max(width, 1), std::max(height, 1));
}

void PreviewWidget::SetZoom(float horizontal, float vertical) {
    m_zoom = std::clamp(horizontal, kMinZoom, kMaxZoom);
    // Stored unclamped, since a negative value means following the aspect ratio.
    m_verticalZoom = vertical;
    FitToPicture();
    update();
}

void PreviewWidget::SetOutlines(bool on, QColor colour) {
    m_outlines = on;
    m_outlineColour = colour;
    update();
}

int PreviewWidget::SectorCount() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_sectors;
}

int PreviewWidget::CurrentSector() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_shownFrame >= 0 ? m_shown.sector - 1 : m_requested;
}

int PreviewWidget::PictureWidth() const {
    std::lock_guard<std::mutex> guard(m_lock);
    // A decoded picture counts even before Present has taken it; otherwise the image still held by
    // the GUI thread gives the width.
    if (m_shown.HasPicture()) return m_shown.width;
    return m_image.isNull() ? 0 : m_image.width();
}

int PreviewWidget::ButtonCount() const {
    return static_cast<int>(m_buttons.size());
}

QRectF PreviewWidget::ButtonRect(const HighlightButton& b, const QSize& picture) const {
    // Maps subpicture coordinates to widget pixels. A 352x288 picture is measured against 720x576,
    // so in a widget 352x264 the point (360, 288) lands at (176, 132).
    const int refWidth = picture.width() >= kFullFrameMinWidth ? picture.width() : kSubpictureWidth;
    const int refHeight =
        picture.height() <= kHalfHeightMax ? picture.height() * 2 : picture.height();
    const double sx = width() / static_cast<double>(refWidth);
    const double sy = height() / static_cast<double>(refHeight);
    return QRectF(b.x0 * sx, b.y0 * sy, (b.x1 - b.x0) * sx, (b.y1 - b.y0) * sy);
}

void PreviewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), m_image);
    if (!m_outlines) return;
    QPen pen(m_outlineColour);
    pen.setWidth(1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const HighlightButton& b : m_buttons)
        painter.drawRect(ButtonRect(b, m_image.size()));
}

QImage PreviewWidget::Snapshot() {
    return grab().toImage();
}

// --- PreviewWindow ---------------------------------------------------------

PreviewWindow::PreviewWindow() = default;

// The widget outlives this object: QPointer does not own it, and its Qt parent deletes it.
PreviewWindow::~PreviewWindow() = default;

QWidget* PreviewWindow::Create(QWidget* parent, float horizontalZoom, float verticalZoom, int x,
                               int y, bool show, bool /*hideControls*/, bool /*noOverlay*/) {
    auto* widget = new PreviewWidget(parent);
    widget->move(x, y);
    widget->SetZoom(horizontalZoom, verticalZoom);
    widget->setVisible(show);
    // The QPointer turns null when the widget is destroyed, which is why the other methods test it
    // first.
    m_widget = widget;
    return widget;
}

void PreviewWindow::ShowButtonOutlines(bool on, QColor colour) {
    if (m_widget) m_widget->SetOutlines(on, colour);
}

int PreviewWindow::Open(const std::string& path, bool followNumbered, bool /*refresh*/) {
    if (!m_widget) return 1;
    // Indexing happens later on the worker, so the file is probed here to report failure at once.
    // A result of 0 does not promise an I-frame.
    std::FILE* probe = std::fopen(path.c_str(), "rb");
    if (probe == nullptr) return 1;
    std::fclose(probe);
    // Start would drop the request while another one runs.
    m_widget->WaitIdle();
    m_widget->Start(PreviewWidget::Request::kOpen, 0, path, followNumbered);
    return 0;
}

void PreviewWindow::WaitIdle() {
    if (m_widget) m_widget->WaitIdle();
}

int PreviewWindow::SeekToSector(int s, bool /*redraw*/) {
    if (!m_widget) return s;
    const int sectors = m_widget->SectorCount();
    if (s < 0) s = 0;
    // Without an opened file there is nothing to clamp to: the position stays
    // as asked, so the caller gets its own position back.
    if (sectors > 0 && s > sectors) s = sectors;
    // The result is ignored: s is returned even when the request was dropped.
    m_widget->Start(PreviewWidget::Request::kSeek, s);
    return s;
}

int PreviewWindow::CurrentSector() const {
    return m_widget ? m_widget->CurrentSector() : 0;
}

void PreviewWindow::StepBack(bool) {
    if (m_widget) m_widget->Start(PreviewWidget::Request::kBack, 0);
}

void PreviewWindow::StepForward(bool) {
    if (m_widget) m_widget->Start(PreviewWidget::Request::kForward, 0);
}

int PreviewWindow::PictureWidth() const {
    return m_widget ? m_widget->PictureWidth() : 0;
}

void PreviewWindow::SetZoom(float zoom, float verticalZoom) {
    if (m_widget) m_widget->SetZoom(zoom, verticalZoom);
}

void PreviewWindow::NotifyMove() {
    // No video overlay exists here to follow the window.
}

QImage PreviewWindow::Snapshot() const {
    return m_widget ? m_widget->Snapshot() : QImage();
}

int PreviewWindow::ButtonCount() const {
    // Counts the GUI thread's copy, which changes when Present runs, not when decoding ends.
    return m_widget ? m_widget->ButtonCount() : 0;
}
