#include "MutterRemote.h"
#include "WaylandScreen.h"
#include "support/Glintwell.h"

#include <QGuiApplication>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {
// The GNOME portal's dialogs, as GTK 4 draws them: a light grey body under a
// header bar with Cancel on the left and a blue Share on the right, the
// choices in white rows, a switch at a row's right end.
constexpr QRgb kDialogBody = 0xfafafa;
constexpr QRgb kRow = 0xffffff;
constexpr int kHeaderHeight = 46;

bool is(QRgb pixel, QRgb colour)
{
    return (pixel & 0xffffff) == colour;
}

bool bluish(QRgb pixel)
{
    return qBlue(pixel) > 200 && qBlue(pixel) - qRed(pixel) > 60;
}

// Where a dialog's parts are on the screen.
struct Dialog {
    QRect header;
    QRect share;                // the Share button
    bool shareEnabled = false;  // blue, not faded
    QList<QRect> rows;          // the white rows, top to bottom
};

// The dialog has no parent window, so the compositor centres it on the
// monitor: it is read along the screen's middle column, which Glintwell's
// windows under it do not change.
std::optional<Dialog> findDialog(const QImage &screen)
{
    if (screen.isNull())
        return std::nullopt;
    const int middle = screen.width() / 2;
    int top = 0;
    while (top < screen.height() && !is(screen.pixel(middle, top), kDialogBody))
        ++top;
    if (top < kHeaderHeight || top + 100 >= screen.height())
        return std::nullopt;
    // The body's width, along its first line.
    int left = middle, right = middle;
    while (left > 0 && is(screen.pixel(left - 1, top + 1), kDialogBody))
        --left;
    while (right + 1 < screen.width() && is(screen.pixel(right + 1, top + 1), kDialogBody))
        ++right;
    if (right - left < 200)
        return std::nullopt;
    Dialog dialog;
    dialog.header = QRect(left, top - kHeaderHeight, right - left + 1, kHeaderHeight);
    // The body's height, down its left margin, which holds nothing.
    int bottom = top;
    while (bottom + 1 < screen.height() && is(screen.pixel(left + 12, bottom + 1), kDialogBody))
        ++bottom;
    // The rows, down the middle.
    for (int y = top; y <= bottom; ++y) {
        if (!is(screen.pixel(middle, y), kRow))
            continue;
        if (dialog.rows.isEmpty() || dialog.rows.last().bottom() != y - 1)
            dialog.rows.append(QRect(left, y, right - left + 1, 1));
        else
            dialog.rows.last().setBottom(y);
    }
    dialog.rows.removeIf([](const QRect &row) { return row.height() < 30; });
    // The rows' own width, along their top line, clear of what they hold.
    for (QRect &row : dialog.rows) {
        const int y = row.top() + 3;
        int rowLeft = middle, rowRight = middle;
        while (rowLeft > left && is(screen.pixel(rowLeft - 1, y), kRow))
            --rowLeft;
        while (rowRight < right && is(screen.pixel(rowRight + 1, y), kRow))
            ++rowRight;
        row.setLeft(rowLeft);
        row.setRight(rowRight);
    }
    const QRect headerRight = dialog.header.adjusted(dialog.header.width() / 2, 0, 0, 0);
    int red = 0, count = 0;
    for (int y = headerRight.top(); y <= headerRight.bottom(); ++y)
        for (int x = headerRight.left(); x <= headerRight.right(); ++x)
            if (bluish(screen.pixel(x, y))) {
                dialog.share |= QRect(x, y, 1, 1);
                red += qRed(screen.pixel(x, y));
                ++count;
            }
    dialog.shareEnabled = count > 100 && red / count < 100;
    return count > 100 ? std::optional<Dialog>(dialog) : std::nullopt;
}

// A row's switch, at its right end: where to click it, and whether it is on
// (blue). None when the row has no switch.
struct Switch {
    QPoint at;
    bool on = false;
};
std::optional<Switch> switchIn(const QImage &screen, const QRect &row)
{
    const QRect end(row.right() - 64, row.top() + 8, 56, row.height() - 16);
    QRect track;
    bool on = false;
    for (int y = end.top(); y <= end.bottom(); ++y)
        for (int x = end.left(); x <= end.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            if (!is(pixel, kRow) && (qGray(pixel) > 150 || bluish(pixel))) {
                track |= QRect(x, y, 1, 1);
                on = on || bluish(pixel);
            }
        }
    if (track.width() < 30)
        return std::nullopt;
    return Switch{track.center(), on};
}
} // namespace

// Glintwell against the desktop's own portal (xdg-desktop-portal with its
// GNOME backend) in a headless GNOME session: its dialogs are answered by
// clicks, as a user would, through mutter's own remote desktop, which is
// also how the test reads the screen and moves the pointer.
class TestRealPortal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void viewFollowsThePointerOnceTheScreenIsShared();
    void autoTrackMovesThePointerOnceInteractionIsAllowed();
    void cleanup();

private:
    // Answers the dialog that the desktop shows: picks the first monitor and
    // switches on remote interaction where it asks, then Share. Clicks can
    // be lost while the dialog is still drawing, so each step is looked at
    // again until the dialog has gone.
    bool answerDialog();
    bool movePointer(QPoint to);
    // Waits up to ten seconds for the screen to pass a test. A headless
    // compositor may leave a window's opening animation as the cast's last
    // frame, so the pointer is nudged meanwhile: each move brings a frame.
    bool waitForScreen(const std::function<bool(const QImage &)> &passes);
    QRect waitForRedBox();

    MutterRemote desk_;
    std::unique_ptr<GlintwellProcess> glintwell_;
    std::unique_ptr<PatternWindow> pattern_;
};

void TestRealPortal::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QString("wayland"));
    QString whyNot;
    QVERIFY2(desk_.start(&whyNot), qPrintable(whyNot));
    // A fresh compositor has no pointer until one has moved.
    QVERIFY(movePointer(QPoint(20, 20)));
}

bool TestRealPortal::movePointer(QPoint to)
{
    // Sent again until it shows: a move of Glintwell's may still be on its way.
    return QTest::qWaitFor([&] {
        desk_.movePointer(to);
        QTest::qWait(50);
        return desk_.pointer() == to && !desk_.screen().isNull();
    }, 5000);
}

bool TestRealPortal::waitForScreen(const std::function<bool(const QImage &)> &passes)
{
    const QPoint rest = desk_.pointer().value_or(QPoint(20, 20));
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (passes(desk_.screen()))
            return true;
        desk_.movePointer(rest + QPoint(attempt % 2, 0));
        QTest::qWait(100);
    }
    return false;
}

QRect TestRealPortal::waitForRedBox()
{
    return ::waitForRedBox([this] { return desk_.screen(); },
                           [this](QPoint to) { desk_.movePointer(to); },
                           desk_.pointer().value_or(QPoint(20, 20)));
}

bool TestRealPortal::answerDialog()
{
    bool seen = false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QImage screen = desk_.screen();
        const std::optional<Dialog> dialog = findDialog(screen);
        if (!dialog) {
            if (seen)
                return true;
            QTest::qWait(200);
            continue;
        }
        seen = true;
        std::optional<QPoint> click;
        for (const QRect &row : dialog->rows) {
            const std::optional<Switch> toggle = switchIn(screen, row);
            if (toggle && !toggle->on)
                click = toggle->at;
            else if (!toggle && !dialog->shareEnabled && !click)
                click = row.center(); // a monitor, none chosen yet
        }
        desk_.click(click.value_or(dialog->share.center()));
        QTest::qWait(400);
    }
    qWarning("the portal's dialog %s", seen ? "did not go" : "did not show");
    return false;
}

void TestRealPortal::cleanup()
{
    // The GNOME portal crashes when a program leaves while its dialog is
    // open: a test that failed half-way cancels the dialog first.
    if (const std::optional<Dialog> dialog = findDialog(desk_.screen())) {
        desk_.click(QPoint(dialog->header.left() + 45, dialog->header.center().y()));
        if (!QTest::qWaitFor([this] { return !findDialog(desk_.screen()); }, 3000))
            qWarning("the portal's dialog did not close");
    }
    glintwell_.reset();
    pattern_.reset();
}

void TestRealPortal::viewFollowsThePointerOnceTheScreenIsShared()
{
    // A window filling the screen: where its pattern shows tells its place.
    pattern_ = std::make_unique<PatternWindow>();
    pattern_->showFullScreen();
    std::optional<QPoint> placed;
    QVERIFY(waitForScreen([&](const QImage &screen) {
        return (placed = patternOffset(screen)).has_value();
    }));
    const QPoint offset = *placed;
    glintwell_ = std::make_unique<GlintwellProcess>();
    QVERIFY(glintwell_->start());
    QVERIFY(answerDialog());
    const QRect box = waitForRedBox();
    QVERIFY(!box.isEmpty());
    const QString problem = followPointerOverPattern([this] { return desk_.screen(); }, offset, box,
                                                     [this](QPoint to) { return movePointer(to); });
    QVERIFY2(problem.isEmpty(), qPrintable(problem));

    // The desktop remembers the choice: the next start asks nothing.
    ::kill(pid_t(glintwell_->process().processId()), SIGTERM);
    QVERIFY(glintwell_->waitForExit());
    QCOMPARE(glintwell_->exitCode(), 0);
    QVERIFY(glintwell_->start());
    QVERIFY(!waitForRedBox().isEmpty());
    QVERIFY(!findDialog(desk_.screen()));
}

void TestRealPortal::autoTrackMovesThePointerOnceInteractionIsAllowed()
{
    // A still star in a corner clear of Glintwell's windows (centred).
    QProcess starsim;
    starsim.start(QStringLiteral(GLINTWELL_BINARY_DIR "/starsim"),
                  {"--full-screen", "--star", "1100,620", "--sigma", "3", "--noise", "1"});
    QVERIFY(starsim.waitForStarted());
    // The compositor may show starsim's window before it fills the screen,
    // and the star elsewhere: found once two looks agree.
    QPoint star;
    QVERIFY(waitForScreen([&](const QImage &screen) {
        const QPoint first = starNear(screen, QPoint(1100, 620), 20);
        QTest::qWait(500);
        star = starNear(desk_.screen(), QPoint(1100, 620), 20);
        return qRed(desk_.screen().pixel(star)) > 200 && (star - first).manhattanLength() <= 1;
    }));

    glintwell_ = std::make_unique<GlintwellProcess>();
    QVERIFY(glintwell_->start());
    QVERIFY(answerDialog()); // the screen, as before
    QVERIFY(!waitForRedBox().isEmpty());
    // The first Auto Track asks for pointer control.
    QCOMPARE(runAction("autotrack"), 0);
    QVERIFY(answerDialog());
    QCOMPARE(runAction("normal"), 0);

    // Off the star by a few points, Auto Track walks the pointer onto it.
    const QPoint off = star + QPoint(4, -3);
    QVERIFY(movePointer(off));
    QCOMPARE(runAction("autotrack"), 0);
    const bool onStar = QTest::qWaitFor([&] { return (*desk_.pointer() - star).manhattanLength() <= 2; }, 10000);
    QVERIFY2(onStar, qPrintable(QString("pointer at %1,%2, star at %3,%4")
                                    .arg(desk_.pointer()->x()).arg(desk_.pointer()->y())
                                    .arg(star.x()).arg(star.y())));
    QCOMPARE(runAction("normal"), 0);
    starsim.kill();
    starsim.waitForFinished();
}

QTEST_MAIN(TestRealPortal)
#include "test_real_portal.moc"
