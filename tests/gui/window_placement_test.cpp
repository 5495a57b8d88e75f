// Saved window rectangles brought back onto the screens a desktop has now,
// and a new window put beside the main window.
#include <QtTest>

#include "dialogs/window_placement.h"
#include "gui_support.h"

namespace {

const QRect kLaptop(0, 0, 1280, 800);
const QRect kRightMonitor(1280, 0, 1920, 1080);

}  // namespace

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void pullOntoScreen_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("expected");
        const QList<QRect> one{kLaptop};
        const QList<QRect> two{kLaptop, kRightMonitor};
        QTest::newRow("inside, unchanged")
            << QRect(46, 114, 649, 287) << one << QRect(46, 114, 649, 287);
        QTest::newRow("touching every edge, unchanged")
            << QRect(0, 0, 1280, 800) << one << QRect(0, 0, 1280, 800);
        QTest::newRow("a pixel past the right edge")
            << QRect(632, 10, 649, 287) << one << QRect(631, 10, 649, 287);
        QTest::newRow("a pixel past the bottom")
            << QRect(10, 514, 649, 287) << one << QRect(10, 513, 649, 287);
        QTest::newRow("saved on a larger screen, far away")
            << QRect(3000, 2000, 649, 287) << one << QRect(631, 513, 649, 287);
        QTest::newRow("above and left of the desktop")
            << QRect(-500, -40, 300, 200) << one << QRect(0, 0, 300, 200);
        QTest::newRow("larger than the screen: cut to it")
            << QRect(100, 100, 2000, 1000) << one << QRect(0, 0, 1280, 800);
        QTest::newRow("on the second monitor, unchanged")
            << QRect(1500, 300, 400, 300) << two << QRect(1500, 300, 400, 300);
        QTest::newRow("mostly on the second monitor: into it")
            << QRect(1200, 900, 400, 300) << two << QRect(1280, 780, 400, 300);
        QTest::newRow("below the smaller monitor: the one it overlaps")
            << QRect(100, 700, 400, 300) << two << QRect(100, 500, 400, 300);
        QTest::newRow("that monitor unplugged: onto the primary")
            << QRect(1500, 300, 400, 300) << one << QRect(880, 300, 400, 300);
        QTest::newRow("no screens known: unchanged")
            << QRect(5000, 5000, 10, 10) << QList<QRect>{} << QRect(5000, 5000, 10, 10);
    }

    void pullOntoScreen() {
        QFETCH(QRect, frame);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, expected);
        QCOMPARE(PullOntoScreen(frame, screens), expected);
    }

    void besideWindow_data() {
        QTest::addColumn<QRect>("owner");
        QTest::addColumn<QRect>("expected");
        const QSize size(442, 380);
        QTest::newRow("room on the right")
            << QRect(100, 400, 485, 228) << QRect(QPoint(593, 400), size);
        QTest::newRow("the default main window: above it")
            << QRect(380, 400, 485, 228) << QRect(QPoint(380, 12), size);
        QTest::newRow("at the right edge: on the left")
            << QRect(790, 100, 485, 228) << QRect(QPoint(340, 100), size);
        QTest::newRow("as wide as the screen: below")
            << QRect(0, 10, 1280, 228) << QRect(QPoint(0, 246), size);
        QTest::newRow("wide and low: above")
            << QRect(0, 600, 1280, 190) << QRect(QPoint(0, 212), size);
        QTest::newRow("no room anywhere: on the right, pulled onto the screen")
            << QRect(0, 0, 1280, 800) << QRect(QPoint(838, 0), size);
    }

    void besideWindow() {
        QFETCH(QRect, owner);
        QFETCH(QRect, expected);
        const QRect placed = BesideWindow(owner, QSize(442, 380), kLaptop, 8);
        QCOMPARE(placed, expected);
        QVERIFY(kLaptop.contains(placed));
        // Unless nothing else fits, it leaves the owner (its progress bar, its
        // Abort button) in view.
        if (QTest::currentDataTag() != QByteArray("no room anywhere: on the right, pulled onto "
                                                  "the screen"))
            QVERIFY(!placed.intersects(owner));
    }

    // The main window where a new installation puts it, on a 1280 x 1024
    // screen: the frame selection (404 high with its frame) fits whole on no
    // side; above it, at the screen's top, it covers 4 rows of the main
    // window's title bar and nothing of its progress bar.
    void besideWindowWhereNothingFitsWhole() {
        const QRect owner(380, 400, 485, 232);
        const QRect placed = BesideWindow(owner, QSize(442, 404), QRect(0, 0, 1280, 1024), 8);
        QCOMPARE(placed, QRect(380, 0, 442, 404));
        QCOMPARE(placed.intersected(owner).height(), 4);
    }
};

QUORVANE_GUI_TEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
