#include "window_placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

long long Area(const QRect& r) {
    return r.isEmpty() ? 0 : static_cast<long long>(r.width()) * r.height();
}

// `frame` shifted (and cut to the area's size) to lie within `area`.
QRect FitInto(const QRect& frame, const QRect& area) {
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int x = std::clamp(frame.left(), area.left(), area.left() + area.width() - width);
    const int y = std::clamp(frame.top(), area.top(), area.top() + area.height() - height);
    return QRect(x, y, width, height);
}

}  // namespace

QRect PullOntoScreen(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty() || frame.isEmpty()) return frame;
    const QRect* best = &screens.first();
    long long bestArea = 0;
    for (const QRect& area : screens) {
        if (area.contains(frame)) return frame;
        const long long overlap = Area(area.intersected(frame));
        if (overlap > bestArea) {
            bestArea = overlap;
            best = &area;
        }
    }
    return FitInto(frame, *best);
}

QRect BesideWindow(const QRect& owner, const QSize& size, const QRect& screen, int gap) {
    const QRect candidates[] = {
        QRect(QPoint(owner.right() + 1 + gap, owner.top()), size),
        QRect(QPoint(owner.left() - gap - size.width(), owner.top()), size),
        QRect(QPoint(owner.left(), owner.bottom() + 1 + gap), size),
        QRect(QPoint(owner.left(), owner.top() - gap - size.height()), size),
    };
    for (const QRect& c : candidates)
        if (screen.contains(c)) return c;
    // None fits whole: the one that, brought onto the screen, covers the least
    // of the owner.
    QRect best = FitInto(candidates[0], screen);
    for (const QRect& c : candidates) {
        const QRect fitted = FitInto(c, screen);
        if (Area(fitted.intersected(owner)) < Area(best.intersected(owner))) best = fitted;
    }
    return best;
}

QList<QRect> AvailableScreenAreas() {
    QList<QRect> areas;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        areas.append(primary->availableGeometry());
    for (QScreen* screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen()) areas.append(screen->availableGeometry());
    return areas;
}

void PlaceWindow(QWidget* window, const QPoint& frameTopLeft, const QSize& clientSize) {
    const QSize client = clientSize.isEmpty() ? window->size() : clientSize;
    const QSize margins = window->frameGeometry().size() - window->size();
    const QRect frame =
        PullOntoScreen(QRect(frameTopLeft, client + margins), AvailableScreenAreas());
    if (!clientSize.isEmpty()) window->resize(frame.size() - margins);
    MoveFrameTo(window, frame.topLeft());
}

void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft) {
    // move() means the frame's position only while the window has no native
    // window yet; once it has one (shown before, or made early for the
    // accessibility bus or an embedded view), the window system is told so
    // explicitly.
    if (QWindow* handle = window->windowHandle())
        handle->setFramePosition(frameTopLeft);
    else
        window->move(frameTopLeft);
}
