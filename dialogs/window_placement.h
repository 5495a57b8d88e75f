// Where the program's windows go on the desktop: saved frame rectangles kept
// where a person can reach them, and a new window placed beside another one.
// Pure functions of rectangles (screen coordinates, frames included) so that
// any arrangement of screens can be tried without one.
#pragma once

#include <QList>
#include <QRect>

class QWidget;

// `frame` moved (and, when it is larger, cut down) into the screen area it
// overlaps most, or into `screens`' first area (the primary screen's) when it
// overlaps none. A frame that lies wholly within one area comes back
// unchanged. No areas: `frame` unchanged.
QRect PullOntoScreen(const QRect& frame, const QList<QRect>& screens);

// A frame of `size` beside `owner` on `screen`, gap `gap`: to its right when
// that fits, else to its left, below, above; when none fits whole, the one of
// those that covers the least of `owner` once pulled onto the screen.
QRect BesideWindow(const QRect& owner, const QSize& size, const QRect& screen, int gap);

// The available areas of the desktop's screens, the primary screen's first.
QList<QRect> AvailableScreenAreas();

// Puts a top-level window's frame at `frameTopLeft` with the client size
// `clientSize` (empty: kept), pulled onto the desktop's screens. The frame's
// margins are those the window has now (none before it was first shown).
void PlaceWindow(QWidget* window, const QPoint& frameTopLeft, const QSize& clientSize);

// Puts a top-level window's frame (not its client area) at `frameTopLeft`,
// whether or not it has a native window yet.
void MoveFrameTo(QWidget* window, const QPoint& frameTopLeft);
