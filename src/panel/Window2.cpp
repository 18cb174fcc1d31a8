/*
 * The Control Panel. Its constructor builds the controls, starts the key poll and ends with
 * Event_Open, which creates the Display Window, places both windows on connected screens from the
 * stored preferences and loads the magnification. displayWindow_ owns the Display Window and
 * Module1::w points to it while the panel lives. Timer1_Action polls the keys and routes the
 * chords through perform, which calls back into the show, hide and magnification methods; where
 * keys are not polled it only refreshes the desktop notes. Screen changes refit both windows,
 * moves are stored once the panel has been placed, and closing saves the settings and ends the
 * event loop.
 */
#include "Window2.h"

#include "AutoTrackChords.h"
#include "PanelActions.h"
#include "UpDownArrows.h"
#include "display/ViewGeometry.h"
#include "display/Window1.h"
#include "platform/FixedControls.h"
#include "platform/Platform.h"
#include "platform/WindowPlacement.h"
#include "prefs/Preferences.h"
#include "state/ApplicationCommands.h"
#include "state/SharedState.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The content area where keys are polled. Where they are not, the notes widen and lengthen it:
// 168x84 becomes 360 wide and 84 + 96 = 180 high.
constexpr QSize kContentSize(168, 84);
// The room the Auto Track button and the notes take where the keys are not
// polled.
constexpr QSize kNotesSize(360, 96);
// The poll period; the first poll after waking comes at half of it, 25 ms.
constexpr int kPollMs = 50;
// The arrows step between 10 and 30, and the arrow keys reach down to 3. Both stop rising at 30
// because the test is made before the step.
constexpr int kArrowsHighest = 30;
constexpr int kArrowsLowest = 10;
constexpr int kArrowKeysLowest = 3;

// Makes a bold system-font label at a fixed place in the content area.
QLabel *label(QWidget *parent, const QString &text, QRect frame, Qt::Alignment alignment,
              QColor color)
{
    auto *label = new QLabel(text, parent);
    setUpLabel(*label, frame, boldSystemFont(), alignment, color);
    return label;
}

// A stored place is used only where a connected screen shows it, so that a
// window saved on a monitor that is gone does not open out of reach.
bool onSomeScreen(QPoint topLeft)
{
    const QList<QRect> screens = platform().screenGeometries();
    return std::any_of(screens.begin(), screens.end(),
                       [&](const QRect &screen) { return screen.contains(topLeft); });
}

// The place of a window moved wholly onto the screen that shows its corner.
QPoint whollyOnAScreen(QRect window)
{
    return keepOnScreen(window, screenNear(platform().screenGeometries(), window.topLeft()));
}
} // namespace

Window2::Window2()
{
    ApplicationCommands::installMenuBar(this);
    // Read once; it decides the panel's size and whether the notes and buttons are added.
    const bool keysPolled = platform().capabilities().keysPolled;
    const QSize contentSize =
        keysPolled ? kContentSize
                   : QSize(kNotesSize.width(), kContentSize.height() + kNotesSize.height());
    QWidget *content = setUpDocumentWindow(QStringLiteral("Control Panel"), contentSize);

    PushButton1 = new QPushButton(QStringLiteral("Hide"), content);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    // Controls have fixed places in content coordinates; the content area is given a fixed size
    // near the end of the constructor.
    PushButton1->setGeometry(13, 9, 60, 20);
    PushButton1->setFont(boldSystemFont());
    PushButton1->setAutoDefault(false);
    connect(PushButton1, &QPushButton::clicked, this, &Window2::PushButton1_Action);

    Timer1.setTimerType(Qt::CoarseTimer); // in step with the Display Window's ticks
    Timer1.setInterval(kPollMs);
    connect(&Timer1, &QTimer::timeout, this, &Window2::Timer1_Action);
    Timer1.start();
    // Where the platform tells when a key goes down, the poll rests while
    // none of its keys is down: an idle program then wakes only for the
    // Display Window's ticks. Waking, it polls first after half its period,
    // so that a key held for a while steps as often as under a poll that
    // never rests, once per 50 ms on average.
    pollRestsWhenKeysUp_ = platform().watchKeyChanges([this] {
        // start(int) also sets the interval to 25 ms, and Timer1_Action restores 50 ms on that
        // first timeout. A running timer is left alone, so a key change never delays a poll
        // already due.
        if (!Timer1.isActive())
            Timer1.start(kPollMs / 2);
    });

    UpDownArrows1 = new UpDownArrows(content);
    UpDownArrows1->setObjectName(QStringLiteral("UpDownArrows1"));
    UpDownArrows1->setGeometry(143, 41, 13, 23);
    connect(UpDownArrows1, &UpDownArrows::up, this, &Window2::UpDownArrows1_Up);
    connect(UpDownArrows1, &UpDownArrows::down, this, &Window2::UpDownArrows1_Down);

    StaticText6 = label(content, QStringLiteral("Magnification"), QRect(13, 41, 96, 20),
                        Qt::AlignRight, Qt::black);
    StaticText6->setObjectName(QStringLiteral("StaticText6"));
    // A placeholder; Event_Open replaces it with the stored magnification.
    MyMag = new QLineEdit(QStringLiteral("30"), content);
    MyMag->setObjectName(QStringLiteral("MyMag"));
    // Wide enough for the largest magnification a preferences file may hold;
    // the arrows stay beside it.
    const int fieldWidth = std::max(
        26, MyMag->fontMetrics().horizontalAdvance(QString::number(kLargestMagnification)) + 10);
    // At least 26 points wide, otherwise the width of the largest magnification's digits plus 10.
    MyMag->setGeometry(112, 41, fieldWidth, 22);
    // Moving the arrows to 6 points right of the field means a wider field pushes them right; the
    // content width below grows to match.
    UpDownArrows1->move(MyMag->geometry().right() + 6, 41);
    MyMag->setAlignment(Qt::AlignCenter);
    // Read-only, so its text changes only through setMagnification and Event_Open.
    MyMag->setReadOnly(true);
    MyMag->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette fieldPalette = MyMag->palette();
    fieldPalette.setColor(QPalette::Base, Qt::white);
    fieldPalette.setColor(QPalette::Text, Qt::black);
    MyMag->setPalette(fieldPalette);

    ATAlert = label(content, QStringLiteral("AT Mode"), QRect(95, 10, 60, 20), Qt::AlignHCenter,
                    QColor(255, 0, 0));
    ATAlert->setObjectName(QStringLiteral("ATAlert"));
    // Hidden at start; setAutoTrack shows or hides it with the mode.
    ATAlert->hide();

    if (!keysPolled)
        addDesktopNotes(content);

    setTabOrder(PushButton1, MyMag);
    // The width is the larger of the planned width and the arrows' right edge plus 12, so a wide
    // field never pushes the arrows out of view.
    content->setFixedSize(std::max(contentSize.width(), UpDownArrows1->geometry().right() + 12),
                          contentSize.height());
    fixSizeToContent();

    // Called last because it writes MyMag and places the panel by size(), which is known only
    // after fixSizeToContent.
    Event_Open();
}

Window2::~Window2()
{
    // Drops the key-change callback, which captures this, before the panel is gone.
    platform().watchKeyChanges(nullptr);
    // Clears the shared pointer only if it is still this panel's Display Window, which
    // displayWindow_ destroys after this body runs.
    if (Module1::w == displayWindow_.get())
        Module1::w = nullptr;
}

void Window2::addDesktopNotes(QWidget *content)
{
    AutoTrackButton = new QPushButton(QStringLiteral("Auto Track"), content);
    AutoTrackButton->setObjectName(QStringLiteral("AutoTrackButton"));
    // Sits just below the standard 84-point content area.
    AutoTrackButton->setGeometry(13, kContentSize.height(), 100, 22);
    AutoTrackButton->setCheckable(true);
    AutoTrackButton->setAutoDefault(false);
    AutoTrackButton->setToolTip(QStringLiteral(
        "Point at the star, then press Space here (the Control Panel keeps the keyboard)"));
    // The button's checked state picks the action; updateDesktopNotes brings the button back in
    // step when Auto Track is changed another way.
    connect(AutoTrackButton, &QPushButton::clicked, this, [](bool on) {
        perform(on ? DesktopAction::AutoTrack : DesktopAction::Normal);
    });
    if (platform().capabilities().keepOnTopOnRequest) {
        KeepOnTopButton = new QPushButton(QStringLiteral("Keep on Top"), content);
        KeepOnTopButton->setObjectName(QStringLiteral("KeepOnTopButton"));
        KeepOnTopButton->setGeometry(123, kContentSize.height(), 100, 22);
        KeepOnTopButton->setAutoDefault(false);
        KeepOnTopButton->setToolTip(QStringLiteral("Ask the desktop to keep the Display Window "
                                                   "above the other windows"));
        connect(KeepOnTopButton, &QPushButton::clicked, this, [this] {
            // An empty string means the request went through; any other text is shown to the user.
            if (const QString problem = platform().keepDisplayWindowOnTop(); !problem.isEmpty())
                platform().showMessage(problem);
            updateDesktopNotes();
        });
    }
    // KeysNote is created only here, so updateDesktopNotes treats a null KeysNote as "no notes"
    // and otherwise relies on AutoTrackButton existing too.
    KeysNote = new QLabel(content);
    KeysNote->setObjectName(QStringLiteral("KeysNote"));
    KeysNote->setGeometry(13, kContentSize.height() + 26, kNotesSize.width() - 20,
                          kNotesSize.height() - 30);
    KeysNote->setWordWrap(true);
    KeysNote->setTextFormat(Qt::PlainText);
    KeysNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    updateDesktopNotes();
}

// The desktop's shortcuts and pointer control may arrive after the window
// has opened.
void Window2::updateDesktopNotes()
{
    if (!KeysNote)
        return;
    AutoTrackButton->setChecked(Module1::autoTracking());
    const QString notes = platform().keysInForce() + u'\n' + platform().alwaysOnTopAdvice();
    // Setting the text only on a change keeps a 50 ms poll from resetting the label every time.
    if (KeysNote->text() != notes)
        KeysNote->setText(notes);
}

int Window2::Top() const
{
    // Where the platform reports window places, Top and Left read the live geometry, which
    // excludes the frame; elsewhere they return the last stored value.
    return platform().capabilities().windowPlaces ? geometry().y() : prefModule::Window2Top;
}

int Window2::Left() const
{
    return platform().capabilities().windowPlaces ? geometry().x() : prefModule::Window2Left;
}

void Window2::Event_Open()
{
    // Owned by the panel and published as Module1::w for the rest of the program.
    displayWindow_ = std::make_unique<Window1>();
    Module1::w = displayWindow_.get();
    // Chords are read at the start of each Display Window tick, so they follow that window's pace
    // rather than Timer1.
    connect(Module1::w, &Window1::tickStarted, this, &pollAutoTrackChords);
    // A stored top of 0 is taken as unset and becomes 50.
    if (prefModule::wTop == 0)
        prefModule::wTop = 50;
    // A stored corner on no connected screen, for example one saved on an unplugged monitor, falls
    // back to the first-run place.
    if (!onSomeScreen(QPoint(prefModule::wLeft, prefModule::wTop))) {
        prefModule::wLeft = kDisplayWindowFirstPlace.x();
        prefModule::wTop = kDisplayWindowFirstPlace.y();
    }
    // A size beyond every screen together would only cost memory and time on
    // every tick; a place partly off the screens would be out of reach.
    const QSize displaySize = fitToScreens(QSize(prefModule::wWidth, prefModule::wHeight),
                                    Module1::w->minimumSize(), platform().screenGeometries());
    const QPoint place = whollyOnAScreen(QRect(prefModule::wLeft, prefModule::wTop,
                                               displaySize.width(), displaySize.height()));
    // The fitted values are written back so that the next save stores a place the screens can
    // show.
    prefModule::wLeft = place.x();
    prefModule::wTop = place.y();
    prefModule::wWidth = displaySize.width();
    prefModule::wHeight = displaySize.height();
    Module1::w->setGeometry(prefModule::wLeft, prefModule::wTop, prefModule::wWidth,
                            prefModule::wHeight);
    Module1::w->setBackdrop(platform().captureDisplay(0));
    Module1::w->show();

    // The panel gets the same treatment, using the fixed size set in the constructor.
    QPoint panelPlace(prefModule::Window2Left, prefModule::Window2Top);
    if (!onSomeScreen(panelPlace))
        panelPlace = kControlPanelFirstPlace;
    setGeometry(QRect(whollyOnAScreen(QRect(panelPlace, size())), size()));
    // Set only now, so moves caused by the construction and placement above are not stored; the
    // final place is stored explicitly on the next line.
    placed_ = true;
    recordPlace();
    // A monitor unplugged or made smaller must not leave either window out
    // of reach.
    connect(qApp, &QGuiApplication::screenAdded, this, &Window2::watchScreens);
    connect(qApp, &QGuiApplication::screenRemoved, this, &Window2::fitWindowsToScreens);
    // The first call hooks the screens present at start and fits both windows once.
    watchScreens();

    MyMag->setText(QString::number(prefModule::Mag));
    Module1::N = prefModule::Mag;
    prefModule::wIsOpen = true;
}

void Window2::watchScreens()
{
    // UniqueConnection lets watchScreens run again on every added screen without connecting a
    // known screen twice.
    for (QScreen *screen : QGuiApplication::screens())
        connect(screen, &QScreen::geometryChanged, this, &Window2::fitWindowsToScreens,
                Qt::UniqueConnection);
    fitWindowsToScreens();
}

void Window2::fitWindowsToScreens()
{
    const QSize size = fitToScreens(Module1::w->size(), Module1::w->minimumSize(),
                                    platform().screenGeometries());
    const QRect display(whollyOnAScreen(QRect(Module1::w->position(), size)), size);
    // Geometry is written only when it differs, so an unchanged layout causes no move or resize.
    if (display != Module1::w->geometry())
        Module1::w->setGeometry(display);
    const QPoint panelPlace = whollyOnAScreen(geometry());
    // The panel is moved only after Event_Open has placed it.
    if (placed_ && panelPlace != geometry().topLeft())
        setGeometry(QRect(panelPlace, this->size()));
}

void Window2::PushButton1_Action()
{
    // The caption holds the state: "Hide" means the Display Window is showing.
    if (PushButton1->text() == QLatin1String("Hide")) {
        PushButton1->setText(QStringLiteral("Show"));
        // The Control Panel stays up to show a failure.
        prefModule::savePlist(prefModule::FailureNotice::OnScreenToo);
        Module1::w->hide();
    } else {
        PushButton1->setText(QStringLiteral("Hide"));
        Module1::w->show();
    }
}

// The one place that sets Mag, the field and Module1::N together, keeping the three equal.
void Window2::setMagnification(int magnification)
{
    prefModule::Mag = magnification;
    MyMag->setText(QString::number(prefModule::Mag));
    Module1::N = prefModule::Mag;
}

void Window2::UpDownArrows1_Up()
{
    // At 29 the value steps to 30; at 30 or above nothing happens.
    if (prefModule::Mag < kArrowsHighest)
        setMagnification(prefModule::Mag + 1);
}

void Window2::UpDownArrows1_Down()
{
    if (prefModule::Mag > kArrowsLowest)
        setMagnification(prefModule::Mag - 1);
}

void Window2::showDisplayWindow()
{
    // click() runs PushButton1_Action, so chords and the button share one path; nothing happens
    // when the window is already as requested.
    if (PushButton1->text() == QLatin1String("Show"))
        PushButton1->click();
}

void Window2::hideDisplayWindow()
{
    if (PushButton1->text() == QLatin1String("Hide"))
        PushButton1->click();
}

void Window2::magnificationKeyUp()
{
    if (prefModule::Mag < kArrowsHighest)
        setMagnification(prefModule::Mag + 1);
}

void Window2::magnificationKeyDown()
{
    // At 10 the arrows stop, but the key still steps to 9 and on down to 3.
    if (prefModule::Mag > kArrowKeysLowest)
        setMagnification(prefModule::Mag - 1);
}

void Window2::Timer1_Action()
{
    if (Timer1.interval() != kPollMs)
        Timer1.setInterval(kPollMs); // back to its pace after the first poll on waking
    // Returning here also means the timer never stops on such platforms, since the stop test comes
    // below.
    if (!platform().capabilities().keysPolled)
        return updateDesktopNotes();
    const KeyState keys = platform().keyState();
    // Each chord is tested on one snapshot, so Show and Hide can both fire in one poll.
    if (keys.control && keys.shift)
        perform(DesktopAction::Show);
    if (keys.option && keys.shift)
        perform(DesktopAction::Hide);
    // A held arrow key steps once per poll, about 20 steps a second at 50 ms.
    if (keys.downArrow)
        perform(DesktopAction::MagnifyDown);
    if (keys.upArrow)
        perform(DesktopAction::MagnifyUp);
    // The timer rests only where key changes are watched and every key in the snapshot is up; the
    // watch callback starts it again.
    if (pollRestsWhenKeysUp_ && keys == KeyState{})
        Timer1.stop();
}

void Window2::moveEvent(QMoveEvent *event)
{
    // The base handler runs first, then the new place is stored.
    SingleWindow::moveEvent(event);
    recordPlace();
}

void Window2::recordPlace()
{
    // Ignored until Event_Open has placed the panel.
    if (!placed_)
        return;
    prefModule::Window2Top = Top();
    prefModule::Window2Left = Left();
}

void Window2::closeEvent(QCloseEvent *event)
{
    // Saves with the default failure notice, then ends the event loop with exit code 0.
    prefModule::savePlist();
    event->accept();
    QCoreApplication::exit(0);
}
