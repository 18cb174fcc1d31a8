/*
 * These tests treat the About box as a single shared window. instance() creates and shows the box,
 * or returns the live one, while existing() returns the box or null without creating one.
 * initTestCase installs a FakePlatform once, and it records opened URLs; init clears that record,
 * and cleanup closes any box and waits for existing() to turn null. Layout checks compare labels
 * and buttons with designed frames and fonts, and they measure texts with font metrics to prove
 * nothing is clipped.
 */
#include "help/AboutBox.h"
#include "state/BuildInfo.h"
#include "support/FakePlatform.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include "support/Tools.h"

#include <QTest>

class TestAboutBox : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void window();
    void labels_data();
    void labels();
    void versionLabelShowsTheLongVersion();
    void creditsFitTheirFrame();
    void buttons();
    void buttonsOpenTheLinksAndLeaveTheBoxOpen_data();
    void buttonsOpenTheLinksAndLeaveTheBoxOpen();
    void oneBoxAtATime();

private:
    // This pointer is set once in initTestCase and shared by all tests.
    FakePlatform *fake = nullptr;
};

void TestAboutBox::initTestCase()
{
    fake = &installFakePlatform();
}

void TestAboutBox::init()
{
    fake->openedUrls.clear();
}

void TestAboutBox::cleanup()
{
    // existing() turns null only some time after close, so QTRY_VERIFY polls for it; the next test
    // needs no box at its start.
    if (AboutBox *box = AboutBox::existing())
        box->close();
    QTRY_VERIFY(!AboutBox::existing());
}

void TestAboutBox::window()
{
    AboutBox *box = AboutBox::instance();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->windowTitle(), QStringLiteral("About..."));
    // At least as wide as designed, and as every menu title in a row.
    QCOMPARE(box->centralWidget()->height(), 293);
    QVERIFY(box->centralWidget()->width() >= 213);
    QVERIFY(allMenusInSight(*box));
    // Equal minimum and maximum sizes fix the size, which fits the absence of a maximise button.
    QCOMPARE(box->minimumSize(), box->maximumSize());
    const Qt::WindowFlags flags = box->windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
}

void TestAboutBox::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QString>("family"); // empty: the system font
    QTest::addColumn<int>("pixelSize");  // 0: the system font's size
    QTest::addColumn<bool>("bold");
    QTest::addColumn<int>("alignment");

    // The credits label uses the system font, hence the empty family and the pixel size of 0.
    QTest::newRow("credits") << "StaticText2" << QRect(54, 121, 104, 87) << QString() << 0 << false
                             << int(Qt::AlignHCenter);
    QTest::newRow("name") << "StaticText1" << QRect(14, 1, 185, 101) << "Arial" << 30 << true
                          << int(Qt::AlignHCenter);
    QTest::newRow("Version:") << "StaticText3" << QRect(49, 95, 53, 20) << "Arial" << 12 << true
                              << int(Qt::AlignLeft);
    // At least this frame: it grows to the right for a wider version.
    QTest::newRow("version") << "StaticText4" << QRect(103, 95, 60, 20) << "Arial" << 12 << true
                             << int(Qt::AlignRight);
}

// Position and height must match exactly, while the width only has to be at least the frame's. The
// whole geometry is compared only at the designed width; for example, a version label 75 wide at
// (103, 95) and 20 high passes.
void TestAboutBox::labels()
{
    QFETCH(QString, name);
    QFETCH(QRect, frame);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, bold);
    QFETCH(int, alignment);

    auto *label = AboutBox::instance()->findChild<QLabel *>(name);
    QVERIFY(label);
    QCOMPARE(label->pos(), frame.topLeft());
    QCOMPARE(label->height(), frame.height());
    QVERIFY(label->width() >= frame.width());
    if (label->width() == frame.width())
        QCOMPARE(label->geometry(), frame);
    QCOMPARE(label->font().family(), family.isEmpty() ? QApplication::font().family() : family);
    // A font set in points reports no pixel size, so a pixel size of 0 means comparing point sizes
    // with the application font.
    if (pixelSize)
        QCOMPARE(label->font().pixelSize(), pixelSize);
    else
        QCOMPARE(label->font().pointSizeF(), QApplication::font().pointSizeF());
    QCOMPARE(label->font().bold(), bold);
    // Only the horizontal bits are compared, so vertical alignment flags do not matter.
    QCOMPARE(int(label->alignment() & Qt::AlignHorizontal_Mask), alignment);
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(Qt::black));
    QCOMPARE(label->textInteractionFlags(), Qt::NoTextInteraction);
    QCOMPARE(label->focusPolicy(), Qt::NoFocus);
}

void TestAboutBox::versionLabelShowsTheLongVersion()
{
    AboutBox *box = AboutBox::instance();
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->StaticText1->text(), QStringLiteral("Glintwell"));
    QCOMPARE(box->StaticText3->text(), QStringLiteral("Version:"));
    QCOMPARE(box->StaticText4->text(), QString::fromUtf8(BuildInfo::kLongVersion));
    // The whole version shows, inside the window and clear of "Version:".
    QLabel *version = box->StaticText4;
    // "Version:" spans x 49 to 101, and the version starts at 103. The version must stay clear of
    // it, keep its whole text advance within its width, and end before x 213, the designed width.
    QVERIFY(version->fontMetrics().horizontalAdvance(version->text()) <= version->width());
    QVERIFY(version->geometry().right() < 213);
    QVERIFY(!version->geometry().intersects(box->StaticText3->geometry()));
    QVERIFY(box->StaticText1->fontMetrics().horizontalAdvance(box->StaticText1->text()) <=
            box->StaticText1->width());
}

void TestAboutBox::creditsFitTheirFrame()
{
    QLabel *credits = AboutBox::instance()->StaticText2;
    // A role line and a name line, an empty line, a role line and a name line.
    const QStringList lines = credits->text().split(u'\n');
    // The lines come from splitting on newlines, so five lines mean four newlines, with the empty
    // third line between the two role and name pairs.
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines[2].isEmpty());
    for (int i : {0, 1, 3, 4}) {
        QVERIFY(!lines[i].isEmpty());
        QVERIFY2(credits->fontMetrics().horizontalAdvance(lines[i]) <= credits->width(),
                 qPrintable(lines[i]));
    }
    QVERIFY(credits->wordWrap());
    // With word wrap on, the height needed at the current width must fit the frame's 87 pixels, so
    // no wrapped line falls outside it.
    QVERIFY(credits->heightForWidth(credits->width()) <= credits->height());
}

void TestAboutBox::buttons()
{
    AboutBox *box = AboutBox::instance();
    // The buttons share x 46 and width 120 and stand 37 pixels apart vertically.
    QCOMPARE(box->PushButton1->geometry(), QRect(46, 215, 120, 21));
    QCOMPARE(box->PushButton2->geometry(), QRect(46, 252, 120, 21));
    QCOMPARE(box->PushButton1->text(), QStringLiteral("Email Author"));
    QCOMPARE(box->PushButton2->text(), QStringLiteral("Visit Web Site"));
    for (QPushButton *button : {box->PushButton1, box->PushButton2}) {
        QVERIFY(button->font().bold());
        // Neither button is a default, so Return presses neither.
        QVERIFY(!button->isDefault() && !button->autoDefault());
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
    }
    QCOMPARE(box->PushButton1->nextInFocusChain(), box->PushButton2);
}

void TestAboutBox::buttonsOpenTheLinksAndLeaveTheBoxOpen_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QUrl>("url");
    // The email link is "mailto:" followed by the author's address.
    QTest::newRow("Email Author")
        << "PushButton1" << QUrl(QStringLiteral("mailto:") + QLatin1String(BuildInfo::kAuthorEmail));
    QTest::newRow("Visit Web Site") << "PushButton2" << QUrl(QLatin1String(BuildInfo::kHomePage));
}

void TestAboutBox::buttonsOpenTheLinksAndLeaveTheBoxOpen()
{
    QFETCH(QString, button);
    QFETCH(QUrl, url);
    // A malformed constant would give an invalid URL, and this check stops the comparison below
    // from passing on a bad value.
    QVERIFY(url.isValid());

    QPointer<AboutBox> box(AboutBox::instance());
    QVERIFY(QTest::qWaitForWindowExposed(box));
    // The fake records the opened URL instead of opening it, so exactly one entry must appear.
    QTest::mouseClick(box->findChild<QPushButton *>(button), Qt::LeftButton);
    QCOMPARE(fake->openedUrls, QList<QUrl>{url});
    QTest::qWait(50);
    // The QPointer turns null if the box was deleted, so this proves the click left the box alive
    // and shown after 50 ms.
    QVERIFY(box && box->isVisible());
    QCOMPARE(AboutBox::existing(), box.data());
}

void TestAboutBox::oneBoxAtATime()
{
    // This relies on cleanup having removed the previous test's box.
    QVERIFY(!AboutBox::existing());
    QPointer<AboutBox> first(AboutBox::instance());
    QVERIFY(first->isVisible());
    QCOMPARE(AboutBox::instance(), first.data());
    QCOMPARE(QApplication::topLevelWidgets().count(first.data()), 1);
    first->close();
    QTRY_VERIFY(first.isNull());
    QVERIFY(!AboutBox::existing());
    // After the old box is gone, instance() builds a fresh one and shows it.
    QVERIFY(AboutBox::instance()->isVisible()); // a fresh one
}

// The widgets here need a full QApplication, unlike the GUI-less runner of the end-to-end tests.
QTEST_MAIN(TestAboutBox)
#include "test_about_box.moc"
