/*
 * Wraps the portal's request/response pattern for one call. start adds a handle_token to the
 * call's options, predicts the Request object's path from this connection's unique name and the
 * token, and subscribes to that path's Response signal before sending the asynchronous call.
 * Either that signal or a failed call reaches Response, which runs the callback once and deletes
 * the request. startAndWait turns the same flow into a blocking call by spinning a local event
 * loop. portalProperty reads portal properties through the standard Properties interface.
 */
#include "PortalRequest.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QEventLoop>

namespace {
constexpr auto kRequestInterface = "org.freedesktop.portal.Request";
} // namespace

QString PortalRequest::newToken()
{
    // A process-wide counter, so tokens run "glintwell1", "glintwell2" and so on and never repeat
    // within one run.
    static int serial = 0;
    return QStringLiteral("glintwell%1").arg(++serial);
}

void PortalRequest::start(const QString &interface, const QString &method,
                          QVariantList arguments, Done done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = newToken();
    // The caller's last argument must be the options map; the handle token is added to it and it
    // is put back in place.
    QVariantMap options = arguments.takeLast().toMap();
    options.insert(QStringLiteral("handle_token"), token);
    arguments.append(options);

    auto *request = new PortalRequest(std::move(done));
    // A unique name such as ":1.42" becomes "1_42" in the Request path the portal will use.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    request->path_ = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    bus.connect(kPortalService, request->path_, kRequestInterface, QStringLiteral("Response"),
                request, SLOT(Response(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, interface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request, [request](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // When the call itself fails no Response signal will come, so code 2 is delivered with the
        // D-Bus error text.
        if (w->isError())
            request->Response(2, {{QStringLiteral("error"), w->error().message()}});
    });
}

std::optional<QVariantMap> PortalRequest::startAndWait(const QString &interface,
                                                       const QString &method,
                                                       QVariantList arguments, QString *whyNot)
{
    QEventLoop loop;
    std::optional<QVariantMap> answer;
    start(interface, method, std::move(arguments), [&](uint code, const QVariantMap &results) {
        if (code == 0)
            answer = results;
        else if (code == 1)
            *whyNot = QStringLiteral("the request was declined");
        else
            *whyNot = results.value(QStringLiteral("error"), QStringLiteral("the request failed"))
                          .toString();
        loop.quit();
    });
    // Returns once the callback quits the loop; other events keep being handled meanwhile.
    loop.exec();
    return answer;
}

void PortalRequest::Response(uint code, const QVariantMap &results)
{
    // Guards against a second delivery, such as a signal arriving after an error has already been
    // reported.
    if (!done_)
        return;
    QDBusConnection::sessionBus().disconnect(kPortalService, path_, kRequestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(Response(uint, QVariantMap)));
    const Done done = std::move(done_);
    done_ = nullptr;
    // The callback is moved out and deletion is deferred before it runs, so it may start new
    // requests freely.
    deleteLater();
    done(code, results);
}

QVariant portalProperty(const QString &interface, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get.setArguments({interface, name});
    // Blocks for at most 5 seconds; the reply's value arrives wrapped in a QDBusVariant, which the
    // return unwraps.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}
