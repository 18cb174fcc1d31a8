#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

// The desktop portals' D-Bus service and object.
inline constexpr auto kPortalService = "org.freedesktop.portal.Desktop";
inline constexpr auto kPortalPath = "/org/freedesktop/portal/desktop";

// One request to a desktop portal: the method answers at once with a Request
// object, and the result comes later in that object's Response signal (after
// the user has answered the desktop's dialog, where there is one). The
// Request's path is known before the call, from this connection's name and
// the handle token, so the answer cannot be missed.
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // Code 0 is success, 1 the user declined, 2 anything else.
    using Done = std::function<void(uint code, const QVariantMap &results)>;

    // arguments: the method's; the last must be its options, to which the
    // handle token is added.
    static void start(const QString &interface, const QString &method, QVariantList arguments,
                      Done done);
    // The same, waiting in an event loop of its own until the answer has
    // come; the results, or none with the reason.
    static std::optional<QVariantMap> startAndWait(const QString &interface, const QString &method,
                                                   QVariantList arguments, QString *whyNot);

    // A fresh token for a handle_token or session_handle_token option.
    static QString newToken();

private slots:
    void Response(uint code, const QVariantMap &results);

private:
    explicit PortalRequest(Done done) : done_(std::move(done)) {}
    Done done_;
    QString path_;
};

// A portal property (such as an interface's "version"), or an invalid
// variant when the portal or the interface is missing.
QVariant portalProperty(const QString &interface, const QString &name);
