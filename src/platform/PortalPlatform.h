#pragma once

#include "PipeWireStream.h"
#include "QtPlatform.h"
#include "state/Settings.h"

#include <QDBusObjectPath>
#include <QObject>
#include <QRect>

#include <memory>

// The platform of a Wayland session, through the desktop portals: the
// screen's pixels and the pointer's position from a screen cast of one
// monitor with the cursor as metadata, pointer moves through the remote
// desktop portal (asked for only when first needed), and the key chords as
// the desktop's global shortcuts where it has them. The portals' restore
// tokens are kept in the second settings file, so that a desktop that can
// remember the user's choice does not ask again. In KDE Plasma, KWin can be
// asked to keep the Display Window on top.
class PortalPlatform final : public QObject, public QtPlatform {
    Q_OBJECT
public:
    // What this session lacks for Glintwell, or empty.
    static QString whatIsMissing();

    PortalPlatform();
    ~PortalPlatform() override;
    // Starts the screen cast (the desktop may ask the user which screen to
    // share); false with the reason when it does not start.
    bool start(QString *whyNot);

    Capabilities capabilities() override;
    void preparePointerControl() override;
    void setActionHandler(std::function<void(DesktopAction)> handler) override;
    QString keysInForce() override;
    QString alwaysOnTopAdvice() override;
    QString keepDisplayWindowOnTop() override;

    QPoint pointerPosition() override;
    void warpPointer(QPoint global) override;
    QImage captureRect(int left, int top, int width, int height) override;
    QImage captureDisplay(int index) override;
    KeyState keyState() override { return {}; }

private slots:
    void shortcutActivated(const QDBusObjectPath &session, const QString &id, qulonglong timestamp,
                           const QVariantMap &options);

private:
    struct Cast {
        QString session;
        unsigned node = 0;
        QRect area; // the monitor in global points
    };
    // The Start answer's first stream, or none.
    static std::optional<Cast> castFrom(const QString &session, const QVariantMap &results);
    static void saveToken(PortalGrant grant, const QVariantMap &results);
    void bindShortcuts();
    void closeSession(const QString &session);

    PipeWireStream stream_;
    Cast view_;
    Cast pointer_; // the remote desktop session, once granted
    enum class PointerControl { NotAsked, Asking, Granted, Refused };
    PointerControl pointerControl_ = PointerControl::NotAsked;
    QPoint lastPointer_;
    std::function<void(DesktopAction)> actionHandler_;
    QString shortcutsSession_;
    bool shortcutsBound_ = false;
    bool keptOnTop_ = false; // by the desktop, on the user's request
};
